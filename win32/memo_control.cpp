// SPDX-License-Identifier: MIT
#include "memo_control.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "error_box.h"
#include "screen_text.h"

namespace morvane {

namespace {

constexpr wchar_t kClassName[] = L"MorvaneMemo";
constexpr int kMargin = 2;
constexpr int kWheelLines = 3;
constexpr int kWheelColumns = 3;
constexpr std::string_view kLineEnd = "\r\n";

void RegisterMemoClass() {
  static const bool registered = [] {
    WNDCLASSW window_class{};
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      return ::DefWindowProcW(window, message, wparam, lparam);
    };
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_IBEAM);
    window_class.hbrBackground = nullptr;
    window_class.lpszClassName = kClassName;
    return ::RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
}

}  // namespace

MemoControl::MemoControl(HWND parent, int id, DWORD extra_style)
    : caret_([this] { return store_.lineCount(); }, [this](int64_t line) { return LineLength(line); }) {
  RegisterMemoClass();
  hwnd_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", WS_CHILD | extra_style, 0, 0, 0, 0,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                            nullptr);
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MemoControl::Procedure));
  UpdateScrollBar();
}

MemoControl::~MemoControl() {
  if (::IsWindow(hwnd_)) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
}

void MemoControl::SetFont(HFONT font) {
  font_ = font;
  const HDC context = ::GetDC(hwnd_);
  const HGDIOBJ old_font = ::SelectObject(context, font_);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(context, &metrics);
  row_height_ = std::max<int>(1, metrics.tmHeight + metrics.tmExternalLeading);
  for (int byte = 0; byte < 256; ++byte) {
    const wchar_t character = ScreenCharacter(static_cast<unsigned char>(byte));
    SIZE size{};
    ::GetTextExtentPoint32W(context, &character, 1, &size);
    widths_[static_cast<size_t>(byte)] = std::max<int>(1, size.cx);
  }
  ::SelectObject(context, old_font);
  ::ReleaseDC(hwnd_, context);
  UpdateScrollBar();
  ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void MemoControl::Clear() { SetText({}); }

void MemoControl::SetText(std::string_view text) {
  store_.Clear();
  caret_.Reset();
  first_line_ = first_column_ = 0;
  Append(text);
  UpdateScrollBar();
  ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void MemoControl::Append(std::string_view text) {
  if (text.empty()) return;
  const int64_t lines_before = store_.lineCount();
  store_.Append(text);
  UpdateScrollBar();
  // Only rows in view need drawing again.
  if (lines_before - 1 < first_line_ + VisibleRows()) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

std::string MemoControl::LineBytes(int64_t line) const {
  if (line < 0 || line >= store_.lineCount()) return {};
  const MemoStore::Span span = store_.LineSpan(line);
  return store_.Read(span.start, span.length);
}

int64_t MemoControl::LineLength(int64_t line) const {
  if (line < 0 || line >= store_.lineCount()) return 0;
  return static_cast<int64_t>(store_.LineSpan(line).length);
}

std::string MemoControl::Columns(int64_t line, int64_t from, int64_t count) const {
  if (line < 0 || line >= store_.lineCount() || count <= 0) return {};
  const MemoStore::Span span = store_.LineSpan(line);
  const uint64_t start = std::min<uint64_t>(static_cast<uint64_t>(from), span.length);
  return store_.Read(span.start + start, std::min<uint64_t>(static_cast<uint64_t>(count), span.length - start));
}

int MemoControl::Width(std::string_view bytes) const {
  int width = 0;
  for (const char byte : bytes) width += widths_[static_cast<unsigned char>(byte)];
  return width;
}

int MemoControl::VisibleRows() const {
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  return std::max(1, static_cast<int>(client.bottom - kMargin) / RowHeight());
}

int64_t MemoControl::VisibleColumns() const {
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  return std::max<int64_t>(1, (client.right - 2 * kMargin) / std::max(1, widths_['x']));
}

void MemoControl::UpdateScrollBar() {
  if ((::GetWindowLongW(hwnd_, GWL_STYLE) & WS_VSCROLL) == 0) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = static_cast<int>(std::min<int64_t>(std::max<int64_t>(0, store_.lineCount() - 1), INT_MAX - 1));
  info.nPage = static_cast<UINT>(VisibleRows());
  info.nPos = static_cast<int>(std::min<int64_t>(first_line_, INT_MAX - 1));
  ::SetScrollInfo(hwnd_, SB_VERT, &info, TRUE);
}

void MemoControl::ScrollTo(int64_t line) {
  const int64_t last_first = std::max<int64_t>(0, store_.lineCount() - VisibleRows());
  line = std::clamp<int64_t>(line, 0, last_first);
  if (line == first_line_) return;
  first_line_ = line;
  UpdateScrollBar();
  ::InvalidateRect(hwnd_, nullptr, FALSE);
  PlaceCaret();
}

void MemoControl::Paint() {
  PAINTSTRUCT paint;
  const HDC context = ::BeginPaint(hwnd_, &paint);
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  // Drawn off screen first, so that a run's many appends do not flicker.
  const HDC buffer = ::CreateCompatibleDC(context);
  const HBITMAP bitmap = ::CreateCompatibleBitmap(context, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
  const HGDIOBJ old_bitmap = ::SelectObject(buffer, bitmap);
  ::FillRect(buffer, &client, ::GetSysColorBrush(COLOR_WINDOW));
  const HGDIOBJ old_font = ::SelectObject(buffer, font_);
  ::SetBkMode(buffer, TRANSPARENT);
  const Position from = caret_.from();
  const Position to = caret_.to();
  const int64_t drawn_columns = client.right + 2;  // enough however narrow the characters
  const int64_t last = std::min<int64_t>(store_.lineCount(), first_line_ + VisibleRows() + 1);
  for (int64_t line = first_line_; line < last; ++line) {
    const int top = kMargin + static_cast<int>(line - first_line_) * RowHeight();
    const std::string bytes = Columns(line, first_column_, drawn_columns);
    const std::wstring text = ToScreenText(bytes);
    if (from != to && line >= from.line && line <= to.line) {
      // The selection, with a blank's width for a selected line end.
      const int64_t start = std::max<int64_t>(line == from.line ? from.column : 0, first_column_) - first_column_;
      const bool to_line_end = line != to.line;
      const int64_t end = std::max<int64_t>(line == to.line ? to.column : LineLength(line), first_column_) - first_column_;
      const int left = kMargin + Width(std::string_view(bytes).substr(0, static_cast<size_t>(std::min<int64_t>(start, static_cast<int64_t>(bytes.size())))));
      const int right = kMargin + Width(std::string_view(bytes).substr(0, static_cast<size_t>(std::min<int64_t>(end, static_cast<int64_t>(bytes.size()))))) +
                        (to_line_end ? widths_[' '] : 0);
      RECT selected{left, top, right, top + RowHeight()};
      ::FillRect(buffer, &selected, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    ::SetTextColor(buffer, ::GetSysColor(COLOR_WINDOWTEXT));
    // Character by character widths as measured, so that the caret and the
    // selection fall exactly between characters.
    ::ExtTextOutW(buffer, kMargin, top, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
  }
  if (::GetFocus() == hwnd_) {
    RECT frame = client;
    ::DrawFocusRect(buffer, &frame);
  }
  ::SelectObject(buffer, old_font);
  ::BitBlt(context, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
  ::SelectObject(buffer, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(buffer);
  ::EndPaint(hwnd_, &paint);
}

MemoControl::Position MemoControl::PositionAt(int x, int y) const {
  if (store_.lineCount() == 0) return {};
  const int64_t line = std::clamp<int64_t>(first_line_ + (y - kMargin) / RowHeight(), 0, store_.lineCount() - 1);
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  const std::string bytes = Columns(line, first_column_, client.right + 2);
  int left = kMargin;
  int64_t column = first_column_;
  for (const char byte : bytes) {
    const int advance = widths_[static_cast<unsigned char>(byte)];
    if (x < left + advance / 2) break;
    left += advance;
    ++column;
  }
  return {line, column};
}

void MemoControl::PlaceCaret() {
  if (!has_caret_) return;
  const Position caret = caret_.caret();
  const bool in_view = caret.line >= first_line_ && caret.line < first_line_ + VisibleRows() + 1 &&
                       caret.column >= first_column_;
  const int x = kMargin + (in_view ? Width(Columns(caret.line, first_column_, caret.column - first_column_)) : 0);
  const int y = kMargin + static_cast<int>(caret.line - first_line_) * RowHeight();
  ::SetCaretPos(in_view ? x : -100, in_view ? y : -100);
}

void MemoControl::MoveCaret(Position to, bool extend) {
  caret_.MoveTo(to, extend);
  CaretMoved();
}

void MemoControl::CaretMoved() {
  FollowCaret();
  ::InvalidateRect(hwnd_, nullptr, FALSE);
  PlaceCaret();
}

void MemoControl::FollowCaret() {
  const Position caret = caret_.caret();
  if (caret.line < first_line_) ScrollTo(caret.line);
  if (caret.line >= first_line_ + VisibleRows()) ScrollTo(caret.line - VisibleRows() + 1);
  // Sideways by columns, so that a line of a GiB scrolls as easily.
  if (caret.column < first_column_) first_column_ = caret.column;
  if (caret.column >= first_column_ + VisibleColumns()) first_column_ = caret.column - VisibleColumns() + 1;
}

std::string MemoControl::SelectedBytes() const {
  const Position from = caret_.from();
  const Position to = caret_.to();
  std::string bytes;
  for (int64_t line = from.line; line <= to.line && line < store_.lineCount(); ++line) {
    const int64_t start = line == from.line ? from.column : 0;
    const int64_t end = line == to.line ? to.column : LineLength(line);
    if (line != from.line) bytes += kLineEnd;
    bytes += Columns(line, start, end - start);
  }
  return bytes;
}

void MemoControl::CopySelection() {
  if (!caret_.HasSelection()) return;
  const Position from = caret_.from();
  const Position to = caret_.to();
  const uint64_t start = store_.LineSpan(from.line).start + static_cast<uint64_t>(from.column);
  const uint64_t end = store_.LineSpan(to.line).start + static_cast<uint64_t>(to.column);
  if (end - start > kCopyLimit) {
    ShowErrorBox(::GetAncestor(hwnd_, GA_ROOT), "The selection is too large to copy: more than 64 MB");
    return;
  }
  // As shown, placeholders included (the clipboard's text would end at a
  // NUL), with the line ends kept.
  const std::string bytes = SelectedBytes();
  std::wstring text = ToScreenText(bytes);
  for (size_t at = bytes.find(kLineEnd); at != std::string::npos; at = bytes.find(kLineEnd, at + 2)) {
    text[at] = L'\r';
    text[at + 1] = L'\n';
  }
  if (!::OpenClipboard(hwnd_)) return;
  ::EmptyClipboard();
  const size_t size = (text.size() + 1) * sizeof(wchar_t);
  if (const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, size); memory != nullptr) {
    void* const target = ::GlobalLock(memory);
    std::memcpy(target, text.c_str(), size);
    ::GlobalUnlock(memory);
    if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
  }
  ::CloseClipboard();
}

void MemoControl::OnKey(WPARAM key) {
  const bool extend = ::GetKeyState(VK_SHIFT) < 0;
  const bool control = ::GetKeyState(VK_CONTROL) < 0;
  if (control && key == 'A') {
    caret_.SelectAll();
    return CaretMoved();
  }
  if (control && (key == 'C' || key == VK_INSERT)) return CopySelection();
  using Step = MemoCaret::Step;
  Step step;
  switch (key) {
    case VK_LEFT: step = Step::kLeft; break;
    case VK_RIGHT: step = Step::kRight; break;
    case VK_UP: step = Step::kUp; break;
    case VK_DOWN: step = Step::kDown; break;
    case VK_PRIOR: step = Step::kPageUp; break;
    case VK_NEXT: step = Step::kPageDown; break;
    case VK_HOME: step = control ? Step::kTextStart : Step::kLineStart; break;
    case VK_END: step = control ? Step::kTextEnd : Step::kLineEnd; break;
    default: return;
  }
  caret_.Move(step, VisibleRows(), extend);
  CaretMoved();
}

void MemoControl::OnScroll(WORD request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_TRACKPOS;
  ::GetScrollInfo(hwnd_, SB_VERT, &info);
  switch (request) {
    case SB_LINEUP: ScrollTo(first_line_ - 1); break;
    case SB_LINEDOWN: ScrollTo(first_line_ + 1); break;
    case SB_PAGEUP: ScrollTo(first_line_ - VisibleRows()); break;
    case SB_PAGEDOWN: ScrollTo(first_line_ + VisibleRows()); break;
    case SB_TOP: ScrollTo(0); break;
    case SB_BOTTOM: ScrollTo(store_.lineCount()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(info.nTrackPos); break;
    default: break;
  }
}

LRESULT CALLBACK MemoControl::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* const memo = reinterpret_cast<MemoControl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (memo == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  try {
    return memo->Handle(message, wparam, lparam);
  } catch (const std::exception& failure) {
    // The memo's scratch file failed: shown once, and the memo emptied so
    // that drawing does not fail again and again.
    memo->store_.Clear();
    memo->caret_.Reset();
    memo->first_line_ = memo->first_column_ = 0;
    ShowErrorBox(::GetAncestor(window, GA_ROOT), failure.what());
    return 0;
  }
}

LRESULT MemoControl::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      UpdateScrollBar();
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
      ::CreateCaret(hwnd_, nullptr, 1, RowHeight());
      has_caret_ = true;
      PlaceCaret();
      ::ShowCaret(hwnd_);
      ::InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      has_caret_ = false;
      ::DestroyCaret();
      ::InvalidateRect(hwnd_, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN: OnKey(wparam); return 0;
    case WM_LBUTTONDOWN:
      ::SetFocus(hwnd_);
      ::SetCapture(hwnd_);
      MoveCaret(PositionAt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)), (wparam & MK_SHIFT) != 0);
      return 0;
    case WM_MOUSEMOVE:
      if ((wparam & MK_LBUTTON) != 0 && ::GetCapture() == hwnd_) {
        MoveCaret(PositionAt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)), true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (::GetCapture() == hwnd_) ::ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL: {
      const int steps = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
      if ((GET_KEYSTATE_WPARAM(wparam) & MK_SHIFT) != 0) {
        first_column_ = std::max<int64_t>(0, first_column_ - steps * kWheelColumns);
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        PlaceCaret();
      } else {
        ScrollTo(first_line_ - steps * kWheelLines);
      }
      return 0;
    }
    case WM_MOUSEHWHEEL:
      first_column_ = std::max<int64_t>(0, first_column_ + GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA * kWheelColumns);
      ::InvalidateRect(hwnd_, nullptr, FALSE);
      PlaceCaret();
      return 0;
    case WM_VSCROLL: OnScroll(LOWORD(wparam)); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    default: return ::DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

}  // namespace morvane
