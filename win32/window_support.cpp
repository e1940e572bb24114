// SPDX-License-Identifier: MIT
#include "window_support.h"

#include <cstring>

#include "screen_text.h"

namespace morvane {

namespace {
constexpr char kBitmapFace[] = "MS Sans Serif";
constexpr wchar_t kScalableDialogFace[] = L"MS Shell Dlg 2";
}  // namespace

UINT WindowDpi(HWND window) {
  // Looked up by name: older systems have no per-monitor DPI.
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  // Without the function, without a window, or when it returns 0, the screen's own DPI is used.
  if (get_dpi_for_window != nullptr && window != nullptr) {
    if (const UINT dpi = get_dpi_for_window(window); dpi != 0) return dpi;
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignedDpi;
}

HFONT CreateDesignedFont(const layout::FontDesign& font, UINT dpi) {
  LOGFONTW description{};
  // A negative height asks for the character height without internal leading: 8 points at 96 DPI
  // gives -11.
  description.lfHeight = -::MulDiv(font.points, static_cast<int>(dpi), 72);
  description.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  description.lfUnderline = font.underline ? TRUE : FALSE;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfQuality = DEFAULT_QUALITY;
  // The bitmap face comes only in fixed sizes, so at any other DPI a scalable face stands in for
  // it.
  const std::wstring face = dpi != kDesignedDpi && std::strcmp(font.face, kBitmapFace) == 0
                                ? std::wstring(kScalableDialogFace)
                                : WideFromUtf8(font.face);
  // copy() writes no terminator: the zeroed structure and the limit of LF_FACESIZE - 1 keep the
  // name terminated.
  face.copy(description.lfFaceName, LF_FACESIZE - 1);
  return ::CreateFontIndirectW(&description);
}

void DispatchWithDialogKeys(MSG& message) {
  const HWND root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  // When this returns true the message has already been processed, so dispatching it again would
  // deliver it twice. Messages without a window skip this step.
  if (root != nullptr && ::IsDialogMessageW(root, &message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

void RegisterFormClass(const wchar_t* name, WNDPROC procedure, HICON icon) {
  WNDCLASSW window_class{};
  // A name already registered keeps its first procedure and icon; later arguments are ignored.
  if (::GetClassInfoW(::GetModuleHandleW(nullptr), name, &window_class)) return;
  window_class = {};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hIcon = icon;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one is accepted in place of a brush handle, so there is no brush to
  // create or free.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = name;
  ::RegisterClassW(&window_class);
}

SIZE TextExtent(HWND window, const std::wstring& text) {
  const HDC context = ::GetDC(window);
  const HGDIOBJ old_font = ::SelectObject(context, reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0)));
  // Measured as a static control draws its text, tabs and overhangs too.
  RECT measured{0, 0, 0, 0};
  ::DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS);
  ::SelectObject(context, old_font);
  ::ReleaseDC(window, context);
  return {measured.right - measured.left, measured.bottom - measured.top};
}

}  // namespace morvane
