// SPDX-License-Identifier: MIT
#pragma once

// What a new output takes from the regular file it replaces: its
// attributes and its access control list.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace morvane {

// Gives the new file what the regular file it replaces has: its attributes
// and its access control list, so that nobody gains or loses access.
void TakePermissionsOf(HANDLE file, const std::wstring& target_path, DWORD attributes);

}  // namespace morvane
