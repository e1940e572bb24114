#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Remakes docs/narrow.png and docs/wide.png: Morvane under Xvfb with a plain
# window manager, run over a copy of samples/. Needs xvfb, openbox, xdotool
# and imagemagick (apt-get install xvfb openbox xdotool imagemagick).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/samples/*.aqi "$root"/samples/*.AQI "$work/"
cd "$work"
export DISPLAY=:73
Xvfb "$DISPLAY" -screen 0 1400x500x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
openbox >/dev/null 2>&1 &
sleep 1
"$root/build/morvane" >/dev/null 2>&1 &
program=$!
sleep 2
window=$(xdotool search --sync --name 'Brintox Morvane')
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep "${3:-0.5}"; }
# The whole screen, less the empty desktop around the window and its frame.
shoot() { import -window root "$work/screen.png"; convert "$work/screen.png" -trim +repage "$1"; }
menu=21
click 60 $((20 + menu))             # Show files
click 168 $((20 + menu)) 9          # Convert: five files, three pauses
shoot "$root/docs/narrow.png"
click 125 $((48 + menu)) 1          # Show results
shoot "$root/docs/wide.png"
click 20 10 1                       # About
import -frame -window "$(xdotool search --sync --name 'About Morvane')" "$root/docs/about.png"
kill "$program" 2>/dev/null || true
kill "$xvfb" 2>/dev/null || true
