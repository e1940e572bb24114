// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>

namespace morvane {

// The cursor the window shows while a run is busy: the desktop's own busy
// cursor, except on Wayland, where it is a still one drawn here. Qt 6.4's
// Wayland client animates a theme's busy cursor with frame callbacks, and
// the callback that runs the next frame can free itself while it still
// runs: the program then crashes within a few seconds of a run (seen under
// weston, most often with WAYLAND_DEBUG set, which slows each event).
QCursor BusyCursor();

}  // namespace morvane
