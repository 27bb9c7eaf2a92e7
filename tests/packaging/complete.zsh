#!/usr/bin/env zsh
# Completes command lines in a real interactive zsh, with its own compinit
# and the completion function in FOLDER, and prints the matches it offers.
#   complete.zsh FOLDER LINE...
# For each LINE, as if typed and followed by Tab: a line "== LINE", then the
# matches one a line, without the part of the word before them ("csv" for
# "--format=c"). Run it in the folder whose files are to be completed.
emulate -L zsh
zmodload zsh/zpty || exit 2
folder=${1:A}
shift

# The shell's set-up, read from a file so that the commands' echo on the
# terminal never holds the marks: every match is printed behind \x01 by a
# stand-in for compadd (which lets the real one add it as well), and the end
# of each completion is \x02.
setup=$(mktemp)
trap 'rm -f $setup' EXIT
cat >$setup <<'END'
PS1='' RPS1='' PS2=''
unsetopt beep
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' insert-tab false
compadd() {
  # A call that only asks for the matches (-O, -A) or the descriptions (-D)
  # adds nothing: it goes straight through.
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"
    return
  fi
  local -a found
  builtin compadd -O found "$@"
  local match
  for match in $found; do
    print -rn -- $'\x01'$match$'\n'
  done
  builtin compadd "$@"
}
# Tab completes as usual, then marks the end and neither inserts nor lists.
complete-and-mark() {
  _main_complete
  print -rn -- $'\x02\n'
  compstate[insert]=''
  compstate[list]=''
}
zle -C complete-and-mark complete-word complete-and-mark
bindkey '^I' complete-and-mark
END
zpty shell zsh -f -i
zpty -w shell "fpath=(${(q)folder} \$fpath); source ${(q)setup}"

for line in "$@"; do
  print -r -- "== $line"
  zpty -n -w shell "$line"$'\t'
  # Read until the end mark; a completion that fails to end stops the test.
  output=
  for ((tries = 0; tries < 1200; tries++)); do
    chunk=
    if zpty -r -t shell chunk; then
      output+=$chunk
      [[ $output == *$'\x02'* ]] && break
    else
      sleep 0.05
    fi
  done
  if [[ $output != *$'\x02'* ]]; then
    print -r -- "no end of the completion of \"$line\"; the terminal showed:" >&2
    print -r -- "$output" >&2
    zpty -d shell
    exit 2
  fi
  for row in ${(f)output}; do
    row=${row%$'\r'}
    [[ $row == *$'\x01'* ]] && print -r -- ${row##*$'\x01'}
  done
  zpty -n -w shell $'\x15' # Ctrl+U: the line is dropped, never run
done
zpty -d shell
