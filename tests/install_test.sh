#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed tree and the .deb: programs, manual pages, desktop entry, MIME
# type, AppStream metadata, icons; the validators' and lintian's verdicts.
# Installing the package with apt and removing it again runs only in CI
# (CI=true) or when asked for (MORVANE_TEST_APT_INSTALL=1), so that the test
# command never leaves a package behind on a developer's machine.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source_dir=$2
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=example.brintox.Morvane

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/morvane bin/morvane-convert share/man/man1/morvane.1.gz share/man/man1/morvane-convert.1.gz \
            share/applications/$id.desktop share/mime/packages/$id.xml share/metainfo/$id.metainfo.xml \
            share/icons/hicolor/scalable/apps/$id.svg share/doc/morvane/copyright share/doc/morvane/changelog.Debian.gz; do
  [ -f "$work/prefix/$file" ] || fail "$file is not installed"
done
for size in 16 32 48 64 128 256; do
  icon="$work/prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "no $size px icon"
  [ "$(file -b "$icon" | grep -o '[0-9]* x [0-9]*')" = "$size x $size" ] || fail "the $size px icon is $(file -b "$icon")"
done
grep -q '<path' "$work/prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon is not vector art"
! grep -q '<image' "$work/prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the scalable icon wraps a picture"
[ ! -e "$work/prefix/bin/morvane-launch" ] || fail "the launcher is still installed"

desktop="$work/prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
# From the menu (no file) it asks for a folder; from a file, it opens on its folder.
grep -qx 'Exec=morvane --choose-folder %f' "$desktop" || fail "unexpected Exec line"
grep -qx "Icon=$id" "$desktop" || fail "unexpected Icon line"
grep -qx 'StartupWMClass=Morvane' "$desktop" || fail "no StartupWMClass matching the window's class"
grep -qx 'MimeType=application/x-morvane-aqi;' "$desktop" || fail "the entry does not claim the .aqi type"
! grep -q 'inode/directory' "$desktop" || fail "the entry would take over opening folders"
appstreamcli validate --no-net --pedantic "$work/prefix/share/metainfo/$id.metainfo.xml" || fail "AppStream metadata"
"$work/prefix/bin/morvane-convert" --version | grep -qx 'morvane-convert 1.05 beta' || fail "the installed batch tool"
"$work/prefix/bin/morvane" --version | grep -qx 'morvane 1.05 beta' || fail "the installed window program"

# The MIME package gives "*.aqi" its type, in any letter case (a glob
# without the "cs" flag).
mkdir -p "$work/mime/packages"
cp "$work/prefix/share/mime/packages/$id.xml" "$work/mime/packages/"
update-mime-database "$work/mime" >/dev/null 2>&1
grep -qx '[0-9]*:application/x-morvane-aqi:\*\.aqi' "$work/mime/globs2" || fail "no case-blind glob for *.aqi"

# The manual pages agree with --help: every option of one is in the other.
for program in morvane morvane-convert; do
  page=$(zcat "$work/prefix/share/man/man1/$program.1.gz")
  help=$("$work/prefix/bin/$program" --help)
  for option in $(grep -o -- '--[a-z-]*' <<<"$help" | sort -u) $(grep -oE -- '(^| )-[a-zA-Z]\b' <<<"$help" | tr -d ' ' | sort -u); do
    grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" <<<"$page" || fail "$program(1) does not describe $option"
  done
  for option in $(grep -oE '^\.BR \\-[a-zA-Z]|\\-\\-[a-z][a-z\\-]*' <<<"$page" | sed -E 's/^\.BR //; s/\\//g' | sort -u); do
    grep -qF -- "$option" <<<"$help" || fail "$program --help does not list $option"
  done
  grep -qE '^\.TH [A-Z-]+ 1 [0-9]{4}-[0-9]{2}-[0-9]{2} "Morvane 1\.05 beta"' <<<"$page" || fail "$program(1) does not carry the version"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/prefix/share/man/man1/$program.1.gz" >/dev/null 2>"$work/man.err" || true
  [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "$program(1) has roff warnings"; }
done

# The install keeps its own manifest, and the uninstall removes exactly what
# it lists: a staged install (DESTDIR) beside files of others, removed.
manifest=share/morvane/install-manifest.txt
[ -f "$work/prefix/$manifest" ] || fail "the install keeps no manifest"
grep -qx "$work/prefix/bin/morvane-convert" "$work/prefix/$manifest" || fail "the manifest does not list the batch tool"
stage=$work/stage
mkdir -p "$stage/usr/local/bin" "$stage/usr/local/share/applications"
echo theirs > "$stage/usr/local/bin/other-tool"
echo theirs > "$stage/usr/local/share/applications/other.desktop"
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null
installed=$(sed "s|^|$stage|" "$stage/usr/local/$manifest")
for file in $installed; do [ -e "$file" ] || fail "the manifest lists $file, which is not installed"; done
grep -qx /usr/local/bin/morvane "$stage/usr/local/$manifest" || fail "the manifest names the files without DESTDIR"
DESTDIR=$stage cmake -DPREFIX=/usr/local -P "$source_dir/cmake/uninstall.cmake" >/dev/null
left=$(cd "$stage" && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./usr/local/bin/other-tool ./usr/local/share/applications/other.desktop " ] || fail "the uninstall left or took: $left"
[ ! -e "$stage/usr/local/share/morvane" ] || fail "the uninstall left share/morvane"
! DESTDIR=$stage cmake -DPREFIX=/usr/local -P "$source_dir/cmake/uninstall.cmake" >/dev/null 2>&1 || fail "a second uninstall found a manifest"

# The package: its contents, lintian's verdict, and the programs in it.
(cd "$build" && cpack -B "$work/package" >/dev/null)
[ -f "$work/prefix/$manifest" ] && grep -qx "$work/prefix/bin/morvane" "$work/prefix/$manifest" ||
  fail "making the package rewrote the install's manifest"
deb=$(ls "$work"/package/morvane_*.deb)
[ "$(dpkg-deb -f "$deb" Version)" = "1.05~beta-1" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
contents=$(dpkg-deb -c "$deb")
for file in usr/bin/morvane usr/bin/morvane-convert usr/share/man/man1/morvane.1.gz usr/share/man/man1/morvane-convert.1.gz \
            usr/share/applications/$id.desktop usr/share/mime/packages/$id.xml usr/share/metainfo/$id.metainfo.xml \
            usr/share/doc/morvane/copyright usr/share/doc/morvane/changelog.Debian.gz \
            usr/lib/systemd/user/morvane-convert-watch@.service; do
  grep -q " \./$file\$" <<<"$contents" || fail "$file is not in the package"
done
! grep -q 'install-manifest' <<<"$contents" || fail "the package holds an install manifest"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'qt6-qpa-plugins' <<<"$depends" || fail "the package does not depend on Qt's platform plugins: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "the package's library dependencies are missing: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -q 'qt6-wayland' <<<"$recommends" || fail "the package does not recommend Qt's Wayland plugin: $recommends"
lintian --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian"; }
cat "$work/lintian.txt"
dpkg-deb -x "$deb" "$work/unpacked"
"$work/unpacked/usr/bin/morvane-convert" --version >/dev/null || fail "the packaged batch tool does not run"

if [ "${CI:-}" = true ] || [ "${MORVANE_TEST_APT_INSTALL:-}" = 1 ]; then
  if dpkg-query -W morvane >/dev/null 2>&1; then
    echo "morvane is installed already: apt install test skipped"
  else
    cp "$deb" "$work/morvane.deb"
    remove() { DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq morvane >/dev/null 2>&1 || true; rm -rf "$work"; }
    trap remove EXIT
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$work/morvane.deb" >/dev/null
    /usr/bin/morvane-convert --version | grep -qx 'morvane-convert 1.05 beta' || fail "installed morvane-convert"
    /usr/bin/morvane --version | grep -qx 'morvane 1.05 beta' || fail "installed morvane"
    # The hot-folder unit as systemd reads it, for the folder /srv/incoming.
    if command -v systemd-analyze >/dev/null; then
      mkdir "$work/unit"
      cp /usr/lib/systemd/user/morvane-convert-watch@.service "$work/unit/morvane-convert-watch@srv-incoming.service"
      systemd-analyze verify "$work/unit/morvane-convert-watch@srv-incoming.service" ||
        fail "systemd finds fault with the hot-folder unit"
    fi
    DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq morvane >/dev/null
    ! dpkg-query -W -f='${Status}\n' morvane 2>/dev/null | grep -q installed || fail "morvane is still in dpkg's lists"
    [ ! -e /usr/bin/morvane ] || fail "/usr/bin/morvane is left behind"
    echo "installed with apt, ran, removed"
  fi
fi
echo "install test passed"
