#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a watch's look at a polled, idle folder costs: the processor time of
# `morvane-convert --watch --poll=1` over a folder of FILES ".aqi" files
# (each with its output beside it) for SECONDS, a look a second, against
# `find FOLDER -newer REF` over the same folder (which also reads every
# entry's status), both pinned to the processor CORE, in turn.
#   bench/poll.sh BUILD [FILES] [SECONDS] [CORE]
# Prints the processor time of a look, of a find, and their ratio, for
# each of 3 rounds, then the median ratio.
set -euo pipefail
tool=$(cd "$1" && pwd)/morvane-convert
files=${2:-100000}
seconds=${3:-20}
core=${4:-0}
work=$(mktemp -d /var/tmp/morvane-poll.XXXXXX)
watch_pid=
trap '[ -z "$watch_pid" ] || kill "$watch_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/d"
python3 - "$work/d" "$files" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(os.path.join(folder, "f%07d.aqi" % i), "wb") as f:
        f.write(b"h\r1,2,3\r")
PY
"$tool" "$work/d" >/dev/null
touch "$work/ref"
ticks_per_second=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ratios=()
for round in 1 2 3; do
  # find's processor time: the median of 5.
  find_ms=$(for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%U %S' taskset -c "$core" find "$work/d" -newer "$work/ref" 2>&1 >/dev/null |
      awk '{printf "%d\n", ($1 + $2) * 1000}'
  done | sort -n | sed -n 3p)
  taskset -c "$core" "$tool" --watch --poll=1 "$work/d" >"$work/out" 2>&1 &
  watch_pid=$!
  until grep -q 'up to date' "$work/out"; do sleep 0.1; done
  before=$(ticks "$watch_pid")
  sleep "$seconds"  # the span measured, a look a second
  after=$(ticks "$watch_pid")
  kill "$watch_pid"
  wait "$watch_pid" 2>/dev/null || true
  watch_pid=
  look_ms=$(((after - before) * 1000 / ticks_per_second / seconds))
  ratio=$(awk -v a="$look_ms" -v b="$find_ms" 'BEGIN { printf "%.2f", a / b }')
  ratios+=("$ratio")
  echo "round $round: a look at $files idle files ${look_ms} ms of processor time, find ${find_ms} ms: ${ratio}x"
done
printf '%s\n' "${ratios[@]}" | sort -n | sed -n 2p | sed 's/^/median: /; s/$/x/'
