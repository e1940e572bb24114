#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy (checks in .clang-tidy) and cppcheck over the project's own
# code. Usage: static-checks.sh [BUILD_DIR with compile_commands.json]
#              static-checks.sh --windows WINDOWS_BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Each tool named, rather than a "command not found" halfway through.
for tool in clang-tidy cppcheck; do
  command -v "$tool" >/dev/null ||
    { echo "static checks: $tool is not installed (scripts/install-deps.sh test installs it)" >&2; exit 1; }
done
# clang-tidy is slow: each file is named as it starts, so that the wait
# shows what it is spent on.
tidy() {
  xargs -P "$(nproc)" -n 1 sh -c 'for file; do :; done; echo "clang-tidy $file"; exec clang-tidy "$@"' clang-tidy "$@"
}
if [ "${1:-}" = "--windows" ]; then
  # The Windows layer against the mingw-w64 build's compile commands, with
  # mingw-w64's C++ and Windows headers and clang's own intrinsics.
  windows_build=${2:?the Windows build folder}
  compiler=x86_64-w64-mingw32-g++-posix
  arguments=(--extra-arg=--target=x86_64-w64-mingw32)
  for folder in $("$compiler" -E -x c++ - -v </dev/null 2>&1 | sed -n '/search starts here/,/End of search list/p' |
                  grep '^ /' | grep '/c++'); do
    arguments+=("--extra-arg=-isystem$folder")
  done
  arguments+=("--extra-arg=-isystem/usr/x86_64-w64-mingw32/include")
  sources=($(ls win32/*.cpp platform/win32/*.cpp cli/*_win32.cpp))
  echo "clang-tidy on ${#sources[@]} files of the Windows build"
  # The Win32 API keeps pointers in integers (window data, message
  # parameters, handles): its casts are the API's, not the code's choice.
  printf '%s\n' "${sources[@]}" | tidy -p "$windows_build" --quiet --checks=-performance-no-int-to-ptr "${arguments[@]}" \
    2> >(grep -v 'warnings generated' >&2)
  echo "static checks of the Windows build clean"
  exit 0
fi
build=${1:-$root/build}
# The Windows layer is checked against its own build's compile commands
# (--windows, below).
sources=($(ls engine/*.cpp platform/*.cpp platform/posix/*.cpp conversion/*.cpp window_model/*.cpp cli/*.cpp ui/*.cpp |
           grep -v '_win32\.cpp$'))
echo "clang-tidy on ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | tidy -p "$build" --quiet 2> >(grep -v 'warnings generated' >&2)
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
# The architecture guide names each header with its length in lines, and
# every relative link of the README and the guides leads to a file.
python3 "$(dirname "$0")/layout-counts.py" "$root/docs/architecture.md" || { echo "the Layout's counts are wrong: scripts/layout-counts.py --fix" >&2; exit 1; }
python3 "$(dirname "$0")/check-links.py" "$root" || exit 1
echo "licence lines"
# The sources git knows of; in a copied tree without git's records, those
# outside the build folders.
list_sources() {
  if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.c' '*.h.in' '*.sh' '*CMakeLists.txt' .ci/run
  else
    find . -path './build*' -prune -o -path ./.git -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \
      -o -name '*.h.in' -o -name '*.sh' -o -name CMakeLists.txt -o -path ./.ci/run \) -print | sed 's|^\./||'
  fi
}
missing=$(list_sources | while read -r file; do head -n 3 "$file" | grep 'SPDX-License-Identifier: MIT' >/dev/null || echo "$file"; done)
[ -z "$missing" ] || { echo "no SPDX-License-Identifier line in: $missing" >&2; exit 1; }
echo "static checks clean"
