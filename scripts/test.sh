#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: static checks, the whole suite with
# AddressSanitizer and UndefinedBehaviorSanitizer, the converter's and the
# batch tool's with ThreadSanitizer, the large inputs once, the whole suite
# in the release build, and the Windows build's under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# Each stage says how long it took, so that the whole stays within its time.
stage_start=$SECONDS
stage() { echo "== stage done in $((SECONDS - stage_start)) s: $1"; stage_start=$SECONDS; }

"$root/scripts/build.sh" --all
stage "install and release build"

"$root/scripts/static-checks.sh" "$root/build"
stage "static checks"

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=ON \
  -DMORVANE_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-sanitize" --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure --parallel "$jobs" --label-exclude heavy
stage "sanitizer build and tests"

# The converter and the batch tool with ThreadSanitizer: the run converts
# ahead on threads of its own and writes outputs from another.
cmake -S "$root" -B "$root/build-threads" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE_THREADS=ON \
  -DMORVANE_QT_WINDOW=OFF -DMORVANE_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-threads" --parallel "$jobs" --target conversion_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$root/build-threads" --output-on-failure --parallel "$jobs" --label-exclude heavy \
  --tests-regex '^[A-Za-z]+\.'
stage "thread sanitizer build and tests"

ctest --test-dir "$root/build" --output-on-failure --label-regex heavy
stage "heavy inputs"
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs" --label-exclude heavy
stage "release tests"

# The Windows build, cross-built with mingw-w64, its tests run under Wine;
# its batch tool is compared with the Linux build's on one corpus.
(cd "$root" && cmake --preset windows -B "$root/build-windows" -DBUILD_TESTING=ON \
  -DMORVANE_LINUX_BATCH_TOOL="$root/build/morvane-convert" >/dev/null)
cmake --build "$root/build-windows" --parallel "$jobs"
"$root/scripts/static-checks.sh" --windows "$root/build-windows"
stage "Windows build and its static checks"
# Last, so that CTest's summary closes the output.
ctest --test-dir "$root/build-windows" --output-on-failure --parallel "$jobs"
