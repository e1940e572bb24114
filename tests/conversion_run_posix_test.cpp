// SPDX-License-Identifier: MIT
// "Convert --->" where names are bytes and case matters, and the system's
// error codes are errno's.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion_run_fixture.h"
#include "failure.h"

namespace morvane {
namespace {

using test::ConversionRunTest;
using test::DirectoryNames;
using test::Exists;
using test::ReadFile;
using test::WriteFile;

TEST_F(ConversionRunTest, AReplacedOutputKeepsItsPermissions) {
  WriteFile("a.aqi", "h\rfirst");
  WriteFile("A.txt", "older");
  ::chmod("A.txt", 0640);
  List();
  Convert();
  struct stat status {};
  ASSERT_EQ(::stat("A.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(ConversionRunTest, AFifoIsRefusedWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo("pipe.aqi", 0644), 0);
  List();
  EXPECT_EQ(ConvertExpectingFailure(), "File access denied");
}

TEST_F(ConversionRunTest, AnOutputInAnotherCaseIsReplacedWhenItIsTheOnlyMatch) {
  WriteFile("data.aqi", "h\rabc");
  WriteFile("data.txt", "old");
  WriteFile("more.aqi", "h\rdef");
  WriteFile("More.txt", "old");
  WriteFile("MORE.txt", "old");
  List();
  Convert();
  EXPECT_EQ(ReadFile("data.txt"), "DATA,I,20abc\r\n");
  EXPECT_FALSE(Exists("DATA.txt"));
  EXPECT_EQ(ReadFile("MORE.txt"), "MORE,I,20def\r\n");  // the exact name wins
  EXPECT_EQ(ReadFile("More.txt"), "old");
}


TEST_F(ConversionRunTest, TwoInputsForOneOutputStopTheRunInsteadOfOverwriting) {
  WriteFile("a.aqi", "h\rfrom lower");
  WriteFile("A.aqi", "h\rfrom upper");
  List();
  const std::string first = displays_.ListBox1.entries[0].disk_name;
  const std::string second = displays_.ListBox1.entries[1].disk_name;
  EXPECT_EQ(ConvertExpectingFailure(),
            "The files \"" + first + "\" and \"" + second + "\" would both be converted to \"A.txt\"");
  EXPECT_EQ(ReadFile("A.txt"), first == "a.aqi" ? "A,I,20from lower\r\n" : "A,I,20from upper\r\n");
}


TEST(ErrorMessages, MapSystemCodesOntoTheKnownMessages) {
  const std::vector<std::pair<int, std::string>> cases = {
      {ENOENT, "File not found"},       {ENAMETOOLONG, "Invalid filename"}, {EMFILE, "Too many open files"},
      {ENFILE, "Too many open files"},  {EACCES, "File access denied"},   {EISDIR, "File access denied"},
      {ENOSPC, "Disk full"},            {EIO, "I/O error " + std::to_string(EIO)},
  };
  for (const auto& [code, message] : cases) EXPECT_EQ(IoError(code).what(), message) << code;
}

}  // namespace
}  // namespace morvane
