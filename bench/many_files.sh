#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times morvane-convert on many small files in one directory (about 20 lines
# each), outputs new and outputs present, against one awk process converting
# all of them (what a user would write instead) and against bench/floor.c,
# the unavoidable file work alone; morvane-convert on both cores and on one
# (taskset). Interleaved, best of RUNS.
# Usage: bench/many_files.sh [BUILD_DIR] [RUNS] [COUNTS...]   (default 5, 10000 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000)
tool="$build/morvane-convert"
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor" "$here/floor.c"

# The conversion in awk: lines end at CR (CR LF is one end), the second line
# must hold 3 bytes, the second comma gets "00" before it.
cat > "$work/convert.awk" <<'AWK'
BEGIN { while ((getline name < "list") > 0) ARGV[ARGC++] = name; RS = "\r\n?"; ORS = "\r\n" }
FNR == 1 { if (out != "") close(out); stem = toupper(substr(FILENAME, 1, length(FILENAME) - 4)); out = stem ".txt"; next }
FNR == 2 && length($0) < 3 { nextfile }
{
  line = $0; i = index(line, ",")
  if (i) { rest = substr(line, i + 1); j = index(rest, ","); if (j) line = substr(line, 1, i + j - 1) "00," substr(rest, j + 1) }
  print stem ",I,20" line > out
}
AWK

now() { date +%s%N; }
elapsed() { local start; start=$(now); "$@" >/dev/null; echo $(($(now) - start)); }
keep_best() { local name=$1 value=$2; if [ -z "${!name:-}" ] || [ "$value" -lt "${!name}" ]; then printf -v "$name" '%s' "$value"; fi; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

for count in "${counts[@]}"; do
  dir="$work/files-$count"
  mkdir "$dir"
  (cd "$dir" && awk -v n="$count" 'BEGIN {
    for (f = 0; f < n; f++) {
      name = sprintf("st%06d.aqi", f)
      printf "Station %d;hourly values\r\n", f > name
      for (i = 0; i < 20; i++) printf "2612%02d,%02d00,%.1f,%.1f,1013.2\r\n", 10 + i, i, 20 + f % 97 / 10, 40 + i / 10 > name
      close(name)
    }
  }' && ls | grep '\.aqi$' > list)
  run_tool2() { (cd "$dir" && "$tool" >/dev/null); }
  run_tool1() { (cd "$dir" && taskset -c 0 "$tool" >/dev/null); }
  run_awk() { (cd "$dir" && mawk -f "$work/convert.awk"); }
  run_floor1() { (cd "$dir" && taskset -c 0 "$work/floor"); }
  # Every output on disk before it is named: the tool's --sync against the
  # floor that flushes every file, outputs new.
  run_sync2() { (cd "$dir" && "$tool" --sync >/dev/null); }
  run_syncfloor1() { (cd "$dir" && taskset -c 0 "$work/floor" --sync); }
  remove_outputs() { find "$dir" -name '*.txt' -delete; sync; }
  # The awk conversion and the tool must agree before either is timed.
  run_awk; mkdir "$work/awk-out"; mv "$dir"/*.txt "$work/awk-out/" 2>/dev/null || find "$dir" -name '*.txt' -exec mv -t "$work/awk-out" {} +
  run_tool2
  diff -rq --exclude='*.aqi' --exclude=list "$work/awk-out" "$dir" >/dev/null 2>&1 ||
    diff -q <(cd "$work/awk-out" && cat $(ls | head -100)) <(cd "$dir" && cat $(ls "$work/awk-out" | head -100)) ||
    { echo "awk and morvane-convert disagree" >&2; exit 1; }
  rm -rf "$work/awk-out"
  for case in new present; do
    before=:
    [ "$case" = new ] && before=remove_outputs
    for _ in $(seq "$runs"); do
      for command in tool2 tool1 awk floor1; do
        $before
        keep_best "${command}_${case}_${count}" "$(elapsed "run_$command")"
      done
    done
  done
  for _ in $(seq "$runs"); do
    for command in sync2 syncfloor1; do
      remove_outputs
      keep_best "${command}_${count}" "$(elapsed "run_$command")"
    done
  done
  s2="sync2_${count}" sf="syncfloor1_${count}"
  echo "$count files, outputs new, every output flushed: morvane-convert --sync $(ms "${!s2}") ms on 2 cores;" \
    "durable floor (floor --sync) $(ms "${!sf}") ms on 1 core; --sync / durable floor $(ratio "${!s2}" "${!sf}")x"
  for case in new present; do
    t2="tool2_${case}_${count}" t1="tool1_${case}_${count}" a="awk_${case}_${count}" f="floor1_${case}_${count}"
    echo "$count files, outputs $case: morvane-convert $(ms "${!t2}") ms on 2 cores, $(ms "${!t1}") ms on 1;" \
      "awk $(ms "${!a}") ms; floor $(ms "${!f}") ms on 1 core." \
      "awk / morvane-convert $(ratio "${!a}" "${!t2}")x;" \
      "morvane-convert / floor: $(ratio "${!t1}" "${!f}")x on 1 core, $(ratio "${!t2}" "${!f}")x on 2"
  done
  rm -rf "$dir"
done
