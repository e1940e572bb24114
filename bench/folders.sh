#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times one run of morvane-convert over many folder operands that all write
# into one -o folder, a small file in each, at two sizes: SMALL folders and
# ten times as many. A run that reads the -o folder once costs the same per
# folder at both sizes (a ratio near 1); one that reads it again for each
# folder costs more per folder as -o fills. Each size is timed from an
# empty -o, then again with -o holding the outputs of the first (a rerun:
# every output replaced). Best of RUNS.
# Usage: bench/folders.sh [BUILD_DIR] [RUNS] [SMALL]   (default 3, 2000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
small=${3:-2000}
large=$((small * 10))
tool="${MORVANE_CONVERT:-$build/morvane-convert}"
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
record=$(printf 'header\r'; for _ in $(seq 1 5); do printf '261215,1200,23.5,45.1,1013.2\r'; done)

now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_folder_us() { awk -v ns="$1" -v n="$2" 'BEGIN { printf "%.0f", ns / n / 1e3 }'; }

# The folders of a run of `count`, made once.
tree_of() {
  local tree=$work/tree$1
  if [ ! -d "$tree" ]; then
    mkdir "$tree"
    (cd "$tree" && for i in $(seq -w 1 "$1"); do mkdir "d$i" && printf '%s' "$record" >"d$i/f$i.aqi"; done)
  fi
  echo "$tree"
}

# Prints the best time, in ns, of a run over `count` folders: from an
# empty -o ("new") or over an -o holding their outputs ("rerun").
best_of() {
  local count=$1 kind=$2 best="" start took tree
  tree=$(tree_of "$count")
  for _ in $(seq 1 "$runs"); do
    if [ "$kind" = new ]; then rm -rf "$work/out"; mkdir "$work/out"; fi
    start=$(now)
    (cd "$tree" && "$tool" -q -o "$work/out" d* >/dev/null)
    took=$(($(now) - start))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}

declare -A per
for count in "$small" "$large"; do
  for kind in new rerun; do per[$count$kind]=$(per_folder_us "$(best_of "$count" "$kind")" "$count"); done
  rm -rf "$work/out"
done
for kind in new rerun; do
  echo "$kind outputs: $small folders ${per[$small$kind]} us each, $large folders ${per[$large$kind]} us each:" \
    "per folder $(ratio "${per[$large$kind]}" "${per[$small$kind]}")x"
done
