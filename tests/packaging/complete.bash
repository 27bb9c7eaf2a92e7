#!/usr/bin/env bash
# Completes command lines with a completion script in bash, with
# bash-completion's helpers loaded as in an interactive shell, and prints the
# matches it offers.
#   complete.bash HELPERS SCRIPT LINE...
# HELPERS is bash-completion's main script. For each LINE, as if typed and
# followed by Tab: a line "== LINE", then the matches one a line. Run it in
# the folder whose files are to be completed.
set -u
# shellcheck disable=SC1090
source "$1" || exit 2
# shellcheck disable=SC1090
source "$2" || exit 2
shift 2
function=$(complete -p orelode 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || { echo "$2 defines no completion for orelode" >&2; exit 2; }

# The words as readline splits a line: at blanks, and around the characters
# of COMP_WORDBREAKS, a run of which makes a word of its own ("--format=csv"
# is "--format" "=" "csv"). No quoting is needed by the lines tested.
split_line() {
    local line=$1 breaks=${COMP_WORDBREAKS//[[:space:]]/} word='' kind='' c i
    words=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $c == [[:space:]] ]]; then
            [[ -n $word ]] && words+=("$word")
            word='' kind=''
        elif [[ $breaks == *"$c"* ]]; then
            [[ $kind == text ]] && { words+=("$word"); word=''; }
            word+=$c kind=break
        else
            [[ $kind == break ]] && { words+=("$word"); word=''; }
            word+=$c kind=text
        fi
    done
    words+=("$word") # the word being completed, empty after a blank
}

for line in "$@"; do
    echo "== $line"
    split_line "$line"
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_TYPE=9
    COMP_KEY=9
    COMPREPLY=()
    "$function" orelode "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
done
