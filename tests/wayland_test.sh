#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real window on a Wayland desktop: weston, nested on a virtual X display
# so that xdotool can click and type into it, with Qt's own title bars.
# Checked: the main window tells the compositor its fixed size, and its
# maximize button leaves it alive at that size; the About box tells its
# smallest size and grows by a drag of its corner, by its maximize button
# and by weston's maximize binding, alive after each;
# runs with the busy cursor, with and without WAYLAND_DEBUG; the message
# when Qt's Wayland plugin is missing, and silence where the window then
# opens through X11; and, on X11, the About box's size and Motif hints.
# Usage: wayland_test.sh MORVANE [SCREENSHOT-DIR]
set -euo pipefail
program=$(realpath "$1")
screenshots=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/virtual_display.sh"
for tool in weston Xvfb xdotool xwd xwdtopnm xprop python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 || skip "Qt's Wayland platform plugin (qt6-wayland) is not installed"

# The virtual display, and weston on it with a socket of its own: named
# for this run, so that another run of the test beside it (another build's
# suite) never reaches this weston.
start_virtual_display 1400x1100x24
socket=morvane-test-$$
weston --backend=x11-backend.so --socket=$socket --width=1280 --height=1024 --idle-time=0 \
  --log="$work/weston.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not start: $(tail -5 "$work/weston.log")"

data=$work/data
mkdir "$data"
screen() { xwd -root -silent | xwdtopnm 2>/dev/null >"$work/screen.ppm"; }
shot() { [ -z "$screenshots" ] || { screen; pnmtopng <"$work/screen.ppm" >"$screenshots/$1.png"; }; }
# The title bar whose top row is WIDTH pixels wide (or the first one), as
# "left top right"; waits for it to be drawn.
title_bar() {
  local found
  # The pointer off every title bar, in from outside weston's own window:
  # weston takes the pointer as its own only once it has seen it enter,
  # which a window mapped under the pointer may never be told.
  xdotool mousemove 1395 1095 mousemove 1270 1015
  for _ in $(seq 1 50); do
    screen
    found=$(python3 "$here/wayland_title_bar.py" "$work/screen.ppm" ${1:-}) && { echo "$found"; return; }
    sleep 0.2
  done
  fail "no title bar ${1:+$1 pixels wide }on the screen"
}
# The window, with the wire protocol logged, in the data folder.
window_pid=
start_window() {
  log=$work/$1.log
  (cd "$data" && exec env WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=${2:-1} "$program" \
     >"$log" 2>&1) &
  window_pid=$!
  pids+=("$window_pid")
}
alive() { kill -0 "$window_pid" 2>/dev/null || fail "$1: the window ended: $(grep -m1 -E 'error|fatal' "$log" || tail -2 "$log")"; }
# Clicks at $1 $2 once the window has seen the pointer arrive there: a
# click sent with the move may reach the compositor before the move does,
# and land where the pointer was.
click_at() {
  local before
  before=$(grep -cE 'wl_pointer@[0-9]+\.(enter|motion)' "$log" || true)
  xdotool mousemove "$1" "$2"
  for _ in $(seq 1 100); do
    [ "$(grep -cE 'wl_pointer@[0-9]+\.(enter|motion)' "$log" || true)" -gt "$before" ] && break
    sleep 0.1
  done
  xdotool click 1
}
# Waits up to 10 s until the window's protocol log has a line matching $2
# (an extended regular expression) after its last line matching $1; an
# ended window stops the wait, and the caller's check of it says why.
wait_after() {
  for _ in $(seq 1 100); do
    A=$1 B=$2 awk '$0 ~ ENVIRON["A"] { seen = 1; found = 0; next } seen && $0 ~ ENVIRON["B"] { found = 1 }
                   END { exit !found }' "$log" && return 0
    kill -0 "$window_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "no '$2' after '$1' in $(basename "$log")"
}
# The compositor's answer to a request of the window: its configure of
# toplevel $1 matching $2, the window's acknowledgement, and the compositor
# done with the frame the window drew for it (or the window's end).
settled_after() {
  wait_after "xdg_toplevel@$1\.configure\($2" "xdg_surface@[0-9]+\.ack_configure"
  wait_after "xdg_surface@[0-9]+\.ack_configure" "wl_callback@[0-9]+\.done"
}
stop_window() {
  kill "$window_pid" 2>/dev/null || true
  wait "$window_pid" 2>/dev/null || true
  # Until the compositor has taken its surfaces away: no title bar is left.
  for _ in $(seq 1 100); do
    screen
    python3 "$here/wayland_title_bar.py" "$work/screen.ppm" >/dev/null || return 0
    sleep 0.1
  done
  fail "the window's title bar stayed on the screen after it ended"
}
# The n-th toplevel's id and its surface's, from the log.
toplevel() { grep -o 'xdg_surface@[0-9]*\.get_toplevel(new id xdg_toplevel@[0-9]*' "$log" | sed -n "${1}p" |
  sed -E 's/xdg_surface@([0-9]+).*xdg_toplevel@([0-9]+)/\2 \1/'; }
last_size_hints() { grep -o -E "xdg_toplevel@$1\.set_(min|max)_size\([0-9]+, [0-9]+\)" "$log" | tail -2 | tr '\n' ' '; }
last_geometry() { grep -o -E "xdg_surface@$1\.set_window_geometry\([0-9, ]+\)" "$log" | tail -1; }

# 1. Both windows: fixed size, declared; maximize leaves them alive and as
# they were.
printf 'header\r1,2,3\r4,5,6\r' >"$data/a.aqi"
start_window hints
read -r left top right < <(title_bar)
read -r main main_surface < <(toplevel 1)
[ "$(last_size_hints "$main")" = "xdg_toplevel@$main.set_min_size(312, 297) xdg_toplevel@$main.set_max_size(312, 297) " ] ||
  fail "main window's size hints: $(last_size_hints "$main")"
shot main-window
click_at $((right + 4 - 40)) $((top + 15))  # its maximize button
settled_after "$main" "1280, 992"
alive "maximize button"
grep -q "xdg_toplevel@$main.configure(1280, 992" "$log" || fail "the compositor was not asked to maximize"
[ "$(last_geometry "$main_surface")" = "xdg_surface@$main_surface.set_window_geometry(0, 0, 318, 330)" ] ||
  fail "after maximize: $(last_geometry "$main_surface")"
[ "$(title_bar)" = "$left $top $right" ] || fail "the window moved or grew: $(title_bar), was $left $top $right"
[ "$(last_size_hints "$main")" = "xdg_toplevel@$main.set_min_size(312, 297) xdg_toplevel@$main.set_max_size(312, 297) " ] ||
  fail "size hints after maximize: $(last_size_hints "$main")"

# The About box: transient for the main window, never smaller than
# designed, grown by a drag of its corner, by its maximize button and by
# weston's own maximize binding, alive after each.
click_at $((left + 14)) $((top + 41))  # the About menu
read -r a_left a_top a_right < <(title_bar 336)
read -r about about_surface < <(toplevel 2)
grep -q "xdg_toplevel@$about.set_parent(xdg_toplevel@$main)" "$log" || fail "the About box has no parent"
[ "$(last_size_hints "$about")" = "xdg_toplevel@$about.set_min_size(336, 101) xdg_toplevel@$about.set_max_size(0, 0) " ] ||
  fail "About box's size hints: $(last_size_hints "$about")"
shot about-box
xdotool mousemove $((a_right + 2)) $((a_top + 132)) mousedown 1 mousemove $((a_right + 30)) $((a_top + 160)) \
  sleep 0.2 mousemove $((a_right + 60)) $((a_top + 190)) sleep 0.2 mouseup 1
wait_after "xdg_toplevel@$about\.resize" "xdg_toplevel@$about\.configure"
grep -q "xdg_toplevel@$about.resize" "$log" || fail "the drag did not reach the About box's corner"
settled_after "$about" ""
read -r _ _ grown_width grown_height < <(last_geometry "$about_surface" | grep -o -E '[0-9]+, [0-9]+, [0-9]+, [0-9]+' | tr -d ,)
[ "${grown_width:-0}" -gt 342 ] && [ "${grown_height:-0}" -gt 134 ] ||
  fail "About box after a drag of its corner: $(last_geometry "$about_surface")"
shot about-box-grown
read -r a_left a_top a_right < <(title_bar $((grown_width - 6)))
click_at $((a_right + 4 - 40)) $((a_top + 15))  # Qt's own title bar has a maximize button
settled_after "$about" "1280, 992"
alive "the About box's maximize button"
grep -q -E "xdg_surface@$about_surface\.set_window_geometry\(0, 0, 1280, 992\)" "$log" ||
  fail "the About box did not take the maximized size: $(last_geometry "$about_surface")"
stop_window

# weston's own maximize binding (Super+Shift+M) on the About box: weston
# ends a client that does not take the size it gives.
start_window binding
read -r left top right < <(title_bar)
read -r main main_surface < <(toplevel 1)
click_at $((left + 14)) $((top + 41))  # the About menu
read -r a_left a_top a_right < <(title_bar 336)
read -r about about_surface < <(toplevel 2)
xdotool key super+shift+m
settled_after "$about" "1280, 992"
alive "weston's maximize binding on the About box"
stop_window

# 2. Runs with the busy cursor shown: the pointer over the window while
# files are converted, with the protocol logged (which slows each event)
# and without.
runs=0
for debug in 1 1 1 1 1 1 0 0 0 0; do
  rm -f "$data"/*
  for name in A B C; do printf 'header\r1,2,3\r4,5,6\r' >"$data/$name.aqi"; done
  start_window run "$debug"
  read -r left top right < <(title_bar)
  # The window handles the clicks in turn: the listing is done before
  # Convert is pressed.
  xdotool mousemove $((left + 60)) $((top + 68)) click 1  # Show files
  xdotool mousemove $((left + 170)) $((top + 68)) click 1  # Convert
  # The pointer moves over the window as a hand does, a step every quarter
  # second, until the third output is there and through the pause after it.
  after=0
  for step in $(seq 1 60); do
    xdotool mousemove $((left + 150 + step % 10 * 5)) $((top + 112))
    sleep 0.25
    alive "run $((runs + 1)) (WAYLAND_DEBUG=$debug)"
    [ "$(ls "$data" | grep -c '\.txt$')" != 3 ] || after=$((after + 1))
    [ "$after" -lt 8 ] || break
  done
  shot "run-$runs"
  [ "$(ls "$data" | grep -c '\.txt$')" = 3 ] || fail "run $((runs + 1)) wrote: $(ls "$data")"
  stop_window
  runs=$((runs + 1))
done

# 3. What a memo copies is offered under every type Wayland clients ask for
# (the MIME types, and the X11 names that GTK and Xwayland programs ask
# for), and wl-paste, a client of its own, reads it.
if command -v wl-paste >/dev/null; then
  rm -f "$data"/*
  printf 'header\r1,2,3\r' >"$data/a.aqi"
  start_window copy
  read -r left top right < <(title_bar)
  # The window takes the clicks and keys in turn: the listing is in Memo1
  # before its click is handled, and the copy follows it.
  click_at $((left + 60)) $((top + 68))   # Show files
  click_at $((left + 60)) $((top + 100))  # Memo1
  selections=$(grep -c 'wl_data_device@[0-9]*\.set_selection(wl_data_source' "$log" || true)
  xdotool key ctrl+a ctrl+c
  # Until the window offers its copy to the compositor (or has ended).
  for _ in $(seq 1 100); do
    [ "$(grep -c 'wl_data_device@[0-9]*\.set_selection(wl_data_source' "$log" || true)" -gt "$selections" ] && break
    alive "the copy"
    sleep 0.1
  done
  expected='1 ".aqi" files'
  copied=$(WAYLAND_DISPLAY=$socket timeout 10 wl-paste -n 2>/dev/null || true)
  [ "$copied" = "$expected" ] || fail "wl-paste read '$copied' after Ctrl+C in Memo1"
  offered=$(WAYLAND_DISPLAY=$socket timeout 10 wl-paste --list-types)
  for type in 'text/plain;charset=utf-8' text/plain UTF8_STRING STRING TEXT; do
    grep -qxF "$type" <<<"$offered" || fail "the copy is not offered as $type: $(tr '\n' ' ' <<<"$offered")"
    got=$(WAYLAND_DISPLAY=$socket timeout 10 wl-paste -n -t "$type")
    [ "$got" = "$expected" ] || fail "wl-paste -t $type read '$got'"
  done
  stop_window
  echo "copy: read by wl-paste under every type"
fi

# 4. Without Qt's Wayland plugin: a copy of the program whose Qt finds only
# the X11 one.
mkdir -p "$work/bin" "$work/plugins/platforms"
cp "$program" "$work/bin/morvane"
cp "$plugins/platforms/libqxcb.so" "$work/plugins/platforms/"
printf '[Paths]\nPlugins=../plugins\n' >"$work/bin/qt.conf"
expected="morvane: the window cannot open on this Wayland desktop: Qt's Wayland support is not installed. Install the package qt6-wayland (sudo apt-get install qt6-wayland), or start Morvane with the desktop's X11 display (Xwayland) in DISPLAY."
for setting in "XDG_SESSION_TYPE=wayland" "QT_QPA_PLATFORM=wayland" "XDG_SESSION_TYPE="; do
  status=0
  said=$(cd "$data" && env -u DISPLAY "$setting" WAYLAND_DISPLAY=$socket "$work/bin/morvane" 2>&1) || status=$?
  [ "$status" = 2 ] && [ "$said" = "$expected" ] || fail "missing plugin, $setting: status $status: $said"
done
# With an X11 display beside it, the window opens there, without a word.
(cd "$data" && exec env XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=$socket "$work/bin/morvane" >"$work/x11.log" 2>&1) &
window_pid=$!
pids+=("$window_pid")
for _ in $(seq 1 100); do xdotool search --name '^Brintox Morvane' >/dev/null 2>&1 && break; sleep 0.1; done
log=$work/x11.log
alive "through X11"
xdotool search --name '^Brintox Morvane' >/dev/null || fail "no window on the X11 display"
[ ! -s "$work/x11.log" ] || fail "printed through X11: $(cat "$work/x11.log")"

# 5. On X11 the About box tells its smallest size and its buttons, and the task bar's
# button of the main window says the application's title.
main_x11=$(xdotool search --name '^Brintox Morvane' | awk 'NR == 1')
icon_name=$(xprop -id "$main_x11" _NET_WM_ICON_NAME)
grep -qF '= "Morvane"' <<<"$icon_name" || fail "the main window's icon name on X11: $icon_name"
eval "$(xdotool getwindowgeometry --shell "$main_x11")"
xdotool mousemove $((X + 14)) $((Y + 10)) click 1
about_x11=
for _ in $(seq 1 50); do about_x11=$(xdotool search --name '^About Morvane$' 2>/dev/null | awk 'NR == 1') &&
  [ -n "$about_x11" ] && break; sleep 0.1; done
[ -n "$about_x11" ] || fail "no About box on X11"
hints=$(xprop -id "$about_x11" WM_NORMAL_HINTS)
grep -q "program specified minimum size: 336 by 101" <<<"$hints" &&
  ! grep -q "program specified maximum size" <<<"$hints" || fail "About box's hints on X11: $hints"
# Motif hints: move, resize and close, no minimize nor maximize; a border,
# a title with its menu, no minimize nor maximize button.
motif=$(xprop -id "$about_x11" _MOTIF_WM_HINTS)
[ "${motif#*= }" = "0x3, 0x26, 0x1e, 0x0, 0x0" ] || fail "About box's Motif hints on X11: $motif"
xprop -id "$about_x11" WM_TRANSIENT_FOR | grep "window id # 0x" >/dev/null || fail "the About box is not transient on X11"
stop_window
echo "PASS: $runs runs, both windows' maximize buttons, a corner drag, the missing plugin, X11 hints and icon name"
