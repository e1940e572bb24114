// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>

namespace morvane {

// The windows were designed with outer sizes that include the frame the
// window system draws: 4 pixels of border on each side, a caption of 19
// pixels and, in the main window, a menu bar of 19 pixels. Here the window
// manager draws border and caption around the window itself, so a window's
// own size is its designed outer size less that frame.
inline constexpr int kDesignedBorder = 4;
inline constexpr int kDesignedCaptionHeight = 19;
inline constexpr int kDesignedMenuBarHeight = 19;

// The client area of a designed outer size (the menu bar included when the
// window has one, since Qt draws it inside the window).
inline QSize WindowSizeForOuterSize(QSize outer) {
  return {outer.width() - 2 * kDesignedBorder, outer.height() - 2 * kDesignedBorder - kDesignedCaptionHeight};
}

}  // namespace morvane
