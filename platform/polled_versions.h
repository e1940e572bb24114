// SPDX-License-Identifier: MIT
#pragma once

// The versions of a polled folder's files: where a file system's change
// events miss other machines' writers (network and FUSE folders), the
// watch looks at the folder again and again, and a file is done once it
// stays the same across two looks and no local writer holds it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "folder.h"

namespace morvane {

// Which version of a file an entry holds: which file it is, its size, and
// when it was last modified. A writer that writes, truncates, or replaces
// the file changes one of them.
struct FileVersion {
  uint64_t file = 0;
  uint64_t size = 0;
  ModificationTime modified;
  friend bool operator==(const FileVersion&, const FileVersion&) = default;
};
inline FileVersion VersionOf(const EntryStatus& status) { return {status.file, status.size, status.modified}; }

// A folder's files by disk name, as one look finds them.
using PolledFiles = std::map<std::string, FileVersion>;

class PolledVersions {
 public:
  // The folder's files as the watch finds them when it begins: the first
  // run takes those, so that they are not told again unless they change.
  explicit PolledVersions(PolledFiles at_start) : told_(std::move(at_start)) {}

  // One look: the folder's files now. Returns the files done since the
  // last look, each version once, by name: those found changed at the last
  // look and the same at this one, which `has_writer` (a local process
  // holds the file open for writing) does not hold back.
  std::vector<std::string> Look(const PolledFiles& now, const std::function<bool(const std::string&)>& has_writer);

  // A version the system's events told done: a look does not tell it
  // again.
  void Told(const std::string& name, const FileVersion& version);

 private:
  PolledFiles told_;     // the version told last, or found at the start
  PolledFiles changing_;  // found at the last look, other than the one told
};

}  // namespace morvane
