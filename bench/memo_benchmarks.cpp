// SPDX-License-Identifier: MIT
// Throughput of a memo's store taking converted lines: its index of line
// ends, its check for bytes beyond ASCII and its copy, in memory and then
// in its scratch file, for every byte a run shows.

#include <string>

#include <benchmark/benchmark.h>

#include "memo_store.h"

namespace {

// A MiB of converted lines of a few dozen bytes, as most files give.
const std::string& ShortLines() {
  static const std::string lines = [] {
    std::string text;
    while (text.size() < (size_t{1} << 20)) text += "A,I,261215,1200,23.5,45.1,1013.2\r\n";
    return text;
  }();
  return lines;
}

// `range(0)` MiB given a MiB at a time (8 of them fit in memory), from an
// empty store.
void BM_MemoStoreTakesShortLines(benchmark::State& state) {
  const std::string& lines = ShortLines();
  morvane::MemoStore store;
  for (auto _ : state) {
    store.Clear();
    for (int64_t mib = 0; mib < state.range(0); ++mib) store.Append(lines);
    benchmark::DoNotOptimize(store.LineCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * static_cast<int64_t>(lines.size()));
}
// Processor time of all the process's threads: the scratch file's writer
// works on one of its own.
BENCHMARK(BM_MemoStoreTakesShortLines)->Arg(8)->Arg(256)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
