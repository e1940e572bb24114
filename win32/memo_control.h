// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string>
#include <string_view>
#include <vector>

#include "automation_interfaces.h"
#include "displays.h"
#include "memo_automation.h"
#include "memo_caret.h"
#include "memo_failures.h"
#include "memo_store.h"
#include "memo_viewport.h"

namespace morvane {

// A read-only memo for texts of any size, drawn by the program itself: the
// system's edit control slows to a crawl with megabytes of text and ends its
// text at the first NUL byte. The bytes live in a MemoStore (bounded memory)
// and only the rows in view are drawn, one character per byte. It has a
// caret that the keyboard and the mouse move, scrolls sideways to follow
// it, selects with the mouse and Shift, and copies with Ctrl+C.
class MemoControl : public TextDisplay, public AutomatedMemo, private MemoColumns {
 public:
  static constexpr uint64_t kCopyLimit = MemoViewport::kCopyLimit;
  static constexpr wchar_t kClassName[] = L"MorvaneMemo";

  using Position = MemoCaret::Position;  // a column is a byte

  MemoControl(HWND parent, int id, DWORD extra_style);
  MemoControl(const MemoControl&) = delete;
  MemoControl& operator=(const MemoControl&) = delete;
  ~MemoControl() override;

  HWND hwnd() const override { return hwnd_; }
  void SetFont(HFONT font);

  void Clear() override;
  void SetText(std::string_view text) override;
  void Append(std::string_view text) override;

  // What it holds and shows, for the window's users and its tests.
  int64_t LineCount() const { return store_.LineCount(); }
  MemoStore& store() { return store_; }
  std::string LineBytes(int64_t line) const;
  std::string Bytes() const { return store_.Read(0, store_.size()); }
  Position caret() const { return viewport_.caret().caret(); }
  int64_t FirstVisibleLine() const { return viewport_.first_line(); }
  int64_t FirstVisibleColumn() const { return viewport_.first_column(); }
  std::string SelectedBytes() const;  // lines joined by CR LF
  HFONT font() const override { return font_; }
  const MemoViewport& viewport() const override { return viewport_; }

  // What screen readers are given and may do (see MemoAutomation): the
  // provider, made when one first asks and kept until the memo goes; a
  // range selected as the mouse would, or scrolled into view; where a
  // range's parts in view are on the screen.
  IRawElementProviderSimple* Automation();
  void Select(TextRange range) override;
  void ScrollIntoView(TextRange range, bool align_to_top) override;
  std::vector<RECT> ScreenRectangles(TextRange range) const override;
  void ReadFailed(const std::exception& failure) override { failures_.Failed(failure); }

 private:
  // Its columns: one a byte.
  int64_t LineLength(int64_t line) const override;
  uint64_t BytesBefore(int64_t, int64_t column) const override { return static_cast<uint64_t>(column); }
  int Width(int64_t line, int64_t from, int64_t count) const override;

  // Posted to show the failure MemoFailures keeps.
  static constexpr UINT kShowFailure = WM_APP + 1;

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  void OnKey(WPARAM key);
  void OnScroll(WORD request);
  std::string Columns(const MemoViewport::ColumnSpan& columns) const;
  // The view's size and font, the scroll bar, the drawing and the caret
  // after the viewport changed.
  void UpdateMetrics();
  void UpdateScrollBar();
  void ShowViewport();
  void PlaceCaret();
  void CopySelection();
  // The caret or the selection moved: drawn, and told to screen readers.
  void CaretMoved();
  // The text changed: readers are told once it has settled for a moment,
  // not at every piece a run appends.
  void TextChanged();
  void RaiseAutomationEvent(EVENTID event) const;

  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  int row_height_ = 13;
  std::array<int, 256> widths_{};  // of each byte's character in the font
  MemoStore store_;
  MemoViewport viewport_;  // the caret, the selection and what is in view
  // A failure to read the store: the memo emptied, the failure told after
  // the message that met it (kShowFailure).
  MemoFailures failures_{store_, viewport_, [this] { ::PostMessageW(hwnd_, kShowFailure, 0, 0); }};
  bool has_caret_ = false;
  MemoAutomation* automation_ = nullptr;  // one reference, held until the memo goes
  bool text_changed_pending_ = false;
  bool scroll_bar_pending_ = false;
};

// Tests see the events the memos raise for screen readers, whether or not a
// reader listens; empty to stop.
void SetAutomationEventsForTesting(std::function<void(HWND memo, EVENTID event)> seen);

}  // namespace morvane
