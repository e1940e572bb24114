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

  // Writes go past the system's file cache where it allows (a copy that is
  // read back only as far as the user scrolls need not fill it), so they
  // come in whole units: `offset` and the size of `bytes` multiples of
  // kWriteUnit, and `bytes` at an address aligned to kWriteAlignment.
  static constexpr size_t kWriteUnit = size_t{4} << 20;
  static constexpr size_t kWriteAlignment = 4096;

  // Both throw IoError; Read fills `buffer` completely or throws.
  void Write(uint64_t offset, std::string_view bytes);
  void Read(uint64_t offset, char* buffer, size_t length) const;

 private:
  std::intptr_t handle_;
  std::intptr_t reader_;  // the same file through the cache; may be handle_
};

}  // namespace morvane
