#!/usr/bin/env bash
# Builds the Debian package from the build and checks its metadata and files.
#   check-deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/orelode_"$version"_*.deb)
info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb")
fail() { echo "$1"; echo "$info"; echo "$contents"; exit 1; }
grep -q "Package: orelode" <<<"$info" || fail "package name"
grep -q "Version: $version" <<<"$info" || fail "version"
depends=$(grep '^ Depends:' <<<"$info")
# Found by dpkg-shlibdeps from the program's libraries...
for lib in libqt6widgets6 libqt6network6 libqt6printsupport6 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done
# ...and the platform plugins Qt loads at run time and the windows' font.
for dep in qt6-qpa-plugins fonts-liberation2; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep"
done
for f in ./usr/bin/orelode ./usr/share/applications/org.orelode.Orelode.desktop \
         ./usr/share/metainfo/org.orelode.Orelode.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/org.orelode.Orelode.svg \
         ./usr/share/icons/hicolor/48x48/apps/org.orelode.Orelode.png \
         ./usr/share/man/man1/orelode.1.gz \
         ./usr/share/doc/orelode/copyright ./usr/share/doc/orelode/changelog.gz \
         ./usr/share/bash-completion/completions/orelode \
         ./usr/share/zsh/vendor-completions/_orelode; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
# The completions lie where Debian's bash-completion and zsh look for them.
[[ "$(pkg-config --variable=completionsdir bash-completion)" == /usr/share/bash-completion/completions ]] \
  || fail "bash-completion looks elsewhere: $(pkg-config --variable=completionsdir bash-completion)"
zsh -f -c 'print -rl -- $fpath' | grep -qx /usr/share/zsh/vendor-completions \
  || fail "zsh does not look in /usr/share/zsh/vendor-completions"
# The AppStream release entry is the changelog's newest entry.
dpkg-deb -x "$deb" "$out/root"
changelog=$(zcat "$out/root/usr/share/doc/orelode/changelog.gz")
release=$(grep -o '<release [^>]*>' "$out/root/usr/share/metainfo/org.orelode.Orelode.metainfo.xml")
signed=$(grep -m1 '^ -- ' <<<"$changelog" | sed 's/.*>  //')
[[ "$(head -n1 <<<"$changelog")" == "orelode ($version) "* ]] || fail "the changelog's newest entry is not $version"
[[ "$release" == "<release version=\"$version\" date=\"$(date -u -d "$signed" +%F)\"/>" ]] \
  || fail "metainfo release $release against the changelog's $version of $signed"
# What Debian's own check of a package says: no error and no warning.
lintian --allow-root --fail-on error,warning "$deb" || fail "lintian found faults in the package"
echo "package $(basename "$deb") is complete and lintian-clean"
