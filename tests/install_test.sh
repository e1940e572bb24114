#!/usr/bin/env bash
# The installed tree and the .deb: programs, desktop entry, icons, launcher.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/morvane bin/morvane-convert bin/morvane-launch share/applications/morvane.desktop \
            share/icons/hicolor/64x64/apps/morvane.png share/icons/hicolor/128x128/apps/morvane.png; do
  [ -f "$work/prefix/$file" ] || fail "$file is not installed"
done
desktop-file-validate "$work/prefix/share/applications/morvane.desktop" || fail "the desktop entry does not validate"
grep -qx 'Exec=morvane-launch %f' "$work/prefix/share/applications/morvane.desktop" || fail "unexpected Exec line"
grep -qx 'Icon=morvane' "$work/prefix/share/applications/morvane.desktop" || fail "unexpected Icon line"
"$work/prefix/bin/morvane-convert" --version | grep -q '^morvane-convert ' || fail "the installed batch tool does not run"

# The launcher starts the program beside it in the folder it is given, in
# the folder of a file it is given, and in the home folder without one.
mkdir -p "$work/fake/bin" "$work/data folder" "$work/home"
cp "$work/prefix/bin/morvane-launch" "$work/fake/bin/"
printf '#!/bin/sh\npwd\n' > "$work/fake/bin/morvane"
chmod +x "$work/fake/bin/morvane"
touch "$work/data folder/x.aqi"
[ "$("$work/fake/bin/morvane-launch" "$work/data folder")" = "$work/data folder" ] || fail "launcher on a folder"
[ "$("$work/fake/bin/morvane-launch" "$work/data folder/x.aqi")" = "$work/data folder" ] || fail "launcher on a file"
[ "$(HOME="$work/home" "$work/fake/bin/morvane-launch")" = "$work/home" ] || fail "launcher without a folder"

# The package holds the same tree under /usr.
(cd "$build" && cpack -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/morvane_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/morvane usr/bin/morvane-convert usr/bin/morvane-launch usr/share/applications/morvane.desktop \
            usr/share/icons/hicolor/64x64/apps/morvane.png; do
  grep -q " \./$file\$" <<<"$contents" || fail "$file is not in the package"
done
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/morvane-convert" --version >/dev/null || fail "the packaged batch tool does not run"
echo "install test passed"
