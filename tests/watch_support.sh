# SPDX-License-Identifier: MIT
# What the watch's shell tests share on both builds: starting a watch,
# waiting for what it does (one ceiling for every wait), stopping it.
# The sourcing script defines fail() and sets `tool`; it may set `runner`
# (the command that runs the tool: wine-run.sh for the Windows build),
# `watch_prefix` (what the watch is started through) and `summary_mark`
# (the first run's line that start_watch waits for).
# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # work, tool and fail are the sourcing script's; ended_status is for it

# Every wait of the watch's tests: Wine may take long to start, and a
# loaded machine long to catch up.
watch_ceiling_seconds=60
[ -v runner ] || runner=()
[ -v watch_prefix ] || watch_prefix=()
pid=

# The report as both builds print it: the Windows build's line ends and
# separators made Linux's (a Linux name may hold a backslash).
# shellcheck disable=SC1003  # a backslash, not an escape
normalized() {
  if [ "${#runner[@]}" -gt 0 ]; then tr -d '\r' <"$1" | tr '\\' /; else cat "$1"; fi
}

# Starts the watch with the arguments given (in $work) and waits for its
# first run's summary line; its report goes to $out and $err.
start_watch() {
  out=$work/out.$RANDOM err=$work/err.$RANDOM
  # SIGINT is ignored in a background job of a script: the watch gets it back.
  env --default-signal=INT "${watch_prefix[@]}" "${runner[@]}" "$tool" --watch "$@" >"$out" 2>"$err" &
  pid=$!
  wait_for "${summary_mark:-up to date}"
}

# Runs the command given until it succeeds, up to the ceiling; fails where
# the watch (when there is one) ends first.
wait_until() {
  for _ in $(seq 1 $((watch_ceiling_seconds * 20))); do
    "$@" && return 0
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || fail "the watch ended early, waiting until: $*"
    sleep 0.05
  done
  fail "still not, after ${watch_ceiling_seconds} s: $*"
}

report_holds() { normalized "$2" 2>/dev/null | grep -qF -- "$1"; }
report_has_line() { normalized "$2" 2>/dev/null | grep -qxF -- "$1"; }
file_holds() { [ "$(cat "$1" 2>/dev/null)" = "$2" ]; }
# Waits for $1 in the report ($out, or the file $2), or for a line that is
# $1 (wait_for_line).
wait_for() { wait_until report_holds "$1" "${2:-$out}"; }
wait_for_line() { wait_until report_has_line "$1" "${2:-$out}"; }

# Stops the watch with signal $1 and checks its exit status $2 ("any":
# none is asked).
stop_watch() {
  kill -"$1" "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$2" = any ] || [ "$status" = "$2" ] || fail "after SIG$1 the status is $status, not $2"
}

# Waits for the watch to end by itself, up to the ceiling (a watch that
# goes on is the failure); its status in $ended_status.
wait_for_watch_end() {
  local ended=no
  for _ in $(seq 1 $((watch_ceiling_seconds * 20))); do
    kill -0 "$pid" 2>/dev/null || { ended=yes; break; }
    sleep 0.05
  done
  [ "$ended" = yes ] || { kill -KILL "$pid"; fail "the watch went on, where it should have ended: $1"; }
  ended_status=0
  wait "$pid" || ended_status=$?
  pid=
}
