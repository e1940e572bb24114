#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What only the Windows build's morvane-convert.exe meets, under Wine: code
# page 932, links, names that Windows takes for one, reserved names, deep
# folders, interruptions from the console, the watch with Windows writers,
# and the same outputs and report as the Linux build's on one generated
# corpus. What both builds share is in batch_tool_cases.py. Each section is
# a test of its own.
# Usage: windows_batch_test.sh --list
#        windows_batch_test.sh SECTION MORVANE-CONVERT.EXE WINE-RUN CONSOLE-INTERRUPT.EXE [LINUX-MORVANE-CONVERT]
set -euo pipefail
sections="closed_report code_page_932 links_to_folders linked_outputs case_variants unicode_case reserved_names deep_folder interrupted output_folder_removed watch watch_folder_fates watch_interrupted watch_polled unflushed_record corpus"
if [ "${1:-}" = --list ]; then echo "${sections// /;}"; exit 0; fi
section=$1
exe=$2
wine_run=$3
interrupt=$4
linux_tool=${5:-}
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs the .exe in the current directory; its output in $out, status in $status.
run_exe() {
  status=0
  out=$("$wine_run" "$exe" "$@" 2>"$work/err") || status=$?
  err=$(cat "$work/err")
}
exe_windows=$(winepath -w "$exe" 2>/dev/null || echo "Z:${exe//\//\\}")
# The watch's helpers, for the .exe under Wine.
tool=$exe
runner=("$wine_run")
# shellcheck source=watch_support.sh
. "$(dirname "$(realpath "$0")")/watch_support.sh"

# Nothing but outputs is ever written, and a failure never destroys the old
# output, whatever Windows' own rules make of the names.
no_temporaries() { ! ls -A | grep -e '^\.morvane' -e '^rf.*\.tmp$' >/dev/null; }

section_closed_report() {
  # A report that cannot be written is a failure, status 2 and the message
  # once, in either form, whatever buffers stdio is told to keep (the
  # Windows build writes its handle directly): a pipe closed after the
  # first line (the run then mid-way) and a full disk.
  mkdir "$work/closed" && cd "$work/closed"
  for i in $(seq 1 3000); do printf 'h\rabc' >"f$i.aqi"; done
  for sink in pipe full; do
    for form in text --json; do
      for buffering in as-started -oL -o0; do
        prefix=()
        [ "$buffering" = as-started ] || prefix=(stdbuf "$buffering")
        args=()
        [ "$form" = text ] || args=("$form")
        if [ "$sink" = pipe ]; then
          { status=0; "${prefix[@]}" "$wine_run" "$exe" "${args[@]}" 2>"$work/err" || status=$?
            echo "$status" >"$work/status"; } | head -1 >/dev/null
          status=$(cat "$work/status")
          told="morvane-convert: stdout: cannot write: I/O error 233 (Pipe not connected.)"
        else
          status=0
          "${prefix[@]}" "$wine_run" "$exe" "${args[@]}" 2>"$work/err" >/dev/full || status=$?
          told="morvane-convert: stdout: cannot write: Disk full"
        fi
        which="$sink, $form, $buffering"
        [ "$status" = 2 ] || fail "$which: status $status"
        [ "$(grep -v '^wine: ' "$work/err" | tr -d '\r')" = "$told" ] || fail "$which: said $(cat "$work/err")"
        no_temporaries || fail "$which: temporaries left"
        rm -f ./*.txt
      done
    done
  done
}

section_code_page_932() {
  # Under a double-byte code page (932, with the locale Wine takes it from
  # built here) only single-byte characters are upper-cased: the second byte
  # of "ビ" (83 72) is no "r", and the two stations keep their own names
  # inside the data.
  mkdir "$work/locales"
  if localedef -i ja_JP -f UTF-8 "$work/locales/ja_JP.UTF-8" 2>/dev/null; then
    mkdir -p "$work/dbcs" && cd "$work/dbcs"
    printf 'h\rabc' > 'ビル.aqi'
    printf 'h\rdef' > 'コル.aqi'
    status=0
    out=$(LOCPATH=$work/locales MORVANE_WINE_LOCALE=ja_JP.UTF-8 "$wine_run" "$exe" 2>"$work/err") || status=$?
    [ "$status" = 0 ] || fail "code page 932: status $status: $(cat "$work/err")"
    [ "$(od -An -tx1 -N4 'ビル.txt' | tr -d ' ')" = 8372838b ] || fail "ビル.txt begins $(od -An -tx1 -N8 'ビル.txt')"
    [ "$(od -An -tx1 -N4 'コル.txt' | tr -d ' ')" = 8352838b ] || fail "コル.txt begins $(od -An -tx1 -N8 'コル.txt')"
  else
    echo "SKIP: no ja_JP locale to build (Debian's locales): code page 932 not tried"
  fi
}

section_links_to_folders() {
  # Links at the output names: a link to a folder never costs the folder (Wine
  # opens the folder through the link itself, so there the link is refused and
  # stays; Windows removes the link), and a link to nothing is replaced like
  # any link, the failure, if any, being the output's.
  mkdir -p "$work/links/data" "$work/links/emptydir" "$work/links/full/inner" && cd "$work/links/data"
  echo kept > ../full/inner/f
  for name in S1 S2 S3; do printf 'h\rabc' > $name.aqi; done
  ln -s ../emptydir S1.txt
  ln -s ../full S2.txt
  ln -s nowhere S3.txt
  run_exe -k
  [ -d ../emptydir ] && [ "$(cat ../full/inner/f)" = kept ] || fail "a linked folder was touched: $(ls -R ..)"
  [ "$(cat S3.txt)" = $'S3,I,20abc\r' ] || fail "a dangling link was not replaced: $status $err"
  for name in S1 S2; do
    if [ -L $name.txt ]; then
      [[ "$err" == *"morvane-convert: $name.txt: cannot write: File access denied"* ]] || fail "$name.txt: $err"
    else
      [ "$(cat $name.txt)" = "$name,I,20abc"$'\r' ] || fail "$name.txt holds $(cat $name.txt)"
    fi
  done
  [[ "$err" != *"cannot read"* ]] || fail "the folder was blamed: $err"
}

section_linked_outputs() {
  # An output name that is a link: the link is replaced by the new file, its
  # target (here the input itself, or a file elsewhere) is never touched.
  mkdir "$work/linked-outputs" && cd "$work/linked-outputs"
  printf 'h\rabc' > station17.aqi
  ln -s station17.aqi STATION17.txt
  printf 'h\rdef' > other.aqi
  printf 'elsewhere' > "$work/elsewhere.txt"
  ln -s "$work/elsewhere.txt" OTHER.txt
  run_exe
  [ "$status" = 0 ] || fail "links: status $status: $err"
  [ -f STATION17.txt ] && [ ! -L STATION17.txt ] && [ "$(cat STATION17.txt)" = $'STATION17,I,20abc\r' ] || fail "the link was not replaced"
  [ "$(cat station17.aqi)" = $'h\rabc' ] || fail "the link's target, the input, was changed"
  [ "$(cat "$work/elsewhere.txt")" = elsewhere ] && [ ! -L OTHER.txt ] || fail "a link to a file elsewhere"
  no_temporaries || fail "links: temporaries left: $(ls -A)"
}

section_case_variants() {
  # Two entries that Windows takes for one (another system made them): one of
  # them is replaced whole, the other stays; never neither.
  mkdir "$work/variants" && cd "$work/variants"
  printf 'h\rabc' > station17.aqi
  printf 'upper' > STATION17.txt
  printf 'lower' > station17.TXT
  run_exe
  case "$(cat STATION17.txt 2>/dev/null)/$(cat station17.TXT 2>/dev/null)" in
    $'STATION17,I,20abc\r/lower' | $'upper/STATION17,I,20abc\r') ;;
    *) [ "$status" = 2 ] && [ "$(cat STATION17.txt)" = upper ] && [ "$(cat station17.TXT)" = lower ] ||
         fail "case variants: status $status, $(ls -A | tr '\n' ' ')" ;;
  esac
  no_temporaries || fail "variants: temporaries left: $(ls -A)"
}

section_unicode_case() {
  # Inputs whose outputs Windows takes for one name over all of Unicode stop
  # the run with the collision message; an existing output in another case
  # keeps its own name.
  mkdir "$work/unicode-case" && cd "$work/unicode-case"
  printf 'h\rsmall' > "$(printf '\xc3\xa9.aqi')"
  printf 'h\rcapital' > "$(printf '\xc3\x89.aqi')"
  run_exe
  [ "$status" = 2 ] && [[ "$err" == *"would both be converted to"* ]] || fail "é and É: status $status: $err"
  [ "$(ls -A | grep -c '\.txt$')" -le 1 ] || fail "é and É: $(ls -A | tr '\n' ' ')"
  mkdir "$work/unicode-keep" && cd "$work/unicode-keep"
  printf 'h\rabc' > "$(printf '\xc3\xa9t\xc3\xa9.aqi')"
  printf 'old' > "$(printf '\xc3\x89T\xc3\x89.txt')"
  run_exe
  [ "$status" = 0 ] || fail "ÉTÉ.txt: status $status: $err"
  [ "$out" = $'1 ".aqi" files\nWritten: \xc3\x89T\xc3\x89.txt\nNo errors found' ] || fail "ÉTÉ.txt: $out"
  [ "$(ls -A | grep '\.txt$')" = "$(printf '\xc3\x89T\xc3\x89.txt')" ] || fail "ÉTÉ.txt was renamed: $(ls -A)"
}

section_reserved_names() {
  # Reserved device names and an emoji (one character the code page lacks:
  # one "?").
  mkdir "$work/reserved" && cd "$work/reserved"
  for name in nul con com1 lpt1; do printf 'h\r%s' "$name" > "$name.aqi"; done
  printf 'h\rsmile' > "$(printf 'a\xf0\x9f\x98\x80b.aqi')"
  run_exe
  [ "$status" = 0 ] || fail "reserved names: status $status: $err"
  for name in NUL CON COM1 LPT1; do
    [ "$(cat "$name.txt")" = "$name,I,20$(printf '%s' "$name" | tr A-Z a-z)"$'\r' ] || fail "$name.txt: $(ls -A | tr '\n' ' ')"
  done
  [ "$(cat "$(printf 'A\xf0\x9f\x98\x80B.txt')")" = $'A?B,I,20smile\r' ] || fail "the emoji is not one ?"
}

section_deep_folder() {
  # A folder deeper than 260 characters; on Windows both programs declare
  # that they take such paths.
  grep -q '<longPathAware[^>]*>true</longPathAware>' "$exe" || fail "morvane-convert.exe declares no long paths"
  grep -q '<longPathAware[^>]*>true</longPathAware>' "$(dirname "$exe")/morvane.exe" || fail "morvane.exe declares no long paths"
  deep="$work/deep"
  for i in 1 2 3 4 5 6; do deep="$deep/$(printf 'folder%02d-%s' "$i" "$(printf 'x%.0s' {1..40})")"; done
  mkdir -p "$deep"
  [ "${#deep}" -gt 300 ] || fail "the folder is not deep enough"
  printf 'h\rdeep' > "$deep/a.aqi"
  printf 'old' > "$deep/A.txt"
  cd "$work"
  run_exe "${deep#"$work/"}"
  [ "$status" = 0 ] && [ "$(cat "$deep/A.txt")" = $'A,I,20deep\r' ] || fail "deep folder: status $status: $err"
  (cd "$deep" && no_temporaries) || fail "deep: temporaries left"
}

section_interrupted() {
  # An interrupted run leaves the old output and nothing else, and does not
  # report success: Ctrl+C sent to the console and TerminateProcess, from a
  # helper in the same console; SIGINT, SIGTERM and SIGKILL to the program
  # under Wine.
  mkdir "$work/interrupted" && cd "$work/interrupted"
  printf 'h\rabc,def,' > big.aqi
  truncate -s 300M big.aqi
  printf 'previous' > BIG.txt
  for how in ctrl-c terminate; do
    result=$("$wine_run" "$interrupt" "$how" --report '..\interrupted.json' "$exe_windows" --json 2>/dev/null |
      tr -d '\r' | tail -1)
    if [ "$how" = ctrl-c ]; then expected="exit 130"; else expected="exit 1"; fi
    [ "$result" = "$expected" ] || fail "$how: $result, expected $expected"
    if [ "$how" = ctrl-c ]; then
      # Ctrl+C ends the run in order: its summary, then its end.
      [ "$(tail -2 "$work/interrupted.json" | tr -d '\r' | tr '\n' ' ')" = \
        '{"event": "summary", "folder": ".", "errors": 0, "status": 130} {"event": "end", "status": 130} ' ] ||
        fail "$how: the report ends $(tail -2 "$work/interrupted.json")"
    fi
    [ "$(cat BIG.txt)" = previous ] || fail "$how: the old output was changed"
    [ "$(ls -A | sort | tr '\n' ' ')" = "BIG.txt big.aqi " ] || fail "$how: left $(ls -A | tr '\n' ' ')"
  done
  for signal in INT TERM KILL; do
    "$wine_run" "$exe" >/dev/null 2>&1 &
    tool=$!
    # Signalled once it writes its output, whenever that is.
    for _ in $(seq 600); do ls -A | grep '^\.morvane' >/dev/null && break; sleep 0.1; done
    kill "-$signal" "$tool" 2>/dev/null || true
    status=0
    wait "$tool" 2>/dev/null || status=$?
    wineserver -w 2>/dev/null || true
    [ "$status" != 0 ] || fail "$signal: the interrupted run reported success"
    [ "$(cat BIG.txt)" = previous ] || fail "$signal: the old output was changed"
    [ "$(ls -A | sort | tr '\n' ' ')" = "BIG.txt big.aqi " ] || fail "$signal: left $(ls -A | tr '\n' ' ')"
  done
}

section_output_folder_removed() {
  # The -o folder removed while the run writes into it, with -k: from then
  # on every output fails as the folder's removal, never in the system's
  # words for a file in a folder that is gone. (Before that, the removal
  # takes hidden files the run is still writing: those fail as themselves.)
  # Wine reports a folder's link count as 1 whatever became of it: there a
  # folder whose path names nothing any more counts as removed.
  mkdir -p "$work/removed/in" && cd "$work/removed"
  for i in $(seq -w 1 5000); do printf 'h\rabc' >"in/f$i.aqi"; done
  mkdir out
  status=0
  "$wine_run" "$exe" -k -o out in >"$work/removed.out" 2>"$work/removed.err" &
  local run=$! waited=0
  while [ ! -e out/F0100.txt ]; do
    kill -0 "$run" 2>/dev/null || fail "the run ended before its 100th output"
    waited=$((waited + 1)); [ "$waited" -lt 200000 ] || fail "no 100th output"
  done
  until rm -rf out 2>/dev/null; do :; done
  wait "$run" || status=$?
  [ "$status" = 2 ] || fail "status $status"
  local removed="morvane-convert: $(winepath -w "$work/removed")\\out: cannot write: The folder was removed"
  grep -qxF "$removed" "$work/removed.err" || fail "no removal told: $(head -3 "$work/removed.err")"
  # From the first removal told on, each failure is the removal.
  local after
  after=$(awk -v removed="$removed" 'seen && $0 != removed { print } $0 == removed { seen = 1 }' "$work/removed.err")
  [ -z "$after" ] || fail "after the removal: $(echo "$after" | head -3)"
  local told
  told=$(wc -l <"$work/removed.err")
  [ "$(tail -n 1 "$work/removed.out")" = "Errors in $told files" ] || fail "summary: $(tail -n 1 "$work/removed.out")"
}

section_watch() {
  # --watch: a first run, then each file as its writer is done with it. A
  # Windows logger that pauses with its file open (sharing no write access)
  # gives one complete output after it closes; a file written from Linux, as
  # a share's other side would, is converted too.
  mkdir "$work/watched" && cd "$work/watched"
  printf 'h\r1,2,3\r' > a.aqi
  # wine-run.sh runs the program in its own process: $pid is the watch.
  trap 'kill -KILL "$pid" 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
  start_watch .
  grep -qx 'Written: A.txt' <(tr -d '\r' <"$out") || fail "the watch's first run"
  # The writer holds its file open until it is released; the watch handles
  # its folder's changes in order, so once it has written a file made after
  # slow.aqi was opened, it has seen slow.aqi too.
  # held_by_writer OPTIONS NAME BARRIER [MEANWHILE]: a Windows writer
  # (slow_writer.exe with OPTIONS) holds NAME open until released, MEANWHILE
  # runs, and the watch leaves NAME alone (once it has written BARRIER, made
  # after, it has seen NAME); once released, NAME is converted whole.
  held_by_writer() {
    local options=$1 name=$2 barrier=$3 meanwhile=${4:-} stem
    stem=$(tr a-z A-Z <<<"${name%.aqi}")
    "$wine_run" "$(dirname "$interrupt")/slow_writer.exe" $options "$name" "../release-${name%.aqi}" &
    writer=$!
    wait_until test -s "$name"
    [ -z "$meanwhile" ] || eval "$meanwhile"
    printf 'h\r6,6,6\r' > "$barrier"
    wait_for_line "Written: $(tr a-z A-Z <<<"${barrier%.aqi}").txt" "$out"
    [ ! -e "$stem.txt" ] || fail "$stem.txt was written while its writer still had $name open"
    touch "$work/release-${name%.aqi}"
    wait "$writer" || fail "the writer of $name failed"
    wait_for_line "Written: $stem.txt" "$out"
    [ "$(cat "$stem.txt")" = "$stem,I,201,100,1"$'\r\n'"$stem,I,202,200,2"$'\r' ] ||
      fail "$stem.txt is not complete: $(od -c "$stem.txt")"
  }
  held_by_writer "" slow.aqi barrier.aqi
  # Each completed file is converted once, however many changes its writer
  # made and however late Windows tells them: 200 files written in pieces
  # by a Windows program, then 200 copies by CopyFileW (the watch handles
  # its folder's changes in order: once it has written barrier2.aqi, it has
  # seen every change before it).
  "$wine_run" "$(dirname "$interrupt")/slow_writer.exe" --quick quick 200 || fail "the quick writer failed"
  "$wine_run" "$(dirname "$interrupt")/slow_writer.exe" --copy a.aqi copy 200 || fail "the copier failed"
  printf 'h\r6,6,6\r' > barrier2.aqi
  wait_for_line 'Written: BARRIER2.txt' "$out"
  local doubled
  doubled=$(tr -d '\r' <"$out" | grep -E '^Written: (QUICK|COPY)[0-9]+\.txt$' | sort | uniq -d)
  [ -z "$doubled" ] || fail "written more than once: $(echo "$doubled" | head -3)"
  [ "$(tr -d '\r' <"$out" | grep -cE '^Written: (QUICK|COPY)[0-9]+\.txt$')" = 400 ] ||
    fail "not every file of 400 was written"
  [ "$(cat QUICK7.txt)" = $'QUICK7,I,207,100,1\r\nQUICK7,I,202,200,2\r' ] || fail "QUICK7.txt is $(od -c QUICK7.txt)"
  rm quick*.aqi QUICK*.txt copy*.aqi COPY*.txt barrier2.aqi BARRIER2.txt
  # A writer that shares write access, and a second opener that opens the
  # file for writing and closes it while the first still writes: the file
  # waits for the first writer too.
  held_by_writer --sharing shared.aqi barrier3.aqi \
    '"$wine_run" "$(dirname "$interrupt")/slow_writer.exe" --open-and-close shared.aqi || fail "the second opener failed"'
  rm shared.aqi SHARED.txt barrier3.aqi BARRIER3.txt
  printf 'h\r7,8,9\r' > linux.aqi
  wait_for_line 'Written: LINUX.txt' "$out"
  # Moved in whole; removed while its Windows writer pauses, before it is
  # read: that file's failure, and the watch goes on.
  printf 'h\r3,3,3\r' > "$work/moved.aqi"
  mv "$work/moved.aqi" moved.aqi
  wait_for_line 'Written: MOVED.txt' "$out"
  "$wine_run" "$(dirname "$interrupt")/slow_writer.exe" removed.aqi ../release-removed &
  writer=$!
  wait_until test -e removed.aqi
  rm removed.aqi
  touch "$work/release-removed"
  wait "$writer" || fail "the slow writer of removed.aqi failed"
  wait_for_line 'morvane-convert: removed.aqi: cannot read: File not found' "$err"
  printf 'h\r5,5,5\r' > after.aqi
  wait_for_line 'Written: AFTER.txt' "$out"
  # A burst of 3,000 files while the watch's process is stopped: more changes
  # than its buffer holds wait for it, and the rescan that follows converts
  # every one.
  kill -STOP "$pid"
  for i in $(seq 1 3000); do printf 'h\r%d,1,1\r' "$i" > "burst$i.aqi"; done
  kill -CONT "$pid"
  burst_converted() { [ "$(find . -maxdepth 1 -name 'BURST*.txt' | wc -l)" -eq 3000 ]; }
  wait_until burst_converted
  written=$(find . -maxdepth 1 -name 'BURST*.txt' | wc -l)
  [ "$written" -eq 3000 ] || fail "$written of 3,000 files of the burst were converted"
  [ "$(cat BURST2999.txt)" = $'BURST2999,I,202999,100,1\r' ] || fail "BURST2999.txt is $(od -c BURST2999.txt)"
  # A rescan tells what it converts, not again what is up to date.
  retold=$(tr -d '\r' <"$out" | grep -c '^Up to date: ' || true)
  [ "$retold" -eq 0 ] || fail "$retold files told as up to date by the watch's rescans"
  stop_watch TERM any
  wineserver -w 2>/dev/null || true
  rm burst*.aqi BURST*.txt
  [ "$(ls -A | sort | tr '\n' ' ')" = "A.txt AFTER.txt BARRIER.txt LINUX.txt MOVED.txt SLOW.txt a.aqi after.aqi barrier.aqi linux.aqi moved.aqi slow.aqi " ] ||
    fail "watch: left $(ls -A | tr '\n' ' ')"
  echo "watch: first run, a paused Windows writer, a second opener, 400 files written once each, a file from Linux, one moved in, one removed, a burst of 3,000"
}

section_watch_folder_fates() {
  # The watched folder renamed away (a new folder taking its old name) or
  # removed: the watch ends at once with status 2 and says which, as its
  # parent folder tells it.
  mkdir "$work/fates" && cd "$work/fates"
  local fate expected
  for fate in moved removed; do
    mkdir w
    # Files of this fate's own (start_watch names them anew): the last
    # fate's summary line must not be taken for this watch's, which may not
    # have opened its folder yet.
    start_watch w
    if [ "$fate" = moved ]; then
      mv w w-moved && mkdir w
      expected="The folder was moved or renamed"
    else
      rm -rf w
      expected="The folder was removed"
    fi
    wait_for_watch_end "$fate"
    [ "$ended_status" = 2 ] || fail "$fate: status $ended_status"
    [ "$(tr -d '\r' <"$err")" = "morvane-convert: $(winepath -w "$work/fates")\\w: cannot watch: $expected" ] ||
      fail "$fate: $(cat "$err")"
    rm -rf w w-moved
  done
  # The folder a drive stands for moved away behind the drive's letter (a
  # Wine drive mapped to a folder, in a prefix of this section's own): the
  # next change of the watched folder below it, from wherever it is now,
  # ends the watch, as its path leads to it no more.
  mkdir -p "$work/fates/drive/in"
  export MORVANE_WINEPREFIX=$work/fates/prefix
  "$wine_run" "$exe" --version >/dev/null 2>&1 || fail "no Wine prefix of its own"
  ln -sfn "$work/fates/drive" "$MORVANE_WINEPREFIX/dosdevices/h:"
  start_watch 'H:\in'
  mv "$work/fates/drive" "$work/fates/drive-moved"
  printf 'h\r1,2,3\r' >"$work/fates/drive-moved/in/a.aqi"
  wait_for_watch_end "drive moved: $(cat "$err")"
  [ "$ended_status" = 2 ] || fail "drive moved: status $ended_status"
  # Told as removed: Wine gives every folder one link whatever became of
  # it, so a folder whose path names nothing is taken for removed (Windows
  # tells a moved folder by its links).
  [ "$(tr -d '\r' <"$err")" = 'morvane-convert: H:\in: cannot watch: The folder was removed' ] ||
    fail "drive moved: $(cat "$err")"
  unset MORVANE_WINEPREFIX
  echo "watch: a watched folder moved or removed ends the watch, also behind a drive's letter"
}

section_watch_interrupted() {
  # Ctrl+C to the console while the watch waits: status 130, the report's
  # end told, nothing left behind.
  mkdir "$work/watch-interrupted" && cd "$work/watch-interrupted"
  printf 'h\r1,2,3\r' > a.aqi
  # Every console event that the help names is taken by one handler; Wine
  # 8 sends Ctrl+C, but refuses to send Ctrl+Break (GenerateConsoleCtrlEvent
  # fails with ERROR_INVALID_HANDLE), and has no console to close here: only
  # Ctrl+C is tried.
  for event in ctrl-c; do
    rm -f A.txt
    result=$("$wine_run" "$interrupt" "$event" --after A.txt --report '..\watch-interrupted.json' "$exe_windows" \
      --json --watch . 2>/dev/null | tr -d '\r' | tail -1)
    [ "$result" = "exit 130" ] || fail "$event to the watch: $result, expected exit 130"
    [ "$(tail -1 "$work/watch-interrupted.json" | tr -d '\r')" = '{"event": "end", "status": 130}' ] ||
      fail "$event to the watch: the report ends $(tail -1 "$work/watch-interrupted.json")"
    [ "$(ls -A | sort | tr '\n' ' ')" = "A.txt a.aqi " ] || fail "$event to the watch: left $(ls -A | tr '\n' ' ')"
  done
  echo "watch: Ctrl+C to the console ends it with 130"
}

section_watch_polled() {
  # A folder on a drive that Windows calls a network drive is polled too,
  # which the watch says once; --poll polls any folder. Here the drive is a
  # Wine drive of the type "network", mapped to a folder, in a prefix of
  # this section's own (Wine reads the drives' types as it starts).
  mkdir -p "$work/polled/share" && cd "$work/polled"
  export MORVANE_WINEPREFIX=$work/polled/prefix
  "$wine_run" "$exe" --version >/dev/null 2>&1 || fail "no Wine prefix of its own"
  ln -sfn "$work/polled/share" "$MORVANE_WINEPREFIX/dosdevices/p:"
  WINEPREFIX=$MORVANE_WINEPREFIX WINEDEBUG=-all wine reg add 'HKLM\Software\Wine\Drives' /v p: /d network /f \
    >/dev/null 2>&1 || fail "the drive's type could not be set"
  WINEPREFIX=$MORVANE_WINEPREFIX wineserver -k 2>/dev/null || true
  WINEPREFIX=$MORVANE_WINEPREFIX wineserver -w 2>/dev/null || true
  local how
  for how in network forced; do
    rm -f share/*
    local watched='P:\' options=()
    if [ "$how" = forced ]; then watched=$(winepath -w "$work/polled/share" 2>/dev/null); options=(--poll=0.2); fi
    start_watch "${options[@]}" "$watched"
    printf 'h\r1,2,3\r' >share/a.aqi
    wait_until file_holds share/A.txt $'A,I,201,200,3\r'
    stop_watch TERM any
    if [ "$how" = network ]; then
      [ "$(tr -d '\r' <"$err")" = 'morvane-convert: P:\: polled every 2 s: its file system (network drive) does not tell every writer'"'"'s changes' ] ||
        fail "network drive: $(cat "$err")"
    else
      [ ! -s "$err" ] || fail "--poll: $(cat "$err")"
    fi
  done
  WINEPREFIX=$MORVANE_WINEPREFIX wineserver -k 2>/dev/null || true
  echo "watch: a network drive is polled and says so; --poll polls any folder"
}

section_unflushed_record() {
  # A run that leaves new outputs' data to the system records their folder
  # in %LOCALAPPDATA%\Morvane first (in a prefix of this section's own);
  # in the same boot an update run trusts the outputs and keeps the record
  # (Windows gives a run no flush of a volume), and once the record is of
  # another boot (its boot's number changed here), it converts them again
  # and drops the record.
  mkdir -p "$work/records/in" && cd "$work/records"
  export MORVANE_WINEPREFIX=$work/records/prefix
  printf 'h\r1,2,3\r' >in/a.aqi
  run_exe in
  [ "$status" = 0 ] || fail "plain run: $status $err"
  local records=("$MORVANE_WINEPREFIX"/drive_c/users/*/AppData/Local/Morvane/*.record)
  [ "${#records[@]}" = 1 ] && [ -f "${records[0]}" ] || fail "the plain run kept no record: ${records[*]}"
  run_exe -u in
  [ "$(tr -d '\r' <<<"$out" | grep -c '^Up to date: A.txt$')" = 1 ] || fail "same boot: $out"
  [ -f "${records[0]}" ] || fail "same boot: the record went without a flush"
  # Another boot: the span's first number (the boot's start) changed.
  local span
  span=$(sed -n 's/^span //p' "${records[0]}" | python3 -c 'import sys; print(bytes.fromhex(sys.stdin.read()).decode())')
  sed -i "s/^span .*/span $(printf '1 %s' "${span#* }" | python3 -c 'import sys; print(sys.stdin.buffer.read().hex())')/" \
    "${records[0]}"
  run_exe -u in
  [ "$(tr -d '\r' <<<"$out" | grep -c '^Written: A.txt$')" = 1 ] || fail "another boot: $out $err"
  [ ! -e "${records[0]}" ] || fail "another boot: the record stayed"
  unset MORVANE_WINEPREFIX
  echo "records: outputs left to write back are doubted after another boot, on Windows"
}

section_corpus() {
  if [ -z "$linux_tool" ]; then
    echo "SKIP: no Linux build given: the corpus is not compared"
    return 0
  fi
  # The corpus, the same for both builds.
  mkdir "$work/corpus" && cd "$work/corpus"
  perl -e '
    srand(20261216);
    my @pieces = ("\r", "\r\n", "\n", "\x1a", "\0", "\x80", "\xe9", "\xff", ",", ",,", "a", "12", "x" x 300);
    my %edge = (
      "empty" => "", "one-line" => "only", "short" => "h\rab", "three" => "h\rabc",
      "lf-only" => "h\nabc\ndef\n", "sub-in-second" => "h\rab\x1acdef\rmore", "two-lines" => "h\rx,y,z\r\n",
      "empty-third" => "h\rabc\r\rdef", "nul-bytes" => "h\r\0\0\0\r,\0,", "high" => "h\r\xe9\xff,\x80,\x81\r\n",
      "long" => "h\r" . ("x," x 200) . "\r" . ("," x 300) . "tail",
    );
    for my $name (keys %edge) { open(my $f, ">", "$name.aqi") or die; binmode $f; print $f $edge{$name}; close $f }
    for my $i (1 .. 200) {
      my $text = "";
      $text .= $pieces[int(rand(@pieces))] for 1 .. int(rand(200));
      open(my $f, ">", sprintf("random%03d.aqi", $i)) or die; binmode $f; print $f $text; close $f;
    }'
  cp -r "$work/corpus" "$work/corpus-linux"
  (cd "$work/corpus-linux" && "$linux_tool" > "$work/report-linux" 2>&1) || true
  run_exe --keep-going
  printf '%s\n' "$out" > "$work/report-windows"
  diff "$work/report-linux" "$work/report-windows" || fail "the reports differ"
  outputs=0
  for file in "$work"/corpus-linux/*.txt; do
    cmp -s "$file" "$work/corpus/$(basename "$file")" || fail "$(basename "$file") differs"
    outputs=$((outputs + 1))
  done
  [ "$(ls "$work"/corpus/*.txt | wc -l)" = "$outputs" ] || fail "the Windows build wrote other files"
  echo "corpus: $outputs outputs and $(wc -l < "$work/report-linux") report lines the same"
}

case " $sections " in
  *" $section "*) "section_$section" ;;
  *) fail "no section $section (sections: $sections)" ;;
esac
echo "windows batch test passed: $section"
