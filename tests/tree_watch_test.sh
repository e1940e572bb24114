#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# morvane-convert --watch --recursive over a tree, the same on both builds:
# the first run over every folder, then folders made, moved in, renamed and
# removed while the watch runs (one removed with its files in flight), a
# link to a folder outside that is not followed, and -o inside the tree,
# whose folders are made as needed and never watched.
# Usage: tree_watch_test.sh MORVANE-CONVERT [RUNNER]   (RUNNER: wine-run.sh
#        for the Windows build)
set -euo pipefail
tool=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
runner=()
[ -n "${2:-}" ] && runner=("$(realpath "$2")")
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# The report as both builds print it: Windows' line ends and separators
# made Linux's.
report() { normalized "$out"; }
fail() {
  echo "FAIL: $*" >&2
  report | sed 's/^/  out: /' >&2
  tr -d '\r' <"$err" | sed 's/^/  err: /' >&2
  exit 1
}
record() { printf 'h\r%s,1,1\r' "$1"; }

# shellcheck source=watch_support.sh
. "$here/watch_support.sh"
# The report's line $1 comes after the heading $2, with no other heading
# between them.
under_heading() {
  report | awk -v line="$1" -v heading="$2:" '
    /:$/ && !/^[A-Za-z]+: / { current = $0 }
    $0 == line { found = (current == heading); exit }
    END { exit found ? 0 : 1 }' || fail "'$1' is not under the heading '$2:'"
}
# Every heading heads a line: a folder whose run tells nothing (a rescan,
# a folder moved in with its outputs up to date) gets none. (A failure's
# line goes to standard error: where a step may fail, this is not asked.)
no_empty_headings() {
  local empty
  empty=$(report | awk 'heading != "" && ($0 == "" || /:$/ && !/^[A-Za-z]+: /) { print heading }
                        { heading = (/:$/ && !/^[A-Za-z]+: /) ? $0 : "" }
                        END { if (heading != "") print heading }')
  [ -z "$empty" ] || fail "headings with nothing under them: $empty"
}
# Stops the watch as a service is stopped; nothing is left behind.
stop_tree_watch() {
  # Under Wine the runner's own status stands for the program's.
  stop_watch TERM "$([ "${#runner[@]}" -gt 0 ] && echo any || echo 0)"
  [ -z "$(find "$work" -name '.morvane*')" ] || fail "left behind: $(find "$work" -name '.morvane*' | head -3)"
}
content() { [ "$(cat "$1")" = "$2" ] || fail "$1 is $(od -c "$1" | head -3)"; }

# Outputs beside their inputs.
mkdir -p tree/A/B tree/Empty outside incoming/X/Y
record 1 >tree/top.aqi
record 2 >tree/A/B/b.aqi
record 3 >outside/o.aqi
record 4 >incoming/X/x.aqi
record 5 >incoming/X/Y/y.aqi
ln -s ../outside tree/L
start_watch --recursive tree
under_heading 'Written: TOP.txt' tree
under_heading 'Written: B.txt' tree/A/B
wait_for_line 'No errors found; 0 up to date'
[ ! -e outside/O.txt ] || fail "the link to a folder outside was followed"
echo "ok: the first run converts every folder of the tree, with one summary"

mkdir -p tree/N/M
record 6 >tree/N/M/m.aqi
wait_for_line 'Written: M.txt'
under_heading 'Written: M.txt' tree/N/M
content tree/N/M/M.txt $'M,I,206,100,1\r'
mv incoming tree/In
wait_for_line 'Written: X.txt'
wait_for_line 'Written: Y.txt'
under_heading 'Written: Y.txt' tree/In/X/Y
content tree/In/X/Y/Y.txt $'Y,I,205,100,1\r'
echo "ok: a folder made, and a tree moved in, converted with what they hold"

mv tree/A tree/A2
# Its outputs are up to date: nothing told, and no heading, before the
# next file of the root.
record 12 >tree/r1.aqi
wait_for_line 'Written: R1.txt'
record 13 >tree/r2.aqi
wait_for_line 'Written: R2.txt'
no_empty_headings
record 7 >tree/A2/B/c.aqi
wait_for_line 'Written: C.txt'
under_heading 'Written: C.txt' tree/A2/B
content tree/A2/B/C.txt $'C,I,207,100,1\r'
echo "ok: a folder renamed is watched under its new name"

# A subfolder renamed while the watch is stopped, behind a burst of 3,000
# files: Windows' buffer of changes overflows (Linux's queue holds them;
# watch_test.sh makes it overflow), and the rescan finds the folder in its
# new place.
mkdir tree/S
record 14 >tree/S/s.aqi
wait_for_line 'Written: S.txt'
kill -STOP "$pid"
for i in $(seq 1 3000); do record "$i" >"tree/burst$i.aqi"; done
mv tree/S tree/S2
kill -CONT "$pid"
wait_for_line 'Written: BURST3000.txt'
record 15 >tree/S2/after.aqi
wait_for_line 'Written: AFTER.txt'
under_heading 'Written: AFTER.txt' tree/S2
echo "ok: a subfolder renamed behind a burst of changes is found in its new place"

# More folders than one wait of Windows takes handles (64): each watched.
mkdir tree/Many
for i in $(seq 1 80); do mkdir "tree/Many/d$i"; done
record 1 >tree/Many/d80/last.aqi
wait_for_line 'Written: LAST.txt'
record 2 >tree/Many/d1/first.aqi
wait_for_line 'Written: FIRST.txt'
under_heading 'Written: FIRST.txt' tree/Many/d1
echo "ok: 80 folders made at once, each watched"
no_empty_headings

# Removed, once with its files converted and once with 300 in flight: the
# watch goes on with the rest of the tree.
record 8 >tree/Empty/e.aqi
wait_for_line 'Written: E.txt'
rm -rf tree/Empty
mkdir tree/Busy
for i in $(seq 1 300); do record "$i" >"tree/Busy/f$i.aqi"; done
# The watch writes outputs there meanwhile: removed again until it is gone.
until rm -rf tree/Busy 2>/dev/null; do :; done
record 9 >tree/top2.aqi
wait_for_line 'Written: TOP2.txt'
kill -0 "$pid" 2>/dev/null || fail "the watch ended when a subfolder was removed"
record 10 >outside/o2.aqi
record 11 >tree/barrier.aqi
wait_for_line 'Written: BARRIER.txt'
[ ! -e outside/O2.txt ] && [ ! -e outside/O.txt ] || fail "a file in the folder a link leads to was converted"
stop_tree_watch
echo "ok: subfolders removed (one with files in flight), the watch goes on; a link is not followed"

# Outputs under -o inside the tree: its folders are made as needed, and
# never watched.
mkdir -p tree2/A tree2/OUT
record 1 >tree2/A/a.aqi
start_watch --recursive tree2 -o tree2/OUT
under_heading 'Written: A.txt' tree2/A
content tree2/OUT/A/A.txt $'A,I,201,100,1\r'
mkdir -p tree2/N/M
record 2 >tree2/N/M/n.aqi
wait_for_line 'Written: N.txt'
content tree2/OUT/N/M/N.txt $'N,I,202,100,1\r'
record 3 >tree2/OUT/N/inside.aqi
record 4 >tree2/barrier.aqi
wait_for_line 'Written: BARRIER.txt'
[ -z "$(find tree2 -name 'INSIDE.txt')" ] || fail "a file in the output folder was converted"
[ ! -e tree2/N/M/N.txt ] || fail "an output went beside its input, not under -o"
no_empty_headings
stop_tree_watch
echo "ok: -o inside the tree: folders made as needed, the output folder not watched"
echo PASS
