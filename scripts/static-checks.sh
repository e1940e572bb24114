#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) and cppcheck over the project's own
# code. Usage: static-checks.sh [BUILD_DIR with compile_commands.json]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cd "$root"
sources=(conversion/*.cpp cli/*.cpp ui/*.cpp)
echo "clang-tidy on ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2> >(grep -v 'warnings generated' >&2)
echo "cppcheck"
cppcheck --quiet --enable=warning,performance,portability --std=c++20 --library=qt --error-exitcode=1 \
  --inline-suppr -I conversion -I ui conversion cli ui
echo "static checks clean"
