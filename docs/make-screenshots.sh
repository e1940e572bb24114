#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Remakes the pictures of the window: docs/narrow.png, wide.png and
# about.png, or at another scale factor docs/narrow-2x.png and so on. Morvane
# runs under Xvfb with a plain window manager over a copy of samples/. Needs
# xvfb, openbox, xdotool and imagemagick.
# Usage: make-screenshots.sh [SCALE]   (1 or 2; default 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${1:-1}
suffix=""
[ "$scale" = 1 ] || suffix="-${scale}x"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/samples/*.aqi "$root"/samples/*.AQI "$work/"
cd "$work"
export DISPLAY=:73
Xvfb "$DISPLAY" -screen 0 $((1400 * scale))x$((500 * scale))x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
openbox >/dev/null 2>&1 &
sleep 1
QT_SCALE_FACTOR=$scale "$root/build/morvane" >/dev/null 2>&1 &
program=$!
sleep 2
window=$(xdotool search --sync --name 'Brintox Morvane')
# Clicks at designed client coordinates, scaled.
click() { xdotool mousemove --window "$window" $(($1 * scale)) $(($2 * scale)) click 1; sleep "${3:-0.5}"; }
# The whole screen, less the empty desktop around the window and its frame.
shoot() { import -window root "$work/screen.png"; convert "$work/screen.png" -trim +repage "$1"; }
menu=21
click 60 $((20 + menu))             # Show files
click 168 $((20 + menu)) 9          # Convert: five files, three pauses
shoot "$root/docs/narrow$suffix.png"
click 125 $((48 + menu)) 1          # Show results
shoot "$root/docs/wide$suffix.png"
click 20 10 1                       # About
import -frame -window "$(xdotool search --sync --name 'About Morvane')" "$root/docs/about$suffix.png"
kill "$program" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
