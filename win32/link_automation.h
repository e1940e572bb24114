// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

#include "automation_interfaces.h"

namespace morvane {

// Makes a static control that acts as a link (a text or a picture that opens
// an address when clicked) known to screen readers as a link they can
// follow: a hyperlink called `name`, whose Invoke does what a click does.
// The window keeps its designed place in the Tab order (none): a reader
// reaches it by its own navigation and follows it with Invoke.
void SpeakAsLink(HWND link, const std::wstring& name);

}  // namespace morvane
