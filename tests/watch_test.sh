#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# morvane-convert --watch as a hot folder meets it: files written, paused
# in, moved in, removed before they are read and dropped by the thousand;
# the folder removed or unmounted; SIGTERM and Ctrl+C; and no processor
# time while idle.
# Usage: watch_test.sh MORVANE-CONVERT
set -euo pipefail
tool=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; [ -f "${out:-}" ] && sed 's/^/  out: /' "$out" >&2; [ -f "${err:-}" ] && sed 's/^/  err: /' "$err" >&2; exit 1; }
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ -n "${queue_before:-}" ] && echo "$queue_before" >/proc/sys/fs/inotify/max_queued_events || true
  mountpoint -q "$work/mounted" 2>/dev/null && umount "$work/mounted" || true
  mountpoint -q "$work/fused" 2>/dev/null && { fusermount3 -u "$work/fused" || umount -l "$work/fused"; } || true
  rm -rf "$work"
}
trap cleanup EXIT

# What the watch is started through (nothing, but for the count of its
# wake-ups below).
watch_prefix=()
# shellcheck source=watch_support.sh
. "$(dirname "$0")/watch_support.sh"

# What the folder holds besides the files named: nothing, no temporary.
only() {
  local listed
  listed=$(cd "$1" && ls -A | sort | tr '\n' ' ')
  [ "$listed" = "$2" ] || fail "the folder holds '$listed', not '$2'"
}

hot=$work/hot
mkdir "$hot"
printf 'h\r1,2,3\r' >"$hot/a.aqi"
printf 'h\r4,5,6\r' >"$hot/b.aqi"
printf 'up to date' >"$hot/B.txt"
touch -d '1 hour ago' "$hot/b.aqi"

# The first run converts what changed, and a file written later is converted
# once it is closed.
start_watch "$hot"
grep -qx 'Written: A.txt' "$out" || fail "the first run did not write A.txt"
grep -qx 'Up to date: B.txt' "$out" || fail "the first run did not leave B.txt"
grep -qx 'No errors found; 1 up to date' "$out" || fail "no summary of the first run"
printf 'h\r7,8,9\r' >"$hot/c.aqi"
wait_for 'Written: C.txt' "$out"
[ "$(cat "$hot/C.txt")" = $'C,I,207,800,9\r' ] || fail "C.txt is $(od -c "$hot/C.txt")"
echo "ok: first run, then a file as it is closed"

# The same file written again after its output was told: a new version,
# converted again into the same output.
printf 'h\r7,8,0\r' >"$hot/c.aqi"
c_written_twice() { [ "$(grep -cx 'Written: C.txt' "$out")" = 2 ]; }
wait_until c_written_twice
[ "$(cat "$hot/C.txt")" = $'C,I,207,800,0\r' ] || fail "C.txt is $(od -c "$hot/C.txt")"
echo "ok: a file written again is converted again"

# A writer that pauses with its file open: nothing until it closes, then
# one complete output. The watch handles its folder's events in order: once
# it has written a file closed after d.aqi's first line, it has seen that
# line too.
exec 3>"$hot/d.aqi"
printf 'h\r1,1,1\r' >&3
printf 'h\r9,9,9\r' >"$hot/after.aqi"
wait_for 'Written: AFTER.txt' "$out"
[ ! -e "$hot/D.txt" ] || fail "D.txt was written while d.aqi was still open"
printf '2,2,2\r' >&3
exec 3>&-
wait_for 'Written: D.txt' "$out"
[ "$(cat "$hot/D.txt")" = $'D,I,201,100,1\r\nD,I,202,200,2\r' ] || fail "D.txt is not complete: $(od -c "$hot/D.txt")"
echo "ok: a paused writer gives one complete output after it closes"

# Moved in whole; removed before it is read (the watch held still
# meanwhile) is that file's failure, and the watch goes on.
printf 'h\r3,3,3\r' >"$work/e.aqi"
mv "$work/e.aqi" "$hot/e.aqi"
wait_for 'Written: E.txt' "$out"
kill -STOP "$pid"
printf 'h\r4,4,4\r' >"$hot/f.aqi"
rm "$hot/f.aqi"
kill -CONT "$pid"
wait_for 'f.aqi: cannot read: File not found' "$err"
printf 'h\r5,5,5\r' >"$hot/g.aqi"
wait_for 'Written: G.txt' "$out"
echo "ok: moved in; removed before it was read, and the watch goes on"

# Every way a name can appear: each arrival is converted once, complete.
# A second opener that closes first leaves the file to its first writer,
# who is still writing: nothing until both have closed.
mkdir "$work/source"
printf 'h\r1,1,1\r' >"$work/source/hard.aqi"
printf 'h\r2,2,2\r' >"$work/source/soft.aqi"
printf 'h\r3,3,3\r' >"$work/copied.aqi"
arrivals=(
  "HARD.txt|ln '$work/source/hard.aqi' '$hot/hard.aqi'|HARD,I,201,100,1"
  "SOFT.txt|ln -s '$work/source/soft.aqi' '$hot/soft.aqi'|SOFT,I,202,200,2"
  "COPIED.txt|cp '$work/copied.aqi' '$hot/copied.aqi'|COPIED,I,203,300,3"
  "RENAMED.txt|printf 'h\r4,4,4\r' >'$hot/renamed.tmp' && mv '$hot/renamed.tmp' '$hot/renamed.aqi'|RENAMED,I,204,400,4"
)
for arrival in "${arrivals[@]}"; do
  IFS='|' read -r output how expected <<<"$arrival"
  bash -c "$how"
  wait_for "Written: $output" "$out"
  [ "$(cat "$hot/$output")" = "$expected"$'\r' ] || fail "$output is $(od -c "$hot/$output")"
done
exec 3>"$hot/two.aqi"
printf 'h\r1,1,1\r' >&3
exec 4>>"$hot/two.aqi"
exec 4>&-
printf 'h\r9,9,9\r' >"$hot/later.aqi"
wait_for 'Written: LATER.txt' "$out"
[ ! -e "$hot/TWO.txt" ] || fail "TWO.txt was written while its first writer still had two.aqi open"
printf '2,2,2\r' >&3
exec 3>&-
wait_for 'Written: TWO.txt' "$out"
[ "$(cat "$hot/TWO.txt")" = $'TWO,I,201,100,1\r\nTWO,I,202,200,2\r' ] || fail "TWO.txt is not complete"
for output in HARD SOFT COPIED RENAMED TWO; do
  [ "$(grep -c "^Written: $output.txt\$" "$out")" = 1 ] || fail "$output.txt was told $(grep -c "^Written: $output.txt\$" "$out") times"
done
echo "ok: arrivals by hard link, symbolic link, copy and rename, each once; a second opener waits for the first"

# A file linked in (hard or symbolic) while its writer, in another folder,
# still writes it: converted once that writer closes it there, whole.
for how in hard soft; do
  exec 3>"$work/source/open-$how.aqi"
  printf 'h\r1,1,1\r' >&3
  if [ "$how" = hard ]; then ln "$work/source/open-$how.aqi" "$hot/open-$how.aqi"
  else ln -s "$work/source/open-$how.aqi" "$hot/open-$how.aqi"; fi
  printf 'h\r9,9,9\r' >"$hot/marker-$how.aqi"
  wait_for "Written: MARKER-${how^^}.txt" "$out"
  output=OPEN-${how^^}
  [ ! -e "$hot/$output.txt" ] || fail "$output.txt was written while its writer had it open"
  printf '2,2,2\r' >&3
  exec 3>&-
  wait_for "Written: $output.txt" "$out"
  [ "$(cat "$hot/$output.txt")" = "$output,I,201,100,1"$'\r\n'"$output,I,202,200,2"$'\r' ] ||
    fail "$output.txt is $(od -c "$hot/$output.txt")"
done
echo "ok: a file linked in while its writer elsewhere still writes it waits for that writer"

# A file rewritten at once after it was written (a logger's new version):
# the last version always has its output, and no version is rejected as
# shortened. The second writer's open and close may come while the watch
# looks at the first close, or before its writer has let go of the file.
for i in $(seq -w 1 40); do
  printf 'h\r1,1,1\r' >"$hot/rw$i.aqi"
  printf 'h\r2,2,2\r' >"$hot/rw$i.aqi"
done
printf 'h\r9,9,9\r' >"$hot/rwend.aqi"
wait_for 'Written: RWEND.txt' "$out"
for i in $(seq -w 1 40); do
  wait_until file_holds "$hot/RW$i.txt" "RW$i,I,202,200,2"$'\r'
done
echo "ok: 40 files each rewritten at once: every last version converted"
(cd "$hot" && rm -- rw*.aqi RW*.txt marker-*.aqi MARKER-*.txt open-*.aqi OPEN-*.txt)  # the later checks list the folder


# Idle, no processor time: the clock ticks of the process over 3 seconds
# (the span measured, not a wait for anything).
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 3
after=$(ticks)
[ $((after - before)) -le 1 ] || fail "idle, the watch took $((after - before)) ticks in 3 s"
echo "ok: idle for 3 s, $((after - before)) clock ticks"

# SIGTERM, as a service is stopped: status 0, nothing left behind.
stop_watch TERM 0
only "$hot" "A.txt AFTER.txt B.txt C.txt COPIED.txt D.txt E.txt G.txt HARD.txt LATER.txt RENAMED.txt SOFT.txt TWO.txt a.aqi after.aqi b.aqi c.aqi copied.aqi d.aqi e.aqi g.aqi hard.aqi later.aqi renamed.aqi soft.aqi two.aqi "
echo "ok: SIGTERM ends it with status 0"

# Another user's files, on which the watch may take no lease (it runs as
# nobody here): a writer's close still tells that the file is done, and a
# writer that pauses is waited for.
if [ "$(id -u)" = 0 ] && setpriv --version >/dev/null 2>&1; then
  chmod 755 "$work"
  shared=$work/shared
  mkdir "$shared" && chmod 777 "$shared"
  watch_prefix=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  start_watch "$shared"
  watch_prefix=()
  exec 3>"$shared/paused.aqi"
  printf 'h\r1,1,1\r' >&3
  printf 'h\r9,9,9\r' >"$shared/after.aqi"
  wait_for 'Written: AFTER.txt' "$out"
  ! grep -qi 'paused' "$out" "$err" ||
    fail "another user's file was taken while its writer still had it open: $(grep -hi paused "$out" "$err")"
  printf '2,2,2\r' >&3
  exec 3>&-
  wait_for 'Written: PAUSED.txt' "$out"
  [ "$(cat "$shared/PAUSED.txt")" = $'PAUSED,I,201,100,1\r\nPAUSED,I,202,200,2\r' ] || fail "PAUSED.txt is not complete"
  stop_watch TERM 0
  echo "ok: another user's files, without a lease: a paused writer is waited for"
else
  echo "SKIP: not root, or no setpriv: another user's files not tried"
fi

# Idle with the progress line (as on a terminal), no thread wakes: the
# context switches of all its threads over 3 seconds.
shown=$work/shown
mkdir "$shown"
printf 'h\r1,2,3\r' >"$shown/a.aqi"
# The watch wakes when a mount changes anywhere in its mount namespace (it
# ends when its folder goes away), and other work on the machine may mount
# file systems meanwhile: where the system allows it, the wake-ups are
# counted in a mount namespace of the watch's own.
own_mount_namespace=no
if unshare --mount --propagation private true 2>/dev/null; then
  watch_prefix=(unshare --mount --propagation private)
  own_mount_namespace=yes
fi
start_watch "$shown" --progress
watch_prefix=()
# Each of the watch's threads by its id and its wake-ups so far (voluntary
# switches: a thread that went to sleep and was woken).
switches() {
  for task in /proc/"$pid"/task/*; do
    echo "${task##*/} $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null)"
  done
}
# The wake-ups between two such lists: each thread's own, and one for a
# thread that started meanwhile (a thread that ended took nothing of the
# span measured from the others). Only the watch's threads are counted,
# whatever the machine's load does to the test's own timing.
woke() {
  awk 'NR == FNR { before[$1] = $2; next }
       { n += ($1 in before) ? $2 - before[$1] : 1 }
       END { print n + 0 }' "$1" "$2"
}
# Where the watch shares the system's mount namespace (in a chroot no
# namespace of its own can be private), each change of the mount table
# wakes it once, to look whether its folder is still where it was: those
# changes are counted beside it and allowed for.
mount_changes() {
  [ "$own_mount_namespace" = no ] || { sleep "$1"; echo 0; return; }
  python3 - "$1" <<'PY'
import select, sys, time
table = open("/proc/self/mountinfo")
table.read()
waiting = select.poll()
waiting.register(table, select.POLLPRI | select.POLLERR)
end, changes = time.monotonic() + float(sys.argv[1]), 0
while (left := end - time.monotonic()) > 0:
    if waiting.poll(left * 1000):
        changes += 1
        table.seek(0)
        table.read()
print(changes)
PY
}
# The first run's end settles: up to 20 s for half a second without a
# wake-up (two of the progress line's redraws, a quarter of a second
# apart, while it is shown); then the 3 seconds measured.
for _ in $(seq 1 40); do
  switches >"$work/switches.before"
  sleep 0.5
  switches >"$work/switches.after"
  [ "$(woke "$work/switches.before" "$work/switches.after")" = 0 ] && break
done
switches >"$work/switches.before"
mounts_changed=$(mount_changes 3)
switches >"$work/switches.after"
idle_wakes=$(woke "$work/switches.before" "$work/switches.after")
[ "$idle_wakes" -le $((1 + mounts_changed)) ] ||
  fail "idle with the progress line, its threads woke $idle_wakes times in 3 s ($mounts_changed changes of the mount table): $(paste -d' ' "$work/switches.before" "$work/switches.after" | tr '\n' ';')"
stop_watch TERM 0
echo "ok: idle with the progress line, $idle_wakes wake-ups in 3 s ($mounts_changed changes of the mount table)"

# A burst of 10,000 files dropped at once, with the watch's event queue
# made small so that it overflows: the rescan converts every one.
# Each file gets one line, once: a rescan does not tell again what is up
# to date (the file converted before the watch began, and the burst's own).
burst=$work/burst
mkdir "$burst"
printf 'h\r0,1,1\r' >"$burst/seed.aqi" && printf 'old' >"$burst/SEED.txt" && touch -d '+1 hour' "$burst/SEED.txt"
queue_file=/proc/sys/fs/inotify/max_queued_events
if [ -w "$queue_file" ] && queue_before=$(cat "$queue_file") && echo 64 >"$queue_file" 2>/dev/null; then
  start_watch "$burst"
  echo "$queue_before" >"$queue_file"
  queue_before=
  overflowed=yes
else
  start_watch "$burst"
  overflowed=
fi
(cd "$burst" && for i in $(seq 1 10000); do printf 'h\r%d,1,1\r' "$i" >"f$i.aqi"; done)
burst_lines() { grep -c '^Written: F' "$out" || true; }
burst_told() { [ "$(burst_lines)" -ge 10000 ]; }
wait_until burst_told
written=$(find "$burst" -name 'F*.txt' | wc -l)
[ "$written" -eq 10000 ] || fail "$written of 10,000 files were converted"
[ "$(cat "$burst/F9999.txt")" = $'F9999,I,209999,100,1\r' ] || fail "F9999.txt is $(od -c "$burst/F9999.txt")"
stop_watch INT 130
[ "$(burst_lines)" -eq 10000 ] || fail "$(burst_lines) lines for the 10,000 files written"
[ "$(grep -c '^Up to date: ' "$out")" -eq 1 ] ||
  fail "up to date told $(grep -c '^Up to date: ' "$out") times, not once, for SEED.txt alone"
echo "ok: 10,000 files at once${overflowed:+, through an overflowed queue}, a line each; Ctrl+C gives 130"

# A tree's watch whose queue overflows, then loses a subfolder's rename
# and a new subfolder: the rescan finds the new one and the renamed one
# in their places, and a file in the renamed one is told under its new
# name.
if [ -w "$queue_file" ] && queue_before=$(cat "$queue_file") && echo 64 >"$queue_file" 2>/dev/null; then
  lost=$work/lost
  mkdir -p "$lost/S"
  printf 'h\r1,1,1\r' >"$lost/S/s.aqi"
  start_watch "$lost" --recursive
  echo "$queue_before" >"$queue_file"
  queue_before=
  kill -STOP "$pid"
  (cd "$lost" && for i in $(seq 1 200); do printf 'h\r%d,1,1\r' "$i" >"g$i.aqi"; done)
  mv "$lost/S" "$lost/S2"
  mkdir "$lost/New" && printf 'h\r2,2,2\r' >"$lost/New/n.aqi"
  kill -CONT "$pid"
  wait_for 'Written: N.txt' "$out"
  wait_for 'Written: G200.txt' "$out"
  printf 'h\r3,3,3\r' >"$lost/S2/after.aqi"
  wait_for 'Written: AFTER.txt' "$out"
  heading=$(awk '/:$/ && !/^[A-Za-z]+: / { current = $0 } $0 == "Written: AFTER.txt" { print current; exit }' "$out")
  [ "$heading" = "$lost/S2:" ] || fail "AFTER.txt is told under '$heading', not '$lost/S2:'"
  [ -e "$lost/S2/AFTER.txt" ] || fail "no AFTER.txt in the renamed folder"
  stop_watch TERM 0
  echo "ok: a tree's overflowed queue: the rescan finds a new subfolder and a renamed one"
else
  echo "SKIP: the inotify queue cannot be made small here: a tree's overflow not tried"
fi

# SIGTERM while a burst replaces old outputs, files in flight: status 0, no
# temporary left, and each output either its old self or complete. (Here
# an output has a name only for the moment it takes its old one's place;
# the InterruptedRuns tests stretch that moment.)
busy=$work/busy
mkdir "$busy"
(cd "$busy" && for i in $(seq 1 3000); do printf 'old' >"B$i.txt"; done)
start_watch "$busy" -q
(cd "$busy" && for i in $(seq 1 3000); do printf 'h\r%d,1,1\r' "$i" >"b$i.aqi"; done)
# grep -L fails when it lists nothing, before the first replacement.
replaced() { { grep -L '^old$' "$busy"/*.txt || true; } | wc -l; }
first_hundred_replaced() { [ "$(replaced)" -ge 100 ]; }
wait_until first_hundred_replaced
stop_watch TERM 0
written=$(replaced)
[ "$written" -lt 3000 ] || echo "note: the watch had replaced all 3,000 outputs before SIGTERM"
[ -z "$(find "$busy" -name '.morvane*')" ] || fail "SIGTERM mid-burst left $(find "$busy" -name '.morvane*' | head -3)"
cut=$(cd "$busy" && awk 'FNR == 1 && $0 !~ /^(old|B[0-9]+,I,20[0-9]+,100,1\r)$/ { print FILENAME }
                          END { if (NR < 3000) print "an empty output" }' ./*.txt | head -3)
[ -z "$cut" ] || fail "SIGTERM mid-burst left outputs cut short: $cut"
echo "ok: SIGTERM mid-burst, $written of 3,000 replaced, each whole, nothing left behind"

# Waits for the watch to end by itself, with status 2 and message $1.
expect_watch_ended() {
  wait_for_watch_end "$1"
  local status=$ended_status
  [ "$status" = 2 ] || fail "the watch ended with status $status, not 2, for '$1'"
  grep -qF "cannot watch: $1" "$err" || fail "no message '$1'"
}

# The folder removed: the watch ends with a message and status 2.
gone=$work/gone
mkdir "$gone"
start_watch "$gone"
rmdir "$gone"
expect_watch_ended "The folder was removed"
echo "ok: the folder's removal ends the watch with status 2"

# The folder renamed away, and a new folder under its old name: the watch
# ends at once, rather than go on in the renamed one.
moved=$work/moved
mkdir "$moved"
start_watch "$moved"
mv "$moved" "$work/moved-away"
mkdir "$moved"
expect_watch_ended "The folder was moved or renamed"
echo "ok: the folder renamed away ends the watch with status 2"

# A folder above it renamed, or moved elsewhere: the path named no longer
# leads to the watched folder, so the watch ends, with a new folder at
# the old path or without one.
for how in renamed moved-elsewhere; do
  mkdir -p "$work/parent-$how/watched" "$work/elsewhere"
  start_watch "$work/parent-$how/watched"
  if [ "$how" = renamed ]; then mv "$work/parent-$how" "$work/parent-$how-2"
  else mv "$work/parent-$how" "$work/elsewhere/"; mkdir -p "$work/parent-$how/watched"; fi
  expect_watch_ended "The folder was moved or renamed"
done
echo "ok: a folder above the watched one renamed or moved ends the watch with status 2"

# --watch --json streams the same events as objects, one a line, and ends
# with the folder's failure and the end's status, every line read by
# Python's json module.
streamed=$work/streamed
mkdir "$streamed"
printf 'h\r1,2,3\r' >"$streamed/a.aqi"
summary_mark='"event": "summary"' start_watch "$streamed" --json
printf 'h\r7,8,9\r' >"$streamed/$(printf 'n\xffw.aqi')"
printf 'h\rxy' >"$streamed/short.aqi"
wait_for '"event": "rejected"' "$out"
wait_for 'N\udcffW.txt' "$out"
rmdir "$streamed" 2>/dev/null || rm -rf "$streamed"
expect_watch_ended "The folder was removed"
python3 - "$out" <<'PY' || fail "the JSON stream"
import json, os, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
kinds = [event["event"] for event in events]
assert kinds[:3] == ["listing", "written", "summary"], kinds
assert events[0]["files"] == 1 and events[2] == {"event": "summary", "folder": events[0]["folder"], "errors": 0,
                                                 "up_to_date": 0, "status": 0}, events
written = {os.fsencode(event["output"]) for event in events if event["event"] == "written"}
assert written == {b"A.txt", b"N\xffW.txt"}, written
assert [os.fsencode(event["input"]) for event in events if event["event"] == "rejected"] == [b"short.aqi"], events
assert events[-2]["event"] == "failed" and events[-2]["reason"] == "The folder was removed", events[-2]
# Told under the directory watched, as a run names its operand.
assert events[-2]["folder"] == events[0]["folder"], events[-2]
assert events[-1] == {"event": "end", "status": 2}, events[-1]
PY
echo "ok: --watch --json streams each event as a JSON object, to the end's status"

# Its file system unmounted, where this machine lets a test mount one.
mkdir "$work/mounted"
if mount -t tmpfs -o size=1m none "$work/mounted" 2>/dev/null; then
  start_watch "$work/mounted"
  umount -l "$work/mounted"
  expect_watch_ended "The folder's file system was unmounted"
  echo "ok: an unmount ends the watch with status 2"
else
  echo "skipped: an unmount (no right to mount here)"
fi
# A FUSE folder (bindfs over another folder) written behind the mount: its
# events never tell those writes. The watch says once that it polls it, and
# converts each version once it stayed the same across two looks; with -r
# a subfolder made behind it is found too.
mkdir "$work/behind" "$work/fused"
if command -v bindfs >/dev/null && bindfs "$work/behind" "$work/fused" 2>/dev/null; then
  behind=$work/behind
  summary_mark='No errors found'
  start_watch "$work/fused"
  grep -qx "morvane-convert: $work/fused: polled every 2 s: its file system (FUSE) does not tell every writer's changes" \
    "$err" || fail "no word of the polling"
  printf 'h\r1,2,3\r' >"$behind/a.tmp" && mv "$behind/a.tmp" "$behind/a.aqi"
  wait_for 'Written: A.txt' "$out"
  [ "$(cat "$behind/A.txt")" = $'A,I,201,200,3\r' ] || fail "A.txt behind FUSE is $(od -c "$behind/A.txt")"
  # Rewritten in place, the same size: another version.
  printf 'h\r4,5,6\r' >"$behind/a.aqi"
  wait_until file_holds "$behind/A.txt" $'A,I,204,500,6\r'
  # A later file, two looks after: by then a version told twice would be.
  printf 'h\r7,8,9\r' >"$behind/z.aqi"
  wait_for 'Written: Z.txt' "$out"
  [ "$(grep -cx 'Written: A.txt' "$out")" = 2 ] || fail "A.txt told $(grep -cx 'Written: A.txt' "$out") times, not 2"
  [ "$(grep -c 'polled every' "$err")" = 1 ] || fail "the polling told more than once"
  stop_watch TERM 0
  echo "ok: a FUSE folder written behind its mount is polled, each version converted once"
  rm -f "$behind"/*
  summary_mark='No errors found'
  start_watch "$work/fused" -r --poll=0.1
  [ ! -s "$err" ] || fail "--poll asked for: no word of it expected"
  mkdir "$behind/sub" && printf 'h\r1,2,3\r' >"$behind/sub/s.aqi"
  wait_for 'Written: S.txt' "$out"
  [ -f "$behind/sub/S.txt" ] || fail "no S.txt in the subfolder made behind FUSE"
  stop_watch TERM 0
  echo "ok: --poll finds a subfolder made behind a FUSE mount, and what it holds"
  fusermount3 -u "$work/fused" || umount -l "$work/fused"
else
  echo "skipped: a FUSE folder (no bindfs, or no right to mount it here)"
fi

# An sshfs folder, served by an ssh server on the loopback of a network of
# the test's own: a file written on the server's side is converted, and the
# watch says that it polls the folder.
sshfs_section() {
  set -euo pipefail
  ip link set lo up
  local keys=$work/ssh
  mkdir -p "$keys" "$work/served" "$work/sshfs" /run/sshd
  ssh-keygen -q -t ed25519 -N '' -f "$keys/host"
  ssh-keygen -q -t ed25519 -N '' -f "$keys/user"
  cp "$keys/user.pub" "$keys/authorized_keys"
  cat >"$keys/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port 2222
HostKey $keys/host
AuthorizedKeysFile $keys/authorized_keys
PermitRootLogin yes
StrictModes no
UsePAM no
PidFile $keys/sshd.pid
Subsystem sftp internal-sftp
CONFIG
  /usr/sbin/sshd -f "$keys/sshd_config" -D -e </dev/null >/dev/null 2>"$keys/sshd.log" &
  server=$!
  trap 'kill "$server" 2>/dev/null; [ -z "${pid:-}" ] || kill -KILL "$pid" 2>/dev/null;
        mountpoint -q "$work/sshfs" && { fusermount3 -u "$work/sshfs" || umount -l "$work/sshfs"; }' EXIT
  server_answers() { ssh-keyscan -p 2222 127.0.0.1 >/dev/null 2>&1; }
  wait_until server_answers
  sshfs -p 2222 -o "IdentityFile=$keys/user,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes" \
    "root@127.0.0.1:$work/served" "$work/sshfs" || { kill "$server"; fail "sshfs could not mount"; }
  summary_mark='No errors found'
  start_watch "$work/sshfs" --poll=0.3
  [ ! -s "$err" ] || fail "--poll asked for: $(cat "$err")"
  stop_watch TERM 0
  start_watch "$work/sshfs"
  grep -qx "morvane-convert: $work/sshfs: polled every 2 s: its file system (FUSE) does not tell every writer's changes" \
    "$err" || fail "no word of the polling over sshfs"
  # sshfs keeps what it listed for up to 20 s (its cache_timeout): the
  # file may be seen only then.
  printf 'h\r1,2,3\r' >"$work/served/s.tmp" && mv "$work/served/s.tmp" "$work/served/s.aqi"
  wait_for 'Written: S.txt' "$out"
  [ "$(cat "$work/served/S.txt")" = $'S,I,201,200,3\r' ] || fail "S.txt over sshfs is $(od -c "$work/served/S.txt")"
  stop_watch TERM 0
  echo "ok: an sshfs folder written on the server's side is polled and converted"
}
if command -v sshfs >/dev/null && command -v ip >/dev/null && [ -x /usr/sbin/sshd ] && unshare --net true 2>/dev/null; then
  support=$(dirname "$(realpath "$0")")/watch_support.sh
  export tool work support
  export -f sshfs_section fail
  # shellcheck disable=SC2016  # expanded by the inner shell
  unshare --net bash -c 'set -euo pipefail; . "$support" && sshfs_section'
else
  echo "skipped: an sshfs folder (no sshfs, ip or sshd, or no network namespace of the test's own)"
fi
echo "PASS"
