// SPDX-License-Identifier: MIT
#pragma once

// The process: its threads, processors, descriptors, and its end.

#include <cstddef>

namespace morvane {

// Gives the threads the process starts from now on stacks of a size that
// suits the converter's (1 MiB) instead of the system's default (8 MiB on
// Linux), so that under a memory limit their stacks leave room for their
// buffers. Call it before any thread starts.
void UseSmallThreadStacks();

// The processors this process may run on (at least 1).
unsigned UsableProcessorCount();
// How many files this process may have open at once.
size_t OpenFileLimit();

// Ends the process there and then with `status`: no destructor and no
// handler runs, and no file is flushed.
[[noreturn]] void EndProcessNow(int status);

}  // namespace morvane
