// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>

#include "form_layout.h"

namespace morvane {

inline constexpr UINT kDesignedDpi = 96;

// The DPI a window is shown at (the system's where the system has no
// per-monitor DPI).
UINT WindowDpi(HWND window);
// Designed pixels at 96 dpi, at another DPI.
inline int Scale(int pixels, UINT dpi) { return ::MulDiv(pixels, static_cast<int>(dpi), kDesignedDpi); }

// The designed font at a DPI. At other than 96 dpi the bitmap face, which
// has no larger sizes, gives way to the system's scalable dialog face.
HFONT CreateDesignedFont(const layout::FontDesign& font, UINT dpi);

// Hands one message on, with Tab, Shift+Tab, Enter and Space working
// between the controls of its window: every message loop of the program
// goes through it.
void DispatchWithDialogKeys(MSG& message);

// A window object's messages: once attached to its window, they go to its
// Handle(); before that (while it is being made) to the system's defaults.
template <class Window>
LRESULT CALLBACK RouteToWindowObject(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* const object = reinterpret_cast<Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (object == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return object->Handle(message, wparam, lparam);
}
inline void AttachWindowObject(HWND window, void* object) {
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
}

// Registers, once, the class of a top-level window on the button face.
void RegisterFormClass(const wchar_t* name, WNDPROC procedure, HICON icon);

// The size a text takes in a window's font.
SIZE TextExtent(HWND window, const std::wstring& text);

}  // namespace morvane
