#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's processor time for a run over one big file against the
# batch tool's over the same file (each replacing its output), for the big
# files of the window's heavy test: 65,535 and 2,000,000 lines, one line of
# 256 MB and of 1 GiB, and 1 GiB of short lines.
#   bench/window_cpu.sh BUILD [RUNS] [CORES]
# RUNS (default 3) runs of the whole set, on the processors CORES (a
# taskset list, default 0,1); prints for each file the runs' ratios, their
# median, and the ratio of each side's least processor time. Each run
# starts from a flushed disk (the test syncs before each side).
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-3}
cores=${3:-0,1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for ((run = 1; run <= runs; run++)); do
  QT_QPA_PLATFORM=offscreen MORVANE_HEAVY=1 FONTCONFIG_FILE="$build/tests/fonts.conf" \
    taskset -c "$cores" "$build/window_tests" BigFilesTakeBoundedMemoryAndLittleMoreTimeThanTheBatchTool 2>&1 |
    sed -n "s/.*Tool() \(.*\): batch tool .* (\([0-9]*\) ms of processor time), window .* (\([0-9]*\) ms) beyond the pause: \([0-9.]*\)x.*/\1|\2|\3|\4/p" |
    sed "s/^/$run|/" >>ratios
done
echo "window / batch tool, processor time, on cores $cores ($runs runs):"
cut -d'|' -f2 ratios | awk '!seen[$0]++' | while read -r file; do
  ratios_of_file=$(awk -F'|' -v file="$file" '$2 == file { print $5 }' ratios | sort -n)
  count=$(echo "$ratios_of_file" | wc -l)
  median=$(echo "$ratios_of_file" | sed -n "$(((count + 1) / 2))p")
  # The least processor time of each side over the runs: the system's own
  # work for a run (taking and freeing page-cache pages, the flush) varies
  # from run to run by more than the difference measured, on either side.
  least=$(awk -F'|' -v file="$file" '$2 == file {
      if (tool == "" || $3 < tool) tool = $3
      if (window == "" || $4 < window) window = $4
    } END { printf "tool %d ms, window %d ms: %.2fx", tool, window, window / (tool > 0 ? tool : 1) }' ratios)
  printf '  %-22s median %sx (%s); least of each: %s\n' "$file" "$median" "$(echo $ratios_of_file | sed 's/ /x, /g')x" "$least"
done
