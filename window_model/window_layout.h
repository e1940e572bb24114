// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <utility>

namespace morvane {

// What both windows do alike with their designed controls and boxes; each
// front end says how its own controls are reached.

// The first focus follows the designed tab order: the first control in it
// that can take the focus (Convert, the first, is disabled at start), or
// none. `next` gives the control after one in the tab order, and comes
// back to the first (or gives none) after the last.
template <class Control, class Next, class CanTakeFocus>
Control FirstFocus(Control first, Next&& next, CanTakeFocus&& can_take_focus) {
  for (Control control = first; control != Control{};) {
    if (can_take_focus(control)) return control;
    control = next(control);
    if (control == first) break;
  }
  return Control{};
}

// Shows an About box modally, made fresh each time: `shown` (the design's
// Form2) names it while it is open, and the box goes, with `shown` cleared,
// however it is closed, also when showing it throws.
template <class Box, class... Arguments>
void ShowAboutBoxModally(Box*& shown, Arguments&&... arguments) {
  const auto box = std::make_unique<Box>(std::forward<Arguments>(arguments)...);
  shown = box.get();
  struct ClearShown {
    Box*& shown;
    ~ClearShown() { shown = nullptr; }
  } clear_shown{shown};
  box->ShowModal();
}

}  // namespace morvane
