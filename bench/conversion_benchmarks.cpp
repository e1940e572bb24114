// SPDX-License-Identifier: MIT
// Throughput of the line engine on in-memory content: the reading rule alone,
// and the whole conversion into a sink that only counts.

#include <string>

#include <benchmark/benchmark.h>

#include "engine_testing.h"
#include "file_converter.h"
#include "line_splitter.h"
#include "second_comma.h"

namespace {

// The two-digit fields come from `i % 20` (10 to 29) and `i % 14` (10 to 23), so they need no
// padding and each data line has the same 37 bytes. For `i` = 25 the line starts "261215,2100,".
std::string MakeContent(int lines) {
  std::string content = "Station 17;hourly values\r\n";
  for (int i = 0; i < lines; ++i) {
    content += "2612" + std::to_string(10 + i % 20) + "," + std::to_string(10 + i % 14) + "00,23.5,45.1,1013.2,0.12,7\r\n";
  }
  return content;
}

// Built once, at the first call. Both callers fetch it before their timed loop, so building the
// 7,400,026 bytes is not measured.
const std::string& Content() {
  static const std::string content = MakeContent(200000);
  return content;
}

struct CountingHandler {
  size_t bytes = 0, lines = 0;
  void LinePiece(std::string_view piece) { bytes += piece.size(); }
  bool LineEnd() {
    ++lines;
    return true;
  }
};

// Keeps nothing of what it is given, so storing the output adds no cost to the measured
// conversion.
class CountingSink : public morvane::ByteSink {
 public:
  void Write(std::string_view bytes) override { size += bytes.size(); }
  size_t size = 0;
};

void BM_SplitLines(benchmark::State& state) {
  const std::string& content = Content();
  const size_t chunk = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    CountingHandler handler;
    morvane::LineSplitter<CountingHandler> splitter(handler);
    // `substr` clips the last chunk to what is left: with 4096 that is 1806 full chunks and one of
    // 2650 bytes. Chunks end in the middle of lines, so the splitter has to carry a line across
    // calls.
    for (size_t at = 0; at < content.size(); at += chunk) splitter.Feed(std::string_view(content).substr(at, chunk));
    splitter.Finish();
    benchmark::DoNotOptimize(handler.lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_SplitLines)->Arg(4096)->Arg(1 << 20);

void BM_ConvertFile(benchmark::State& state) {
  const std::string& content = Content();
  const size_t chunk = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    CountingSink sink;
    // Made anew in each iteration, so their setup is part of the measured time. They and the sink
    // are declared before the converter that refers to them and so outlive it.
    morvane::ConverterBuffers buffers;
    morvane::FileConverter converter("STATION17", sink, buffers);
    for (size_t at = 0; at < content.size(); at += chunk) converter.Feed(std::string_view(content).substr(at, chunk));
    converter.Finish();
    benchmark::DoNotOptimize(sink.size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_ConvertFile)->Arg(4096)->Arg(1 << 20);

void BM_ExpandSecondComma(benchmark::State& state) {
  const std::string line = "261215,1200,23.5,45.1,1013.2,0.12,7";
  for (auto _ : state) benchmark::DoNotOptimize(morvane::ExpandSecondComma(line));
}
BENCHMARK(BM_ExpandSecondComma);

}  // namespace

BENCHMARK_MAIN();
