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

// The two output buffers a converter fills in turn. A thread that converts
// file after file keeps one pair and lends it to each file's converter, so
// that its memory is taken once, when the thread starts, and not per file.
class ConverterBuffers {
 public:
  static constexpr size_t kDefaultSize = size_t{1} << 20;

  explicit ConverterBuffers(size_t size = kDefaultSize);

  // Makes each buffer hold `size` bytes or more; what they held is lost.
  void Reserve(size_t size);

  size_t size() const { return size_; }
  char* first() { return bytes_.get(); }
  char* second() { return bytes_.get() + size_; }

 private:
  size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// Converts one file's content, streamed in chunks, into its output: lines 2
// to the last, each as stem + ",I,20" + the line with its second comma
// expanded, followed by CR LF. The output sink sees bytes only once the file
// is known to be accepted (its second line holds 3 bytes or more), so a
// rejected file never reaches it. Output is handed over in whole buffers,
// two of them in turn, so a sink may go on writing one out while the other
// fills (see ByteSink).
class FileConverter {
 public:
  // The converter writes into `buffers` until it is finished; they are
  // grown where needed to hold a line's prefix and the start of the second
  // line, which must wait there until the file is known to be accepted.
  FileConverter(std::string_view stem, ByteSink& output, ConverterBuffers& buffers);
  FileConverter(const FileConverter&) = delete;
  FileConverter& operator=(const FileConverter&) = delete;

  // Takes the next chunk of input; false once no more input is needed (the
  // content ended, or the file was rejected at its second line).
  bool Feed(std::string_view chunk);

  // Ends the input, hands the remaining output to the sink and tells whether
  // the file was accepted.
  bool Finish();

 private:
  // The splitter's handler interface, for the splitter only.
  friend class LineSplitter<FileConverter>;
  void LinePiece(std::string_view piece);
  bool LineEnd();
  bool WholeLine(std::string_view line);

  void OpenLine();
  void Emit(std::string_view bytes);
  void Flush();

  std::string prefix_;
  ByteSink& output_;
  LineSplitter<FileConverter> splitter_;
  SecondCommaExpander expander_;
  ConverterBuffers& buffers_;
  size_t buffer_size_;
  char* buffer_;  // the one being filled
  size_t buffered_ = 0;
  size_t line_number_ = 1;
  size_t second_line_length_ = 0;
  bool line_open_ = false;
  bool accepted_ = false;
};

}  // namespace morvane
