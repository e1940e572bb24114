#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows batch tool under Wine against the Linux one on the same folder
# of many small files, outputs new and then outputs present, as a ratio.
# Under Wine every name the system looks up and cannot find costs a search
# of the whole folder; the run asks for none, but Wine's own rename of each
# new output into place still makes one.
# Usage: bench/wine_many_files.sh [BUILD_DIR] [WINDOWS_BUILD_DIR] [COUNT]   (default 20000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(cd "${1:-$here/../build}" && pwd)/morvane-convert
windows=$(cd "${2:-$here/../build-windows}" && pwd)/morvane-convert.exe
count=${3:-20000}
for tool in "$linux" "$windows"; do [ -e "$tool" ] || { echo "build $tool first" >&2; exit 2; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for i in $(seq 1 "$count"); do printf 'h\r261215,1200,23.5,45.1\r261215,1300,23.9,44.8\r' > "f$i.aqi"; done
seconds() { local start=$EPOCHREALTIME; "$@" >/dev/null 2>&1 || true; echo "$EPOCHREALTIME - $start" | bc; }
wine_start=$(mkdir -p "$work/one" && cd "$work/one" && printf 'h\rabc' > a.aqi && seconds "$here/../cmake/wine-run.sh" "$windows" -q)
linux_new=$(seconds "$linux" -q)
linux_present=$(seconds "$linux" -q)
rm -f ./*.txt
wine_new=$(seconds "$here/../cmake/wine-run.sh" "$windows" -q)
wine_present=$(seconds "$here/../cmake/wine-run.sh" "$windows" -q)
echo "$count files: Wine's start $wine_start s (one file)"
for kind in new present; do
  l=linux_$kind w=wine_$kind
  printf '  outputs %-8s Linux %7.2f s, Wine %7.2f s: %6.1fx (%6.1fx less Wine'"'"'s start)\n' "$kind" "${!l}" "${!w}" \
    "$(echo "${!w} / ${!l}" | bc -l)" "$(echo "(${!w} - $wine_start) / ${!l}" | bc -l)"
done
