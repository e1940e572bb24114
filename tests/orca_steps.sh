# SPDX-License-Identifier: MIT
# The steps of orca_test.sh, in the D-Bus session it starts: a user's keys,
# each followed by what Orca must say.
log=$ORCA_WORK/debug.out

# Waits up to $2 seconds (default 5) for Orca to say exactly $1 after the
# log's line $mark.
hear() {
  local phrase=$1 seconds=${2:-5}
  for _ in $(seq 1 $((seconds * 10))); do
    # grep reads to the end (no -q): a grep that stopped early would end
    # tail with SIGPIPE, a failure under pipefail however it matched.
    tail -n +"$mark" "$log" 2>/dev/null | grep -F "SPEECH OUTPUT: '$phrase'" >/dev/null && return 0
    sleep 0.1
  done
  echo "Orca said instead:" >&2
  tail -n +"$mark" "$log" | grep -o "SPEECH OUTPUT: .*" | sed 's/{.*//' >&2 || true
  cp "$log" "${TMPDIR:-/tmp}/orca-debug.out" 2>/dev/null || true
  echo "FAIL: Orca did not say '$phrase'" >&2
  exit 1
}

# How many phrases Orca has logged.
phrases() { grep -ac "SPEECH OUTPUT: " "$log" || true; }

# Presses keys one at a time, marking the log first, each held as a person
# holds it (Orca hears a modifier and the key it goes with as events of
# their own). Orca says something for each key (its name, or what the key
# did): the next key waits for it, up to 5 seconds, as a user waits to hear
# one key before the next.
press() {
  mark=$(($(wc -l <"$log") + 1))
  local key before
  for key; do
    before=$(phrases)
    xdotool key --clearmodifiers --delay 600 "$key"
    for _ in $(seq 1 50); do [ "$(phrases)" -gt "$before" ] && break; sleep 0.1; done
  done
}

# Waits up to 5 seconds for a phrase after the mark that is not the name of
# a key on the keypad.
hear_review() {
  for _ in $(seq 1 50); do
    tail -n +"$mark" "$log" | grep -a "SPEECH OUTPUT: " | grep -vE "SPEECH OUTPUT: '(num lock on|[0-9] )'" >/dev/null &&
      return 0
    sleep 0.1
  done
}

run_orca_steps() {
  mark=1
  for _ in $(seq 1 300); do [ -s "$log" ] && break; sleep 0.1; done
  hear "Screen reader on." 30
  xdotool search --sync --name "Brintox Morvane" windowfocus --sync >/dev/null

  press Tab Tab Tab Tab; hear "Show results check box not checked."
  press space; hear "checked"
  press Tab; hear "Show files push button."
  # The listing's result, told where the focus stays: Orca stays on Show
  # files (the list, filled meanwhile, tells no focus it does not have).
  press space; hear 'notification 2 ".aqi" files.'
  if tail -n +"$mark" "$log" | grep -aE "SPEECH OUTPUT: '(File list|List with|A.AQI|BIG.AQI)" >/dev/null; then
    echo "FAIL: after Show files Orca went to the list:" >&2
    tail -n +"$mark" "$log" | grep -ao "SPEECH OUTPUT: .*" | sed 's/{.*//' >&2
    exit 1
  fi
  press Tab Tab; hear "Convert ---> push button."

  # Told as each file is written, once, and when the run ends, whatever has
  # the focus: two files, each followed by its pause.
  press space
  hear "notification A.txt written." 15
  hear "notification BIG.txt written." 15
  hear "notification 2/2  done. No errors found." 15
  for phrase in "notification A.txt written" "notification BIG.txt written"; do
    [ "$(tail -n +"$mark" "$log" | grep -c -F "SPEECH OUTPUT: '$phrase")" = 1 ] ||
      { echo "FAIL: Orca did not say '$phrase' once" >&2; exit 1; }
  done
  echo "heard: the listing, each written file and the end of the run"

  # Flat review reads the labels' texts on demand.
  press KP_8; hear "Show files Convert ---> 2/2  done Home page"
  local found=
  for _ in $(seq 1 12); do
    press KP_9
    hear_review
    if tail -n +"$mark" "$log" | grep "SPEECH OUTPUT: '.*No errors found" >/dev/null; then found=1; break; fi
  done
  [ -n "$found" ] || { echo "FAIL: flat review never reached the error summary" >&2; exit 1; }
  echo "heard: progress and error summary in flat review"

  # Each line whole as the caret moves, and what a selection holds.
  press shift+Tab shift+Tab shift+Tab shift+Tab; hear "Written files read only text."
  press Down; hear "BIG.txt"
  press End shift+Home; hear "selected"
  grep -q "SPEECH OUTPUT: 'BIG.txt'" <(tail -n +"$mark" "$log") || { echo "FAIL: the selection was not read" >&2; exit 1; }
  press shift+Tab shift+Tab shift+Tab shift+Tab; hear "Converted lines read only text."
  # Flat review of a memo longer than its view reads the lines in view, in
  # order, among the other controls' lines on the same rows.
  press KP_8
  local reviewed=1
  for _ in $(seq 1 30); do
    tail -n +"$mark" "$log" | grep -q "SPEECH OUTPUT: 'BIG,I,20261215,$(printf '%04d' "$reviewed")00,23.5,45.1" &&
      reviewed=$((reviewed + 1))
    [ "$reviewed" -le 12 ] || break
    press KP_9
    hear_review
  done
  [ "$reviewed" -gt 12 ] || { echo "FAIL: flat review of the memo stopped before line $reviewed" >&2; exit 1; }
  echo "heard: the memo's lines in view in flat review"
  press Down; hear "BIG,I,20261215,000200,23.5,45.1"
  press ctrl+End; hear "BIG,I,20261215,006000,23.5,45.1"
  press Up; hear "BIG,I,20261215,005900,23.5,45.1"
  echo "heard: whole lines at each caret move, and the selection"
  # Ctrl+Right and Ctrl+Left move by words, each word heard whole.
  press Home ctrl+Right; hear "BIG"
  press End ctrl+Left; hear "1"
  press ctrl+Left; hear "."
  echo "heard: words at Ctrl+Right and Ctrl+Left"
  # Alt takes the focus to the menu bar's one command, which Orca names
  # without a role, as it names every menu item.
  press alt; hear "About."
  press Escape
  # The logo, after the designed controls: following it is told.
  local link=
  for _ in $(seq 1 10); do
    press Tab
    hear_review
    if tail -n +"$mark" "$log" | grep -a "SPEECH OUTPUT: 'Home page" >/dev/null; then link=1; break; fi
  done
  [ -n "$link" ] || { echo "FAIL: Tab never reached the logo's link" >&2; exit 1; }
  press Return; hear "notification Opening www.brintox.example."
  for _ in $(seq 1 50); do [ -s "$MORVANE_WORK/opened" ] && break; sleep 0.1; done
  [ "$(cat "$MORVANE_WORK/opened" 2>/dev/null)" = "https://www.brintox.example/" ] ||
    { echo "FAIL: the logo did not open the home page" >&2; exit 1; }
  echo "heard: a followed link"
  echo "PASS: Orca reads the window"
}
