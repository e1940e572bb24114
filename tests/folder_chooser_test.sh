#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window as the desktop menu starts it (--choose-folder, no folder):
# it asks the desktop portal's chooser for a folder and works in the one
# chosen; a cancelled choice ends it with status 0; started with a folder
# or a file, or without the option, it asks nothing. Each case on a
# private session bus, with a portal of the test's own.
# Usage: folder_chooser_test.sh MORVANE
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
/usr/bin/python3 -c 'import gi' 2>/dev/null || { echo "SKIP: python3-gi is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/my data"
mkdir "$data" "$work/elsewhere"
printf 'h\r1,2,3\r' >"$data/a.aqi"

# One case on a bus of its own: the portal answers $1 (a folder or
# "cancel"); the window runs with the arguments after it, from
# $work/elsewhere. Prints the window's status, or "open in FOLDER" when it
# was still running with FOLDER open (then it is ended).
run_case() {
  local answer=$1
  shift
  : >"$work/portal.log"
  dbus-run-session -- bash -c '
    set -euo pipefail
    /usr/bin/python3 "$1" "$2" "$3" & portal=$!
    trap "kill $portal 2>/dev/null || true" EXIT
    for _ in $(seq 1 600); do grep -q owned "$3" && break; sleep 0.05; done
    grep -q owned "$3" || { echo "the portal did not start"; exit 1; }
    program=$4 data=$5
    shift 5
    cd "$(dirname "$data")/elsewhere"
    QT_QPA_PLATFORM=offscreen "$program" "$@" >/dev/null 2>&1 & window=$!
    # Until it ends, or holds a folder of the test'"'"'s open: the one it works
    # in (Qt lists its own plugin folders meanwhile).
    for _ in $(seq 1 600); do
      kill -0 $window 2>/dev/null || break
      for fd in /proc/$window/fd/*; do
        target=$(readlink "$fd" 2>/dev/null || true)
        if [ -d "$target" ] && [[ $target == "$(dirname "$data")"/* ]]; then
          echo "open in $target"
          kill $window
          wait $window 2>/dev/null || true
          exit 0
        fi
      done
      sleep 0.05
    done
    if kill -0 $window 2>/dev/null; then kill $window; echo "still running with no folder"; exit 0; fi
    status=0
    wait $window || status=$?
    echo "ended with $status"
  ' bash "$here/fake_portal.py" "$answer" "$work/portal.log" "$program" "$data" "$@"
}
asked() { grep -c '^OpenFile' "$work/portal.log" || true; }

result=$(run_case "$data" --choose-folder)
[ "$result" = "open in $data" ] || fail "a folder chosen: $result"
grep -q "^OpenFile title='Choose the folder of the .aqi files' directory=True" "$work/portal.log" ||
  fail "the portal was asked: $(cat "$work/portal.log")"
echo "ok: the folder chosen through the portal is the one worked in"

result=$(run_case cancel --choose-folder)
[ "$result" = "ended with 0" ] || fail "a cancelled choice: $result"
echo "ok: a cancelled choice ends the program with status 0"

result=$(run_case cancel --choose-folder "$data/a.aqi")
[ "$result" = "open in $data" ] || fail "started from a file: $result"
[ "$(asked)" = 0 ] || fail "started from a file, the portal was asked"
result=$(run_case cancel --choose-folder "$data")
[ "$result" = "open in $data" ] || fail "started with a folder: $result"
result=$(run_case cancel)
[ "$result" = "open in $work/elsewhere" ] || fail "started with no option: $result"
[ "$(asked)" = 0 ] || fail "started with no option, the portal was asked"
echo "ok: with a folder, a file or no option, nothing is asked"
