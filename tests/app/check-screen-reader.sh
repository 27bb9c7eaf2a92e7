#!/usr/bin/env bash
# Orelode as a screen reader hears it: the program runs on an X server with a
# session bus and the accessibility bus, and screen_reader.py listens to it
# over AT-SPI, as Orca would.
#   check-screen-reader.sh ORELODE small        numbers, the occurrence list, windows, words
#   check-screen-reader.sh ORELODE large [MB]   far places in a large text (1000 MB unless given)
set -uo pipefail
orelode=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
xpid=
trap '[[ -n $xpid ]] && kill $xpid 2>/dev/null; rm -rf "$work"' EXIT

for tool in dbus-run-session xdotool /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps installs it)"; exit 1; }
done
launcher=
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [[ -x $l ]] && launcher=$l && break
done
[[ -n $launcher ]] || { echo "missing: at-spi-bus-launcher (at-spi2-core)"; exit 1; }

if [[ $mode == small ]]; then
  file=$work/café.txt
  /usr/bin/python3 - "$file" <<'EOF'
import sys
lines = ["Café au lait. Le café est noir, the end of the day.",
         "Ναι, ναι: the Greek for yes is ναι.",
         "Cafés é é é and the rest.",
         "𝄞 a clef, then the end."]
text = "\n".join(lines * 7) + "\n"
open(sys.argv[1], "w", encoding="utf-8").write(text)
EOF
else
  mb=${3:-1000}
  file=$work/large.txt
  /usr/bin/python3 - "$file" "$mb" <<'EOF'
import sys
path, mb = sys.argv[1], int(sys.argv[2])
line = ("Café au lait, the end of the day. Ναι, ναι. हिन्दी पाठ। 漢字かな交じり文 𝄞 a clef. " * 6 + "\n").encode()
block = line * (4 * 1024 * 1024 // len(line))
with open(path, "wb") as f:
    written = 0
    while written < mb * 1024 * 1024:
        f.write(block)
        written += len(block)
EOF
fi

Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x900x24 3>"$work/display" 2>/dev/null &
xpid=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")
[[ $display != : ]] || { echo "Xvfb did not start"; exit 1; }

export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export DISPLAY=$display QT_QPA_PLATFORM=xcb HOME=$work XDG_CONFIG_HOME=$work/.config
export XDG_RUNTIME_DIR=$work/run && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export ORELODE_LAUNCHER=$launcher ORELODE_PROGRAM=$orelode ORELODE_FILE=$file ORELODE_MODE=$mode ORELODE_HERE=$here
dbus-run-session -- bash -c '
  "$ORELODE_LAUNCHER" --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  sleep 1
  "$ORELODE_PROGRAM" "$ORELODE_FILE" >"$HOME/out" 2>&1 &
  pid=$!
  /usr/bin/python3 "$ORELODE_HERE/screen_reader.py" "$ORELODE_MODE" "$ORELODE_FILE"
  status=$?
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  kill $launcher 2>/dev/null
  if (( status != 0 )); then echo "--- the program said:"; cat "$HOME/out"; fi
  exit $status
'
