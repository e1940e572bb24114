#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Remakes the pictures of the Windows program under Wine:
# docs/windows-narrow.png, windows-wide.png and windows-about.png. Wine draws
# the windows' own frames (no window manager) in a prefix of its own, over a
# copy of samples/. Needs the Windows build (build-windows), xvfb, xdotool
# and imagemagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
export DISPLAY=:74
export MORVANE_WINEPREFIX=$root/build-windows/wineprefix-screenshots MORVANE_WINE_DISPLAY=inherit
WINEPREFIX=$MORVANE_WINEPREFIX wineserver -k 2>/dev/null || true
Xvfb "$DISPLAY" -screen 0 1100x500x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
# The prefix's Wine processes belong to this display: they go with it.
trap 'WINEPREFIX=$MORVANE_WINEPREFIX wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$root"/samples/*.aqi "$root"/samples/*.AQI "$work/"
if [ ! -f "$MORVANE_WINEPREFIX/system.reg" ]; then
  "$root/cmake/wine-run.sh" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null
  WINEPREFIX=$MORVANE_WINEPREFIX wineserver --wait
fi
cd "$work"
"$root/cmake/wine-run.sh" "$root/build-windows/morvane.exe" >/dev/null 2>&1 &
program=$!
find() { for _ in $(seq 1 200); do xdotool search --name "$1" 2>/dev/null | head -1 && return; sleep 0.1; done; return 1; }
window=$(find '^Brintox Morvane')
sleep 2
# The X window is the whole window here: clicks at client coordinates below
# the frame, the caption and the menu bar.
top=$((4 + 19 + 20))
click() { xdotool mousemove --window "$window" $((4 + $1)) $((top + $2)) click 1; sleep "${3:-0.5}"; }
shoot() { import -window root "$work/screen.png"; convert "$work/screen.png" -trim +repage "$1"; }
click 60 20                # Show files
click 168 20 9             # Convert: five files, three pauses
shoot "$root/docs/windows-narrow.png"
click 125 48 1             # Show results
shoot "$root/docs/windows-wide.png"
xdotool mousemove --window "$window" 20 $((4 + 19 + 10)) click 1   # About
sleep 1
about=$(find '^About Morvane$')
import -window "$about" "$root/docs/windows-about.png"
kill "$program" 2>/dev/null || true
