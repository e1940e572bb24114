// SPDX-License-Identifier: MIT
// Holds the buffered line engine against a plain byte-by-byte reading of the
// same rules: the same lines, the same accept or reject answer and the same
// output bytes, whatever the input, its chunking and the output buffer size.
//
// Input: byte 0 picks the chunk size, byte 1 the output buffer size; the
// rest is a file's content.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine_testing.h"
#include "file_converter.h"
#include "second_comma.h"
#include "../split_lines.h"

namespace {

constexpr std::string_view kStem = "ST";

// The reading rule, one byte at a time.
std::vector<std::string> ReferenceLines(std::string_view content) {
  std::vector<std::string> lines;
  std::string line;
  bool line_has_bytes = false;
  for (size_t i = 0; i < content.size(); ++i) {
    const char byte = content[i];
    if (byte == 26) break;
    if (byte == '\r') {
      lines.push_back(line);
      line.clear();
      line_has_bytes = false;
      if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
      continue;
    }
    line += byte;
    line_has_bytes = true;
  }
  if (line_has_bytes || lines.empty()) lines.push_back(line);
  return lines;
}

std::string ReferenceExpand(std::string_view line) {
  std::string result;
  int commas = 0;
  for (const char byte : line) {
    if (byte == ',' && ++commas == 2) {
      result += "00,";
    } else {
      result += byte;
    }
  }
  return result;
}

class RecordingSink : public morvane::ByteSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); ++writes; }
  std::string text;
  size_t writes = 0;
};

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "mismatch: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t chunk = data[0] >= 200 ? size : size_t{data[0]} % 64 + 1;
  const size_t buffer_size = data[1] >= 200 ? morvane::ConverterBuffers::kDefaultSize : size_t{data[1]} % 96;
  const std::string_view content(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::vector<std::string> lines = ReferenceLines(content);
  const bool accepted = lines.size() >= 2 && lines[1].size() >= 3;
  std::string output;
  if (accepted) {
    for (size_t i = 1; i < lines.size(); ++i) output += std::string(kStem) + ",I,20" + ReferenceExpand(lines[i]) + "\r\n";
  }

  Check(morvane::test::SplitLines(content, chunk) == lines, "lines");

  for (const std::string& line : lines) Check(morvane::ExpandSecondComma(line) == ReferenceExpand(line), "expand");

  RecordingSink sink;
  morvane::ConverterBuffers buffers(buffer_size);
  morvane::FileConverter converter(kStem, sink, buffers);
  for (size_t at = 0; at < content.size(); at += chunk) {
    if (!converter.Feed(content.substr(at, chunk))) break;
  }
  Check(converter.Finish() == accepted, "accepted");
  Check(sink.text == output, "output");
  Check(accepted || sink.writes == 0, "a rejected file reached the sink");
  return 0;
}
