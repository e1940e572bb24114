// SPDX-License-Identifier: MIT
// The converter on Windows: UTF-16 names and their single-byte listed names,
// the read-only attribute, sharing, case-blind names, the error codes.

#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion_run.h"
#include "conversion_run_fixture.h"
#include "failure.h"
#include "system_errors.h"
#include "platform_testing.h"

namespace morvane {
namespace {

using test::ConversionRunTest;
using test::Exists;
using test::ReadFile;
using test::ListedNames;
using test::WriteFile;

TEST(WindowsErrorMessages, MapWindowsCodesOntoTheKnownMessages) {
  const std::vector<std::pair<int, std::string>> cases = {
      {ERROR_FILE_NOT_FOUND, "File not found"},  {ERROR_PATH_NOT_FOUND, "Invalid filename"},
      {ERROR_TOO_MANY_OPEN_FILES, "Too many open files"}, {ERROR_ACCESS_DENIED, "File access denied"},
      {ERROR_DISK_FULL, "Disk full"},             {ERROR_HANDLE_DISK_FULL, "Disk full"},
      {ERROR_SHARING_VIOLATION, "I/O error 32"},
  };
  for (const auto& [code, message] : cases) EXPECT_EQ(IoError(code).what(), message) << code;
}

// The ANSI code page is 1252 here (the test prefix pins it): "é" has the
// byte 0xE9 there, "Ω" has none.
TEST_F(ConversionRunTest, NamesBecomeAnsiTextWhileTheFilesKeepTheirUtf16Names) {
  WriteFile(std::filesystem::path(L"\u00e9t\u00e9.aqi"), "h\rabc");
  WriteFile(std::filesystem::path(L"\u03a9mega.aqi"), "h\rdef");
  List();
  ASSERT_EQ(GetACP(), 1252u);
  EXPECT_EQ(ListedNames(files_), (std::vector<std::string>{"?MEGA.AQI", "\xe9T\xe9.AQI"}));
  Convert();
  // Inside the files the stem is single-byte text; on disk, and as the run
  // tells it (its disk name, UTF-8), each output is named from its input's
  // own UTF-16 name.
  EXPECT_EQ(ReadFile(std::filesystem::path(L"\u00e9T\u00e9.txt")), "\xe9T\xe9,I,20abc\r\n");
  EXPECT_EQ(ReadFile(std::filesystem::path(L"\u03a9MEGA.txt")), "?MEGA,I,20def\r\n");
  EXPECT_EQ(Written(), "\xce\xa9MEGA.txt\r\n\xc3\xa9T\xc3\xa9.txt\r\n");
}

TEST_F(ConversionRunTest, AnOutputInAnotherCaseIsReplacedUnderItsOwnName) {
  WriteFile("data.aqi", "h\rabc");
  WriteFile("data.txt", "old");
  List();
  Convert();
  EXPECT_EQ(ReadFile("data.txt"), "DATA,I,20abc\r\n");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"data.aqi", "data.txt"}));  // not renamed to DATA.txt
}

TEST_F(ConversionRunTest, AnInputHeldOpenWithoutSharingStopsTheRun) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rdef");
  List();
  const HANDLE held = ::CreateFileW(L"b.aqi", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string message = ConvertExpectingFailure();
  ::CloseHandle(held);
  EXPECT_EQ(message, "I/O error 32");  // ERROR_SHARING_VIOLATION
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n");
  EXPECT_FALSE(Exists("B.txt"));
}

TEST_F(ConversionRunTest, AReadOnlyOutputIsRefusedBeforeAnythingIsWritten) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("A.txt", "keep me");
  ASSERT_TRUE(::SetFileAttributesW(L"A.txt", FILE_ATTRIBUTE_READONLY));
  List();
  EXPECT_EQ(ConvertExpectingFailure(), "File access denied");
  EXPECT_EQ(converted_.text, "");  // refused before the first converted line
  ::SetFileAttributesW(L"A.txt", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadFile("A.txt"), "keep me");
  EXPECT_EQ(test::DirectoryNames(), (std::set<std::string>{"a.aqi", "A.txt"}));
}

TEST_F(ConversionRunTest, AReplacedOutputKeepsItsAttributes) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("A.txt", "old");
  ASSERT_TRUE(::SetFileAttributesW(L"A.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  List();
  Convert();
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n");
  EXPECT_NE(::GetFileAttributesW(L"A.txt") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(ConversionRunTest, AListingCutShortIsAFailure) {
  for (const char* name : {"a.aqi", "b.aqi", "c.aqi", "d.aqi", "e.aqi", "f.aqi", "g.aqi", "h.aqi"}) WriteFile(name, "h\rabc");
  std::string message;
  {
    const test::ScopedHook failing(SetDirectoryReadFaultForTesting,
                                   test::DirectoryReadsFailingAfter(5, ERROR_IO_DEVICE));
    message = test::FailureMessageOf([this] { List(); });
  }
  // (What the window's list shows then is the window model's, the same on
  // both systems: show_files_test.cpp.)
  EXPECT_EQ(message, "I/O error " + std::to_string(ERROR_IO_DEVICE));
}


// An output name that is only another file's 8.3 short name stops the run
// with a message naming both; that file is never touched.
TEST_F(ConversionRunTest, AnOutputNameThatIsAnotherFilesShortNameTouchesNothing) {
  WriteFile("quarterly report.txt", "the report");
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(L"quarterly report.txt", &entry);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  ::FindClose(search);
  std::wstring short_name = entry.cAlternateFileName;  // QUAR~I04.TXT, say
  if (short_name.empty()) GTEST_SKIP() << "this file system gives no short names";
  ASSERT_TRUE(short_name.ends_with(L".TXT"));
  std::wstring input = short_name.substr(0, short_name.size() - 4) + L".aqi";
  for (wchar_t& character : input) character = static_cast<wchar_t>(std::towlower(character));
  WriteFile(std::filesystem::path(input), "h\rabc");
  List();
  const std::string output = std::filesystem::path(short_name.substr(0, short_name.size() - 4) + L".txt").string();
  for (const unsigned threads : {0u, 2u}) {
    const std::string message = test::FailureMessageOf([&] {
      test::RecordingReport report;
      test::ConvertOnThreads(threads, files_, report);
    });
    EXPECT_EQ(message, "\"" + output + "\" is the short name of \"quarterly report.txt\", which is not replaced") << threads;
    EXPECT_EQ(ReadFile("quarterly report.txt"), "the report") << threads;
    EXPECT_EQ(test::DirectoryNames(), (std::set<std::string>{std::filesystem::path(input).string(), "quarterly report.txt"}))
        << threads;
  }
  // A dry run refuses it with the run's message.
  test::RecordingReport report;
  const std::string message = test::FailureMessageOf([&] {
    const Folder here = test::Here();
    CheckFiles(files_, RunFolders{here, here}, report, {});
  });
  EXPECT_EQ(message, "\"" + output + "\" is the short name of \"quarterly report.txt\", which is not replaced");
  EXPECT_EQ(report.lines, std::vector<std::string>{});
}

// An output that another program holds open cannot be replaced: the run
// fails there, the old output stays, and nothing else is left.
TEST_F(ConversionRunTest, AnOutputHeldOpenIsNotReplacedAndNothingIsLeft) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("A.txt", "held");
  List();
  const HANDLE held = ::CreateFileW(L"A.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string message = ConvertExpectingFailure();
  ::CloseHandle(held);
  EXPECT_NE(message, "(no failure)");
  EXPECT_EQ(ReadFile("A.txt"), "held");
  EXPECT_EQ(test::DirectoryNames(), (std::set<std::string>{"a.aqi", "A.txt"}));
}

}  // namespace
}  // namespace morvane
