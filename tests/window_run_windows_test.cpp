// SPDX-License-Identifier: MIT
// The window's run over names that Windows keeps in UTF-16.

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window_run_fixture.h"

namespace morvane {
namespace {

using test::ListedNames;
using test::WindowRunTest;
using test::WriteFile;

// The ANSI code page is 1252 here (the test prefix pins it): "é" has the
// byte 0xE9 there, "Ω" has none. The displays show single-byte text.
TEST_F(WindowRunTest, NamesAreShownAsAnsiText) {
  WriteFile(std::filesystem::path(L"\u00e9t\u00e9.aqi"), "h\rabc");
  WriteFile(std::filesystem::path(L"\u03a9mega.aqi"), "h\rdef");
  List();
  ASSERT_EQ(GetACP(), 1252u);
  EXPECT_EQ(ListedNames(displays_), (std::vector<std::string>{"?MEGA.AQI", "\xe9T\xe9.AQI"}));
  Convert();
  EXPECT_EQ(displays_.Memo4.text, "?MEGA.txt\r\n\xe9T\xe9.txt\r\n");
}

}  // namespace
}  // namespace morvane
