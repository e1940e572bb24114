// SPDX-License-Identifier: MIT
#pragma once

// The line engine in the forms that tests, benchmarks and the fuzzer use:
// whole lines and whole contents in memory, where the program streams.

#include <string>
#include <string_view>

#include "byte_sink.h"
#include "file_converter.h"
#include "second_comma.h"

namespace morvane {

// The whole line with its second comma expanded to "00,".
inline std::string ExpandSecondComma(std::string_view line) {
  std::string result(line.size() + SecondCommaExpander::kGrowth, '\0');
  SecondCommaExpander expander;
  result.resize(static_cast<size_t>(expander.ExpandInto(line, result.data()) - result.data()));
  return result;
}

// Converts a whole in-memory content; returns whether it was accepted and
// appends the output bytes to `output` if it was.
inline bool ConvertContent(std::string_view stem, std::string_view content, std::string& output) {
  class AppendingSink : public ByteSink {
   public:
    explicit AppendingSink(std::string& target) : target_(target) {}
    void Write(std::string_view bytes) override { target_.append(bytes); }

   private:
    std::string& target_;
  } sink(output);
  ConverterBuffers buffers;
  FileConverter converter(stem, sink, buffers);
  converter.Feed(content);
  return converter.Finish();
}

}  // namespace morvane
