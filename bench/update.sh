#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times a rerun of morvane-convert --update over a folder whose outputs are
# all up to date, against listing the folder and stating every input and
# output (what find -newer does: the least such a rerun must do) and against
# the full rerun that rewrites every output; then with 1% of the inputs
# touched, to show that the cost follows what changed. Interleaved, best of
# RUNS. Last, the peak of memory of a rerun and of find.
# Usage: bench/update.sh [BUILD_DIR] [RUNS] [COUNT]   (default 5, 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
count=${3:-100000}
tool="$build/morvane-convert"
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=$work/data
mkdir "$dir"
line="261215,1200,23.5,45.1,1013.2"
record=$(printf 'header\r'; for _ in $(seq 1 20); do printf '%s\r' "$line"; done)
for i in $(seq -w 1 "$count"); do printf '%s' "$record" >"$dir/f$i.aqi"; done
"$tool" -q "$dir" >/dev/null  # every output there and newer than its input

now() { date +%s%N; }
elapsed() { local start; start=$(now); "$@" >/dev/null; echo $(($(now) - start)); }
keep_best() { local name=$1 value=$2; if [ -z "${!name:-}" ] || [ "$value" -lt "${!name}" ]; then printf -v "$name" '%s' "$value"; fi; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

for _ in $(seq 1 "$runs"); do
  keep_best update "$(elapsed "$tool" -q -u "$dir")"
  keep_best listing "$(elapsed find "$dir" -maxdepth 1 -newer "$dir/f$(printf '%0*d' ${#count} 1).aqi" -printf '%T@\n')"
  keep_best full "$(elapsed "$tool" -q "$dir")"
done
# The peak of memory of one --update rerun and of find, in the same folder.
peak() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }
update_peak=$(peak "$tool" -q -u "$dir")
find_peak=$(peak find "$dir" -maxdepth 1 -newer "$dir/f$(printf '%0*d' ${#count} 1).aqi" -printf '%T@\n')
# A hundredth of the inputs changed since: only they are converted.
touched=$((count / 100))
for _ in $(seq 1 "$runs"); do
  for i in $(seq 1 "$touched"); do touch "$dir/f$(printf '%0*d' ${#count} $((i * 100))).aqi"; done
  keep_best some "$(elapsed "$tool" -q -u "$dir")"
done
echo "$count files, outputs up to date; best of $runs:"
echo "  --update rerun:                 $(ms "$update") ms"
echo "  listing and stating (find):     $(ms "$listing") ms   --update / find = $(ratio "$update" "$listing")"
echo "  full rerun:                     $(ms "$full") ms   --update / full = $(ratio "$update" "$full")"
echo "  --update with $touched touched: $(ms "$some") ms   / all up to date = $(ratio "$some" "$update")"
echo "  peak memory: --update $((update_peak / 1024)) MB, $((update_peak * 1024 / count)) bytes a file;" \
  "find $((find_peak / 1024)) MB   --update / find = $(ratio "$update_peak" "$find_peak")"
