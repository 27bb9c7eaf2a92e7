#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree.
#   check-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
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
  share/man/man1/orelode.1.gz
)
for f in "${expected[@]}"; do
  [[ -f "$prefix/$f" ]] || { echo "missing after install: $f"; find "$prefix" -type f; exit 1; }
done
file_count=$(find "$prefix" -type f | wc -l)
[[ $file_count -eq ${#expected[@]} ]] || { echo "unexpected files installed:"; find "$prefix" -type f; exit 1; }
[[ "$(env -u DISPLAY "$prefix/bin/orelode" --version)" == "orelode $version" ]] || { echo "wrong --version"; exit 1; }
head -c 8 "$prefix/share/icons/hicolor/48x48/apps/org.orelode.Orelode.png" | od -An -c | grep -q 'P   N   G' \
  || { echo "the 48x48 icon is not a PNG"; exit 1; }
# man finds the page under the prefix.
[[ "$(MANPATH="$prefix/share/man" man -w orelode)" == "$prefix/share/man/man1/orelode.1.gz" ]] \
  || { echo "man does not find the installed page"; exit 1; }
echo "installed tree is complete"
