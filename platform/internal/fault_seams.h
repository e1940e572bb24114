// SPDX-License-Identifier: MIT
#pragma once

// The fault tests' seams (platform_testing.h), as both platform files
// consult them: each throws the injected failure's IoError, or does
// nothing where no test injects one.

#include <string_view>

#include "platform_testing.h"

namespace morvane {

void FailIfWriteFaultInjected(std::string_view bytes);
// The error code a test injects into the next read of a directory entry,
// or 0.
int InjectedDirectoryReadFault();
void FailIfFlushFaultInjected(FlushPoint point, std::string_view flushed);
void FailIfScratchReadFaultInjected();

}  // namespace morvane
