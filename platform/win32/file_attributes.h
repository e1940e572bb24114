// SPDX-License-Identifier: MIT
#pragma once

// What a new output takes from the regular file it replaces: its
// attributes and its access control list.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "folder.h"

namespace morvane {

// Gives the new file what the regular file it replaces has: its attributes
// and its access control list, so that nobody gains or loses access. The
// replaced file is the entry `target` of the folder.
void TakePermissionsOf(HANDLE file, const Folder& folder, std::wstring_view target, DWORD attributes);

}  // namespace morvane
