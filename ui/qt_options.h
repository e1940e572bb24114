// SPDX-License-Identifier: MIT
#pragma once

#include "window_command_line.h"

// The Qt window's command line: Qt's own options (-platform, -style,
// -display, ...) are left to QApplication, which takes them itself.
inline const morvane::CommandLineConventions kQtConventions{
    false,
    {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
     "-qwindowtitle", "-session", "-style", "-stylesheet", "-display", "-geometry", "-name", "-title", "-visual",
     "-qmljsdebugger", "-ncols"},
    {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync", "-cmap"},
    true,
};
