// SPDX-License-Identifier: MIT
#pragma once

// The windows' scratch files, which hold what their memos show.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// The folder where scratch files are made, as the user knows it (TMPDIR or
// /tmp; on Windows the user's temporary folder).
std::string ScratchDirectory();

// A private temporary file that nobody else can open, gone when it is
// closed however the process ends (unnamed, or removed at once, where the
// system allows). The windows keep what their memos show in one.
class ScratchFile {
 public:
  ScratchFile();  // throws IoError
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // Both throw IoError; Read fills `buffer` completely or throws.
  void Write(uint64_t offset, std::string_view bytes);
  void Read(uint64_t offset, char* buffer, size_t length) const;

 private:
  std::intptr_t handle_;
};

}  // namespace morvane
