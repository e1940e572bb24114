// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The kinds of entries in a window's control table, which the build makes
// from the window's .ui layout (tform1_layout.h, tform2_layout.h).
namespace morvane::layout {

enum class ControlKind { kButton, kCheckBox, kLabel, kLink, kPicture, kMemo, kListBox };

// Designed pixels at 96 dpi, in client coordinates.
struct Rect {
  int left, top, width, height;
};

// No face: the window's font.
struct FontDesign {
  const char* face = nullptr;
  int points = 0;
  bool bold = false;
  bool underline = false;
};

struct ControlDesign {
  const char* name;
  ControlKind kind;
  Rect rect;
  const char* text;
  FontDesign font;
  int tab_order;  // -1: no tab stop
  bool enabled;
  bool checked;
  bool vertical_scroll_bar;
  bool hand_cursor;
  long colour;  // 0xRRGGBB, or -1 for the window-text colour
  bool is_default;
  const char* accessible_name;
  bool wide_layout_only;  // shown only in the wide layout
};

struct MenuItem {
  const char* name;
  const char* text;
};

}  // namespace morvane::layout
