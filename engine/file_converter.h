// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "line_splitter.h"
#include "second_comma.h"

namespace morvane {

inline constexpr std::string_view kLineMarker = ",I,20";
inline constexpr std::string_view kOutputLineEnd = "\r\n";
inline constexpr size_t kMinSecondLineLength = 3;

// Converts one file's content, streamed in chunks, into its output: lines 2
// to the last, each as stem + ",I,20" + the line with its second comma
// expanded, followed by CR LF. The output sink sees bytes only once the file
// is known to be accepted (its second line holds 3 bytes or more), so a
// rejected file never reaches it. Output is handed over in whole buffers,
// two of them in turn, so a sink may go on writing one out while the other
// fills (see ByteSink).
class FileConverter {
 public:
  static constexpr size_t kOutputBufferSize = size_t{1} << 20;

  // `buffer_size` is the size of the output buffer; it is raised where
  // needed to hold a line's prefix and the start of the second line, which
  // must wait there until the file is known to be accepted.
  FileConverter(std::string_view stem, ByteSink& output, size_t buffer_size = kOutputBufferSize);
  FileConverter(const FileConverter&) = delete;
  FileConverter& operator=(const FileConverter&) = delete;

  // Takes the next chunk of input; false once no more input is needed (the
  // content ended, or the file was rejected at its second line).
  bool Feed(std::string_view chunk);

  // Ends the input, hands the remaining output to the sink and tells whether
  // the file was accepted.
  bool Finish();

  // The splitter's handler interface.
  void LinePiece(std::string_view piece);
  bool LineEnd();
  bool WholeLine(std::string_view line);

 private:
  void OpenLine();
  void Emit(std::string_view bytes);
  void Flush();

  std::string prefix_;
  ByteSink& output_;
  LineSplitter<FileConverter> splitter_;
  SecondCommaExpander expander_;
  size_t buffer_size_;
  std::unique_ptr<char[]> buffers_;  // two output buffers, used in turn
  char* buffer_;                     // the one being filled
  size_t buffered_ = 0;
  size_t line_number_ = 1;
  size_t second_line_length_ = 0;
  bool line_open_ = false;
  bool accepted_ = false;
};

}  // namespace morvane
