// SPDX-License-Identifier: MIT
#pragma once

// What the Windows watch asks of a folder's entries: whether a writer is
// done with one, and which version it holds; whether a folder is still
// where its path or its parent says; whether it lies on a network drive.

#include <windows.h>

#include <optional>
#include <string>

#include "folder.h"
#include "polled_versions.h"

namespace morvane {

// Whether the two handles are of one file.
bool SameFile(HANDLE a, HANDLE b);

// Whether a subfolder held open is still the entry of its name in its
// parent.
struct SubfolderPlace {
  const Folder& held;
  const Folder& parent;
  const std::string& name;
};
bool InPlace(const SubfolderPlace& place);

// Throws when the folder is no longer where its path is: removed, or moved
// or renamed away (what arrives under that path then is another folder's).
void ThrowIfGone(const Folder& folder);

// Whether a writer is done with the entry: it opens without sharing write
// access; then, which version it holds. An entry that is gone, or will not
// open for another reason, is done too, in no version: the run that reads
// it tells why.
struct WriterState {
  bool done = false;
  std::optional<FileVersion> version;
};
WriterState WriterStateOf(const Folder& folder, const std::string& disk_name);

// Whether the folder lies on a network drive: a UNC path, or a drive the
// system calls remote (a mapped network share).
bool OnANetworkDrive(const Folder& folder);

bool IsFolder(const Folder& folder, const std::string& disk_name);

}  // namespace morvane
