#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times morvane-convert against dd (the plain copy, bs=128k: the I/O floor)
# and against an equivalent sed one-liner on the same 2,000,000-line file,
# interleaved, best of several runs; and the tool's peak memory on 200,000
# and 2,000,000 lines. Usage: bench/compare.sh [BUILD_DIR] [RUNS]
#
# Two cases: every command replaces its output of the previous run (the
# usual re-conversion), and every command writes a new output (the outputs
# are removed, untimed, before each run). morvane-convert puts its output on
# disk before it replaces an old one and flushes the directory at the end,
# so that a crash can never leave an empty file; `dd conv=fsync` does the
# same work of flushing and is the fair floor, plain dd the page cache's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-7}
tool="$build/morvane-convert"
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/big" "$work/small"
"$here/generate.sh" "$work/big/BENCH.aqi" 2000000
"$here/generate.sh" "$work/small/BENCH.aqi" 200000

now() { date +%s%N; }
# Prints the elapsed nanoseconds of the command.
elapsed() {
  local start end
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  echo $((end - start))
}
run_tool() { (cd "$work/big" && "$tool" >/dev/null); }
run_dd() { dd if="$work/big/BENCH.aqi" of="$work/dd.out" bs=128k status=none; }
run_ddsync() { dd if="$work/big/BENCH.aqi" of="$work/dd.out" bs=128k conv=fsync status=none; }
run_sed() {
  LC_ALL=C sed -n '2,$ { s/^\([^,]*,[^,]*\),/\100,/; s/^/BENCH,I,20/; p; }' "$work/big/BENCH.aqi" > "$work/sed.out"
}

keep_best() { local name=$1 value=$2; if [ -z "${!name:-}" ] || [ "$value" -lt "${!name}" ]; then printf -v "$name" '%s' "$value"; fi; }
remove_outputs() { rm -f "$work/big/BENCH.txt" "$work/dd.out" "$work/sed.out"; sync; }
run_tool; run_dd; run_sed  # warm the page cache
cmp -s "$work/big/BENCH.txt" "$work/sed.out" || { echo "sed and morvane-convert disagree" >&2; exit 1; }
# measure CASE: best times of the three commands, into tool_CASE, dd_CASE, sed_CASE
measure() {
  local case=$1 before=$2
  for _ in $(seq "$runs"); do
    $before; keep_best "tool_$case" "$(elapsed run_tool)"
    $before; keep_best "dd_$case" "$(elapsed run_dd)"
    $before; keep_best "ddsync_$case" "$(elapsed run_ddsync)"
    $before; keep_best "sed_$case" "$(elapsed run_sed)"
  done
}
measure replace :
measure new remove_outputs

peak_kib() { (cd "$1" && /usr/bin/time -f %M "$tool" 2>&1 >/dev/null | tail -n 1); }
small_kib=$(peak_kib "$work/small")
big_kib=$(peak_kib "$work/big")

ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
size=$(stat -c %s "$work/big/BENCH.aqi")
echo "input: 2,000,000 lines, $((size / 1000000)) MB; best of $runs interleaved runs"
for case in replace new; do
  t="tool_$case" d="dd_$case" f="ddsync_$case" s="sed_$case"
  echo "$case outputs: morvane-convert $(ms "${!t}") ms, dd $(ms "${!d}") ms, dd conv=fsync $(ms "${!f}") ms," \
    "sed $(ms "${!s}") ms; morvane-convert / dd $(ratio "${!t}" "${!d}")x, / dd conv=fsync $(ratio "${!t}" "${!f}")x," \
    "sed / morvane-convert $(ratio "${!s}" "${!t}")x"
done
echo "peak memory: ${small_kib} KiB on 200,000 lines, ${big_kib} KiB on 2,000,000 lines"
