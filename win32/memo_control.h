// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "displays.h"
#include "memo_caret.h"
#include "memo_store.h"

namespace morvane {

// A read-only memo for texts of any size, drawn by the program itself: the
// system's edit control slows to a crawl with megabytes of text and ends its
// text at the first NUL byte. The bytes live in a MemoStore (bounded memory)
// and only the rows in view are drawn, one character per byte. It has a
// caret that the keyboard and the mouse move, scrolls sideways to follow
// it, selects with the mouse and Shift, and copies with Ctrl+C.
class MemoControl : public TextDisplay {
 public:
  static constexpr uint64_t kCopyLimit = uint64_t{64} << 20;

  using Position = MemoCaret::Position;  // a column is a byte

  MemoControl(HWND parent, int id, DWORD extra_style);
  MemoControl(const MemoControl&) = delete;
  MemoControl& operator=(const MemoControl&) = delete;
  ~MemoControl() override;

  HWND hwnd() const { return hwnd_; }
  void SetFont(HFONT font);

  void Clear() override;
  void SetText(std::string_view text) override;
  void Append(std::string_view text) override;

  // What it holds and shows, for the window's users and its tests.
  int64_t LineCount() const { return store_.lineCount(); }
  MemoStore& store() { return store_; }
  std::string LineBytes(int64_t line) const;
  std::string Bytes() const { return store_.Read(0, store_.size()); }
  Position caret() const { return caret_.caret(); }
  int64_t FirstVisibleLine() const { return first_line_; }
  int64_t FirstVisibleColumn() const { return first_column_; }
  std::string SelectedBytes() const;  // lines joined by CR LF

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  void OnKey(WPARAM key);
  void CaretMoved();
  void OnScroll(WORD request);
  int RowHeight() const { return row_height_; }
  int VisibleRows() const;
  int64_t VisibleColumns() const;
  int64_t LineLength(int64_t line) const;
  std::string Columns(int64_t line, int64_t from, int64_t count) const;
  int Width(std::string_view bytes) const;
  Position PositionAt(int x, int y) const;
  void MoveCaret(Position to, bool extend);
  void FollowCaret();
  void ScrollTo(int64_t line);
  void UpdateScrollBar();
  void PlaceCaret();
  void CopySelection();

  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  int row_height_ = 13;
  std::array<int, 256> widths_{};  // of each byte's character in the font
  MemoStore store_;
  MemoCaret caret_;  // and the selection
  int64_t first_line_ = 0;
  int64_t first_column_ = 0;
  bool has_caret_ = false;
};

}  // namespace morvane
