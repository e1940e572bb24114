// The batch tool as scripts use it: its output, its messages and its exit
// status.

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "test_support.h"

namespace morvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

ToolResult RunTool(const std::string& arguments) {
  const std::string command = std::string("'") + MORVANE_CONVERT_PATH + "' " + arguments +
                              " >.tool-out 2>.tool-err </dev/null";
  const int raw = std::system(command.c_str());
  ToolResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(".tool-out"), ReadFile(".tool-err")};
  std::remove(".tool-out");
  std::remove(".tool-err");
  return result;
}

TEST(BatchTool, ConvertsTheCurrentDirectory) {
  TempDir dir;
  WriteFile("a.aqi", "h\r1,2,3\r");
  WriteFile("b.aqi", "h\rab");
  WriteFile("c.aqi", "h\rxyz");
  ToolResult result = RunTool("");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "3 \".aqi\" files\nWritten: A.txt\nRejected: B.AQI\nWritten: C.txt\nErrors in 1 files\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFile("A.txt"), "A,I,201,200,3\r\n");
  EXPECT_EQ(ReadFile("C.txt"), "C,I,20xyz\r\n");

  std::remove("b.aqi");
  result = RunTool("");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "2 \".aqi\" files\nWritten: A.txt\nWritten: C.txt\nNo errors found\n");
}

TEST(BatchTool, ConvertsTheDirectoryGivenAsArgument) {
  TempDir dir;
  std::filesystem::create_directory("data dir");
  WriteFile("data dir/x.aqi", "h\rabc");
  const ToolResult result = RunTool("'data dir'");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadFile("data dir/X.txt"), "X,I,20abc\r\n");
}

TEST(BatchTool, ReportsFailuresOnStandardErrorWithStatusTwo) {
  TempDir dir;
  ToolResult result = RunTool("");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "morvane-convert: In Morvane`s directory \"" + std::filesystem::current_path().string() +
                            "\" there are no \".aqi\" files\n");

  WriteFile("a.aqi", "h\rabc");
  WriteFile("A.txt", "locked");
  ::chmod("A.txt", 0444);
  result = RunTool("");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "1 \".aqi\" files\n");
  EXPECT_EQ(result.err, "morvane-convert: File access denied\n");

  result = RunTool("no-such-directory");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "morvane-convert: File not found\n");
}

TEST(BatchTool, AnswersHelpVersionAndBadArguments) {
  TempDir dir;
  ToolResult result = RunTool("--help");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Usage: morvane-convert [DIRECTORY]"), std::string::npos);
  result = RunTool("--version");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "morvane-convert 1.05 beta\n");
  result = RunTool("--bogus");
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("unexpected argument \"--bogus\""), std::string::npos);
  result = RunTool("one two");
  EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace morvane
