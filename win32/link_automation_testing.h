// SPDX-License-Identifier: MIT
#pragma once

// For the native window's tests: what a link hands UI Automation.

#include <windows.h>

#include "automation_interfaces.h"

namespace morvane {

// The provider a link hands UI Automation, with a reference for the caller;
// null for a window that is no such link.
IRawElementProviderSimple* LinkAutomationOf(HWND link);

}  // namespace morvane
