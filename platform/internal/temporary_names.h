// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "folder.h"

namespace morvane {

// The hidden names of outputs that are not in place yet, the same on every
// system: ".morvane.<process id>-<number>", so that a later run can tell
// whose a name left behind was.
inline constexpr std::string_view kTemporaryPrefix = ".morvane.";

std::string TemporaryNameOf(uint64_t process_id, uint64_t number);
// Whether a name has that form (the process id only keeps two processes'
// names apart; whether a file is left behind, its lock tells).
bool IsTemporaryName(std::string_view name);

// Each platform's: removes the file of that name from the folder unless a
// process holds it (its writer, a run still going, whichever process,
// container or machine it runs in). It stays where it cannot be removed
// (gone meanwhile, not ours to remove).
void RemoveIfLeftBehind(const Folder& folder, const std::string& name);

}  // namespace morvane
