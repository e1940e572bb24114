#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs every test: static checks, the whole suite with
# AddressSanitizer and UndefinedBehaviorSanitizer, the converter's and the
# batch tool's with ThreadSanitizer, the large inputs once, the whole suite
# in the release build, and the Windows build's under Wine.
# Every stage runs even when one before it failed, so that one failure hides
# no other; the end is a table of the stages with their results and times,
# and the status is non-zero when any stage failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# Where ccache is installed (the install stage installs it), every build
# below compiles through it: a second run compiles only what changed. CMake
# takes these as the launchers of a tree configured for the first time.
use_ccache() {
  if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  fi
}

stage_names=()
stage_results=()
stage_seconds=()
# run_stage NAME COMMAND...: runs a stage in a subshell that stops at its
# first failing command.
run_stage() {
  local name=$1 start=$SECONDS status heartbeat
  shift
  echo "== stage: $name"
  # A compiler on one big file, or tests that wait their turn, can be quiet
  # for minutes: each minute says which stage is still at work.
  (
    began=$(date +%s)
    trap 'kill "$pause" 2>/dev/null; exit 0' TERM
    while :; do
      sleep 60 &
      pause=$!
      wait "$pause"
      echo "== $name: still at work after $(($(date +%s) - began)) s"
    done
  ) &
  heartbeat=$!
  (set -e; "$@")
  status=$?
  kill "$heartbeat" 2>/dev/null
  wait "$heartbeat" 2>/dev/null
  stage_names+=("$name")
  stage_seconds+=($((SECONDS - start)))
  if [ "$status" -eq 0 ]; then stage_results+=(passed); else stage_results+=("FAILED ($status)"); fi
  echo "== stage ${stage_results[-1]} in $((SECONDS - start)) s: $name"
}

install_and_release_build() { "$root/scripts/build.sh" --all; }

static_checks() { "$root/scripts/static-checks.sh" "$root/build"; }

# A sanitizer's runtime must be the first library a program loads: a
# preload from outside (stdbuf's, say) is left out of the sanitizer stages.
sanitizer_suite() {
  unset LD_PRELOAD
  echo "configuring and building with AddressSanitizer and UBSan into build-sanitize/"
  cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE=ON \
    -DMORVANE_BENCHMARKS=OFF -DMORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$root/build-sanitize" --parallel "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure --parallel "$jobs" --label-exclude heavy
}

# The converter and the batch tool with ThreadSanitizer: the run converts
# ahead on threads of its own and writes outputs from another.
thread_sanitizer_suite() {
  unset LD_PRELOAD
  echo "configuring and building with ThreadSanitizer into build-threads/"
  cmake -S "$root" -B "$root/build-threads" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_SANITIZE_THREADS=ON \
    -DMORVANE_QT_WINDOW=OFF -DMORVANE_BENCHMARKS=OFF -DMORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$root/build-threads" --parallel "$jobs" --target conversion_tests window_model_tests cli_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build-threads" --output-on-failure --parallel "$jobs" --label-exclude heavy \
    --label-regex '^(conversion|window_model|cli)$'
}

heavy_inputs() { ctest --test-dir "$root/build" --output-on-failure --label-regex heavy; }

release_suite() { ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs" --label-exclude heavy; }

# The Windows build, cross-built with mingw-w64; its batch tool is compared
# with the Linux build's on one corpus.
windows_build() {
  echo "configuring and cross-building for Windows into build-windows/"
  (cd "$root" && cmake --preset windows -B "$root/build-windows" -DBUILD_TESTING=ON \
    -DMORVANE_LINUX_BATCH_TOOL="$root/build/morvane-convert" -DMORVANE_WARNINGS_AS_ERRORS=ON >/dev/null)
  cmake --build "$root/build-windows" --parallel "$jobs"
  "$root/scripts/static-checks.sh" --windows "$root/build-windows"
}

windows_suite() { ctest --test-dir "$root/build-windows" --output-on-failure --parallel "$jobs"; }

run_stage "install and release build" install_and_release_build
use_ccache  # installed by now
run_stage "static checks" static_checks
run_stage "sanitizer build and tests" sanitizer_suite
run_stage "thread sanitizer build and tests" thread_sanitizer_suite
run_stage "heavy inputs" heavy_inputs
run_stage "release tests" release_suite
run_stage "Windows build and its static checks" windows_build
run_stage "Windows tests under Wine" windows_suite

echo
echo "stage                                 result       seconds"
failed=0
total=0
for i in "${!stage_names[@]}"; do
  printf '%-37s %-12s %7d\n' "${stage_names[$i]}" "${stage_results[$i]}" "${stage_seconds[$i]}"
  total=$((total + stage_seconds[i]))
  [ "${stage_results[$i]}" = passed ] || failed=$((failed + 1))
done
printf '%-37s %-12s %7d\n' "all" "$([ "$failed" -eq 0 ] && echo passed || echo "$failed failed")" "$total"
echo "stages: $((${#stage_names[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
