#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window with Orca itself: a virtual X display, a D-Bus session with the
# AT-SPI bus, and an Orca of the test's own, with xdotool's keys. Its home,
# settings and preferences are in the scratch folder, and its speech goes to
# a silent server (orca_silent_speech.py): Orca's debug log holds every
# phrase it would speak, and no synthesizer or audio device is reached,
# whatever the machine has installed. It leaves any other Orca alone; each
# step waits for the phrase a user must hear.
# Usage: orca_test.sh MORVANE
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/virtual_display.sh"
need_reader_session orca script

start_virtual_display 1280x1024x24

mkdir "$work/data" "$work/orca" "$work/orca/prefs" "$work/home" "$work/bin"
printf 'header\r261215,1200,23.5\r' >"$work/data/a.aqi"
{ printf 'header\r'; for i in $(seq 1 60); do printf '261215,%04d,23.5,45.1\r' "$i"; done; } >"$work/data/big.aqi"

# The test's preferences: Orca's defaults, with the silent speech server.
cat >"$work/orca/prefs/user-settings.conf" <<'JSON'
{"general": {}, "pronunciations": {}, "keybindings": {},
 "profiles": {"default": {"profile": ["Default", "default"], "speechServerFactory": "orca_silent_speech"}}}
JSON
# Orca will not start while its user runs another Orca, which it looks for
# with pgrep by name: this one has a display and a bus of its own, where it
# is the only Orca, so its pgrep finds none (and --replace, which kills
# every Orca of the user, is not used).
printf '#!/bin/sh\nexit 1\n' >"$work/bin/pgrep"
# The desktop's opener, for the window: it notes the address and opens
# nothing.
printf '#!/bin/sh\necho "$1" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
# Orca as script(1) starts it, leaving its process number to end it by.
cat >"$work/orca/start" <<'SH'
#!/bin/sh
echo $$ >"$ORCA_WORK/pid"
PATH="$ORCA_BIN:$PATH" PYTHONPATH="$ORCA_SPEECH" exec orca -u "$ORCA_WORK/prefs" --debug-file /dev/tty
SH
chmod +x "$work/bin/pgrep" "$work/bin/xdg-open" "$work/orca/start"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
  XDG_CACHE_HOME=$work/home/.cache GSETTINGS_BACKEND=memory
export MORVANE_PROGRAM=$program MORVANE_FOLDER=$work/data ORCA_WORK=$work/orca ORCA_BIN=$work/bin MORVANE_WORK=$work \
  ORCA_SPEECH=$here launcher
export -f start_reader_bus fail
dbus-run-session -- bash -c '
  set -euo pipefail
  source "'"$here"'/orca_steps.sh"
  trap "kill \${reader_bus:-} \${window:-} \$(cat \"\$ORCA_WORK/pid\" 2>/dev/null) \${orca:-} 2>/dev/null || true" EXIT
  start_reader_bus
  PATH="$ORCA_BIN:$PATH" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$MORVANE_PROGRAM" "$MORVANE_FOLDER" &
  window=$!
  xdotool search --sync --name "Brintox Morvane" windowfocus --sync >/dev/null
  # Orca buffers its log in blocks except on a terminal: it writes it to
  # the terminal that script(1) gives it, and script keeps each line.
  script -qfc "$ORCA_WORK/start" "$ORCA_WORK/debug.out" </dev/null >/dev/null 2>&1 &
  orca=$!
  run_orca_steps
'
