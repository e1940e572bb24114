#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window with Orca itself: a virtual X display, a D-Bus session with the
# AT-SPI bus, Orca with preferences of its own, and xdotool's keys. Orca's
# debug log holds every phrase it would speak, speech synthesizer or not;
# each step waits for the phrase a user must hear.
# Usage: orca_test.sh MORVANE
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/virtual_display.sh"
need_reader_session orca

start_virtual_display 1280x1024x24

mkdir "$work/data" "$work/orca"
printf 'header\r261215,1200,23.5\r' >"$work/data/a.aqi"
{ printf 'header\r'; for i in $(seq 1 20); do printf '261215,%04d,23.5,45.1\r' "$i"; done; } >"$work/data/big.aqi"

export MORVANE_PROGRAM=$program MORVANE_FOLDER=$work/data ORCA_WORK=$work/orca
dbus-run-session -- bash -c '
  set -euo pipefail
  source "'"$here"'/orca_steps.sh"
  "'"$launcher"'" --launch-immediately &
  launcher=$!
  trap "kill \$launcher \${window:-} \${orca:-} 2>/dev/null || true" EXIT
  sleep 1
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$MORVANE_PROGRAM" "$MORVANE_FOLDER" &
  window=$!
  xdotool search --sync --name "Brintox Morvane" windowfocus --sync >/dev/null
  # Orca buffers its log in blocks except on a terminal: it writes it to
  # the terminal that script(1) gives it, and script keeps each line.
  script -qfc "orca --replace -u \"$ORCA_WORK/prefs\" --debug-file /dev/tty" "$ORCA_WORK/debug.out" \
    </dev/null >/dev/null 2>&1 &
  orca=$!
  run_orca_steps
'
