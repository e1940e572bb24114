// SPDX-License-Identifier: MIT
#include "file_converter.h"

#include <algorithm>
#include <cstring>

#include "byte_ops.h"

namespace morvane {

ConverterBuffers::ConverterBuffers(size_t size) : size_(size), bytes_(new char[2 * size]) {}

void ConverterBuffers::Reserve(size_t size) {
  if (size <= size_) return;
  // The old pair goes first, so that both never need room at once.
  bytes_.reset();
  size_ = 0;
  bytes_.reset(new char[2 * size]);
  size_ = size;
}

FileConverter::FileConverter(std::string_view stem, ByteSink& output, ConverterBuffers& buffers)
    : prefix_(std::string(stem) + std::string(kLineMarker)), output_(output), splitter_(*this), buffers_(buffers) {
  buffers_.Reserve(prefix_.size() + kMinSecondLineLength + SecondCommaExpander::kGrowth + kOutputLineEnd.size());
  buffer_size_ = buffers_.size();
  buffer_ = buffers_.first();
}

// Only for the prefix and the line end, which always fit an empty buffer.
void FileConverter::Emit(std::string_view bytes) {
  if (bytes.size() > buffer_size_ - buffered_) Flush();
  buffered_ = static_cast<size_t>(CopyBytes(buffer_ + buffered_, bytes.data(), bytes.size()) - buffer_);
}

// Defined here, beside the handler, so that the whole line loop is compiled
// as one piece with the handler's calls inlined.
bool FileConverter::Feed(std::string_view chunk) { return splitter_.Feed(chunk); }

void FileConverter::OpenLine() {
  line_open_ = true;
  expander_.StartLine();
  Emit(prefix_);
}

void FileConverter::LinePiece(std::string_view piece) {
  if (line_number_ == 1) return;  // the first line is never converted
  if (line_number_ == 2) {
    // Decided before the piece is emitted, so that nothing of a rejected file
    // is ever flushed: before acceptance the buffer holds at most the prefix
    // and two bytes.
    second_line_length_ += piece.size();
    if (second_line_length_ >= kMinSecondLineLength) accepted_ = true;
  }
  if (!line_open_) OpenLine();
  // A piece larger than the buffer goes through in buffer-sized slices.
  const size_t slice_size = buffer_size_ - SecondCommaExpander::kGrowth;
  while (!piece.empty()) {
    const std::string_view slice = piece.substr(0, slice_size);
    if (slice.size() + SecondCommaExpander::kGrowth > buffer_size_ - buffered_) Flush();
    buffered_ = static_cast<size_t>(expander_.ExpandInto(slice, buffer_ + buffered_) - buffer_);
    piece.remove_prefix(slice.size());
  }
}

bool FileConverter::LineEnd() {
  if (line_number_ >= 2) {
    if (!accepted_) return false;  // the second line is too short
    if (!line_open_) OpenLine();
    Emit(kOutputLineEnd);
  }
  ++line_number_;
  line_open_ = false;
  return true;
}

// The common case, a line of an accepted file that lies whole in the chunk
// and fits the buffer: written straight into it.
bool FileConverter::WholeLine(std::string_view line) {
  const size_t most = prefix_.size() + line.size() + SecondCommaExpander::kGrowth + kOutputLineEnd.size();
  if (line_number_ <= 2 || most > buffer_size_ - buffered_) {
    if (!line.empty()) LinePiece(line);
    return LineEnd();
  }
  char* out = CopyBytes(buffer_ + buffered_, prefix_.data(), prefix_.size());
  expander_.StartLine();
  out = expander_.ExpandInto(line, out);
  out = CopyBytes(out, kOutputLineEnd.data(), kOutputLineEnd.size());
  buffered_ = static_cast<size_t>(out - buffer_);
  ++line_number_;
  return true;
}

bool FileConverter::Finish() {
  splitter_.Finish();
  if (accepted_) Flush();
  return accepted_;
}

void FileConverter::Flush() {
  if (buffered_ == 0) return;
  output_.Write(std::string_view(buffer_, buffered_));
  // The sink may still be writing out this buffer: fill the other meanwhile.
  buffer_ = buffer_ == buffers_.first() ? buffers_.second() : buffers_.first();
  buffered_ = 0;
}

}  // namespace morvane
