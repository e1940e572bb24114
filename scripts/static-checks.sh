#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy (checks in .clang-tidy) and cppcheck over the project's own
# code. Usage: static-checks.sh [BUILD_DIR with compile_commands.json]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cd "$root"
# The Windows layer is checked by its own build (mingw-w64), not against
# this one's compile commands.
sources=($(ls engine/*.cpp platform/*.cpp platform/posix/*.cpp conversion/*.cpp window_model/*.cpp cli/*.cpp ui/*.cpp))
echo "clang-tidy on ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2> >(grep -v 'warnings generated' >&2)
echo "cppcheck"
cppcheck --quiet --enable=warning,performance,portability --std=c++20 --library=qt --error-exitcode=1 \
  --inline-suppr -I engine -I platform -I platform/internal -I conversion -I window_model -I ui -i platform/win32 \
  engine platform conversion window_model cli ui
# The native Windows window has no compile commands here: cppcheck alone.
cppcheck --quiet --enable=warning,performance,portability --std=c++20 --error-exitcode=1 --inline-suppr \
  -I engine -I platform -I platform/internal -I platform/win32 -I conversion -I window_model -I win32 win32 platform/win32
echo "current directory"
# Runs are handed their folders: below the windows and the batch tool
# nothing reads or changes the process's current directory, and the batch
# tool never changes it.
cwd_calls=$(grep -rnE '\b(chdir|fchdir|getcwd|get_current_dir_name|SetCurrentDirectory[AW]?|GetCurrentDirectory[AW]?|_chdir|_getcwd)\s*\(|current_path\s*\(' \
  engine platform conversion window_model || true)
cwd_changes=$(grep -rnE '\b(chdir|fchdir|SetCurrentDirectory[AW]?|_chdir)\s*\(|current_path\s*\([^)]' cli || true)
[ -z "$cwd_calls$cwd_changes" ] || { echo "the current directory used below the front ends: $cwd_calls $cwd_changes" >&2; exit 1; }
echo "licence lines"
missing=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.h.in' '*.sh' '*CMakeLists.txt' .ci/run |
  while read -r file; do head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"; done)
[ -z "$missing" ] || { echo "no SPDX-License-Identifier line in: $missing" >&2; exit 1; }
echo "static checks clean"
