// SPDX-License-Identifier: MIT
#pragma once

// Seams for fault tests, on both platforms.

#include <functional>
#include <string_view>

namespace morvane {

// Called with the bytes of every file write before it is made; a non-zero
// result makes that write fail with that system error code. Empty: writes as
// usual.
void SetWriteFaultForTesting(std::function<int(std::string_view bytes)> fault);

// Called before every read of a directory entry; a non-zero result makes
// that read fail with that system error code. Empty: reads as usual.
void SetDirectoryReadFaultForTesting(std::function<int()> fault);

// The flushes to disk a run makes: of one output's data, of the directory
// (for its renames).
enum class FlushPoint { kFileData, kDirectory };
// Called before every flush with what is flushed (the output's name, or "."
// for the directory), from whichever thread flushes, several at once; a
// non-zero result makes the flush fail with that system error code. Empty:
// flushes as usual.
void SetFlushFaultForTesting(std::function<int(FlushPoint, std::string_view flushed)> fault);
// Whether runs flush the folder for their renames (kDirectory): on Linux a
// rename reaches the disk only with its folder's flush; NTFS journals its
// folders itself, so on Windows there is no such flush.
bool RunsFlushFoldersForTesting();

// Called before every read of a scratch file (the memos' copy of their
// text); a non-zero result makes that read fail with that system error
// code. Empty: reads as usual.
void SetScratchReadFaultForTesting(std::function<int()> fault);
// The same before every write of a scratch file (on the memo's writer thread).
void SetScratchWriteFaultForTesting(std::function<int()> fault);

// Looks names up as a directory that ignores case (a-z) would, for the
// tests of such file systems on one that does not (POSIX only).
void FoldCaseInLookupsForTesting(bool folded);

// The system's error code for a full disk.
int DiskFullErrorCodeForTesting();

// Uses the named temporary files that serve where the file system has no
// unnamed ones (on Windows they always serve).
void ForceNamedTemporaryFilesForTesting(bool forced);

// Called by a signal that ends the process once it has removed the named
// temporary files, just before the process ends (POSIX only): a test makes
// that moment last, as a slow file system does, while other threads go on.
// Must be async-signal-safe. Null: none.
void SetSignalCleanupHookForTesting(void (*hook)());

}  // namespace morvane
