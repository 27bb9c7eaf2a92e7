# bash completion for orelode(1)                           -*- shell-script -*-
#
# The options are the ones `orelode --help` and `orelode count --help` print;
# the packaging_options test fails when the two differ.

_orelode_count()
{
    local i
    for ((i = 2; i < cword; i++)); do
        if [[ ${words[i]} == -- ]]; then # only files after "--"
            _filedir
            return
        fi
    done

    case $prev in
        --format)
            COMPREPLY=($(compgen -W 'text tsv csv json' -- "$cur"))
            return
            ;;
        --strings)
            _filedir
            return
            ;;
        -s | --string | --context)
            return # a string or a number: nothing to offer
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --help-all -s --string --strings
            --bytes --format --positions --context' -- "$cur"))
        return
    fi
    _filedir
}

_orelode()
{
    local cur prev words cword split
    _init_completion -s || return

    if ((cword > 1)) && [[ ${words[1]} == count ]]; then
        _orelode_count
        return
    fi

    case $prev in
        -h | --help | --help-all | -v | --version)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --help-all -v --version' -- "$cur"))
        return
    fi

    # The window opens one FILE; in the first place "count" may stand instead.
    local i
    for ((i = 1; i < cword; i++)); do
        [[ ${words[i]} == -* ]] || return
    done
    _filedir
    ((cword == 1)) && COMPREPLY+=($(compgen -W 'count' -- "$cur"))
} &&
    complete -F _orelode orelode

# ex: filetype=sh
