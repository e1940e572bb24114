#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real window as a screen reader meets it: a virtual X display, a D-Bus
# session with the AT-SPI bus, and screen_reader_test.py asking over
# pyatspi as Orca asks, with xdotool's keys.
# Usage: screen_reader_test.sh MORVANE
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/virtual_display.sh"
need_reader_session python3
# Debian's own Python, which pyatspi is installed for.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi (python3-pyatspi) is not installed"

start_virtual_display 1280x1024x24

# The folder the window starts on: a short file and one of 2,000 lines.
mkdir "$work/data"
printf 'header\r261215,1200,23.5\r' >"$work/data/a.aqi"
{ printf 'header\r'; for i in $(seq 1 2000); do printf '261215,%04d,23.5,45.1\r' "$i"; done; } >"$work/data/big.aqi"

export MORVANE_PROGRAM=$program MORVANE_FOLDER=$work/data launcher
export -f start_reader_bus fail
dbus-run-session -- bash -c '
  set -euo pipefail
  trap "kill \${reader_bus:-} 2>/dev/null || true" EXIT
  start_reader_bus
  "'"$python"'" "'"$here"'/screen_reader_test.py"
'
