#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then configures and builds into build/:
#   build.sh          the programs only
#   build.sh --all    the programs, every test and the benchmarks
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --all ]; then
  "$root/scripts/install-deps.sh" test
  # The test command's builds compile through ccache, installed just now.
  if command -v ccache >/dev/null; then export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache; fi
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DMORVANE_BENCHMARKS=ON \
    -DMORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
else
  "$root/scripts/install-deps.sh" run
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$root/build" --parallel "$(nproc)"
