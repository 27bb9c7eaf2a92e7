#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree.
#   check-install.sh BUILD_DIR VERSION BASH_COMPLETION_HELPERS
set -euo pipefail
build=$1
version=$2
bash_completion_helpers=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
expected=(
  bin/orelode
  share/applications/org.orelode.Orelode.desktop
  share/metainfo/org.orelode.Orelode.metainfo.xml
  share/icons/hicolor/scalable/apps/org.orelode.Orelode.svg
  share/icons/hicolor/48x48/apps/org.orelode.Orelode.png
  share/doc/orelode/copyright
  share/doc/orelode/changelog.gz
  share/man/man1/orelode.1.gz
  share/bash-completion/completions/orelode
  share/zsh/vendor-completions/_orelode
)
for f in "${expected[@]}"; do
  [[ -f "$prefix/$f" ]] || { echo "missing after install: $f"; find "$prefix" -type f; exit 1; }
done
file_count=$(find "$prefix" -type f | wc -l)
[[ $file_count -eq ${#expected[@]} ]] || { echo "unexpected files installed:"; find "$prefix" -type f; exit 1; }
[[ "$(env -u DISPLAY "$prefix/bin/orelode" --version)" == "orelode $version" ]] || { echo "wrong --version"; exit 1; }
head -c 8 "$prefix/share/icons/hicolor/48x48/apps/org.orelode.Orelode.png" | od -An -c | grep -q 'P   N   G' \
  || { echo "the 48x48 icon is not a PNG"; exit 1; }
# man finds the page under the prefix, and bash-completion loads the
# completion on demand for the installed program, as it does for any other.
[[ "$(MANPATH="$prefix/share/man" man -w orelode)" == "$prefix/share/man/man1/orelode.1.gz" ]] \
  || { echo "man does not find the installed page"; exit 1; }
loaded=$(PATH="$prefix/bin:$PATH" XDG_DATA_DIRS="$prefix/share" bash -c \
  'source "$1" && __load_completion orelode && complete -p orelode' bash "$bash_completion_helpers") \
  || { echo "bash-completion does not load the installed completion"; exit 1; }
[[ $loaded == *" orelode" ]] || { echo "the installed completion is not for orelode: $loaded"; exit 1; }
echo "installed tree is complete"
