#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times a rerun of morvane-convert -r --update over a tree whose outputs are
# all up to date (FOLDERS folders, 100 to a parent, FILES small inputs in
# each) against find TREE -newer (one listing of every folder and one stat
# of every entry: the least such a rerun must do), and against a flat
# --update over the same number of files in one folder, whose difference
# from the tree's, by folder, is a folder's fixed cost in a tree.
# Interleaved, best of RUNS, on the processors CORES (a taskset list).
# Usage: bench/tree_update.sh [BUILD_DIR] [RUNS] [FOLDERS] [FILES] [CORES]
#        (default 5, 1000, 100, 0,1)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
folders=${3:-1000}
files=${4:-100}
cores=${5:-0,1}
tool="$build/morvane-convert"
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$folders" "$files" <<'PY'
import os, sys
work, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
record = 'header\r' + '261215,1200,23.5,45.1,1013.2\r' * 20
os.makedirs(os.path.join(work, 'flat'))
for folder in range(folders):
    path = os.path.join(work, 'tree', 'g%04d' % (folder // 100), 'f%06d' % folder)
    os.makedirs(path)
    for i in range(files):
        for where in (path, os.path.join(work, 'flat')):
            name = 'w%06d_%04d.aqi' % (folder, i) if where.endswith('flat') else 'w%04d.aqi' % i
            with open(os.path.join(where, name), 'w', newline='') as f:
                f.write(record)
PY
touch -d '1 hour ago' "$work/stamp"
"$tool" -q -r "$work/tree" >/dev/null
"$tool" -q "$work/flat" >/dev/null

now() { date +%s%N; }
elapsed() { local start; start=$(now); taskset -c "$cores" "$@" >/dev/null; echo $(($(now) - start)); }
keep_best() { local name=$1 value=$2; if [ -z "${!name:-}" ] || [ "$value" -lt "${!name}" ]; then printf -v "$name" '%s' "$value"; fi; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.0f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for _ in $(seq 1 "$runs"); do
  keep_best tree "$(elapsed "$tool" -q -r -u "$work/tree")"
  keep_best find "$(elapsed find "$work/tree" -newer "$work/stamp")"
  keep_best flat "$(elapsed "$tool" -q -u "$work/flat")"
done
total=$((folders * files))
echo "$total files in $folders folders, outputs up to date; best of $runs on cores $cores:"
echo "  -r --update rerun:       $(ms "$tree") ms   / find = $(ratio "$tree" "$find")"
echo "  find TREE -newer:        $(ms "$find") ms"
echo "  flat --update, one folder: $(ms "$flat") ms   tree / flat = $(ratio "$tree" "$flat")"
echo "  a folder's fixed cost in the tree: $(awk -v t="$tree" -v f="$flat" -v n="$folders" 'BEGIN { printf "%.1f", (t - f) / n / 1000 }') µs"
