#!/usr/bin/env bash
# Orelode ends without crashing when the X server its window is on goes away
# (Qt then ends the program from within its event loop).
#   check-display-lost.sh ORELODE
set -uo pipefail
orelode=$1
work=$(mktemp -d)
xpid=
trap '[[ -n $xpid ]] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>/dev/null &
xpid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")
[[ $display != : ]] || { echo "Xvfb did not start"; exit 1; }

# Leaks are beside the point when the program is ended from outside.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
DISPLAY=$display QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/.config "$orelode" >"$work/out" 2>&1 &
pid=$!
shown=
for _ in $(seq 300); do
  if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Orelode"'; then shown=1; break; fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
[[ -n $shown ]] || { echo "Orelode's window did not show"; cat "$work/out"; exit 1; }
sleep 0.5

kill $xpid
wait $xpid 2>/dev/null
xpid=
wait $pid
status=$?
cat "$work/out"
if (( status >= 128 )); then
  echo "Orelode died of signal $((status - 128)) when its display went away"
  exit 1
fi
echo "Orelode ended with status $status when its display went away"
