// SPDX-License-Identifier: MIT
// The native Windows window under Wine: built from its control table, driven
// through its controls and message loops, read back control by control.

#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "about_box.h"
#include "address_opener.h"
#include "reader_notice.h"
#include "error_box.h"
#include "error_box_text.h"
#include "link_automation_testing.h"
#include "maker.h"
#include "platform_testing.h"
#include "memo_automation.h"
#include "memo_control.h"
#include "memo_reader_text.h"
#include "screen_text.h"
#include "system_errors.h"
#include "automation_interfaces.h"
#include "test_support.h"
#include "tform1.h"
#include "tform1_testing.h"
#include "tform1_layout.h"
#include "tform2_layout.h"
#include "win32_displays.h"
#include "version.h"
#include "window_command_line.h"
#include "window_support.h"

namespace {

using morvane::test::Exists;
using morvane::test::ReadFile;
using morvane::test::TempDir;
using morvane::test::WriteFile;
using Clock = std::chrono::steady_clock;

// The place of the control named `name` in a control table; the tests name
// the controls they expect, so that a control missing from the table fails.
template <size_t N>
size_t TableIndex(const morvane::layout::ControlDesign (&table)[N], std::string_view name) {
  // The table index doubles as the index for the form's ControlAt and MemoAt, so the lookup
  // depends on the form keeping its controls in the table's order.
  for (size_t i = 0; i < N; ++i) {
    if (name == table[i].name) return i;
  }
  // ASSERT macros return without a value and cannot be used in a function that returns one, so the
  // failure is recorded and the function goes on to its return.
  ADD_FAILURE() << "no control " << name << " in the table";
  return N;  // out of range: the form's lookup throws
}

// ---- Driving the message loop ----------------------------------------------

std::map<UINT_PTR, std::function<void()>>& Timers() {
  // The map is keyed by the id SetTimer gives back. With no window, SetTimer picks the id itself,
  // so two pending actions get different keys.
  static std::map<UINT_PTR, std::function<void()>> timers;
  return timers;
}

// Windows timers repeat until killed. Killing this one before its action runs makes it fire once,
// even when the action starts a message loop of its own that outlasts the interval.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  // TearDown clears the map without killing the timers, so a timer left from an earlier test can
  // still fire here. It finds no action and does nothing.
  const auto found = Timers().find(id);
  if (found == Timers().end()) return;
  // The action leaves the map before it runs. It may call After itself, and Windows may hand out
  // the id just killed again; erasing afterwards could then remove the new action.
  const std::function<void()> action = std::move(found->second);
  Timers().erase(found);
  action();
}

// Runs `action` from the message loop that is running `milliseconds` from now
// (a pause's, a modal box's, or Pump's).
void After(int milliseconds, std::function<void()> action) {
  // The action runs on this thread, and only while some loop dispatches its messages. SetTimer
  // raises very short times to its minimum of 10 ms, so After(0, ...) means "soon, from the loop",
  // not "now".
  Timers()[::SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), OnTimer)] = std::move(action);
}

// Handles the messages waiting now, and those they send or post, as the
// program's main loop does, without waiting for more.
void PumpPending() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessage has already taken the message out, so a quit request ends the pumping here. The
    // ASSERT leaves this function alone: the calling test goes on with the failure recorded.
    ASSERT_NE(message.message, static_cast<UINT>(WM_QUIT)) << "the program would have ended";
    morvane::DispatchWithDialogKeys(message);
  }
}

// Handles messages as they come until `done` holds, for at most 20 s.
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::seconds(20);
  // The condition is tested before any message is handled, so one that already holds returns true
  // with the queue untouched.
  while (!done()) {
    if (Clock::now() > end) return false;
    // After the waiting messages, the wait below sleeps until new input comes or 10 ms pass. That
    // keeps the loop from spinning and still tests the condition again when no message arrives.
    PumpPending();
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return true;
}

// Handles messages until a timer set now for `milliseconds` has fired: the
// timers due before it, the window's own among them, have fired too, for
// timers come in the order they are due however busy the machine is.
void PumpPast(int milliseconds) {
  bool fired = false;
  // The timer is set at the time of the call, so timers with a shorter time set earlier are due
  // before it. A failed wait is recorded, and the caller goes on.
  After(milliseconds, [&] { fired = true; });
  ASSERT_TRUE(PumpUntil([&] { return fired; }));
}

// SendMessage returns once the button's command has been handled. For Convert this includes the
// whole run with its pauses, so anything meant to happen during the run must be scheduled with
// After before the click.
void Click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }

// ---- Reading controls back -------------------------------------------------

std::wstring TextOf(HWND window) {
  // Text beyond 1,023 characters would be cut here; the returned length leaves out the terminator.
  wchar_t text[1024];
  const int length = ::GetWindowTextW(window, text, 1024);
  return std::wstring(text, static_cast<size_t>(length));
}

RECT ClientRectOf(HWND control) {
  // The screen rectangle is turned into the parent's client coordinates, in which the design table
  // is written. The RECT is passed as two POINTs, its top left and bottom right corners, hence the
  // count of 2.
  RECT rect{};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

SIZE OuterSize(HWND window) {
  RECT rect{};
  ::GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

LOGFONTW FontOf(HWND control) {
  // The structure starts zeroed, so a control without a font gives an empty face name and a height
  // of 0 and fails the comparisons instead of passing by chance.
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

// A face or a control's text, for a failure's message.
std::string ShownInMessage(const std::wstring& text) {
  std::string utf8(static_cast<size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
  if (!utf8.empty()) utf8.pop_back();  // its NUL
  return utf8;
}

// Whether the control's text is drawn in the face its font asks for, not in
// a fallback of the system's: the family GDI picks for it is that face, or
// for Arial its designed, metric-compatible substitute.
::testing::AssertionResult DrawnInItsOwnFace(HWND control) {
  const LOGFONTW asked = FontOf(control);
  const HDC context = ::GetDC(control);
  const HGDIOBJ old_font = ::SelectObject(context, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  wchar_t drawn[LF_FACESIZE] = {};
  ::GetTextFaceW(context, LF_FACESIZE, drawn);
  ::SelectObject(context, old_font);
  ::ReleaseDC(control, context);
  const std::wstring face = drawn;
  if (face == asked.lfFaceName || (std::wstring(asked.lfFaceName) == L"Arial" && face == L"Liberation Sans")) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "asks for " << ShownInMessage(asked.lfFaceName) << ", drawn in "
                                       << ShownInMessage(face);
}

std::vector<std::wstring> ListItems(HWND list_box) {
  std::vector<std::wstring> items;
  const LRESULT count = ::SendMessageW(list_box, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXTLEN leaves out the terminator but LB_GETTEXT writes it. It lands on the string's
    // own closing null, one past the last character.
    std::wstring item(static_cast<size_t>(::SendMessageW(list_box, LB_GETTEXTLEN, i, 0)), L'\0');
    ::SendMessageW(list_box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    items.push_back(item);
  }
  return items;
}

// The style bit is the control's own setting. IsWindowVisible would also ask the parents and
// answer false for each control of a hidden window.
bool Visible(HWND control) { return (::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

// ---- What a test sees of message boxes and links ---------------------------

struct ShownBox {
  // One message box the program asked for, recorded in place of being shown.
  HWND owner;
  std::wstring text, caption;
  UINT type;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    morvane::SetMessageBoxForTesting([this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
      boxes_.push_back({owner, text, caption, type});
      return IDOK;
    });
    morvane::SetAddressOpenerForTesting([this](HWND owner, const std::wstring& operation, const std::wstring& address, int show) {
      opened_.push_back({owner, operation, address, show});
      return open_error_;
    });
    morvane::SetReaderNotificationForTesting(
        [this](const morvane::ReaderNotification& notification) {
          notified_.push_back(notification);
          notified_at_.push_back(Clock::now());
        });
  }
  void TearDown() override {
    morvane::SetMessageBoxForTesting({});
    morvane::SetAddressOpenerForTesting({});
    morvane::SetReaderNotificationForTesting({});
    morvane::SetAutomationEventsForTesting({});
    Timers().clear();
  }

  HWND Control(const TForm1& form, std::string_view name) const {
    return form.form().ControlAt(TableIndex(morvane::layout::kTForm1Controls, name));
  }
  const morvane::MemoControl& Memo(const TForm1& form, std::string_view name) const {
    return form.form().MemoAt(TableIndex(morvane::layout::kTForm1Controls, name));
  }

  struct Opened {
    HWND owner;
    std::wstring operation, address;
    int show;
  };
  TempDir directory_;
  std::vector<ShownBox> boxes_;
  std::vector<Opened> opened_;
  DWORD open_error_ = ERROR_SUCCESS;  // what the shell's opening gives
  std::vector<morvane::ReaderNotification> notified_;
  std::vector<Clock::time_point> notified_at_;
};

// ---- The designed window ---------------------------------------------------

struct DesignedControl {
  const char* name;
  RECT rect;  // left, top, right, bottom at 96 dpi
  // Null means that the text is not compared, as for the memos and the list, whose window text
  // serves as their name for screen readers.
  const wchar_t* text;
  // Zero skips the font check, as for the image.
  int points;  // of its font: 8 points are 11 pixels at 96 dpi, 10 are 13
  // Whether the control shows in the narrow layout. The wide layout shows the whole table.
  bool seen_narrow;
};

// As designed, in client pixels at 96 dpi.
const std::vector<DesignedControl> kMainWindow = {
    {"Button3", {8, 8, 113, 33}, L"Show files", 8, true},
    {"Button1", {120, 8, 217, 33}, L"Convert --->", 8, true},
    {"Label2", {222, 16, 225, 32}, L"", 10, true},
    {"Memo1", {8, 40, 113, 65}, nullptr, 10, true},
    {"CheckBox1", {120, 40, 217, 57}, L"Show results", 8, true},
    {"Memo4", {232, 40, 337, 273}, nullptr, 8, false},
    {"Memo2", {344, 56, 681, 273}, nullptr, 8, false},
    {"ListBox1", {8, 72, 113, 273}, nullptr, 8, true},
    {"Label1", {120, 72, 123, 85}, L"", 8, true},
    {"Memo3", {120, 88, 225, 241}, nullptr, 8, true},
    {"Button2", {128, 248, 217, 273}, L"Exit", 8, true},
    {"Image1", {520, 0, 680, 50}, nullptr, 0, false},
};

UINT ExpectedDpi() {
  // The run can be repeated at another monitor scale by naming the dpi it should find. A value
  // that is not a number reads as 0 and fails the first check.
  const char* dpi = std::getenv("MORVANE_EXPECT_DPI");
  return dpi != nullptr ? static_cast<UINT>(std::atoi(dpi)) : morvane::kDesignedDpi;
}

TEST_F(WindowTest, MainWindowHasTheDesignedTableInBothLayoutsAtTheMonitorsDpi) {
  TForm1 form;
  const UINT dpi = morvane::WindowDpi(form.hwnd());
  ASSERT_EQ(dpi, ExpectedDpi());
  const auto scaled = [dpi](int pixels) { return morvane::Scale(pixels, dpi); };
  form.Show(SW_SHOWNORMAL);
  PumpPending();
  EXPECT_EQ(TextOf(form.hwnd()), L"Brintox Morvane ver. 1.05 beta");
  const LONG style = ::GetWindowLongW(form.hwnd(), GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_CAPTION), WS_SYSMENU | WS_MINIMIZEBOX | WS_CAPTION);
  const HMENU menu = ::GetMenu(form.hwnd());
  ASSERT_EQ(::GetMenuItemCount(menu), 1);
  wchar_t item[32];
  ::GetMenuStringW(menu, 0, item, 32, MF_BYPOSITION);
  EXPECT_STREQ(item, L"About");

  // Narrow, centred on the desktop's work area.
  const SIZE narrow = OuterSize(form.hwnd());
  EXPECT_EQ(narrow.cx, scaled(320));
  EXPECT_EQ(narrow.cy, scaled(325));
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT outer{};
  ::GetWindowRect(form.hwnd(), &outer);
  EXPECT_LE(std::abs((outer.left + outer.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((outer.top + outer.bottom) - (work.top + work.bottom)), 1);
  const LOGFONTW window_font = FontOf(Control(form, "Button3"));
  EXPECT_STREQ(window_font.lfFaceName, dpi == 96 ? L"MS Sans Serif" : L"MS Shell Dlg 2");
  for (const DesignedControl& designed : kMainWindow) {
    SCOPED_TRACE(designed.name);
    const HWND control = Control(form, designed.name);
    ASSERT_NE(control, nullptr);
    const RECT rect = ClientRectOf(control);
    EXPECT_EQ(rect.left, scaled(designed.rect.left));
    EXPECT_EQ(rect.top, scaled(designed.rect.top));
    EXPECT_EQ(rect.right, scaled(designed.rect.right));
    EXPECT_EQ(rect.bottom, scaled(designed.rect.bottom));
    if (designed.text != nullptr) {
      EXPECT_EQ(TextOf(control), designed.text);
    }
    if (designed.points != 0) {
      EXPECT_EQ(FontOf(control).lfHeight, -::MulDiv(designed.points, static_cast<int>(dpi), 72));
      EXPECT_TRUE(DrawnInItsOwnFace(control));
    }
    EXPECT_EQ(Visible(control), designed.seen_narrow);
    EXPECT_EQ(::IsWindowEnabled(control) != 0, std::string(designed.name) != "Button1");
  }
  EXPECT_EQ(::GetWindowLongW(Control(form, "ListBox1"), GWL_STYLE) & LBS_SORT, 0);
  EXPECT_EQ(::SendMessageW(Control(form, "ListBox1"), LB_GETITEMHEIGHT, 0, 0), scaled(13));
  // What a screen reader names the memos and the list.
  EXPECT_EQ(TextOf(Control(form, "Memo2")), L"Converted lines");
  EXPECT_EQ(TextOf(Control(form, "ListBox1")), L"File list");

  // Wide: the whole designed area; the top-left corner stays.
  Click(Control(form, "CheckBox1"));
  RECT wide_outer{};
  ::GetWindowRect(form.hwnd(), &wide_outer);
  EXPECT_EQ(wide_outer.right - wide_outer.left, scaled(695));
  EXPECT_EQ(wide_outer.bottom - wide_outer.top, scaled(325));
  EXPECT_EQ(wide_outer.left, outer.left);
  EXPECT_EQ(wide_outer.top, outer.top);
  for (const DesignedControl& designed : kMainWindow) EXPECT_TRUE(Visible(Control(form, designed.name))) << designed.name;
  RECT client{};
  ::GetClientRect(form.hwnd(), &client);
  std::printf("[ geometry ] at %u dpi: outer %ldx%ld (narrow) and %ldx%ld (wide), client %ldx%ld\n", dpi, narrow.cx,
              narrow.cy, wide_outer.right - wide_outer.left, wide_outer.bottom - wide_outer.top, client.right, client.bottom);

  // Narrow again: hidden, their contents kept.
  form.displays().Memo2.AppendLine("kept");
  Click(Control(form, "CheckBox1"));
  EXPECT_EQ(OuterSize(form.hwnd()).cx, scaled(320));
  EXPECT_FALSE(Visible(Control(form, "Memo2")));
  EXPECT_EQ(Memo(form, "Memo2").Bytes(), "kept\r\n");
}

TEST_F(WindowTest, ShowFilesThenConvertFillTheDisplaysAndWriteTheFiles) {
  WriteFile("b.aqi", "h\r1,2,3\r");
  WriteFile("a.aqi", "h\rxy");  // rejected
  WriteFile("c.AQI", "h\r\xe9t\xe9,x,y\r");
  TForm1 form;
  TForm1TestApi::SetPause(form, 100);
  form.Show(SW_SHOWNORMAL);
  Click(Control(form, "Button3"));
  EXPECT_EQ(ListItems(Control(form, "ListBox1")), (std::vector<std::wstring>{L"A.AQI", L"B.AQI", L"C.AQI"}));
  EXPECT_EQ(Memo(form, "Memo1").Bytes(), "3 \".aqi\" files");
  EXPECT_TRUE(::IsWindowEnabled(Control(form, "Button1")));

  const auto start = Clock::now();
  Click(Control(form, "Button1"));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));  // a pause after each written file
  EXPECT_EQ(Memo(form, "Memo1").Bytes(), "");
  EXPECT_EQ(Memo(form, "Memo3").Bytes(), "A.AQI\r\n");
  EXPECT_EQ(Memo(form, "Memo4").Bytes(), "B.txt\r\nC.txt\r\n");
  EXPECT_EQ(Memo(form, "Memo2").Bytes(), "C,I,20\xe9t\xe9,x00,y\r\n");
  EXPECT_EQ(TextOf(Control(form, "Label1")), L"Errors in 1 files");
  EXPECT_EQ(TextOf(Control(form, "Label2")), L"3/3  done");
  // Labels size themselves to their text.
  EXPECT_GE(ClientRectOf(Control(form, "Label1")).right - ClientRectOf(Control(form, "Label1")).left,
            morvane::TextExtent(Control(form, "Label1"), L"Errors in 1 files").cx);
  EXPECT_EQ(ReadFile("C.txt"), "C,I,20\xe9t\xe9,x00,y\r\n");
  EXPECT_EQ(ReadFile("B.txt"), "B,I,201,200,3\r\n");
  EXPECT_FALSE(Exists("A.txt"));
  // The names on screen are the ANSI code page's: 0xE9 is "é" in 1252.
  EXPECT_EQ(morvane::ToScreenText("\xe9"), L"\u00e9");
  EXPECT_TRUE(boxes_.empty());
  // Readers were told the listing, each file as the run got to it, and the
  // end, as notifications of the window queued after what they say, at
  // most one per settling time: what came meanwhile is told together.
  const std::wstring end = L"3/3  done. Errors in 1 files";
  ASSERT_TRUE(PumpUntil([&] { return !notified_.empty() && notified_.back().text.ends_with(end); }));
  std::wstring told;
  for (size_t i = 0; i < notified_.size(); ++i) {
    const morvane::ReaderNotification& notification = notified_[i];
    told += (i == 0 ? L"" : L" | ") + notification.text;
    EXPECT_EQ(notification.window, form.hwnd());
    EXPECT_EQ(notification.processing, 2) << "NotificationProcessing_All";
    EXPECT_EQ(notification.activity, L"Morvane.Progress");
    if (i > 0) {
      EXPECT_GE(notified_at_[i] - notified_at_[i - 1], std::chrono::milliseconds(morvane::kReaderTextSettlesMilliseconds));
    }
  }
  EXPECT_TRUE(notified_.front().text.starts_with(L"3 \".aqi\" files")) << std::string(told.begin(), told.end());
  // Every phrase is there, in order, or within a count of those it stands for.
  for (const wchar_t* phrase : {L"C.txt written", L"3/3  done"}) {
    EXPECT_NE(told.find(phrase), std::wstring::npos) << std::string(told.begin(), told.end());
  }
}

// The dark pixels of what `draw` draws on a canvas of `size` filled with
// the dialog colour: how many, and the column after the rightmost.
struct Ink {
  int pixels = 0;
  int right = 0;
};
template <class Draw>
Ink InkOf(SIZE size, Draw draw) {
  const HDC screen = ::GetDC(nullptr);
  const HDC canvas = ::CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), size.cx, -size.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = ::CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old_bitmap = ::SelectObject(canvas, bitmap);
  RECT all{0, 0, size.cx, size.cy};
  ::FillRect(canvas, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  draw(canvas);
  ::GdiFlush();
  Ink ink;
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < size.cy; ++y) {
    for (int x = 0; x < size.cx; ++x) {
      const uint32_t pixel = pixels[y * size.cx + x];
      if (((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff) < 3 * 96) {
        ++ink.pixels;
        ink.right = std::max(ink.right, x + 1);
      }
    }
  }
  ::SelectObject(canvas, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(canvas);
  ::ReleaseDC(nullptr, screen);
  return ink;
}

// Label2, which sizes itself to its text, draws the whole of it at every
// count: the same ink as the text drawn in its font with room to spare.
TEST_F(WindowTest, TheProgressLabelShowsItsWholeTextAtEveryCount) {
  TForm1 form;
  ASSERT_EQ(morvane::WindowDpi(form.hwnd()), ExpectedDpi());
  form.Show(SW_SHOWNORMAL);
  const size_t index = TableIndex(morvane::layout::kTForm1Controls, "Label2");
  const HWND label = Control(form, "Label2");
  const auto font = reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0));
  for (int total = 1; total <= 120; ++total) {
    for (const std::wstring& text : {std::to_wstring(1) + L"/" + std::to_wstring(total),
                                     std::to_wstring(total) + L"/" + std::to_wstring(total) + L"  done"}) {
      form.form().SetLabelTextAt(index, text);
      RECT client{};
      ::GetClientRect(label, &client);
      const SIZE room{client.right + 64, client.bottom + 8};
      // What the screen shows, once every window has painted.
      ::RedrawWindow(form.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      const Ink drawn = InkOf(room, [&](HDC canvas) {
        const HDC shown = ::GetDC(label);
        ::BitBlt(canvas, 0, 0, client.right, client.bottom, shown, 0, 0, SRCCOPY);
        ::ReleaseDC(label, shown);
      });
      const Ink whole = InkOf(room, [&](HDC canvas) {
        const HGDIOBJ old_font = ::SelectObject(canvas, font);
        ::SetBkMode(canvas, TRANSPARENT);
        RECT wide{0, 0, room.cx, room.cy};
        ::DrawTextW(canvas, text.c_str(), static_cast<int>(text.size()), &wide, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(canvas, old_font);
      });
      ASSERT_GT(whole.pixels, 0);
      EXPECT_EQ(drawn.right, whole.right) << std::string(text.begin(), text.end()) << ": the label's ink ends elsewhere";
      EXPECT_NEAR(drawn.pixels, whole.pixels, whole.pixels / 10) << std::string(text.begin(), text.end());
    }
  }
}

// The list of a big folder takes every name; its time is printed as the
// ratio of 200,000 names to 50,000. The list asks for room for all of them
// at once (LB_INITSTORAGE), as Windows' list box wants for big lists; Wine
// 8's list box gives that room back at the first entry and grows 16 entries
// at a time, so under Wine the figure is Wine's: 7.6x to 14x, 0.5 to 0.8 s
// for 200,000 names.
TEST_F(WindowTest, TheFileListOfManyNamesTakesThemAll) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  morvane::Win32FileListDisplay list(Control(form, "ListBox1"));
  const auto seconds_to_fill = [&](size_t count) {
    morvane::ListedFiles entries;
    for (size_t i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%06zu.AQI", i);
      entries.Add(name);
    }
    const auto start = Clock::now();
    list.SetEntries(std::move(entries));
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const double small = seconds_to_fill(50000);
  const double large = seconds_to_fill(200000);
  EXPECT_EQ(::SendMessageW(Control(form, "ListBox1"), LB_GETCOUNT, 0, 0), 200000);
  std::printf("the list: 50,000 names %.3f s, 200,000 names %.3f s: %.2fx (n squared: 16x)\n", small, large,
              large / small);
  EXPECT_EQ(::SendMessageW(Control(form, "ListBox1"), LB_GETTEXTLEN, 199999, 0), 11);  // F199999.AQI
}

TEST_F(WindowTest, AFailureIsShownInTheErrorBoxOverTheWindow) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  // The test directory is empty, so listing its files fails.
  Click(Control(form, "Button3"));
  // Fatal, as the lines below index the recorded boxes.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].owner, form.hwnd());
  EXPECT_EQ(boxes_[0].caption, L"Morvane");
  EXPECT_EQ(boxes_[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
  const std::wstring text = boxes_[0].text;
  // The directory in the middle differs from run to run, so the fixed start, 24 characters up to
  // the opening quote, and the fixed end are compared.
  EXPECT_EQ(text.substr(0, 24), L"In Morvane`s directory \"");
  EXPECT_TRUE(text.ends_with(L"\" there are no \".aqi\" files.")) << "a full stop added";
  EXPECT_EQ(ListItems(Control(form, "ListBox1")), std::vector<std::wstring>{L""});
  EXPECT_FALSE(::IsWindowEnabled(Control(form, "Button1")));

  // The empty entry then stops a run with an I/O error.
  ::EnableWindow(Control(form, "Button1"), TRUE);
  // The program leaves Convert disabled after the failure. The test enables it by hand to reach
  // the run with the one empty name in the list.
  Click(Control(form, "Button1"));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text, L"File not found.");
}

TEST_F(WindowTest, CommandsChosenDuringAPauseRunAfterTheRunInOrderOnce) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rdef");
  TForm1 form;
  TForm1TestApi::SetPause(form, 300);
  form.Show(SW_SHOWNORMAL);
  Click(Control(form, "Button3"));
  bool clicked_during_pause = false;
  // Scheduled before the click on Convert, which returns after the whole run. At 50 ms the timer
  // falls into the first file's pause of 300 ms.
  After(50, [&] {
    clicked_during_pause = true;
    // The new file appears after the list was made, so it can be converted only by a run that
    // follows a new listing. That makes the order of the waiting commands visible below.
    WriteFile("c.aqi", "h\rghi");
    Click(Control(form, "Button1"));  // Convert
    Click(Control(form, "Button3"));  // Show files
    Click(Control(form, "Button1"));  // Convert again: once only
    EXPECT_EQ(ListItems(Control(form, "ListBox1")).size(), 2u);  // neither ran yet
    EXPECT_TRUE(form.running());
  });
  Click(Control(form, "Button1"));
  EXPECT_TRUE(clicked_during_pause);
  // The first run writes A and B, and the waiting Convert does so again from the old list; then
  // Show files lists three. Had the second waiting Convert been kept, it would have run last and
  // added C.txt.
  EXPECT_EQ(Memo(form, "Memo4").Bytes(), "A.txt\r\nB.txt\r\nA.txt\r\nB.txt\r\n");
  EXPECT_EQ(ListItems(Control(form, "ListBox1")), (std::vector<std::wstring>{L"A.AQI", L"B.AQI", L"C.AQI"}));
  EXPECT_EQ(Memo(form, "Memo1").Bytes(), "3 \".aqi\" files");
}

TEST_F(WindowTest, PauseLastsItsTimeIdleAndKeepsTheWindowLive) {
  morvane::EventPause pause;
  int handled = 0;
  // Both timers are due inside the 600 ms pause, so they fire only if the pause handles messages
  // while it waits.
  After(100, [&] { ++handled; });
  After(200, [&] { ++handled; });
  const auto start = Clock::now();
  FILETIME created, ended, kernel_before, user_before, kernel_after, user_after;
  ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel_before, &user_before);
  // True tells that the pause ran to its end; a stopped one returns false.
  EXPECT_TRUE(pause.PauseWithEvents(600));
  ::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel_after, &user_after);
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(600));
  EXPECT_EQ(handled, 2);
  // A FILETIME is one 64-bit count in two halves. Joining them first makes the subtraction right
  // when the low half wraps.
  const auto ticks = [](const FILETIME& time) { return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime; };
  // Kernel and user time of this thread are added up. Waiting for messages costs neither, while a
  // loop that polls would use close to the full 600 ms.
  const uint64_t busy = ticks(kernel_after) - ticks(kernel_before) + ticks(user_after) - ticks(user_before);
  EXPECT_LT(busy, uint64_t{1'500'000}) << "no busy loop: 150 ms of processor time at most";  // 100 ns units

  // Stopped from a handler, it ends at once, and so does every later one:
  // before a timer due long before its own end, as timers come in the
  // order they are due however busy the machine is.
  After(50, [&] { pause.Stop(); });
  bool went_on = false;
  // The marker lies halfway to the end of a 5,000 ms pause. If it has fired when the pause
  // returns, the pause did not end at the stop.
  After(2500, [&] { went_on = true; });
  EXPECT_FALSE(pause.PauseWithEvents(5000));
  EXPECT_FALSE(went_on) << "the stopped pause went on";
  // The stop lasts: a pause begun afterwards returns false too, without a new call of Stop.
  EXPECT_FALSE(pause.PauseWithEvents(5000));
  EXPECT_FALSE(went_on) << "a pause after the stop went on";
  ASSERT_TRUE(PumpUntil([&] { return went_on; }));  // the marker's own time, within this test
}

// Keys as the user types them, through the system's input queue.
void Type(std::initializer_list<WORD> keys, WORD held = 0) {
  std::vector<INPUT> inputs;
  const auto key = [&](WORD code, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = code;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(input);
  };
  // The held key goes down before the others and comes up after them. Type({VK_TAB}, VK_SHIFT)
  // sends four events: Shift down, Tab down, Tab up, Shift up. Input goes to the foreground
  // window, so tests that type bring their window forward first.
  if (held != 0) key(held, false);
  for (const WORD code : keys) {
    key(code, false);
    key(code, true);
  }
  if (held != 0) key(held, true);
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  // Each key is in the queue once SendInput returns.
  PumpPending();
}

// The clipboard's text, as a program that pastes it gets it.
std::wstring ClipboardText() {
  if (!::OpenClipboard(nullptr)) return L"(the clipboard did not open)";
  const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
  std::wstring text = L"(no text on the clipboard)";
  if (data != nullptr) {
    text = static_cast<const wchar_t*>(::GlobalLock(data));
    ::GlobalUnlock(data);
  }
  ::CloseClipboard();
  return text;
}

std::string FocusedName(const TForm1& form) {
  // DesignOf gives null when the focus is on no control of the form, and the name then reads
  // "(none)", so a lost focus fails a comparison by name.
  const morvane::layout::ControlDesign* design = form.form().DesignOf(::GetFocus());
  return design != nullptr ? design->name : "(none)";
}

TEST_F(WindowTest, TabFollowsTheDesignedOrderAndEnterAndSpacePressTheFocusedButton) {
  WriteFile("a.aqi", "h\rabc");
  TForm1 form;
  TForm1TestApi::SetPause(form, 10);
  form.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(form.hwnd());
  PumpPending();
  // Convert, first in the order, is disabled: the focus starts on Memo1.
  ASSERT_EQ(FocusedName(form), "Memo1");
  std::vector<std::string> order;
  // Six steps lead through the six reachable stops and back to Memo1. Convert is missing because
  // it is disabled, Memo4, Memo2 and the logo because they are hidden.
  for (int i = 0; i < 6; ++i) {
    Type({VK_TAB});
    order.push_back(FocusedName(form));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"ListBox1", "Memo3", "Button2", "CheckBox1", "Button3", "Memo1"}));
  Type({VK_TAB}, VK_SHIFT);
  EXPECT_EQ(FocusedName(form), "Button3");
  // Enter presses the button under the focus. It also enables Convert, which adds a stop to the
  // order checked further down.
  Type({VK_RETURN});  // Show files
  EXPECT_EQ(Memo(form, "Memo1").Bytes(), "1 \".aqi\" files");
  // From Button3 two steps back pass CheckBox1 and reach Button2, the reverse of the order
  // recorded above.
  Type({VK_TAB}, VK_SHIFT);
  Type({VK_TAB}, VK_SHIFT);
  EXPECT_EQ(FocusedName(form), "Button2") << "Shift+Tab goes back";
  Type({VK_TAB});
  EXPECT_EQ(FocusedName(form), "CheckBox1");
  Type({VK_SPACE});  // Show results
  EXPECT_EQ(OuterSize(form.hwnd()).cx, morvane::Scale(695, morvane::WindowDpi(form.hwnd())));
  // Now Convert, the wide layout's memos and the logo (a link, after the
  // designed controls) take their turns.
  order.clear();
  for (int i = 0; i < 5; ++i) {
    Type({VK_TAB});
    order.push_back(FocusedName(form));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Button3", "Image1", "Button1", "Memo1", "Memo2"}));
  // Two steps back from Memo2 pass Memo1 and reach Convert, now enabled.
  Type({VK_TAB}, VK_SHIFT);
  Type({VK_TAB}, VK_SHIFT);
  ASSERT_EQ(FocusedName(form), "Button1");
  Type({VK_SPACE});  // Convert
  // The one data line "abc" has no comma, so it gets the file's stem and the marker and is
  // otherwise unchanged.
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n");
  EXPECT_TRUE(boxes_.empty());
}

// The program's button on the task bar belongs to a window of its own that
// says the application's title; the main window, owned by it, has no
// button of its own. Minimize, restore and close on that button act on
// the main window.
TEST_F(WindowTest, TheTaskBarButtonSaysTheApplicationsTitleAndActsOnTheWindow) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  PumpPending();
  const HWND application = form.application_window();
  EXPECT_EQ(TextOf(application), L"Morvane");
  EXPECT_EQ(::GetWindow(form.hwnd(), GW_OWNER), application);
  EXPECT_EQ(::GetWindow(application, GW_OWNER), nullptr);
  EXPECT_TRUE(::IsWindowVisible(application));
  EXPECT_EQ(::GetWindowLongW(form.hwnd(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
  EXPECT_EQ(::GetWindowLongW(application, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  RECT unseen{};
  ::GetWindowRect(application, &unseen);
  EXPECT_TRUE(::IsRectEmpty(&unseen)) << "it is never drawn";
  ASSERT_EQ(::GetActiveWindow(), form.hwnd());

  // Minimize on the window's title bar takes the program to its button.
  ::SendMessageW(form.hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(::IsIconic(application));
  // Hidden as the system hides an owner's windows, once it has done so.
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(form.hwnd()); }));
  // A click on the button restores it, with the main window active.
  ::SendMessageW(application, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(::IsIconic(application));
  EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(form.hwnd()); }));
  EXPECT_EQ(::GetActiveWindow(), form.hwnd());
  // Activating the button's window hands the activation on.
  ::SetActiveWindow(application);
  PumpPending();
  EXPECT_EQ(::GetActiveWindow(), form.hwnd());
  // Close on the button closes the main window, which ends the program.
  ::SendMessageW(application, WM_CLOSE, 0, 0);
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) morvane::DispatchWithDialogKeys(message);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_FALSE(::IsWindow(form.hwnd()));
}

TEST_F(WindowTest, AboutBoxIsModalCentredOnTheWindowAndFreshEachTime) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  PumpPending();
  std::vector<HWND> boxes;
  const auto inspect = [&] {
    ASSERT_NE(Form2, nullptr);
    const HWND box = Form2->hwnd();
    for (const HWND earlier : boxes) EXPECT_FALSE(::IsWindow(earlier)) << "the first box is gone";
    boxes.push_back(box);
    EXPECT_TRUE(::IsWindowVisible(box));
    EXPECT_FALSE(::IsWindowEnabled(form.hwnd())) << "the main window takes no input meanwhile";
    EXPECT_EQ(TextOf(box), L"About Morvane");
    const LONG style = ::GetWindowLongW(box, GWL_STYLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_NE(style & WS_THICKFRAME, 0);
    RECT main_rect{}, box_rect{};
    ::GetWindowRect(form.hwnd(), &main_rect);
    ::GetWindowRect(box, &box_rect);
    EXPECT_LE(std::abs((box_rect.left + box_rect.right) - (main_rect.left + main_rect.right)), 1);
    EXPECT_LE(std::abs((box_rect.top + box_rect.bottom) - (main_rect.top + main_rect.bottom)), 1);
    const UINT dpi = morvane::WindowDpi(box);
    EXPECT_GE(box_rect.right - box_rect.left, morvane::Scale(307, dpi));
    EXPECT_EQ(box_rect.bottom - box_rect.top, morvane::Scale(128, dpi));
    // Resizable by its border, never below that size, its controls in
    // their places whatever its size.
    MINMAXINFO limits{};
    ::SendMessageW(box, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, box_rect.right - box_rect.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, box_rect.bottom - box_rect.top);
    const auto places = [box] {
      std::vector<RECT> found;
      for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        ::GetWindowRect(child, &place);
        ::MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
        found.push_back(place);
      }
      return found;
    };
    const std::vector<RECT> designed = places();
    ::SetWindowPos(box, nullptr, 0, 0, (box_rect.right - box_rect.left) * 2, (box_rect.bottom - box_rect.top) * 2,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::vector<RECT> grown = places();
    ASSERT_EQ(grown.size(), designed.size());
    for (size_t i = 0; i < grown.size(); ++i) EXPECT_TRUE(::EqualRect(&grown[i], &designed[i])) << "control " << i;
    ::SetWindowPos(box, nullptr, box_rect.left, box_rect.top, box_rect.right - box_rect.left,
                   box_rect.bottom - box_rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    const auto& about = Form2->form();
    using About = morvane::layout::TForm2Control;
    EXPECT_EQ(TextOf(about.Control(About::Label1)), L"(c) 2026 Brintox");
    EXPECT_EQ(TextOf(about.Control(About::Label2)), L"by the Brintox team");
    EXPECT_EQ(TextOf(about.Control(About::Label8)), L"Homepage:");
    EXPECT_EQ(TextOf(about.Control(About::Label3)), L"www.brintox.example");
    EXPECT_EQ(TextOf(about.Control(About::Label4)), L"morvane@brintox.example");
    const LOGFONTW copyright = FontOf(about.Control(About::Label1));
    EXPECT_STREQ(copyright.lfFaceName, L"Tahoma");
    for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
      if (::SendMessageW(child, WM_GETFONT, 0, 0) != 0) {
        EXPECT_TRUE(DrawnInItsOwnFace(child)) << ShownInMessage(TextOf(child));
      }
    }
    EXPECT_EQ(copyright.lfWeight, FW_BOLD);
    EXPECT_TRUE(FontOf(about.Control(About::Label3)).lfUnderline);
    const RECT ok = ClientRectOf(about.Control(About::Button1));
    EXPECT_EQ(ok.left, morvane::Scale(216, dpi));
    EXPECT_EQ(ok.top, morvane::Scale(64, dpi));
    EXPECT_EQ(::GetFocus(), about.Control(About::Button1));
    // The links, with the box as their owner; the box stays open.
    for (const About link : {About::Image1, About::Label3, About::Label4}) {
      ::SendMessageW(about.Control(link), WM_LBUTTONDOWN, MK_LBUTTON, 0);
      ::SendMessageW(about.Control(link), WM_LBUTTONUP, 0, 0);
    }
    EXPECT_TRUE(::IsWindowVisible(box));
    Click(about.Control(About::Button1));  // OK
  };
  for (int showing = 0; showing < 2; ++showing) {
    After(100, inspect);
    ::SendMessageW(form.hwnd(), WM_COMMAND, MAKEWPARAM(50, 0), 0);  // the "About" menu item
    EXPECT_EQ(Form2, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(form.hwnd()));
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(::IsWindow(boxes[1]));
  ASSERT_EQ(opened_.size(), 6u);
  for (size_t i = 0; i < opened_.size(); ++i) {
    EXPECT_EQ(opened_[i].owner, boxes[i / 3]);
    EXPECT_EQ(opened_[i].operation, L"open");
    EXPECT_EQ(opened_[i].show, SW_SHOWMAXIMIZED);
    EXPECT_EQ(opened_[i].address, i % 3 == 2 ? L"mailto:morvane@brintox.example?subject=Morvane-questions"
                                             : L"https://www.brintox.example/");
  }
}

// A followed link is told to readers; an address the shell cannot open
// (no program is associated with it) is told in the error box, in the
// system's words.
TEST_F(WindowTest, AFollowedLinkIsToldAndAnAddressThatCannotBeOpenedIsShown) {
  for (const DWORD error : {static_cast<DWORD>(ERROR_SUCCESS), static_cast<DWORD>(ERROR_NO_ASSOCIATION)}) {
    SCOPED_TRACE(error);
    open_error_ = error;
    boxes_.clear();
    notified_.clear();
    TForm1 form;
    form.Show(SW_SHOWNORMAL);
    Click(Control(form, "CheckBox1"));
    ::SendMessageW(Control(form, "Image1"), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ::SendMessageW(Control(form, "Image1"), WM_LBUTTONUP, 0, 0);
    ASSERT_FALSE(notified_.empty());
    EXPECT_EQ(notified_.back().text, L"Opening www.brintox.example");
    if (error == ERROR_SUCCESS) {
      EXPECT_TRUE(boxes_.empty());
      continue;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].owner, form.hwnd());
    // As every error box says it (a full stop where the text has none).
    EXPECT_EQ(boxes_[0].text, morvane::WideFromUtf8(morvane::ErrorBoxText(morvane::maker::CannotOpenText(
                                  "https://www.brintox.example/", morvane::SystemErrorText(ERROR_NO_ASSOCIATION)))));
  }
}

TEST_F(WindowTest, LogoOpensTheHomePageMaximizedWithTheWindowAsOwner) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  // The logo is hidden in the narrow layout, so the window is widened before the click. The last
  // check makes sure that following the link leaves it wide.
  Click(Control(form, "CheckBox1"));
  ::SendMessageW(Control(form, "Image1"), WM_LBUTTONDOWN, MK_LBUTTON, 0);
  ::SendMessageW(Control(form, "Image1"), WM_LBUTTONUP, 0, 0);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].owner, form.hwnd());
  EXPECT_EQ(opened_[0].address, L"https://www.brintox.example/");
  EXPECT_EQ(opened_[0].show, SW_SHOWMAXIMIZED);
  EXPECT_EQ(OuterSize(form.hwnd()).cx, morvane::Scale(695, morvane::WindowDpi(form.hwnd())));
}

// ---- The memos -------------------------------------------------------------

// Rows of the memo with ink on them: anything drawn but the background.
std::vector<int> RowsWithInk(HWND memo, int row_height, int rows) {
  ::RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const HDC context = ::GetDC(memo);
  std::vector<int> inked;
  // Any pixel of another colour counts as ink, so this works for whatever system colours are set.
  const COLORREF background = ::GetSysColor(COLOR_WINDOW);
  RECT client{};
  ::GetClientRect(memo, &client);
  for (int row = 0; row < rows; ++row) {
    bool ink = false;
    // Rows start 2 pixels below the top edge: with a row height of 13, row 1 covers y from 15 to
    // 27. Both loops stop at the first ink, since reading single pixels is slow.
    for (int y = 2 + row * row_height; y < 2 + (row + 1) * row_height && !ink; ++y) {
      for (int x = 2; x < client.right - 2 && !ink; ++x) ink = ::GetPixel(context, x, y) != background;
    }
    if (ink) inked.push_back(row);
  }
  ::ReleaseDC(memo, context);
  return inked;
}

TEST_F(WindowTest, MemoShowsEveryLinePastNulAndControlBytesAndKeepsTheBytes) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  Click(Control(form, "CheckBox1"));
  morvane::TextDisplay& memo2 = form.displays().Memo2;
  // The length is given because a plain literal would end at the NUL and the memo would get just
  // "a".
  memo2.AppendLine(std::string("a\0b", 3));
  memo2.AppendLine(std::string(1, '\0'));
  memo2.AppendLine("\x01\x1b");
  memo2.AppendLine("after");
  PumpPending();
  const HWND memo = Control(form, "Memo2");
  TEXTMETRICW metrics{};
  const HDC context = ::GetDC(memo);
  // Metrics belong to the font selected into the context, so the memo's font goes in first. The
  // former one is put back before the context is released.
  const HGDIOBJ old = ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(memo, WM_GETFONT, 0, 0)));
  ::GetTextMetricsW(context, &metrics);
  ::SelectObject(context, old);
  ::ReleaseDC(memo, context);
  // Five rows are examined and four have ink. The lines made of a NUL or of control bytes show
  // something too, and the line end after "after" draws no fifth row.
  EXPECT_EQ(RowsWithInk(memo, metrics.tmHeight + metrics.tmExternalLeading, 5), (std::vector<int>{0, 1, 2, 3}));
  // 5 + 3 + 4 + 7 = 19 bytes, given as a length because of the NULs. The dots stand on the screen
  // only; the memo keeps what it was given.
  EXPECT_EQ(Memo(form, "Memo2").Bytes(), std::string("a\0b\r\n\0\r\n\x01\x1b\r\nafter\r\n", 19));
  EXPECT_EQ(morvane::ToScreenText(std::string("a\0\x1b", 3)), L"a\u00B7\u00B7");
}

// Under a code page of double-byte characters, a name with one shows as
// the code page reads it: in the list, the memos of rejected and written
// files, the converted lines and what Copy gives, never a character per
// byte. The test runs under each of the four (win32_window_code_page_*)
// and is skipped under any other code page.
TEST_F(WindowTest, DoubleByteNamesShowAsTheCodePageReadsThem) {
  struct Case {
    UINT code_page;
    const wchar_t* character;
  };
  const Case cases[] = {{932, L"\u30d3"}, {936, L"\u4e0d"}, {949, L"\uac00"}, {950, L"\u4e0d"}};
  const Case* current = nullptr;
  for (const Case& c : cases) {
    if (c.code_page == ::GetACP()) current = &c;
  }
  if (current == nullptr) GTEST_SKIP() << "code page " << ::GetACP() << " has no double-byte characters";
  const std::wstring character = current->character;
  WriteFile(std::filesystem::path(L"x" + character + L".aqi"), "h\rabc");
  WriteFile(std::filesystem::path(L"r" + character + L".aqi"), "h\rxy");  // rejected
  TForm1 form;
  TForm1TestApi::SetPause(form, 100);
  form.Show(SW_SHOWNORMAL);
  Click(Control(form, "Button3"));
  EXPECT_EQ(ListItems(Control(form, "ListBox1")),
            (std::vector<std::wstring>{L"R" + character + L".AQI", L"X" + character + L".AQI"}));
  Click(Control(form, "Button1"));
  EXPECT_EQ(morvane::ToScreenTextWithLineEnds(Memo(form, "Memo3").Bytes()), L"R" + character + L".AQI\r\n");
  EXPECT_EQ(morvane::ToScreenTextWithLineEnds(Memo(form, "Memo4").Bytes()), L"X" + character + L".txt\r\n");
  EXPECT_EQ(morvane::ToScreenTextWithLineEnds(Memo(form, "Memo2").Bytes()), L"X" + character + L",I,20abc\r\n");
  Click(Control(form, "CheckBox1"));  // the converted lines show
  ::SetFocus(Control(form, "Memo2"));
  PumpPending();
  Type({VK_HOME}, VK_CONTROL);
  Type({VK_END}, VK_SHIFT);
  Type({'C'}, VK_CONTROL);
  EXPECT_EQ(ClipboardText(), L"X" + character + L",I,20abc");
  // A lead byte with nothing after it is a character of its own, as the
  // code page shows it alone.
  char pair[2] = {};
  ASSERT_EQ(::WideCharToMultiByte(CP_ACP, 0, character.c_str(), 1, pair, 2, nullptr, nullptr), 2);
  const std::wstring lead_alone = morvane::ToScreenText(std::string{'a', pair[0]});
  EXPECT_EQ(lead_alone.size(), 2U);
  EXPECT_EQ(lead_alone[1], morvane::ScreenCharacter(static_cast<unsigned char>(pair[0])));
}

TEST_F(WindowTest, MemoCaretSelectsCopiesAndScrollsSidewaysToFollowIt) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(form.hwnd());
  Click(Control(form, "CheckBox1"));
  morvane::TextDisplay& memo2 = form.displays().Memo2;
  const std::string long_line = "L," + std::string(2000, 'x') + ",end";
  memo2.AppendLine("first");
  memo2.AppendLine(long_line);
  for (int line = 0; line < 500; ++line) memo2.AppendLine("row " + std::to_string(line));
  const HWND memo = Control(form, "Memo2");
  const morvane::MemoControl& view = Memo(form, "Memo2");
  ::SetFocus(memo);
  PumpPending();
  Type({VK_DOWN, VK_END});
  EXPECT_EQ(view.caret(), (morvane::MemoControl::Position{1, static_cast<int64_t>(long_line.size())}));
  EXPECT_GT(view.FirstVisibleColumn(), 1900) << "the view follows the caret sideways";
  Type({VK_HOME}, VK_SHIFT);  // Shift+Home selects the line
  EXPECT_EQ(view.SelectedBytes(), long_line);
  EXPECT_EQ(view.FirstVisibleColumn(), 0);
  Type({'C'}, VK_CONTROL);  // copies it
  EXPECT_EQ(ClipboardText(), morvane::WideFromUtf8(long_line));
  // Lines copied together are joined by Windows' line end.
  Type({VK_UP}, VK_SHIFT);
  Type({'C'}, VK_CONTROL);
  EXPECT_EQ(ClipboardText(), L"first\r\n" + morvane::WideFromUtf8(long_line));
  // Ctrl+End goes to the last line, which scrolls into view.
  Type({VK_END}, VK_CONTROL);
  EXPECT_EQ(view.caret(), (morvane::MemoControl::Position{501, 7}));
  // Ctrl+Left and Ctrl+Right move by words, as an EDIT control does.
  Type({VK_LEFT}, VK_CONTROL);
  EXPECT_EQ(view.caret(), (morvane::MemoControl::Position{501, 4}));
  Type({VK_LEFT}, VK_CONTROL);
  EXPECT_EQ(view.caret(), (morvane::MemoControl::Position{501, 0}));
  Type({VK_RIGHT}, VK_CONTROL);
  EXPECT_EQ(view.caret(), (morvane::MemoControl::Position{501, 4}));
  Type({VK_END}, VK_CONTROL);
  EXPECT_GT(view.FirstVisibleLine(), 450);
  // A click puts the caret there, Shift+click extends the selection.
  Type({VK_PRIOR});
  const int64_t top = view.FirstVisibleLine();
  ::SendMessageW(memo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  ::SendMessageW(memo, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(view.caret(), (morvane::MemoControl::Position{top, 0}));
  EXPECT_EQ(view.SelectedBytes(), "");
}

// ---- Big files -------------------------------------------------------------

// Written piece by piece: the test's own memory stays out of the figures.
void WriteLines(const char* name, int count) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << "header\r";
  std::string piece;
  for (int line = 0; line < count; ++line) {
    piece += std::to_string(line) + ",12:00,1.5\r";
    // The text is written out whenever it passes 60,000 bytes, so the memory used stays the same
    // for 65,535 lines and for two million. The last, shorter piece follows the loop.
    if (piece.size() > 60'000) {
      out << piece;
      piece.clear();
    }
  }
  out << piece;
  ASSERT_TRUE(out.good());
}

size_t PeakMemory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
  // This is the highest value since the process started and does not fall again, so tests that ran
  // before in the same process count as well.
  return counters.PeakWorkingSetSize;
}

TEST_F(WindowTest, BigFilesShowAtOnceInBoundedMemoryAndTheMemoStaysResponsive) {
  TForm1 form;
  TForm1TestApi::SetPause(form, 0);
  form.Show(SW_SHOWNORMAL);
  Click(Control(form, "CheckBox1"));
  const HWND memo = Control(form, "Memo2");
  // The figures of each size, compared with each other: 30 times the lines
  // take no more than about 30 times as long to show, and the same steps to
  // the end and back.
  std::vector<double> run_seconds;
  std::vector<double> steps_seconds;
  const std::vector<int> sizes{65'535, 2'000'000};
  for (const int lines : sizes) {
    SCOPED_TRACE(lines);
    WriteLines("big.aqi", lines);
    // The machine is shared: the fastest of a few runs is the one that
    // shows what the window costs, the others add what else was running.
    double seconds = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
      // The list is made again outside the timed part. The clock covers the conversion and one
      // complete drawing of the memo.
      Click(Control(form, "Button3"));
      const auto start = Clock::now();
      Click(Control(form, "Button1"));
      ::RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      seconds = std::min(seconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    ASSERT_EQ(Memo(form, "Memo2").LineCount(), lines);
    // The second comma follows the time, so "7,12:00,1.5" reads "BIG,I,207,12:0000,1.5". Checking
    // the last line shows that the text is complete and in place.
    EXPECT_EQ(Memo(form, "Memo2").LineBytes(lines - 1), "BIG,I,20" + std::to_string(lines - 1) + ",12:0000,1.5");
    // Responsive: to the end and back, each step drawn at once; the fastest
    // of three rounds.
    double step_seconds = 1e9;
    for (int round = 0; round < 3; ++round) {
      const auto step_start = Clock::now();
      ::SetFocus(memo);
      for (const WPARAM key : {VK_END, VK_NEXT, VK_PRIOR, VK_HOME}) {
        // End and Home are sent with Ctrl and so jump to the ends of the text; the two page keys
        // go without it.
        const bool control = key == VK_END || key == VK_HOME;
        BYTE state[256];
        ::GetKeyboardState(state);
        // WM_KEYDOWN is sent straight to the memo, so no real key changes the keyboard state. The
        // high bit, 0x80, marks Ctrl as held for code that asks while the message is handled.
        state[VK_CONTROL] = control ? 0x80 : 0;
        ::SetKeyboardState(state);
        ::SendMessageW(memo, WM_KEYDOWN, key, 0);
        ::RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        if (key == VK_END) {
          EXPECT_EQ(Memo(form, "Memo2").caret().line, lines - 1);
          EXPECT_GT(Memo(form, "Memo2").FirstVisibleLine(), lines - 30);
        }
      }
      EXPECT_EQ(Memo(form, "Memo2").caret(), (morvane::MemoControl::Position{0, 0}));
      BYTE state[256];
      ::GetKeyboardState(state);
      // Home was the last key and left Ctrl marked as held. It is cleared so that later keys are
      // not taken for Ctrl combinations.
      state[VK_CONTROL] = 0;
      ::SetKeyboardState(state);
      step_seconds = std::min(step_seconds, std::chrono::duration<double>(Clock::now() - step_start).count());
    }
    std::printf("[ big file ] %d lines: run and first drawing %.3f s, four scroll steps %.3f s, peak memory %.1f MB\n",
                lines, seconds, step_seconds, static_cast<double>(PeakMemory()) / (1 << 20));
    run_seconds.push_back(seconds);
    steps_seconds.push_back(step_seconds);
  }
  // 2,000,000 / 65,535 is about 30.5. The run may take up to 61 times as long, which leaves room
  // for noise yet catches growth with the square; the steps must stay under about 10 times.
  const double size_ratio = static_cast<double>(sizes[1]) / sizes[0];
  const double run_ratio = run_seconds[1] / run_seconds[0];
  // Steps of a few milliseconds: a millisecond's floor keeps the ratio of
  // two tiny times from measuring only the clock.
  const double steps_ratio = std::max(steps_seconds[1], 1e-3) / std::max(steps_seconds[0], 1e-3);
  std::printf("[ big file ] %.1f times the lines: %.2f times the run, %.2f times the steps\n", size_ratio, run_ratio,
              steps_ratio);
  EXPECT_LT(run_ratio, 2 * size_ratio) << "showing a file grows faster than its lines";
  EXPECT_LT(steps_ratio, size_ratio / 3) << "a step to the end and back reads more than the lines in view";
  EXPECT_LT(PeakMemory(), size_t{100} << 20);
}

// ---- Screen readers --------------------------------------------------------

// What a client asks UI Automation's core, which answers from the
// providers the windows hand out.
extern "C" {
// The core's client functions are declared here by hand. A node that is handed out must go back
// through UiaNodeRelease.
HRESULT WINAPI UiaNodeFromHandle(HWND window, void** node);
HRESULT WINAPI UiaGetPropertyValue(void* node, PROPERTYID property, VARIANT* value);
BOOL WINAPI UiaNodeRelease(void* node);
}

// A COM reference, released when it goes.
template <class Interface>
class Held {
 public:
  Held() = default;
  // Takes over a reference the caller already has and does not add one. A pointer that is merely
  // borrowed needs an AddRef first, or the release at the end would be one too many.
  explicit Held(Interface* held) : held_(held) {}
  // The source is left null, so the reference is released once. Copying is ruled out, and a vector
  // of these grows by moving them.
  Held(Held&& other) noexcept : held_(std::exchange(other.held_, nullptr)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (held_ != nullptr) held_->Release();
  }
  Interface* operator->() const { return held_; }
  Interface* get() const { return held_; }
  // For calls that hand back a new reference. The pointer is overwritten without a release, so it
  // is meant for an object that is still empty.
  Interface** out() { return &held_; }

 private:
  Interface* held_ = nullptr;
};

using morvane::uia::ITextProvider2;
using morvane::uia::ITextRangeProvider;

// A maximum of -1 asks for the text without a limit of the caller's own; the provider's limit
// applies all the same.
std::wstring RangeText(ITextRangeProvider* range, int max_length = -1) {
  BSTR text = nullptr;
  EXPECT_EQ(range->GetText(max_length, &text), S_OK);
  // The length comes from the BSTR itself, so the text is taken whole even with a NUL inside. A
  // null BSTR becomes an empty string.
  std::wstring result(text != nullptr ? text : L"", text != nullptr ? ::SysStringLen(text) : 0);
  ::SysFreeString(text);
  return result;
}

std::vector<Held<ITextRangeProvider>> Ranges(SAFEARRAY* array) {
  // Takes over the array and destroys it. A null array gives no ranges, and bounds that cannot be
  // read leave 0 and -1, so the loop does not run.
  std::vector<Held<ITextRangeProvider>> ranges;
  if (array == nullptr) return ranges;
  LONG low = 0, high = -1;
  ::SafeArrayGetLBound(array, 1, &low);
  ::SafeArrayGetUBound(array, 1, &high);
  for (LONG at = low; at <= high; ++at) {
    IUnknown* item = nullptr;
    ::SafeArrayGetElement(array, &at, &item);
    ITextRangeProvider* range = nullptr;
    item->QueryInterface(morvane::uia::kTextRangeProviderId, reinterpret_cast<void**>(&range));
    // Reading an element adds a reference for the copy, and the query adds another for the range.
    // The first is dropped here, and the vector keeps the second.
    item->Release();
    ranges.emplace_back(range);
  }
  ::SafeArrayDestroy(array);
  return ranges;
}

Held<ITextProvider2> TextPatternOf(IRawElementProviderSimple* provider) {
  Held<IUnknown> pattern;
  EXPECT_EQ(provider->GetPatternProvider(UIA_TextPatternId, pattern.out()), S_OK);
  Held<ITextProvider2> text;
  // The query gives the text interface a reference of its own, so it stays valid when the general
  // pattern pointer goes. Without a pattern the result is empty, which callers test for.
  if (pattern.get() != nullptr) pattern->QueryInterface(morvane::uia::kTextProvider2Id, reinterpret_cast<void**>(text.out()));
  return text;
}

// A range of one line, `line` lines from the start of the text.
Held<ITextRangeProvider> LineRange(ITextProvider2* text, int line) {
  Held<ITextRangeProvider> range;
  text->get_DocumentRange(range.out());
  // Moving the end onto the start makes the range empty at the beginning of the text. Move then
  // counts lines from there, and expanding takes in the whole line with its line end, if it has
  // one.
  range->MoveEndpointByRange(morvane::uia::TextPatternRangeEndpoint_End, range.get(), morvane::uia::TextPatternRangeEndpoint_Start);
  int moved = 0;
  range->Move(morvane::uia::TextUnit_Line, line, &moved);
  EXPECT_EQ(moved, line);
  range->ExpandToEnclosingUnit(morvane::uia::TextUnit_Line);
  return range;
}

std::wstring ScreenLine(const morvane::MemoControl& memo, int64_t line) {
  return morvane::ToScreenText(memo.LineBytes(line));
}

// A memo whose scratch file cannot be read while it draws, takes a key or
// answers a reader is emptied, and says so once, after the message or the
// call that met the failure.
TEST_F(WindowTest, AMemoWhoseScratchFileFailsIsEmptiedAndSaysSoOnce) {
  std::string text;
  while (text.size() < (10u << 20)) text += "261215,1200,23.5,45.1,1013.2\r\n";  // beyond memory: in its file
  // Three ways to meet the same failure: a paint message, key messages and a call from a reader.
  // Each gets a new window and must end in the same state.
  const std::vector<std::pair<const char*, std::function<void(morvane::MemoControl&)>>> triggers = {
      {"drawing", [](morvane::MemoControl& memo) {
         ::InvalidateRect(memo.hwnd(), nullptr, FALSE);
         ::UpdateWindow(memo.hwnd());
       }},
      {"keys", [](morvane::MemoControl& memo) {
         // Page by page, past the lines drawn so far.
         for (int page = 0; page < 50; ++page) ::SendMessageW(memo.hwnd(), WM_KEYDOWN, VK_NEXT, 0);
       }},
      {"a reader", [](morvane::MemoControl& memo) {
         Held<ITextProvider2> pattern = TextPatternOf(memo.Automation());
         ASSERT_NE(pattern.get(), nullptr);
         // The call that meets the failure answers it.
         Held<ITextRangeProvider> document;
         HRESULT answer = pattern->get_DocumentRange(document.out());
         // Getting the document's range may work without reading the file. In that case the text
         // is asked for, so that the answer checked is that of the call that had to read.
         if (answer == S_OK) {
           BSTR read = nullptr;
           answer = document->GetText(100, &read);
           ::SysFreeString(read);
         }
         EXPECT_EQ(answer, E_FAIL);
       }},
  };
  for (const auto& [what, trigger] : triggers) {
    SCOPED_TRACE(what);
    TForm1 form;
    form.Show(SW_SHOWNORMAL);
    Click(Control(form, "CheckBox1"));
    // The text goes in before reads are made to fail, so the memo is complete at first.
    form.displays().Memo2.Append(text);
    PumpPending();
    morvane::MemoControl& memo = form.form().MemoAt(TableIndex(morvane::layout::kTForm1Controls, "Memo2"));
    // A record has 30 bytes, so 10 MiB take about 349,500 lines, enough to push the text out to
    // the file.
    ASSERT_GT(memo.LineCount(), 300000);
    boxes_.clear();
    int failed_reads = 0;
    morvane::SetScratchReadFaultForTesting([&] {
      ++failed_reads;
      // This code has the value 30, which is the number in the message checked below.
      return static_cast<int>(ERROR_READ_FAULT);
    });
    trigger(memo);
    // Shows that the trigger really went to the file. Without a failed read the other checks would
    // say nothing.
    EXPECT_GT(failed_reads, 0);
    EXPECT_TRUE(boxes_.empty()) << "no box inside the message or the call";
    // The box comes from a later message, so the loop has to run before it can be seen. More
    // painting and another key follow, to give a second box its chance.
    ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); }));
    ::InvalidateRect(memo.hwnd(), nullptr, FALSE);
    ::UpdateWindow(memo.hwnd());
    ::SendMessageW(memo.hwnd(), WM_KEYDOWN, VK_DOWN, 0);
    PumpPending();  // a second box would come as the first did, posted
    // The hook refers to a variable of this round and would also make reads fail in the next one.
    morvane::SetScratchReadFaultForTesting({});
    ASSERT_EQ(boxes_.size(), 1u) << "told once";
    EXPECT_EQ(boxes_[0].text, L"I/O error 30.");
    EXPECT_EQ(memo.LineCount(), 0);
  }
}

TEST_F(WindowTest, MemosTellScreenReadersTheirTextCaretAndSelectionByRanges) {
  constexpr int kLines = 65'535;
  // Held by pointer so that the window can be destroyed in the middle of the test while a reader's
  // objects live on.
  auto window = std::make_unique<TForm1>();
  TForm1& form = *window;
  TForm1TestApi::SetPause(form, 0);
  form.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(form.hwnd());
  Click(Control(form, "CheckBox1"));
  WriteLines("big.aqi", kLines);
  Click(Control(form, "Button3"));
  Click(Control(form, "Button1"));
  const HWND memo_window = Control(form, "Memo2");
  morvane::MemoControl& memo = form.form().MemoAt(TableIndex(morvane::layout::kTForm1Controls, "Memo2"));
  ASSERT_EQ(memo.LineCount(), kLines);

  // The window hands UI Automation its provider, and a client asking the
  // core gets the memo's name and role from it.
  EXPECT_NE(::SendMessageW(memo_window, WM_GETOBJECT, 0, static_cast<LPARAM>(UiaRootObjectId)), 0);
  void* node = nullptr;
  if (SUCCEEDED(UiaNodeFromHandle(memo_window, &node)) && node != nullptr) {
    VARIANT value;
    ::VariantInit(&value);
    EXPECT_EQ(UiaGetPropertyValue(node, UIA_ControlTypePropertyId, &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, morvane::uia::kDocumentControlType);
    ::VariantClear(&value);
    EXPECT_EQ(UiaGetPropertyValue(node, UIA_NamePropertyId, &value), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    // The text is read only if the value holds one, since another type would leave something else
    // in that place.
    if (value.vt == VT_BSTR) {
      EXPECT_STREQ(value.bstrVal, L"Converted lines");
    }
    ::VariantClear(&value);
    UiaNodeRelease(node);
  } else {
    ADD_FAILURE() << "UI Automation's core gives no node for the memo";
  }

  // The provider itself: a document, named as designed, with the text pattern.
  IRawElementProviderSimple* const provider = memo.Automation();
  VARIANT value;
  ::VariantInit(&value);
  ASSERT_EQ(provider->GetPropertyValue(UIA_ControlTypePropertyId, &value), S_OK);
  EXPECT_EQ(value.lVal, morvane::uia::kDocumentControlType);
  ASSERT_EQ(provider->GetPropertyValue(UIA_NamePropertyId, &value), S_OK);
  EXPECT_STREQ(value.bstrVal, L"Converted lines");
  ::VariantClear(&value);
  Held<ITextProvider2> text = TextPatternOf(provider);
  ASSERT_NE(text.get(), nullptr);
  morvane::uia::SupportedTextSelection selection_kind{};
  text->get_SupportedTextSelection(&selection_kind);
  EXPECT_EQ(selection_kind, morvane::uia::SupportedTextSelection_Single);

  // The whole text is handed out in pieces, never at once.
  Held<ITextRangeProvider> document;
  ASSERT_EQ(text->get_DocumentRange(document.out()), S_OK);
  const std::wstring first_piece = RangeText(document.get());
  // The caller set no limit and still gets exactly the provider's limit, because the document is
  // longer than that.
  EXPECT_EQ(first_piece.size(), static_cast<size_t>(morvane::MemoAutomation::kTextLimit));
  EXPECT_EQ(first_piece.substr(0, ScreenLine(memo, 0).size() + 2), ScreenLine(memo, 0) + L"\r\n");
  // The first line reads "BIG,I,200,12:0000,1.5", so five characters are "BIG,I".
  EXPECT_EQ(RangeText(document.get(), 5), ScreenLine(memo, 0).substr(0, 5));
  VARIANT read_only;
  ::VariantInit(&read_only);
  ASSERT_EQ(document->GetAttributeValue(morvane::uia::kIsReadOnlyAttribute, &read_only), S_OK);
  EXPECT_EQ(read_only.vt, VT_BOOL);
  EXPECT_EQ(read_only.boolVal, VARIANT_TRUE);

  // Lines at the start, the middle and the end, by line and by character.
  EXPECT_EQ(RangeText(LineRange(text.get(), 0).get()), ScreenLine(memo, 0) + L"\r\n");
  EXPECT_EQ(RangeText(LineRange(text.get(), kLines / 2).get()), ScreenLine(memo, kLines / 2) + L"\r\n");
  EXPECT_EQ(RangeText(LineRange(text.get(), kLines - 1).get()), ScreenLine(memo, kLines - 1));  // the text ends there
  {
    Held<ITextRangeProvider> end = LineRange(text.get(), kLines - 1);
    int moved = 0;
    // A move reports how far it got, and past the last line that is 0.
    end->Move(morvane::uia::TextUnit_Line, 1, &moved);
    EXPECT_EQ(moved, 0) << "no line after the last";
    Held<ITextRangeProvider> characters = LineRange(text.get(), kLines / 2);
    characters->MoveEndpointByRange(morvane::uia::TextPatternRangeEndpoint_End, characters.get(), morvane::uia::TextPatternRangeEndpoint_Start);
    characters->MoveEndpointByUnit(morvane::uia::TextPatternRangeEndpoint_Start, morvane::uia::TextUnit_Character, -2, &moved);
    EXPECT_EQ(moved, -2);
    characters->MoveEndpointByUnit(morvane::uia::TextPatternRangeEndpoint_End, morvane::uia::TextUnit_Character, 3, &moved);
    EXPECT_EQ(RangeText(characters.get()), ScreenLine(memo, kLines / 2 - 1).substr(ScreenLine(memo, kLines / 2 - 1).size() - 1) + L"\r\n" +
                                               ScreenLine(memo, kLines / 2).substr(0, 3));
  }

  // The caret after the keys, and the selection Shift makes.
  ::SetFocus(memo_window);
  PumpPending();
  Type({VK_DOWN, VK_DOWN, VK_END});
  BOOL active = FALSE;
  Held<ITextRangeProvider> caret;
  ASSERT_EQ(text->GetCaretRange(&active, caret.out()), S_OK);
  EXPECT_TRUE(active);
  EXPECT_EQ(RangeText(caret.get()), L"");
  {
    Held<ITextRangeProvider> before_caret;
    text->get_DocumentRange(before_caret.out());
    before_caret->MoveEndpointByRange(morvane::uia::TextPatternRangeEndpoint_End, caret.get(), morvane::uia::TextPatternRangeEndpoint_Start);
    EXPECT_EQ(RangeText(before_caret.get()),
              ScreenLine(memo, 0) + L"\r\n" + ScreenLine(memo, 1) + L"\r\n" + ScreenLine(memo, 2));
  }
  Type({VK_HOME}, VK_SHIFT);
  SAFEARRAY* selections = nullptr;
  ASSERT_EQ(text->GetSelection(&selections), S_OK);
  const auto selected = Ranges(selections);
  ASSERT_EQ(selected.size(), 1u);
  // Shift+Home from the end of the line selects its text without the line end, unlike the line
  // range selected below.
  EXPECT_EQ(RangeText(selected[0].get()), ScreenLine(memo, 2));

  // A reader may select and scroll as the mouse would.
  Held<ITextRangeProvider> fifth = LineRange(text.get(), 5);
  ASSERT_EQ(fifth->Select(), S_OK);
  EXPECT_EQ(memo.SelectedBytes(), memo.LineBytes(5) + "\r\n");
  Held<ITextRangeProvider> last = LineRange(text.get(), kLines - 1);
  ASSERT_EQ(last->ScrollIntoView(TRUE), S_OK);
  EXPECT_GT(memo.FirstVisibleLine(), kLines - 40);

  // The rows in view, and where they are on the screen.
  SAFEARRAY* visible = nullptr;
  ASSERT_EQ(text->GetVisibleRanges(&visible), S_OK);
  const auto rows = Ranges(visible);
  ASSERT_FALSE(rows.empty());
  // One range for each row in view. The end of the view can lie past the last line when the memo
  // is scrolled to the bottom, so it is cut to the number of lines.
  EXPECT_EQ(static_cast<int64_t>(rows.size()), std::min<int64_t>(kLines, memo.viewport().EndOfView()) - memo.FirstVisibleLine());
  EXPECT_EQ(RangeText(rows[0].get()), ScreenLine(memo, memo.FirstVisibleLine()));
  SAFEARRAY* boxes = nullptr;
  ASSERT_EQ(rows[0]->GetBoundingRectangles(&boxes), S_OK);
  LONG high = -1;
  ::SafeArrayGetUBound(boxes, 1, &high);
  // A rectangle is four numbers: left, top, width and height. The highest index is therefore 3.
  EXPECT_EQ(high, 3) << "one rectangle";
  double box[4];
  for (LONG at = 0; at < 4; ++at) ::SafeArrayGetElement(boxes, &at, &box[at]);
  ::SafeArrayDestroy(boxes);
  RECT memo_on_screen{};
  ::GetWindowRect(memo_window, &memo_on_screen);
  EXPECT_GE(box[0], memo_on_screen.left);
  EXPECT_GE(box[1], memo_on_screen.top);
  EXPECT_GT(box[2], 0);
  EXPECT_LE(box[0] + box[2], memo_on_screen.right);
  EXPECT_EQ(box[3], memo.viewport().metrics().row_height);

  // Finding text, forward and back, with and without case.
  const std::string wanted_bytes = memo.LineBytes(kLines / 2);  // no other line holds it
  std::wstring wanted = morvane::ToScreenText(wanted_bytes);
  BSTR needle = ::SysAllocString(wanted.c_str());
  Held<ITextRangeProvider> found;
  ASSERT_EQ(document->FindText(needle, FALSE, FALSE, found.out()), S_OK);
  ASSERT_NE(found.get(), nullptr);
  EXPECT_EQ(RangeText(found.get()), wanted);
  int order = 0;
  // The text alone could match elsewhere, so the start is compared with that of the middle line.
  // The temporary range lives until the call has ended.
  found->CompareEndpoints(morvane::uia::TextPatternRangeEndpoint_Start, LineRange(text.get(), kLines / 2).get(),
                          morvane::uia::TextPatternRangeEndpoint_Start, &order);
  EXPECT_EQ(order, 0) << "found at the middle line's start";
  ::SysFreeString(needle);
  std::wstring lower = wanted;
  ::CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
  needle = ::SysAllocString(lower.c_str());
  Held<ITextRangeProvider> found_back;
  // The two flags are backward and ignore case. Searching from the other end with a lower-case
  // needle must give the same range as before.
  ASSERT_EQ(document->FindText(needle, TRUE, TRUE, found_back.out()), S_OK);
  ASSERT_NE(found_back.get(), nullptr);
  BOOL same = FALSE;
  found_back->Compare(found.get(), &same);
  EXPECT_TRUE(same);
  Held<ITextRangeProvider> not_found;
  // Finding nothing is no error: the call succeeds and hands back a null range.
  ASSERT_EQ(document->FindText(needle, FALSE, FALSE, not_found.out()), S_OK);
  EXPECT_EQ(not_found.get(), nullptr) << "case counts unless told";
  ::SysFreeString(needle);

  // Once the memo is gone, what a reader still holds says so.
  provider->AddRef();
  Held<IRawElementProviderSimple> kept(provider);
  window.reset();
  BSTR gone = nullptr;
  EXPECT_EQ(document->GetText(-1, &gone), static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE));
  EXPECT_EQ(kept->GetPropertyValue(UIA_NamePropertyId, &value), static_cast<HRESULT>(UIA_E_ELEMENTNOTAVAILABLE));
}

TEST_F(WindowTest, MemosTellReadersOfFocusCaretAndTextOnceOneAsksAndNotAtEveryPiece) {
  std::vector<std::pair<HWND, EVENTID>> events;
  morvane::SetAutomationEventsForTesting([&](HWND memo, EVENTID event) { events.push_back({memo, event}); });
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(form.hwnd());
  Click(Control(form, "CheckBox1"));
  const HWND memo_window = Control(form, "Memo2");
  form.displays().Memo2.AppendLine("before a reader asked");
  ::SetFocus(memo_window);
  PumpPast(300);  // past the memo's own timer for telling of its text
  EXPECT_TRUE(events.empty()) << "nobody follows a memo no reader has asked for";

  ::SetFocus(Control(form, "Button3"));
  form.form().MemoAt(TableIndex(morvane::layout::kTForm1Controls, "Memo2")).Automation();
  ::SetFocus(memo_window);
  PumpPending();
  using Seen = std::vector<std::pair<HWND, EVENTID>>;
  EXPECT_EQ(events, (Seen{{memo_window, morvane::uia::kFocusChangedEvent}}));
  events.clear();
  Type({VK_DOWN});
  EXPECT_EQ(events, (Seen{{memo_window, morvane::uia::kTextSelectionChangedEvent}}));
  events.clear();
  const auto appending = Clock::now();
  for (int line = 0; line < 1000; ++line) form.displays().Memo2.AppendLine("line " + std::to_string(line));
  const double append_seconds = std::chrono::duration<double>(Clock::now() - appending).count();
  EXPECT_TRUE(events.empty()) << "told once the text settles";
  // The scroll bar follows once the loop runs, not at every piece (which
  // took 10 ms a piece under Wine).
  SCROLLINFO scroll{};
  scroll.cbSize = sizeof scroll;
  scroll.fMask = SIF_RANGE;
  ::GetScrollInfo(memo_window, SB_VERT, &scroll);
  EXPECT_LT(scroll.nMax, 1000) << "the scroll bar was set as the lines came";
  const auto appended = Clock::now();
  ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
  // As long after the last change as in the Qt window (a timer may fire a
  // tick early).
  EXPECT_GE(Clock::now() - appended, std::chrono::milliseconds(morvane::kReaderTextSettlesMilliseconds - 20));
  PumpPending();
  EXPECT_EQ(events, (Seen{{memo_window, morvane::uia::kTextChangedEvent}}));
  ASSERT_TRUE(PumpUntil([&] {
    ::GetScrollInfo(memo_window, SB_VERT, &scroll);
    return scroll.nMax == 1000;
  }));
  std::printf("[ appending ] 1,000 lines in %.4f s\n", append_seconds);
}

TEST_F(WindowTest, AMemoHoldingA256MbLineIsReadByRangesInBoundedMemory) {
  constexpr int64_t kPieces = 256;
  constexpr int64_t kPiece = int64_t{1} << 20;
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  ::SetForegroundWindow(form.hwnd());
  Click(Control(form, "CheckBox1"));
  morvane::TextDisplay& display = form.displays().Memo2;
  morvane::MemoControl& memo = form.form().MemoAt(TableIndex(morvane::layout::kTForm1Controls, "Memo2"));
  display.AppendLine("first");
  {
    std::string piece(static_cast<size_t>(kPiece), 'x');
    for (int64_t at = 0; at < kPieces; ++at) {
      // The piece in the middle starts with a mark, at character 128 * 1,048,576 = 134,217,728 of
      // the line. The mark is taken out again right after, so it occurs once.
      if (at == kPieces / 2) piece.replace(0, 6, "MIDDLE");
      display.Append(piece);
      if (at == kPieces / 2) piece.replace(0, 6, "xxxxxx");
    }
  }
  display.AppendLine("END");
  display.Append("last");
  // The pieces carry no line end, so they and "END" form one line of 268,435,456 + 3 characters.
  // "last" then stands alone on the third line.
  const int64_t long_line = kPieces * kPiece + 3;
  ASSERT_EQ(memo.LineCount(), 3);
  PumpPending();

  const size_t peak_before = PeakMemory();
  const auto start = Clock::now();
  Held<ITextProvider2> text = TextPatternOf(memo.Automation());
  ASSERT_NE(text.get(), nullptr);
  using morvane::uia::TextPatternRangeEndpoint_End;
  using morvane::uia::TextPatternRangeEndpoint_Start;
  using morvane::uia::TextUnit_Character;
  int moved = 0;

  // The text, and the long line's: at most the limit at once.
  Held<ITextRangeProvider> document;
  text->get_DocumentRange(document.out());
  EXPECT_EQ(RangeText(document.get()).size(), static_cast<size_t>(morvane::MemoAutomation::kTextLimit));
  Held<ITextRangeProvider> line = LineRange(text.get(), 1);
  const std::wstring line_start = RangeText(line.get());
  EXPECT_EQ(line_start.size(), static_cast<size_t>(morvane::MemoAutomation::kTextLimit));
  EXPECT_EQ(line_start.find_first_not_of(L'x'), std::wstring::npos);
  EXPECT_EQ(RangeText(line.get(), 10), L"xxxxxxxxxx");

  // Its middle and its end, by characters.
  Held<ITextRangeProvider> middle = LineRange(text.get(), 1);
  middle->MoveEndpointByRange(TextPatternRangeEndpoint_End, middle.get(), TextPatternRangeEndpoint_Start);
  // The distance fits an int, the type the interface takes. The range was made empty before, so
  // the move sets it down on the mark.
  ASSERT_EQ(middle->Move(TextUnit_Character, static_cast<int>(kPieces / 2 * kPiece), &moved), S_OK);
  EXPECT_EQ(moved, kPieces / 2 * kPiece);
  middle->MoveEndpointByUnit(TextPatternRangeEndpoint_End, TextUnit_Character, 6, &moved);
  EXPECT_EQ(RangeText(middle.get()), L"MIDDLE");
  Held<ITextRangeProvider> end = LineRange(text.get(), 1);
  // The empty range now stands behind the line end. Five characters back are the line end, counted
  // as one, then D, N, E and one x.
  end->MoveEndpointByRange(TextPatternRangeEndpoint_Start, end.get(), TextPatternRangeEndpoint_End);
  end->MoveEndpointByUnit(TextPatternRangeEndpoint_Start, TextUnit_Character, -5, &moved);
  EXPECT_EQ(moved, -5);
  EXPECT_EQ(RangeText(end.get()), L"xEND\r\n");

  // Found near the end at once, and not found after reading it all in pieces.
  BSTR needle = ::SysAllocString(L"END");
  Held<ITextRangeProvider> found;
  // Searching backward from the line's end meets the text at once. The step back by one character
  // then shows that it is the END after the long run.
  ASSERT_EQ(line->FindText(needle, TRUE, FALSE, found.out()), S_OK);
  ASSERT_NE(found.get(), nullptr);
  found->MoveEndpointByUnit(TextPatternRangeEndpoint_Start, TextUnit_Character, -1, &moved);
  EXPECT_EQ(RangeText(found.get()), L"xEND");
  ::SysFreeString(needle);
  needle = ::SysAllocString(L"absent");
  const auto search_start = Clock::now();
  Held<ITextRangeProvider> absent;
  // Nothing matches, so this search has to go through the whole text. It is the costliest call
  // here and is timed by itself.
  ASSERT_EQ(document->FindText(needle, FALSE, TRUE, absent.out()), S_OK);
  const double search_seconds = std::chrono::duration<double>(Clock::now() - search_start).count();
  EXPECT_EQ(absent.get(), nullptr);
  ::SysFreeString(needle);

  // The rows in view hold what fits, and the line's box is the memo's width.
  SAFEARRAY* visible = nullptr;
  ASSERT_EQ(text->GetVisibleRanges(&visible), S_OK);
  const auto rows = Ranges(visible);
  ASSERT_EQ(rows.size(), 3u);
  // The row's range is cut to the columns in view instead of covering the 256 MB line.
  EXPECT_EQ(static_cast<int64_t>(RangeText(rows[1].get()).size()), memo.viewport().VisibleColumns());
  SAFEARRAY* boxes = nullptr;
  ASSERT_EQ(line->GetBoundingRectangles(&boxes), S_OK);
  LONG high = -1;
  ::SafeArrayGetUBound(boxes, 1, &high);
  EXPECT_EQ(high, 3);
  double width = 0;
  // Index 2 is the width; the rectangle ends at the memo's edge, however long the line is.
  LONG at = 2;
  ::SafeArrayGetElement(boxes, &at, &width);
  ::SafeArrayDestroy(boxes);
  RECT client{};
  ::GetClientRect(Control(form, "Memo2"), &client);
  EXPECT_LE(width, client.right);

  // The caret at the line's end, after the keys.
  ::SetFocus(Control(form, "Memo2"));
  PumpPending();
  Type({VK_DOWN, VK_END});
  EXPECT_EQ(memo.caret(), (morvane::MemoControl::Position{1, long_line}));
  BOOL active = FALSE;
  Held<ITextRangeProvider> caret;
  ASSERT_EQ(text->GetCaretRange(&active, caret.out()), S_OK);
  caret->MoveEndpointByUnit(TextPatternRangeEndpoint_Start, TextUnit_Character, -3, &moved);
  EXPECT_EQ(RangeText(caret.get()), L"END");
  Type({VK_HOME}, VK_SHIFT);
  SAFEARRAY* selections = nullptr;
  ASSERT_EQ(text->GetSelection(&selections), S_OK);
  const auto selected = Ranges(selections);
  ASSERT_EQ(selected.size(), 1u);
  // The selection covers the whole long line, and its text is still handed out up to the limit.
  EXPECT_EQ(RangeText(selected[0].get()).size(), static_cast<size_t>(morvane::MemoAutomation::kTextLimit));

  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const size_t peak_after = PeakMemory();
  std::printf("[ 256 MB line ] the reader's calls took %.3f s (a search through it all %.3f s); peak memory %.1f MB before them, "
              "%.1f MB after\n",
              seconds, search_seconds, static_cast<double>(peak_before) / (1 << 20), static_cast<double>(peak_after) / (1 << 20));
  // The peak cannot fall, so the difference is not negative. At most 32 MiB may be added while a
  // line of 256 MiB is read, searched and selected.
  EXPECT_LT(peak_after - peak_before, size_t{32} << 20) << "bounded whatever the line's size";
}

// What the core and the provider say of a link, and its Invoke followed.
// A link as a reader meets it: announced as a link, named `name` (an
// address link by the address it shows, `help` its purpose), focusable,
// and followed by its Invoke.
void ExpectALinkReadersFollow(HWND link, const wchar_t* name, const wchar_t* help = nullptr) {
  void* node = nullptr;
  ASSERT_TRUE(SUCCEEDED(UiaNodeFromHandle(link, &node)) && node != nullptr);
  VARIANT value;
  ::VariantInit(&value);
  EXPECT_EQ(UiaGetPropertyValue(node, UIA_ControlTypePropertyId, &value), S_OK);
  // These answers come through UI Automation's core, as a client would get them. The provider is
  // then asked directly for the pattern that follows the link.
  EXPECT_EQ(value.lVal, morvane::uia::kHyperlinkControlType) << "announced as a link";
  ::VariantClear(&value);
  EXPECT_EQ(UiaGetPropertyValue(node, UIA_NamePropertyId, &value), S_OK);
  if (value.vt == VT_BSTR) {
    EXPECT_STREQ(value.bstrVal, name);
  } else {
    ADD_FAILURE() << "no name";
  }
  ::VariantClear(&value);
  if (help != nullptr) {
    EXPECT_EQ(UiaGetPropertyValue(node, UIA_HelpTextPropertyId, &value), S_OK);
    EXPECT_TRUE(value.vt == VT_BSTR && std::wstring(value.bstrVal) == help) << "its purpose as help text";
    ::VariantClear(&value);
  }
  EXPECT_EQ(UiaGetPropertyValue(node, UIA_IsKeyboardFocusablePropertyId, &value), S_OK);
  EXPECT_TRUE(value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE) << "focusable";
  ::VariantClear(&value);
  UiaNodeRelease(node);
  // The reference that comes with the provider is released when this goes.
  Held<IRawElementProviderSimple> provider(morvane::LinkAutomationOf(link));
  ASSERT_NE(provider.get(), nullptr);
  Held<IUnknown> pattern;
  ASSERT_EQ(provider->GetPatternProvider(UIA_InvokePatternId, pattern.out()), S_OK);
  Held<morvane::uia::IInvokeProvider> invoke;
  ASSERT_EQ(pattern->QueryInterface(morvane::uia::kInvokeProviderId, reinterpret_cast<void**>(invoke.out())), S_OK);
  EXPECT_EQ(invoke->Invoke(), S_OK);
}

TEST_F(WindowTest, LinksAreAnnouncedAsLinksThatAReaderFollowsAsAClick) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  Click(Control(form, "CheckBox1"));
  ExpectALinkReadersFollow(Control(form, "Image1"), L"Home page");
  // Lets messages that Invoke may have posted run before the openings are counted.
  PumpPending();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].owner, form.hwnd());
  EXPECT_EQ(opened_[0].address, L"https://www.brintox.example/");
  EXPECT_EQ(morvane::LinkAutomationOf(Control(form, "Label1")), nullptr) << "a label is no link";

  using About = morvane::layout::TForm2Control;
  After(100, [&] {
    ASSERT_NE(Form2, nullptr);
    const auto& about = Form2->form();
    ExpectALinkReadersFollow(about.Control(About::Image1), L"Home page");
    ExpectALinkReadersFollow(about.Control(About::Label3), L"www.brintox.example", L"Home page");
    ExpectALinkReadersFollow(about.Control(About::Label4), L"morvane@brintox.example", L"E-mail");
    // The links follow the designed OK in Tab order, and Enter opens the
    // focused one as a click does.
    ::SetFocus(about.Control(About::Button1));
    for (const About link : {About::Image1, About::Label3, About::Label4}) {
      // The key is handed straight to the dialog key handling, so the test does not depend on the
      // box being in the foreground. The message is aimed at whichever control has the focus at
      // that moment.
      MSG tab{Form2->hwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
      tab.hwnd = ::GetFocus();
      morvane::DispatchWithDialogKeys(tab);
      EXPECT_EQ(::GetFocus(), about.Control(link));
    }
    MSG enter{::GetFocus(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    morvane::DispatchWithDialogKeys(enter);
    // Closing is put off by 100 ms, so that the box's loop first handles what the links and Enter
    // have left in the queue.
    After(100, [] { Click(Form2->form().Control(About::Button1)); });
  });
  ::SendMessageW(form.hwnd(), WM_COMMAND, MAKEWPARAM(50, 0), 0);  // the "About" menu item
  // One opening from the logo, three from the box's links by Invoke and one by Enter. Number 2 is
  // therefore the address label and numbers 3 and 4 are the mail link.
  ASSERT_EQ(opened_.size(), 5u);
  EXPECT_EQ(opened_[2].address, L"https://www.brintox.example/");
  EXPECT_EQ(opened_[3].address, L"mailto:morvane@brintox.example?subject=Morvane-questions");
  EXPECT_EQ(opened_[4].address, L"mailto:morvane@brintox.example?subject=Morvane-questions") << "Enter on the last link";
}

// Pixels of a control that are not its background, as drawn now.
int64_t InkOf(HWND control) {
  ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  RECT client{};
  ::GetClientRect(control, &client);
  const HDC context = ::GetDC(control);
  const COLORREF background = ::GetPixel(context, client.right - 1, client.bottom - 1);
  int64_t ink = 0;
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) ink += ::GetPixel(context, x, y) != background ? 1 : 0;
  }
  ::ReleaseDC(control, context);
  return ink;
}

// The ink of `text` in a plain static control of the system's own, in the
// face, size and weight `font` gives.
int64_t SystemInkOf(const std::wstring& text, LOGFONTW font) {
  const HWND window = ::CreateWindowW(L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 60, nullptr, nullptr, nullptr,
                                      nullptr);
  const HWND label = ::CreateWindowW(L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 400, 60, window, nullptr,
                                     nullptr, nullptr);
  const HFONT handle = ::CreateFontIndirectW(&font);
  ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(handle), FALSE);
  PumpPending();
  const int64_t ink = InkOf(label);
  ::DestroyWindow(window);
  ::DeleteObject(handle);
  return ink;
}

// The copyright and authors lines are designed bold: their strokes are
// drawn heavier than the same text in the regular weight of that face,
// where the system draws that face's bold heavier at all (Wine does not
// for fonts-wine's Tahoma at 13 pixels: a plain static control shows as
// many pixels of ink in either weight).
TEST_F(WindowTest, AboutBoxBoldLabelsAreDrawnBold) {
  {
    LOGFONTW probe{};
    probe.lfHeight = -::MulDiv(10, static_cast<int>(morvane::WindowDpi(nullptr)), 72);
    probe.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(probe.lfFaceName, L"Tahoma");
    const int64_t regular = SystemInkOf(L"(c) 2026 Brintox", probe);
    probe.lfWeight = FW_BOLD;
    const int64_t bold = SystemInkOf(L"(c) 2026 Brintox", probe);
    if (bold * 100 < regular * 120) {
      GTEST_SKIP() << "the system's own static control draws Tahoma's bold with " << bold << " pixels of ink, "
                   << regular << " in the regular weight";
    }
  }
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  PumpPending();
  using About = morvane::layout::TForm2Control;
  After(100, [&] {
    ASSERT_NE(Form2, nullptr);
    for (const About name : {About::Label1, About::Label2}) {
      const HWND label = Form2->form().Control(name);
      const auto bold_font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
      LOGFONTW regular_face{};
      ::GetObjectW(bold_font, sizeof regular_face, &regular_face);
      EXPECT_EQ(regular_face.lfWeight, FW_BOLD);
      const int64_t bold_ink = InkOf(label);
      regular_face.lfWeight = FW_NORMAL;
      const HFONT regular_font = ::CreateFontIndirectW(&regular_face);
      ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(regular_font), FALSE);
      const int64_t regular_ink = InkOf(label);
      ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(bold_font), FALSE);
      ::DeleteObject(regular_font);
      EXPECT_GE(bold_ink * 100, regular_ink * 120) << "ink " << bold_ink << " bold, " << regular_ink << " regular";
    }
    Click(Form2->form().Control(About::Button1));
  });
  ::SendMessageW(form.hwnd(), WM_COMMAND, MAKEWPARAM(50, 0), 0);  // the "About" menu item
}

TEST_F(WindowTest, CommandLineTakesAFolderOrAFileInItAndRefusesTheRest) {
  std::filesystem::create_directory("data");
  WriteFile("data/a.aqi", "h\rabc");
  using morvane::WindowCommandLine;
  using Action = WindowCommandLine::Action;
  const struct {
    std::vector<std::string> arguments;
    Action action;
    std::string folder_or_message;
  } cases[] = {
      {{}, Action::kStart, ""},
      {{"data"}, Action::kStart, "data"},
      {{"data\\a.aqi"}, Action::kStart, "data\\"},
      {{"--", "data"}, Action::kStart, "data"},
      {{"missing"}, Action::kRefuse, "\"missing\" does not exist"},
      {{"data", "data"}, Action::kRefuse, "unexpected argument \"data\""},
      {{"-x"}, Action::kRefuse, "unrecognized option \"-x\""},
      {{"--version"}, Action::kVersion, "morvane " + std::string(morvane::kProgramVersion)},
  };
  for (const auto& [arguments, action, expected] : cases) {
    SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.back());
    const WindowCommandLine parsed = morvane::ParseWindowCommandLine(arguments, {.slash_question_is_help = true});
    EXPECT_EQ(parsed.action, action);
    EXPECT_EQ(action == Action::kStart ? parsed.folder : parsed.message, expected);
  }
  EXPECT_EQ(morvane::ParseWindowCommandLine({"/?"}, {.slash_question_is_help = true}).action, Action::kHelp);
}

// ---- Ending the program, in a child process --------------------------------

constexpr char kExitIdle[] = "--scenario-exit-idle";
// The names share the start "--scenario-", by which main tells a child from a test run.
constexpr char kExitDuringPause[] = "--scenario-exit-during-pause";
constexpr char kCloseDuringPause[] = "--scenario-close-during-pause";

DWORD RunScenario(const char* scenario) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The child is this same program. Its path is quoted, since it may hold blanks, and the scenario
  // arrives as the one argument after it.
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + morvane::WideFromUtf8(scenario);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the string's own buffer. No directory is
  // given, so the child works in this test's directory and finds its files.
  if (!::CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << scenario << ": the child could not be started, system error " << ::GetLastError();
    // No scenario ends with 999, so a child that did not start fails the caller's comparison too.
    return 999;
  }
  ::WaitForSingleObject(process.hProcess, 60'000);
  // A child still running after the minute gives STILL_ACTIVE, 259, which is neither of the
  // expected values.
  DWORD status = 999;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return status;
}

TEST_F(WindowTest, ExitEndsWithStatusOneAtOnceAndClosingStopsTheRunBetweenFilesWithZero) {
  EXPECT_EQ(RunScenario(kExitIdle), 1u);
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rdef");
  EXPECT_EQ(RunScenario(kExitDuringPause), 1u);
  EXPECT_TRUE(Exists("A.txt"));
  EXPECT_FALSE(Exists("B.txt")) << "Exit ends the run with its pause";
  // Removed so that the next scenario has to write it again for the check after it to hold.
  std::filesystem::remove("A.txt");
  EXPECT_EQ(RunScenario(kCloseDuringPause), 0u);
  EXPECT_TRUE(Exists("A.txt"));
  EXPECT_FALSE(Exists("B.txt")) << "closing stops the run between files";
}

// The program's own loop around a window told what to do.
int RunChildScenario(const std::string& scenario) {
  TForm1 form;
  form.Show(SW_SHOWNORMAL);
  if (scenario == kExitIdle) {
    After(0, [&] { Click(form.form().Control(morvane::layout::TForm1Control::Button2)); });
  } else {
    After(0, [&] {
      Click(form.form().Control(morvane::layout::TForm1Control::Button3));
      // Set before Convert is pressed, because that click returns after the run. The timer then
      // fires inside the run, where Exit or the close must take effect.
      After(300, [&] {
        if (scenario == kExitDuringPause) {
          Click(form.form().Control(morvane::layout::TForm1Control::Button2));
        } else {
          ::SendMessageW(form.hwnd(), WM_CLOSE, 0, 0);
        }
      });
      Click(form.form().Control(morvane::layout::TForm1Control::Button1));
    });
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) morvane::DispatchWithDialogKeys(message);
  // The loop ends with the quit message, and its wParam becomes the exit status of the process.
  return static_cast<int>(message.wParam);
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before the test framework sees the arguments: a child opens its window and returns
  // without running any test.
  if (argc == 2 && std::string(argv[1]).rfind("--scenario-", 0) == 0) return RunChildScenario(argv[1]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
