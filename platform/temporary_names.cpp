// SPDX-License-Identifier: MIT
#include "temporary_names.h"

#include <vector>

#include "folder.h"
#include "system_errors.h"

namespace morvane {

// Builds and recognises temporary file names (prefix, process id, dash, number) and calls
// RemoveIfLeftBehind for those in a folder, from a list the caller already has or from a listing
// made here.
std::string TemporaryNameOf(uint64_t process_id, uint64_t number) {
  return std::string(kTemporaryPrefix) + std::to_string(process_id) + "-" + std::to_string(number);
}

bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  const size_t dash = name.find('-');
  // At most 10 digits: every process id of either system fits.
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || dash + 1 == name.size()) return false;
  for (size_t at = 0; at < name.size(); ++at) {
    // A second dash fails here too: after the prefix, "123-4" passes and "12-3-4" does not.
    if (at != dash && (name[at] < '0' || name[at] > '9')) return false;
  }
  return true;
}

bool MayBeTemporaryLeftBehind(std::string_view name) { return IsTemporaryName(name); }

void RemoveTemporariesLeftBehind(const Folder& folder, const std::vector<std::string>& listed) {
  for (const std::string& name : listed) RemoveIfLeftBehind(folder, name);
}

// The names are gathered before the first removal, so that the folder does not change under its
// own listing.
void RemoveTemporariesLeftBehind(const Folder& folder) {
  std::vector<std::string> left;
  ForEachDirectoryEntry(folder, [&](std::string_view name) {
    if (IsTemporaryName(name)) left.emplace_back(name);
  });
  RemoveTemporariesLeftBehind(folder, left);
}

}  // namespace morvane
