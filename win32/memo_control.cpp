// SPDX-License-Identifier: MIT
#include "memo_control.h"

#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "error_box.h"
#include "memo_reader_text.h"
#include "screen_text.h"

namespace morvane {

namespace {

constexpr const wchar_t* kClassName = MemoControl::kClassName;
constexpr UINT_PTR kTextChangedTimer = 1;
constexpr UINT_PTR kScrollBarTimer = 2;

std::function<void(HWND, EVENTID)>& EventsSeenForTesting() {
  static std::function<void(HWND, EVENTID)> seen;
  return seen;
}
constexpr int kMargin = MemoViewport::kMargin;

// Shift and Ctrl are not in the table: OnKey reads them apart and passes them along with the
// navigation key.
constexpr struct {
  WPARAM key;
  NavigationKey navigation;
} kNavigationKeys[] = {
    {VK_LEFT, NavigationKey::kLeft},   {VK_RIGHT, NavigationKey::kRight}, {VK_UP, NavigationKey::kUp},
    {VK_DOWN, NavigationKey::kDown},   {VK_PRIOR, NavigationKey::kPageUp}, {VK_NEXT, NavigationKey::kPageDown},
    {VK_HOME, NavigationKey::kHome},   {VK_END, NavigationKey::kEnd},
};

void RegisterMemoClass() {
  // The static's initializer runs once in the process, so further memos find the class registered
  // already.
  static const bool registered = [] {
    WNDCLASSW window_class{};
    window_class.style = CS_DBLCLKS;
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a window procedure's signature is Win32's.
    window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      // Serves just the messages sent during creation; the constructor then puts Procedure in its
      // place.
      return ::DefWindowProcW(window, message, wparam, lparam);
    };
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_IBEAM);
    // Without a background brush Windows fills nothing before WM_PAINT; Paint covers the whole
    // client area itself.
    window_class.hbrBackground = nullptr;
    window_class.lpszClassName = kClassName;
    return ::RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
}

}  // namespace

MemoControl::MemoControl(HWND parent, int id, DWORD extra_style) : viewport_(store_, *this, WordRule::kEditControl) {
  RegisterMemoClass();
  hwnd_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", WS_CHILD | extra_style, 0, 0, 0, 0,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                            nullptr);
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MemoControl::Procedure));
  UpdateMetrics();
}

MemoControl::~MemoControl() {
  if (automation_ != nullptr) {
    // Readers holding the provider or its ranges get "not available" from now on.
    if (::IsWindow(hwnd_)) ::UiaReturnRawElementProvider(hwnd_, 0, 0, nullptr);
    // Cutting the link to the memo comes before UI Automation lets go and before the memo's own
    // reference is released: ranges a reader still holds keep the provider alive, and it must not
    // point at a memo that is gone.
    automation_->Disconnect();
    ::UiaDisconnectProvider(automation_);
    automation_->Release();
  }
  // The window may have been destroyed already along with its parent. If not, the stored pointer
  // is cleared first, so that the messages DestroyWindow sends go to DefWindowProcW and not into
  // an object being torn down.
  if (::IsWindow(hwnd_)) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
}

// The handle is kept but not owned: the caller must keep the font alive while the memo can paint.
// The width of each of the 256 byte values is measured here once, so that Width can add up table
// entries without a device context. The minimum of 1 keeps rows and columns from having no extent.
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
  UpdateMetrics();
}

void MemoControl::Clear() { SetText({}); }

// The viewport is reset after the store is emptied and before new text arrives, so no old position
// is applied to the new text. Append returns at once on empty text and tells nobody, hence the
// separate TextChanged for that case.
void MemoControl::SetText(std::string_view text) {
  store_.Clear();
  viewport_.Reset();
  Append(text);
  ShowViewport();
  if (text.empty()) TextChanged();
}

void MemoControl::Append(std::string_view text) {
  if (text.empty()) return;
  // New text may continue the last line, so the first line that can change is the last old one.
  // With 100 lines and rows 20 to 49 in view, 99 is not below 50 and nothing is redrawn; with rows
  // from 75 on, 99 is below 105 and the window is.
  const int64_t lines_before = store_.LineCount();
  store_.Append(text);
  // The scroll bar follows once the window handles its messages again:
  // setting it costs milliseconds, and a run appends many pieces.
  if (!scroll_bar_pending_) {
    scroll_bar_pending_ = true;
    ::SetTimer(hwnd_, kScrollBarTimer, 0, nullptr);
  }
  // Only rows in view need drawing again.
  if (lines_before - 1 < viewport_.first_line() + viewport_.VisibleRows()) ::InvalidateRect(hwnd_, nullptr, FALSE);
  TextChanged();
}

std::string MemoControl::LineBytes(int64_t line) const {
  if (line < 0 || line >= store_.LineCount()) return {};
  const MemoStore::Span span = store_.LineSpan(line);
  return store_.Read(span.start, span.length);
}

int64_t MemoControl::LineLength(int64_t line) const {
  if (line < 0 || line >= store_.LineCount()) return 0;
  return static_cast<int64_t>(store_.LineSpan(line).length);
}

std::string MemoControl::Columns(const MemoViewport::ColumnSpan& columns) const {
  const int64_t count = columns.end - columns.start;
  if (columns.line < 0 || columns.line >= store_.LineCount() || count <= 0) return {};
  const MemoStore::Span span = store_.LineSpan(columns.line);
  // The start is held to the line's length first, so the subtraction below cannot wrap. On a line
  // of 10 bytes, columns 8 to 20 read 2 bytes, and columns 15 to 20 read none.
  const uint64_t start = std::min<uint64_t>(static_cast<uint64_t>(columns.start), span.length);
  return store_.Read(span.start + start, std::min<uint64_t>(static_cast<uint64_t>(count), span.length - start));
}

int MemoControl::Width(int64_t line, int64_t from, int64_t count) const {
  int width = 0;
  for (const char byte : Columns({line, from, from + count})) width += widths_[static_cast<unsigned char>(byte)];
  return width;
}

// Has to run whenever the client size or the font changes, since the viewport works out its rows
// and columns from these numbers.
void MemoControl::UpdateMetrics() {
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  viewport_.SetMetrics({static_cast<int>(client.right), static_cast<int>(client.bottom), row_height_, widths_['x'], widths_[' ']});
  ShowViewport();
}

void MemoControl::UpdateScrollBar() {
  // A timer repeats until killed, so this also makes it fire once. An update from elsewhere
  // settles what Append asked for.
  if (scroll_bar_pending_) {
    ::KillTimer(hwnd_, kScrollBarTimer);
    scroll_bar_pending_ = false;
  }
  if ((::GetWindowLongW(hwnd_, GWL_STYLE) & WS_VSCROLL) == 0) return;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  // The bar counts lines: 1,000 lines give 0 to 999, and a page of 30 lets the thumb reach 970,
  // where the last line is the bottom row. The bar takes ints, so larger line numbers are cut to
  // fit.
  info.nMax = static_cast<int>(std::min<int64_t>(std::max<int64_t>(0, store_.LineCount() - 1), INT_MAX - 1));
  info.nPage = static_cast<UINT>(viewport_.VisibleRows());
  info.nPos = static_cast<int>(std::min<int64_t>(viewport_.first_line(), INT_MAX - 1));
  ::SetScrollInfo(hwnd_, SB_VERT, &info, TRUE);
}

// The common last step after the view or caret moves: bar, redrawing and caret all follow the
// viewport's state.
void MemoControl::ShowViewport() {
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
  for (int64_t line = viewport_.first_line(); line < viewport_.EndOfView(); ++line) {
    const int top = viewport_.YOfLine(line);
    if (const auto selected = viewport_.SelectionInRow(line)) {
      RECT rectangle{selected->left, top, selected->right, top + row_height_};
      ::FillRect(buffer, &rectangle, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    // Each character over the columns of its bytes: a double-byte
    // character takes the room of its two, where the caret and the
    // selection place them.
    std::wstring text;
    std::vector<INT> advances;
    const std::string bytes = Columns({line, viewport_.first_column(), viewport_.first_column() + viewport_.DrawnColumns()});
    size_t at = 0;
    ForEachScreenCharacter(bytes, [&](wchar_t character, size_t size) {
      int advance = 0;
      for (size_t i = at; i < at + size; ++i) advance += widths_[static_cast<unsigned char>(bytes[i])];
      text += character;
      advances.push_back(advance);
      at += size;
    });
    ::SetTextColor(buffer, ::GetSysColor(COLOR_WINDOWTEXT));
    ::ExtTextOutW(buffer, kMargin, top, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), advances.data());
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

void MemoControl::PlaceCaret() {
  // The system caret is shared by the thread's windows; without this check a memo lacking the
  // focus would move another window's caret. A caret out of view is parked outside the client
  // area.
  if (!has_caret_) return;
  const auto caret = viewport_.CaretPoint();
  ::SetCaretPos(caret ? caret->x : -100, caret ? caret->y : -100);
}

std::string MemoControl::SelectedBytes() const {
  return viewport_.units().Bytes(viewport_.Selection(), MemoViewport::kCopyLimit);
}

void MemoControl::CopySelection() {
  if (!viewport_.MayCopy([this](std::string_view refusal) { ShowErrorBox(::GetAncestor(hwnd_, GA_ROOT), refusal); })) {
    return;
  }
  // As shown, placeholders included (the clipboard's text would end at a
  // NUL).
  std::wstring text;
  viewport_.ForEachCopiedPart(
      [&](const MemoViewport::ColumnSpan& selected) {
        text += ToScreenText(viewport_.units().Bytes({{selected.line, selected.start}, {selected.line, selected.end}},
                                                     MemoViewport::kCopyLimit));
      },
      [&](std::string_view line_end) { text += WideFromUtf8(line_end); });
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

IRawElementProviderSimple* MemoControl::Automation() {
  // The memo keeps the first reference until its destructor and adds none for the caller.
  if (automation_ == nullptr) automation_ = new MemoAutomation(*this);
  return automation_;
}

void SetAutomationEventsForTesting(std::function<void(HWND memo, EVENTID event)> seen) {
  EventsSeenForTesting() = std::move(seen);
}

// Only once a reader has asked for the memo: until then nobody follows it.
void MemoControl::RaiseAutomationEvent(EVENTID event) const {
  if (automation_ == nullptr) return;
  // Comes before the question whether anyone listens, so a test sees events without a reader
  // running.
  if (EventsSeenForTesting()) EventsSeenForTesting()(hwnd_, event);
  if (::UiaClientsAreListening()) ::UiaRaiseAutomationEvent(automation_, event);
}

void MemoControl::TextChanged() {
  if (automation_ == nullptr || text_changed_pending_) return;
  text_changed_pending_ = true;
  ::SetTimer(hwnd_, kTextChangedTimer, static_cast<UINT>(kReaderTextSettlesMilliseconds), nullptr);
}

void MemoControl::CaretMoved() {
  ShowViewport();
  RaiseAutomationEvent(uia::kTextSelectionChangedEvent);
}

void MemoControl::Select(TextRange range) {
  // The first move sets the fixed end, the second extends to the other, so the caret ends up at
  // the range's end. Readers hear of it once, after both.
  viewport_.MoveCaret(range.start, false);
  viewport_.MoveCaret(range.end, true);
  CaretMoved();
}

void MemoControl::ScrollIntoView(TextRange range, bool align_to_top) {
  const Position& target = align_to_top ? range.start : range.end;
  const int64_t rows = viewport_.VisibleRows();
  if (target.line < viewport_.first_line() || target.line >= viewport_.first_line() + rows) {
    viewport_.ScrollToLine(align_to_top ? target.line : target.line - rows + 1);
  }
  const int64_t columns = viewport_.VisibleColumns();
  if (target.column < viewport_.first_column() || target.column >= viewport_.first_column() + columns) {
    viewport_.ScrollToColumn(align_to_top ? target.column : target.column - columns + 1);
  }
  ShowViewport();
}

// Each line's part in view, from the row's top to its bottom; an empty
// range is the caret's place, a pixel wide.
std::vector<RECT> MemoControl::ScreenRectangles(TextRange range) const {
  std::vector<RECT> rectangles;
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  const int64_t first_column = viewport_.first_column();
  const int64_t last_column = first_column + viewport_.DrawnColumns();
  // Walks just the lines that are both in the range and in view, so a range over the whole memo
  // costs no more than a screenful.
  for (int64_t line = std::max(range.start.line, viewport_.first_line()); line <= range.end.line && line < viewport_.EndOfView(); ++line) {
    const int64_t from = line == range.start.line ? range.start.column : 0;
    const int64_t to = line == range.end.line ? range.end.column : LineLength(line);
    if (to < first_column || from > last_column) continue;
    const int top = viewport_.YOfLine(line);
    // Columns are held to the drawn part before they are measured, so a very long line is not read
    // from its start to its end.
    const int left = std::min<int>(viewport_.XOfColumn(line, std::clamp(from, first_column, last_column)), client.right);
    const int right = std::min<int>(viewport_.XOfColumn(line, std::clamp(to, first_column, last_column)), client.right);
    RECT rectangle{left, top, std::max(right, range.empty() ? left + 1 : right), std::min<int>(top + row_height_, client.bottom)};
    // A line adding no width, such as a blank one within a longer range, gets no rectangle.
    if (rectangle.right <= rectangle.left && !range.empty()) continue;
    ::MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&rectangle), 2);
    rectangles.push_back(rectangle);
  }
  return rectangles;
}

void MemoControl::OnKey(WPARAM key) {
  const bool extend = ::GetKeyState(VK_SHIFT) < 0;
  const bool control = ::GetKeyState(VK_CONTROL) < 0;
  // Letter keys arrive as capitals with or without Shift.
  if (control && key == 'A') {
    viewport_.SelectAll();
    return CaretMoved();
  }
  if (control && (key == 'C' || key == VK_INSERT)) return CopySelection();
  for (const auto& [code, navigation] : kNavigationKeys) {
    if (key == code) {
      viewport_.PressKey(navigation, control, extend);
      return CaretMoved();
    }
  }
}

void MemoControl::OnScroll(WORD request) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_TRACKPOS;
  ::GetScrollInfo(hwnd_, SB_VERT, &info);
  const int64_t rows = viewport_.VisibleRows();
  switch (request) {
    case SB_LINEUP: viewport_.ScrollLines(-1); break;
    case SB_LINEDOWN: viewport_.ScrollLines(1); break;
    case SB_PAGEUP: viewport_.ScrollLines(-rows); break;
    case SB_PAGEDOWN: viewport_.ScrollLines(rows); break;
    case SB_TOP: viewport_.ScrollToLine(0); break;
    case SB_BOTTOM: viewport_.ScrollToLine(store_.LineCount()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: viewport_.ScrollToLine(info.nTrackPos); break;
    default: return;
  }
  ShowViewport();
}

LRESULT CALLBACK MemoControl::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* const memo = reinterpret_cast<MemoControl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // The pointer is null once the destructor has cleared it.
  if (memo == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  if (message == kShowFailure) {
    // Told after the handler that failed, from the message loop.
    const std::string text = memo->failures_.TakeFailure();
    memo->ShowViewport();  // emptied
    ShowErrorBox(::GetAncestor(window, GA_ROOT), text);
    return 0;
  }
  // An exception must not pass through Windows' own frames; a handler that throws answers 0
  // instead.
  return memo->failures_.Guarded([&] { return memo->Handle(message, wparam, lparam); }, LRESULT{0});
}

LRESULT MemoControl::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: Paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      UpdateMetrics();
      return 0;
    // Within a dialog the arrow keys then come here; Tab still moves between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
      ::CreateCaret(hwnd_, nullptr, 1, row_height_);
      // PlaceCaret does nothing until this is set, so it comes before the call; the caret is shown
      // once it is in place.
      has_caret_ = true;
      PlaceCaret();
      ::ShowCaret(hwnd_);
      ::InvalidateRect(hwnd_, nullptr, FALSE);
      RaiseAutomationEvent(uia::kFocusChangedEvent);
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
      viewport_.MoveCaret(viewport_.PositionAt({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}), (wparam & MK_SHIFT) != 0);
      CaretMoved();
      return 0;
    case WM_MOUSEMOVE:
      if ((wparam & MK_LBUTTON) != 0 && ::GetCapture() == hwnd_) {
        viewport_.MoveCaret(viewport_.PositionAt({GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}), true);
        CaretMoved();
      }
      return 0;
    case WM_LBUTTONUP:
      if (::GetCapture() == hwnd_) ::ReleaseCapture();
      return 0;
    case WM_MOUSEWHEEL: {
      // Turning the wheel away from the user is positive and means up, hence the minus: a delta of
      // 240 is 2 steps towards the start. The horizontal wheel is positive to the right and keeps
      // its sign.
      const int steps = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
      if ((GET_KEYSTATE_WPARAM(wparam) & MK_SHIFT) != 0) {
        viewport_.ScrollColumns(-int64_t{steps} * MemoViewport::kWheelColumns);
      } else {
        viewport_.ScrollLines(-int64_t{steps} * MemoViewport::kWheelLines);
      }
      ShowViewport();
      return 0;
    }
    case WM_MOUSEHWHEEL:
      viewport_.ScrollColumns(int64_t{GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA} * MemoViewport::kWheelColumns);
      ShowViewport();
      return 0;
    case WM_VSCROLL: OnScroll(LOWORD(wparam)); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(font_);
    case WM_TIMER:
      if (wparam == kScrollBarTimer) {
        UpdateScrollBar();
        return 0;
      }
      if (wparam != kTextChangedTimer) return ::DefWindowProcW(hwnd_, message, wparam, lparam);
      ::KillTimer(hwnd_, kTextChangedTimer);
      // Cleared before the event is raised, so that a change made while readers respond can start
      // a new timer.
      text_changed_pending_ = false;
      RaiseAutomationEvent(uia::kTextChangedEvent);
      return 0;
    case WM_GETOBJECT:
      // The cast drops the upper half of a 64-bit lparam, which is not part of the object id. The
      // first such request creates the provider, and with it the events begin.
      if (static_cast<LONG>(lparam) == UiaRootObjectId) return ::UiaReturnRawElementProvider(hwnd_, wparam, lparam, Automation());
      return ::DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_DESTROY:
      // Lets UI Automation drop what it keeps for this window.
      if (automation_ != nullptr) ::UiaReturnRawElementProvider(hwnd_, 0, 0, nullptr);
      return 0;
    default: return ::DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

}  // namespace morvane
