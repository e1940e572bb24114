// SPDX-License-Identifier: MIT
// The batch tool as scripts use it: its output, its messages and its exit
// status.

#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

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

// Every fchmod or fsync of the tool fails with `error` (strace's fault
// injection). LeakSanitizer cannot work under ptrace: it is off there.
std::string FailingEvery(const char* call, const char* error) {
  return std::string("env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e inject=") + call +
         ":error=" + error;
}

// A sanitizer reserves far more address space than a memory limit leaves.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// `under`: a command the tool runs under (strace, prlimit), or empty.
ToolResult RunTool(const std::string& arguments, const std::string& under = {}) {
  const std::string command = under + " '" + MORVANE_CONVERT_PATH + "' " + arguments +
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
            "3 \".aqi\" files\nWritten: A.txt\nRejected: b.aqi\nWritten: C.txt\nErrors in 1 files\n");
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
  EXPECT_EQ(result.out, "1 \".aqi\" files\nErrors in 1 files\n");  // a failure ends the run, not the summary
  EXPECT_EQ(result.err, "morvane-convert: A.txt: cannot write: File access denied\n");

  result = RunTool("no-such-directory");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "morvane-convert: no-such-directory: cannot open: File not found\n");
}

TEST(BatchTool, AnswersHelpVersionAndBadArguments) {
  TempDir dir;
  for (const char* help : {"--help", "-h"}) {
    const ToolResult result = RunTool(help);
    EXPECT_EQ(result.status, 0) << help;
    EXPECT_EQ(result.out.rfind("Usage: morvane-convert [OPTION]... [DIRECTORY]...\n", 0), 0u) << help;
  }
  for (const char* version : {"--version", "-V"}) {
    const ToolResult result = RunTool(version);
    EXPECT_EQ(result.status, 0) << version;
    EXPECT_EQ(result.out, "morvane-convert 1.05 beta\n") << version;
  }
  ToolResult result = RunTool("--bogus");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "morvane-convert: unrecognized option \"--bogus\"\nTry \"morvane-convert --help\".\n");
  result = RunTool("-o");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "morvane-convert: option \"-o\" needs a folder\nTry \"morvane-convert --help\".\n");

  // "--" ends the options: a directory may then begin with a dash.
  std::filesystem::create_directory("-x");
  WriteFile("-x/a.aqi", "h\rabc");
  result = RunTool("-- -x");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile("-x/A.txt"), "A,I,20abc\r\n");
}

// Every file below the current directory with its bytes, and every folder.
std::map<std::string, std::string> TreeSnapshot() {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string path = entry.path().lexically_relative(".").string();
    if (path.starts_with(".tool-")) continue;
    tree[path] = entry.is_directory() ? "(folder)" : ReadFile(path);
  }
  return tree;
}

// Several directories in one run, outputs into another folder, a dry run and
// a quiet one, options after the operands. "{dir}" in a message stands for
// the directory the tool runs in.
TEST(BatchTool, TakesSeveralDirectoriesAnOutputFolderADryRunAndQuiet) {
  const std::string a = "A,I,20abc\r\n";
  const std::string c = "C,I,20xyz\r\n";
  const struct {
    const char* arguments;
    int status;
    std::string out, err;
    std::map<std::string, std::string> outputs;  // path -> bytes, or "(none)"
  } cases[] = {
      {"in1 in2", 1,
       "in1:\n2 \".aqi\" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files\n\n"
       "in2:\n1 \".aqi\" files\nWritten: C.txt\nNo errors found\n",
       "", {{"in1/A.txt", a}, {"in2/C.txt", c}}},
      {"empty in2", 2, "empty:\n",
       "morvane-convert: In Morvane`s directory \"{dir}/empty\" there are no \".aqi\" files\n", {{"in2/C.txt", "(none)"}}},
      {"-k empty in2", 2, "empty:\n\nin2:\n1 \".aqi\" files\nWritten: C.txt\nNo errors found\n",
       "morvane-convert: In Morvane`s directory \"{dir}/empty\" there are no \".aqi\" files\n", {{"in2/C.txt", c}}},
      {"in2 -q", 0, "No errors found\n", "", {{"in2/C.txt", c}}},
      {"in1 -q in2", 1, "in1:\nErrors in 1 files\n\nin2:\nNo errors found\n", "", {{"in2/C.txt", c}}},
      {"-o out in1 in2", 1,
       "in1:\n2 \".aqi\" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files\n\n"
       "in2:\n1 \".aqi\" files\nWritten: C.txt\nNo errors found\n",
       "", {{"out/A.txt", a}, {"out/C.txt", c}, {"in1/A.txt", "(none)"}, {"in2/C.txt", "(none)"}}},
      {"in1 in3 --output-dir out", 2,
       "in1:\n2 \".aqi\" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files\n\n"
       "in3:\n1 \".aqi\" files\nErrors in 1 files\n",
       "morvane-convert: The files \"{dir}/in1/a.aqi\" and \"{dir}/in3/a.aqi\" would both be converted to \"A.txt\"\n",
       {{"out/A.txt", a}}},
      {"-o plain.txt in2", 2, "", "morvane-convert: plain.txt: cannot open: Not a folder\n", {}},
      {"-o missing in2", 2, "",
       "morvane-convert: missing: cannot open: File not found\n", {{"in2/C.txt", "(none)"}}},
      {"-o in2 in2", 0, "1 \".aqi\" files\nWritten: C.txt\nNo errors found\n", "", {{"in2/C.txt", c}}},
      {"plain.txt", 2, "", "morvane-convert: plain.txt: cannot open: Not a folder\n", {}},
      {"-n in1 in3", 1,
       "in1:\n2 \".aqi\" files\nWould write: A.txt\nRejected: b.aqi\nErrors in 1 files\n\n"
       "in3:\n1 \".aqi\" files\nWould write: A.txt\nNo errors found\n",
       "", {{"in1/A.txt", "(none)"}, {"in3/A.txt", "(none)"}}},
      {"-nq in1", 1, "Errors in 1 files\n", "", {{"in1/A.txt", "(none)"}}},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.arguments);
    TempDir dir;
    for (const char* folder : {"in1", "in2", "in3", "empty", "out"}) std::filesystem::create_directory(folder);
    WriteFile("in1/a.aqi", "h\rabc");
    WriteFile("in1/b.aqi", "h\rab");
    WriteFile("in2/c.aqi", "h\rxyz");
    WriteFile("in3/a.aqi", "h\rdef");
    WriteFile("plain.txt", "not a folder");
    const std::map<std::string, std::string> before = TreeSnapshot();
    const ToolResult result = RunTool(test_case.arguments);
    EXPECT_EQ(result.status, test_case.status);
    EXPECT_EQ(result.out, test_case.out);
    std::string err = test_case.err;
    for (size_t at; (at = err.find("{dir}")) != std::string::npos;) err.replace(at, 5, std::filesystem::current_path().string());
    EXPECT_EQ(result.err, err);
    for (const auto& [path, bytes] : test_case.outputs) {
      EXPECT_EQ(test::Exists(path) ? ReadFile(path) : "(none)", bytes) << path;
    }
    if (std::string_view(test_case.arguments).starts_with("-n")) {
      EXPECT_EQ(TreeSnapshot(), before) << "a dry run changes nothing";
    }
  }
}

// Sets a file's modification time, to the nanosecond.
void SetModificationTime(const std::string& path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// --update converts only what changed, as make and cp -u judge it by the
// modification times; what it leaves is reported and counted.
TEST(BatchTool, UpdateConvertsOnlyTheFilesWhoseOutputIsMissingOrOlder) {
  constexpr time_t kInput = 1700000000;
  const std::string converted = "A,I,20abc\r\n";
  const struct {
    const char* what;
    const char* arguments;
    const char* output;       // the output present before the run, or null
    time_t output_seconds;    // its modification time, from the input's
    long output_nanoseconds;  // and below the second (the input's: 500)
    std::string out;
    std::string written;  // what the output holds after the run
  } cases[] = {
      {"no output", "-u", nullptr, 0, 0, "1 \".aqi\" files\nWritten: A.txt\nNo errors found; 0 up to date\n", converted},
      {"an older output", "-u", "A.txt", -10, 500, "1 \".aqi\" files\nWritten: A.txt\nNo errors found; 0 up to date\n",
       converted},
      {"older by a nanosecond", "-u", "A.txt", 0, 499,
       "1 \".aqi\" files\nWritten: A.txt\nNo errors found; 0 up to date\n", converted},
      {"equal to the nanosecond", "-u", "A.txt", 0, 500,
       "1 \".aqi\" files\nUp to date: A.txt\nNo errors found; 1 up to date\n", "old"},
      {"a newer output", "--update", "A.txt", 10, 0,
       "1 \".aqi\" files\nUp to date: A.txt\nNo errors found; 1 up to date\n", "old"},
      {"quiet: only the count", "-uq", "A.txt", 10, 0, "No errors found; 1 up to date\n", "old"},
      {"a case variant on disk", "-u", "a.txt", 10, 0,
       "1 \".aqi\" files\nUp to date: a.txt\nNo errors found; 1 up to date\n", "old"},
      {"in the output folder", "-u -o out", "out/A.txt", 10, 0,
       "1 \".aqi\" files\nUp to date: A.txt\nNo errors found; 1 up to date\n", "old"},
      {"beside the input while -o is given", "-u -o out", "A.txt", 10, 0,
       "1 \".aqi\" files\nWritten: A.txt\nNo errors found; 0 up to date\n", converted},
      {"a dry run shows it", "-nu", "A.txt", 10, 0,
       "1 \".aqi\" files\nUp to date: A.txt\nNo errors found; 1 up to date\n", "old"},
      {"without -u all is converted", "", "A.txt", 10, 0, "1 \".aqi\" files\nWritten: A.txt\nNo errors found\n",
       converted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory("out");
    WriteFile("a.aqi", "h\rabc");
    SetModificationTime("a.aqi", kInput, 500);
    if (c.output != nullptr) {
      WriteFile(c.output, "old");
      SetModificationTime(c.output, kInput + c.output_seconds, c.output_nanoseconds);
    }
    const ToolResult result = RunTool(c.arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    // The output the run writes or leaves: in -o's folder, else beside.
    const bool into_folder = std::string_view(c.arguments).find("-o") != std::string_view::npos;
    const std::string output = into_folder ? "out/A.txt" : c.output != nullptr ? c.output : "A.txt";
    EXPECT_EQ(test::Exists(output) ? ReadFile(output) : "(none)", c.written) << output;
  }

  // An output that is a link is judged by the time of what it points to,
  // not by the link's own.
  const struct {
    const char* what;
    time_t link_seconds, target_seconds;  // from the input's
    const char* out;
  } links[] = {
      {"an old link to a newer file", -100, 10, "1 \".aqi\" files\nUp to date: A.txt\nNo errors found; 1 up to date\n"},
      {"a new link to an older file", 100, -10, "1 \".aqi\" files\nWritten: A.txt\nNo errors found; 0 up to date\n"},
  };
  for (const auto& c : links) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile("a.aqi", "h\rabc");
    SetModificationTime("a.aqi", kInput, 500);
    WriteFile("target.txt", "old");
    SetModificationTime("target.txt", kInput + c.target_seconds, 0);
    std::filesystem::create_symlink("target.txt", "A.txt");
    const timespec link_times[2] = {{kInput + c.link_seconds, 0}, {kInput + c.link_seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "A.txt", link_times, AT_SYMLINK_NOFOLLOW), 0);
    const ToolResult result = RunTool("-u");
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0) << result.err;
  }

  // A touched input is converted again; a rejected one is judged again; the
  // collision of two inputs still stops the run.
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rab");
  ASSERT_EQ(RunTool("-u").status, 1);
  ToolResult again = RunTool("-u");
  EXPECT_EQ(again.out, "2 \".aqi\" files\nUp to date: A.txt\nRejected: b.aqi\nErrors in 1 files; 1 up to date\n");
  EXPECT_EQ(again.status, 1);
  SetModificationTime("a.aqi", std::time(nullptr) + 100, 0);
  again = RunTool("-u");
  EXPECT_EQ(again.out, "2 \".aqi\" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files; 0 up to date\n");
  std::filesystem::create_directory("other");
  WriteFile("other/a.aqi", "h\rdef");
  again = RunTool("-u -o . . other");
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("would both be converted to \"A.txt\""), std::string::npos) << again.err;
}

TEST(BatchTool, AReportThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  struct Case {
    const char* redirect;
    std::string err;
  };
  const Case cases[] = {
      {"--help >/dev/full", "morvane-convert: stdout: cannot write: Disk full\n"},
      {"--version >&-", "morvane-convert: stdout: cannot write: I/O error 9 (Bad file descriptor)\n"},
      {">/dev/full", "morvane-convert: stdout: cannot write: Disk full\n"},
  };
  for (const Case& c : cases) {
    const std::string command = std::string("'") + MORVANE_CONVERT_PATH + "' " + c.redirect + " 2>.tool-err </dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << c.redirect;
    EXPECT_EQ(ReadFile(".tool-err"), c.err) << c.redirect;
    // The report fails at its first line, before any file is converted.
    EXPECT_FALSE(test::Exists("A.txt")) << c.redirect;
  }
}

// A program started with a standard stream closed must not take an output
// for it: the report and the messages would end up inside converted files.
TEST(BatchTool, AClosedStandardStreamNeverEndsUpInAnOutput) {
  struct Case {
    const char* redirect;
    int status;
    bool converts;
  };
  const Case cases[] = {
      {"<&- >.tool-out 2>.tool-err", 2, true},
      {"</dev/null >&- 2>.tool-err", 2, false},  // the report fails at its first line
      {"</dev/null >.tool-out 2>&-", 2, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (int i = 0; i < 60; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "a%02d.aqi", i);
      if (i % 3 == 1) {
        std::filesystem::create_directory(name);  // each gives a failure message
      } else {
        WriteFile(name, "h\r" + std::to_string(i) + ",b,c\r");
      }
    }
    const std::string command = std::string("'") + MORVANE_CONVERT_PATH + "' --keep-going " + c.redirect;
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == c.status) << c.redirect << ": " << raw;
    size_t outputs = 0;
    for (const std::string& name : test::DirectoryNames()) {
      if (!name.ends_with(".txt")) continue;
      ++outputs;
      const int number = std::stoi(name.substr(1, 2));
      char expected[32];
      std::snprintf(expected, sizeof expected, "A%02d,I,20%d,b00,c\r\n", number, number);
      EXPECT_EQ(ReadFile(name), expected) << c.redirect << ": " << name;
    }
    EXPECT_EQ(outputs, c.converts ? 40u : 0u) << c.redirect;
  }
}

// A report read by a pipe that has closed is a report failure like any
// other: status 2, the message on standard error, nothing left behind.
TEST(BatchTool, AClosedReportPipeIsAReportFailure) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.aqi", i);
    WriteFile(name, "h\rabc");
  }
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  ::close(report[0]);  // nobody reads the report
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(report[1], STDOUT_FILENO);
    if (::freopen(".tool-err", "w", stderr) == nullptr) ::_exit(126);
    ::execl(MORVANE_CONVERT_PATH, MORVANE_CONVERT_PATH, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(ReadFile(".tool-err"),
            "morvane-convert: stdout: cannot write: I/O error " + std::to_string(EPIPE) + " (Broken pipe)\n");
  std::remove(".tool-err");
  for (const std::string& name : test::DirectoryNames()) EXPECT_TRUE(name.ends_with(".aqi")) << name;
}

TEST(BatchTool, NamesInTheReportAreOneLineEachAndCannotActOnTheTerminal) {
  TempDir dir;
  WriteFile("esc\x1b[31mred.aqi", "h\rab");
  WriteFile("x\r\nWritten: FAKE,ROW.aqi", "h\rabc");
  WriteFile("it's here.aqi", "h\rabc");
  WriteFile("\xc3\xa9t\xc3\xa9.aqi", "h\rabc");  // valid UTF-8 is shown as it is
  WriteFile("latin\xe9.aqi", "h\rabc");
  const ToolResult result = RunTool("");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out,
            "5 \".aqi\" files\n"
            "Rejected: 'esc'$'\\033''[31mred.aqi'\n"
            "Written: 'IT'\\''S HERE.txt'\n"
            "Written: 'LATIN'$'\\351''.txt'\n"
            "Written: 'X'$'\\r\\n''WRITTEN: FAKE,ROW.txt'\n"
            "Written: \xc3\xa9T\xc3\xa9.txt\n"
            "Errors in 1 files\n");
}

TEST(BatchTool, ReportsTheNamesOnDisk) {
  TempDir dir;
  WriteFile("lf-only.aqi", "h\nabc\n");
  WriteFile("mixed.aqi", "h\rabc");
  WriteFile("Mixed.TXT", "old");
  const ToolResult result = RunTool("");
  EXPECT_EQ(result.out, "2 \".aqi\" files\nRejected: lf-only.aqi\nWritten: Mixed.TXT\nErrors in 1 files\n");
  EXPECT_EQ(ReadFile("Mixed.TXT"), "MIXED,I,20abc\r\n");
}

// Many files converted ahead on several threads: the report, the files and
// the first-failure rule are those of a run one file at a time.
TEST(BatchTool, AFailureInTheMiddleOfAParallelRunCommitsNothingAfterIt) {
  TempDir dir;
  std::string expected_out = "300 \".aqi\" files\n";
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    WriteFile(std::string(name) + ".aqi", i % 7 == 3 ? "h\rab" : "h\r" + std::to_string(i) + ",a,b\r");
  }
  WriteFile("F151.txt", "locked");
  ::chmod("F151.txt", 0444);
  for (int i = 0; i < 151; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d", i);
    expected_out += i % 7 == 3 ? "Rejected: " + std::string(name) + ".aqi\n" : "Written: F" + std::string(name + 1) + ".txt\n";
  }
  expected_out += "Errors in 23 files\n";  // 22 rejected, and the failure
  ToolResult result = RunTool("");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, expected_out);
  EXPECT_EQ(result.err, "morvane-convert: F151.txt: cannot write: File access denied\n");
  size_t outputs = 0;
  for (const std::string& name : test::DirectoryNames()) {
    EXPECT_EQ(name.find(".morvane"), std::string::npos) << name;
    if (name.ends_with(".txt")) {
      ++outputs;
      EXPECT_TRUE(name <= "F151.txt") << name << " was written after the failure";
    }
  }
  EXPECT_EQ(outputs, 151 - 22 + 1);  // 22 of the first 151 are rejected; F151.txt was there

  // With --keep-going every other file is converted and the failure is told.
  result = RunTool("--keep-going");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "morvane-convert: F151.txt: cannot write: File access denied\n");
  EXPECT_EQ(ReadFile("F299.txt"), "F299,I,20299,a00,b\r\n");
  EXPECT_EQ(ReadFile("F151.txt"), "locked");
  EXPECT_EQ(result.out.find("Written: F151.txt\n"), std::string::npos);
  EXPECT_NE(result.out.find("Written: F152.txt\n"), std::string::npos);
  EXPECT_TRUE(result.out.ends_with("Errors in 44 files\n")) << result.out;  // 43 rejected, 1 failed
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// An input whose second line is 200 MB of zeros, made sparse so that it
// costs no disk: its output takes long enough to be interrupted.
void WriteBigInput(const std::string& name) {
  WriteFile(name, "h\rabc,def,");
  ASSERT_EQ(::truncate(name.c_str(), 200 << 20), 0);
}

// Whether the process `pid` comes to hold a new output of the current
// directory open (an unnamed file there, or a hidden named one) within 20 s.
bool WritingAnOutput(pid_t pid) {
  const std::string directory = std::filesystem::current_path().string() + "/";
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (int tries = 0; tries < 20000; ++tries) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
      const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
      if (target.starts_with(directory + "#") || target.starts_with(directory + ".morvane")) return true;
    }
    ::usleep(1000);  // polling the child's state, not waiting for it to get somewhere
  }
  return false;
}

TEST(BatchTool, AnInterruptedRunLeavesNoFileBehind) {
  TempDir dir;
  WriteBigInput("big.aqi");
  WriteFile("BIG.txt", "previous");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      if (::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
      ::execl(MORVANE_CONVERT_PATH, MORVANE_CONVERT_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_TRUE(WritingAnOutput(child)) << "signal " << signal_number << ": the run never began its output";
    ASSERT_EQ(::kill(child, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "signal " << signal_number << ": the run ended before it could be interrupted";
    EXPECT_EQ(test::DirectoryNames(), (std::set<std::string>{"big.aqi", "BIG.txt"})) << "signal " << signal_number;
    EXPECT_EQ(ReadFile("BIG.txt"), "previous");
  }
}

TEST(BatchTool, AFileSizeLimitIsADiskFull) {
  TempDir dir;
  std::string content = "h\r";
  while (content.size() < (3 << 20)) content += "261215,1200,23.5,45.1,1013.2\r\n";
  WriteFile("a.aqi", content);
  const std::string command = std::string("ulimit -f 1024; '") + MORVANE_CONVERT_PATH + "' >.tool-out 2>.tool-err";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
  EXPECT_EQ(ReadFile(".tool-err"), "morvane-convert: A.txt: cannot write: Disk full\n");
  std::remove(".tool-out");
  std::remove(".tool-err");
  EXPECT_EQ(test::DirectoryNames(), std::set<std::string>{"a.aqi"});
}

// A file system that cannot take a mode (vfat through FUSE answers ENOSYS):
// the output still replaces the old one where it gives nobody more than the
// old file did, and where it would, the step and the file are named and the
// old file stays. strace makes every fchmod fail so.
TEST(BatchTool, AFileSystemWithoutModesReplacesOnlyWhatItWouldNotWiden) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  const std::string without_modes = FailingEvery("fchmod", "ENOSYS");
  struct Case {
    mode_t old_mode;
    int status;
    std::string text, err;
  };
  const Case cases[] = {
      {0644, 0, "S,I,20abc\r\n", ""},
      {0600, 2, "old", "morvane-convert: S.txt: cannot set permissions: I/O error 38 (Function not implemented)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const mode_t mask = ::umask(022);  // new files 0644
    WriteFile("s.aqi", "h\rabc");
    WriteFile("S.txt", "old");
    ASSERT_EQ(::chmod("S.txt", c.old_mode), 0);
    const ToolResult result = RunTool("-q", without_modes);
    ::umask(mask);
    EXPECT_EQ(result.status, c.status) << c.old_mode;
    EXPECT_EQ(result.err, c.err) << c.old_mode;
    EXPECT_EQ(ReadFile("S.txt"), c.text) << c.old_mode;
  }
}

// A folder operand that is empty (a script's unset variable) or cannot be
// read is refused as such, never converted as the current folder or taken
// for one without files.
TEST(BatchTool, EmptyAndUnreadableFoldersAreRefused) {
  TempDir dir;
  ASSERT_EQ(::chmod(".", 0755), 0);
  std::filesystem::create_directory("noread");
  WriteFile("noread/a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rabc");
  ASSERT_EQ(::chmod("noread", 0311), 0);
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string arguments, under, err;
  };
  const std::string try_help = "Try \"morvane-convert --help\".\n";
  std::vector<Case> cases = {
      {"''", "", "morvane-convert: a folder may not be empty\n" + try_help},
      {"noread ''", "", "morvane-convert: a folder may not be empty\n" + try_help},
      {"-o ''", "", "morvane-convert: the output folder may not be empty\n" + try_help},
  };
  // Root reads any folder: the unreadable one is tried as nobody.
  if (::geteuid() == 0 && std::system("setpriv --version >/dev/null 2>&1") == 0) {
    cases.push_back({"noread", "setpriv --reuid=65534 --regid=65534 --clear-groups",
                     "morvane-convert: " + here + "/noread: cannot read: File access denied\n"});
  }
  for (const Case& c : cases) {
    const ToolResult result = RunTool(c.arguments, c.under);
    EXPECT_EQ(result.status, 2) << c.arguments;
    EXPECT_EQ(result.out, "") << c.arguments;
    EXPECT_EQ(result.err, c.err) << c.arguments;
  }
  EXPECT_FALSE(std::filesystem::exists("B.txt"));
  EXPECT_FALSE(std::filesystem::exists("noread/A.txt"));
  ASSERT_EQ(::chmod("noread", 0755), 0);
}

// Under a memory limit that leaves no room for all of the run's threads
// (16 flushing and one converting per processor, at 8 MiB of stack each by
// default), the run goes on with the threads it could start.
TEST(BatchTool, AMemoryLimitRunsOnFewerThreads) {
  if (std::system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs prlimit";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
  TempDir dir;
  const auto stem = [](const char* letter, int i) { return std::string(letter).append(std::to_string(i)); };
  for (int i = 0; i < 40; ++i) {
    WriteFile(stem("f", i) + ".aqi", "h\r1,2,3\r");
    if (i % 2 == 0) WriteFile(stem("F", i) + ".txt", "previous");  // flushed ahead
  }
  const ToolResult result = RunTool("-q", "prlimit --as=" + std::to_string(128 << 20));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "No errors found\n");
  for (int i = 0; i < 40; ++i) EXPECT_EQ(ReadFile(stem("F", i) + ".txt"), stem("F", i) + ",I,201,200,3\r\n");
}

// The folder's own flush failing (strace fails every fsync, which only the
// folder gets; files get fdatasync) is told as the folder's, and the
// summary counts the files alone: one rejected here.
TEST(BatchTool, AFoldersFailureIsToldAsSuchAndNotCountedAsAFile) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rxy");
  const std::string here = std::filesystem::current_path().string();
  for (const char* options : {"-k", ""}) {
    const ToolResult result = RunTool(options, FailingEvery("fsync", "EIO"));
    EXPECT_EQ(result.status, 2) << options;
    EXPECT_EQ(result.out, "2 \".aqi\" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 1 files\n") << options;
    EXPECT_EQ(result.err, "morvane-convert: " + here + ": cannot flush: I/O error 5 (Input/output error)\n") << options;
  }
}

// A dry run refuses what the run would refuse: a read-only output.
TEST(BatchTool, ADryRunRefusesWhatTheRunRefuses) {
  TempDir dir;
  WriteFile("s.aqi", "h\rabc");
  WriteFile("S.txt", "locked");
  ASSERT_EQ(::chmod("S.txt", 0444), 0);
  for (const char* options : {"-n", ""}) {
    const ToolResult result = RunTool(options);
    EXPECT_EQ(result.status, 2) << options;
    EXPECT_EQ(result.out, "1 \".aqi\" files\nErrors in 1 files\n") << options;
    EXPECT_EQ(result.err, "morvane-convert: S.txt: cannot write: File access denied\n") << options;
  }
  EXPECT_EQ(ReadFile("S.txt"), "locked");
}

// The tool on a terminal of its own, as a user runs it: its standard output
// and error both go to a pseudo-terminal, and what it drew there comes back.
ToolResult RunToolOnATerminal(const std::string& arguments, const std::string& under = {}) {
  const std::string command = under + " '" + MORVANE_CONVERT_PATH + "' " + arguments + " </dev/null";
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_GT(child, 0) << std::strerror(errno);
  std::string drawn;
  char buffer[4096];
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) drawn.append(buffer, static_cast<size_t>(got));
  ::close(terminal);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, drawn, ""};
}

// A run of well over a second: strace holds each read of the tool for a
// quarter of a second.
const std::string kSlowly = "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e inject=read:delay_exit=250000";

TEST(BatchTool, AProgressLineShowsOnATerminalOnlyForALongRunAndIsErased) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  // Three files of several reads each (the tool reads 1 MiB at a time).
  std::string big = "h\r";
  while (big.size() < (size_t{5} << 20)) big += "261215,1200,23.5,45.1\r";
  for (const char* name : {"a.aqi", "b.aqi", "c.aqi"}) WriteFile(name, big);
  // A run short on any machine, however busy: one small file.
  std::filesystem::create_directory("small");
  WriteFile("small/s.aqi", "h\r261215,1200,23.5\r");
  struct Case {
    const char* arguments;
    bool on_terminal;
    bool slow;
    bool progress_shown;
  };
  const Case cases[] = {
      {"", true, true, true},
      {"small", true, false, false},  // a short run draws nothing more
      {"", false, true, false},  // nor does a run whose standard error is a file
      {"--no-progress", true, true, false},
      {"-q", true, true, false},
      {"-q --progress", true, true, true},
      {"--progress", false, false, true},
      {"--no-progress --progress", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + (c.on_terminal ? " on a terminal" : " to files") + (c.slow ? ", slowly" : ""));
    for (const char* name : {"A.txt", "B.txt", "C.txt"}) std::remove(name);
    const std::string under = c.slow ? kSlowly : "";
    const ToolResult result = c.on_terminal ? RunToolOnATerminal(c.arguments, under) : RunTool(c.arguments, under);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // On a terminal the report and the progress share one stream; to files,
    // the progress is all that standard error holds.
    const std::string& progress = c.on_terminal ? result.out : result.err;
    const bool shown = progress.find(" files, ") != std::string::npos;
    EXPECT_EQ(shown, c.progress_shown) << progress;
    if (!shown) {
      if (!c.on_terminal) {
        EXPECT_EQ(progress, "");
      }
      continue;
    }
    EXPECT_NE(progress.find("0/3 files, "), std::string::npos) << progress;
    if (c.slow) {
      EXPECT_NE(progress.find(" MB/s"), std::string::npos) << progress;
    }
    if (!c.on_terminal) {
      // Apart, the report is as ever and the progress all on one line.
      EXPECT_EQ(result.out.find('\r'), std::string::npos) << result.out;
      EXPECT_NE(result.out.find("Written: C.txt\nNo errors found\n"), std::string::npos) << result.out;
      EXPECT_EQ(progress.find('\n'), std::string::npos) << progress;
      EXPECT_EQ(progress.back(), '\r') << "standard error ends with the erase";
      continue;
    }
    // Every line of the report begins on a line of its own: the progress
    // line is erased (blanks, back to the line's start) before each.
    for (const char* line : {"Written: A.txt", "Written: B.txt", "Written: C.txt", "No errors found"}) {
      if (std::string(c.arguments).find("-q") != std::string::npos && line[0] == 'W') continue;
      const size_t at = progress.find(line);
      ASSERT_NE(at, std::string::npos) << line;
      ASSERT_GT(at, 0u);
      const char before = progress[at - 1];
      EXPECT_TRUE(before == '\n' || (before == '\r' && at >= 2 && progress[at - 2] == ' ')) << line << " in " << progress;
    }
    // Nothing of it is left at the end: the last thing drawn is the erase,
    // or the summary after it.
    const size_t last_progress = progress.rfind(" files, ");
    const size_t erased = progress.find(" \r", last_progress);
    EXPECT_NE(erased, std::string::npos) << progress;
  }
}

}  // namespace
}  // namespace morvane
