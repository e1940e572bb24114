#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real morvane.exe under Wine on a virtual X display, driven with the
# mouse as a user would: Show files, Convert, Show results, Exit.
# Usage: win32_end_to_end_test.sh MORVANE.EXE WINE-RUN.SH [SCREENSHOT-DIR]
set -euo pipefail
program=$1
wine_run=$2
screenshots=${3:-}
if [ -z "${MORVANE_E2E_ON_DISPLAY:-}" ]; then
  # Once more, on a display of its own that xdotool shares.
  exec env MORVANE_E2E_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi

work=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
folder=$work/data
mkdir "$folder"
printf 'header\r1,2,3\r4,5,6\r' >"$folder/a.aqi"
printf 'header\rxy' >"$folder/b.aqi"   # rejected: its second line is too short
printf 'header\r7,8,9' >"$folder/c.aqi"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Started elsewhere, with the folder as its argument.
cd "$work"
MORVANE_WINE_DISPLAY=inherit "$wine_run" "$program" 'data' &
pid=$!
window=
for _ in $(seq 1 300); do
  window=$(xdotool search --name '^Brintox Morvane ver\. 1\.05 beta$' 2>/dev/null | awk 'NR == 1' || true)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the window did not open"
# Clicked once it is on the screen.
for _ in $(seq 1 100); do
  xwininfo -id "$window" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null && break
  sleep 0.1
done
xwininfo -id "$window" | grep 'Map State: IsViewable' >/dev/null || fail "the window was not shown"
# What an X11 task bar shows: the program's own window, named "Morvane",
# and not the main window, which it owns (Wine marks an owned window as
# one the task bar skips, and makes it transient for its owner).
owner=$(xprop -id "$window" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
[ -n "$owner" ] || fail "the main window has no owner on X11"
xprop -id "$owner" WM_NAME | grep -qF '= "Morvane"' || fail "its owner on X11: $(xprop -id "$owner" WM_NAME)"
xprop -id "$owner" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "the task bar skips the program's button"
xprop -id "$window" _NET_WM_STATE | grep -q SKIP_TASKBAR || fail "the main window has a task bar button of its own"
# Without a window manager Wine's X window holds the client area and the
# menu bar (about 20 pixels) above it: controls are clicked at their centres.
# The window takes the clicks in turn; a click during a run is held back
# until the run has ended.
menu=20
click() { xdotool mousemove --window "$window" "$1" $(($2 + menu)) click 1; }
width() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }

narrow=$(width)
click 60 20       # Show files
click 168 20      # Convert --->
for _ in $(seq 1 100); do
  [ -f "$folder/C.txt" ] && break
  sleep 0.1
done
[ -f "$folder/C.txt" ] || fail "the run wrote no C.txt"
[ "$(od -An -c "$folder/A.txt" | tr -s ' ')" = "$(printf 'A,I,201,200,3\r\nA,I,204,500,6\r\n' | od -An -c | tr -s ' ')" ] ||
  fail "A.txt is not as converted"
[ "$(cat "$folder/C.txt")" = "$(printf 'C,I,207,800,9\r\n')" ] || fail "C.txt is not as converted"
[ ! -e "$folder/B.txt" ] || fail "the rejected file has an output"
click 130 48      # Show results, after the pause that follows the last file
for _ in $(seq 1 100); do
  [ "$(width)" -gt $((narrow + 300)) ] && break
  sleep 0.1
done
wide=$(width)
[ "$wide" -gt $((narrow + 300)) ] || fail "Show results did not widen the window ($narrow -> $wide)"
if [ -n "$screenshots" ]; then import -window root "$screenshots/windows-results.png"; fi
click 172 260     # Exit
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 1 ] || fail "Exit ended the program with status $status, not 1"
echo "the window listed, converted, widened and ended with status 1"
