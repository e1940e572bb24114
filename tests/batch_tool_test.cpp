// SPDX-License-Identifier: MIT
// The batch tool where only Linux can put it: strace's fault injection,
// signals, memory and file size limits, closed standard streams and pipes,
// a terminal of its own, another user. What both builds share is the table
// of batch_tool_cases.py.

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell_quote.h"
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

// The tool's calls fail as `fault` says (strace's fault injection: "CALL:
// error=CODE", and ":when=N" for the Nth call only). LeakSanitizer cannot
// work under ptrace: it is off there.
std::string Failing(const std::string& fault) {
  return "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e inject=" + fault;
}

// Starts `command` in a shell of its own, in the background: its process
// id, or -1.
pid_t StartInBackground(const std::string& command) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

// Whether `condition` comes to hold within 20 s.
template <class Condition>
bool ComesToHold(Condition condition) {
  for (int tries = 0; tries < 20000; ++tries) {
    if (condition()) return true;
    ::usleep(1000);  // polling the tool's state, not waiting for it to get somewhere
  }
  return false;
}

// Every call `call` of the tool fails with `error`.
std::string FailingEvery(const char* call, const char* error) {
  return Failing(std::string(call) + ":error=" + error);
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

// Where the report goes, for the table below.
enum class ReportSink {
  kPipeClosedAtStart,
  kPipeClosedAfterFirstLine,
  kTerminalClosedAfterFirstLine,  // a pty whose other end goes away
  kFullDisk,                      // /dev/full
};

// The tool's report on `sink`, started as `prefix` says (a stdbuf that sets
// how stdio would buffer it, or nothing): its status and standard error.
// For the "after the first line" sinks the first line is read, then the
// reading end closed while the tool is mid-run, waiting on a full buffer
// (a pipe's made small; a terminal's holds some 64 KiB).
std::pair<int, std::string> RunWithReportOn(ReportSink sink, const std::vector<std::string>& prefix,
                                             const char* form) {
  int reading = -1;
  int writing = -1;
  if (sink == ReportSink::kTerminalClosedAfterFirstLine) {
    EXPECT_EQ(::openpty(&reading, &writing, nullptr, nullptr, nullptr), 0);
    ::fcntl(reading, F_SETFD, FD_CLOEXEC);  // else the tool holds the other end open itself
    ::fcntl(writing, F_SETFD, FD_CLOEXEC);
  } else if (sink == ReportSink::kFullDisk) {
    writing = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else {
    int report[2];
    EXPECT_EQ(::pipe2(report, O_CLOEXEC), 0);
    EXPECT_GE(::fcntl(report[1], F_SETPIPE_SZ, 4096), 0);
    reading = report[0];
    writing = report[1];
  }
  if (sink == ReportSink::kPipeClosedAtStart) {
    ::close(reading);  // nobody reads the report
    reading = -1;
  }
  std::vector<std::string> arguments = prefix;
  arguments.emplace_back(MORVANE_CONVERT_PATH);
  if (form != nullptr) arguments.emplace_back(form);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  EXPECT_GE(child, 0);
  if (child == 0) {
    ::dup2(writing, STDOUT_FILENO);
    if (::freopen(".tool-err", "w", stderr) == nullptr) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(writing);
  if (reading >= 0) {
    for (char got = 0; got != '\n';) {
      if (::read(reading, &got, 1) != 1) break;  // the tool's end shows in its status
    }
    ::close(reading);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  std::string err = ReadFile(".tool-err");
  std::remove(".tool-err");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

// A report that cannot be written is a report failure like any other,
// however stdio would buffer it: status 2, the message on standard error
// once, nothing left behind. Each sink in each form of the report, the tool
// started as it is and under stdbuf's line, full and no buffering (stdbuf
// sets stdio's buffer through a preload).
TEST(BatchTool, AReportThatCannotBeWrittenIsAFailureHoweverItIsBuffered) {
  const struct {
    ReportSink sink;
    const char* name;
    int files;  // enough that the report fills the sink's buffer
    std::string err;
  } sinks[] = {
      {ReportSink::kPipeClosedAtStart, "a closed pipe", 300, "I/O error " + std::to_string(EPIPE) + " (Broken pipe)"},
      {ReportSink::kPipeClosedAfterFirstLine, "a pipe closed after the first line", 300,
       "I/O error " + std::to_string(EPIPE) + " (Broken pipe)"},
      {ReportSink::kTerminalClosedAfterFirstLine, "a terminal closed after the first line", 8000,
       "I/O error " + std::to_string(EIO) + " (Input/output error)"},
      {ReportSink::kFullDisk, "a full disk", 300, "Disk full"},
  };
  const std::vector<std::vector<std::string>> bufferings = {
      {}, {"stdbuf", "-oL"}, {"stdbuf", "-o0"}, {"stdbuf", "-o65536"}};
  const char* const forms[] = {nullptr, "--json"};
  // stdbuf's preload comes before a sanitizer's runtime.
  const char* const sanitizer_options = std::getenv("ASAN_OPTIONS");
  const std::string kept_options = sanitizer_options != nullptr ? sanitizer_options : "";
  ::setenv("ASAN_OPTIONS", (kept_options + ":verify_asan_link_order=0").c_str(), 1);
  for (const auto& sink : sinks) {
    for (const auto& buffering : bufferings) {
      for (const char* form : forms) {
        TempDir dir;
        for (int i = 0; i < sink.files; ++i) {
          char name[16];
          std::snprintf(name, sizeof name, "f%04d.aqi", i);
          WriteFile(name, "h\rabc");
        }
        const auto [status, err] = RunWithReportOn(sink.sink, buffering, form);
        const std::string which = std::string(sink.name) + ", " + (form != nullptr ? form : "text") + ", " +
                                  (buffering.empty() ? "as started" : "under stdbuf " + buffering[1]);
        EXPECT_EQ(status, 2) << which;
        EXPECT_EQ(err, "morvane-convert: stdout: cannot write: " + sink.err + "\n") << which;
        // The report fails at its first line unless that line was read;
        // after it, only whole outputs.
        const bool mid_run = sink.sink == ReportSink::kPipeClosedAfterFirstLine ||
                             sink.sink == ReportSink::kTerminalClosedAfterFirstLine;
        for (const std::string& name : test::DirectoryNames()) {
          EXPECT_TRUE(name.ends_with(".aqi") || (mid_run && name.ends_with(".txt"))) << name << " " << which;
        }
      }
    }
  }
  ::setenv("ASAN_OPTIONS", kept_options.c_str(), 1);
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

// Which outputs were named (linked in from their unnamed file) after that
// file's data was flushed, from an strace record of the tool's calls: the
// output names (".txt"), each with whether its file was flushed first.
std::map<std::string, bool> OutputsNamedAfterTheirFlush(const std::string& record) {
  std::map<std::string, bool> named;
  std::set<std::string> flushed;  // descriptors whose data is on disk, until they are named
  std::istringstream lines(record);
  std::string line;
  const auto between = [](const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return std::string();
    const size_t end = text.find(to, start + from.size());
    return end == std::string::npos ? std::string() : text.substr(start + from.size(), end - start - from.size());
  };
  while (std::getline(lines, line)) {
    // A call cut by another thread's ("fdatasync(5 <unfinished ...>") ends
    // before any later call of its own thread.
    if (const size_t call = line.find("fdatasync("); call != std::string::npos && line.find("resumed") == std::string::npos) {
      const size_t fd_start = call + std::string_view("fdatasync(").size();
      flushed.insert(line.substr(fd_start, line.find_first_not_of("0123456789", fd_start) - fd_start));
    } else if (line.find("linkat(AT_FDCWD, \"/proc/self/fd/") != std::string::npos) {
      const std::string fd = between(line, "/proc/self/fd/", "\"");
      const std::string name = between(line, ", \"", "\", AT_SYMLINK_FOLLOW");
      if (name.ends_with(".txt")) named[name] = flushed.erase(fd) > 0;
    }
  }
  return named;
}

// A run that keeps outputs up to date (-u) is trusted by the next one on
// the outputs' times alone: every new output's data is on disk before its
// name, as with --sync, so that no power cut can leave a named, empty
// output newer than its input. A plain run leaves new outputs' data to the
// system.
TEST(BatchTool, AnUpdateRunFlushesEveryNewOutputBeforeItsName) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  const struct {
    const char* arguments;
    bool flushes_new_outputs;
  } cases[] = {{"", false}, {"-u", true}, {"--sync", true}, {"-u -r .", true}};
  for (const auto& c : cases) {
    TempDir dir;
    for (int i = 0; i < 200; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.aqi", i);
      WriteFile(name, "h\r" + std::to_string(i) + ",a,b\r");
    }
    const ToolResult result =
        RunTool(c.arguments, "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o .calls -e trace=fdatasync,linkat,renameat,renameat2");
    EXPECT_EQ(result.status, 0) << c.arguments << ": " << result.err;
    const std::string calls = ReadFile(".calls");
    const std::map<std::string, bool> named = OutputsNamedAfterTheirFlush(calls);
    std::remove(".calls");
    EXPECT_EQ(named.size(), 200u) << c.arguments;
    // Outputs named before their data is on disk are recorded first, on
    // disk, for later update runs.
    const size_t record = calls.find(".record\"");
    if (!c.flushes_new_outputs) {
      EXPECT_LT(record, calls.find(".txt\", AT_SYMLINK_FOLLOW")) << calls.substr(0, 2000);
      EXPECT_NE(calls.rfind("fdatasync(", record), std::string::npos);
    } else {
      EXPECT_EQ(record, std::string::npos) << c.arguments;
    }
    for (const auto& [name, flushed_first] : named) {
      EXPECT_EQ(flushed_first, c.flushes_new_outputs) << c.arguments << ": " << name;
    }
  }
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

// Starts the tool with `arguments` in the current directory, its report
// into a pipe: the pipe's reading end, or -1. Until the pipe is read, the
// tool waits as soon as its report fills it, with the rest of its run
// still to come.
int StartWithReportIntoAPipe(const std::vector<std::string>& arguments, pid_t& child) {
  int report[2];
  if (::pipe(report) != 0) return -1;
  child = ::fork();
  if (child == 0) {
    for (const int asking : {SIGINT, SIGTERM, SIGHUP}) ::signal(asking, SIG_DFL);
    ::dup2(report[1], STDOUT_FILENO);
    ::close(report[0]);
    ::close(report[1]);
    if (::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(MORVANE_CONVERT_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(MORVANE_CONVERT_PATH, argv.data());
    ::_exit(127);
  }
  ::close(report[1]);
  return report[0];
}

// Reads `from` until `text` has come (true) or the pipe ends (false),
// adding what it read to `read`.
bool ReadUntil(int from, const std::string& text, std::string& read) {
  char buffer[4096];
  while (read.find(text) == std::string::npos) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    read.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

size_t Occurrences(const std::string& text, const std::string& of) {
  size_t count = 0;
  for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + of.size())) ++count;
  return count;
}

// SIGINT (Ctrl+C), SIGTERM (a service manager), SIGHUP (a closed
// terminal) end a run or a watch in order: what was done is told, then the
// summary and the end with the status a shell gives; each output told is
// there, whole, and nothing else is left. The tool ends by the signal, as
// a parent expects, but for a watch's SIGTERM (status 0). The busy runs
// are asked while their report holds them mid-run, files in flight.
TEST(BatchTool, ARequestToEndTellsTheSummaryAndTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    size_t files;             // in the folder "in" (or "in/sub" for a tree)
    const char* signalled_after;  // what the report has told when the signal comes
    bool busy;                // the run had files left when it was asked
  };
  const Case cases[] = {
      {"a batch run", {"--json", "in"}, 3000, "\"written\"", true},
      {"a tree's run", {"--json", "-r", "in"}, 3000, "\"written\"", true},
      {"a watch's first run", {"--json", "--watch", "in"}, 3000, "\"written\"", true},
      {"an idle watch", {"--json", "--watch", "in"}, 1, "\"summary\"", false},
      {"an idle tree's watch", {"--json", "--watch", "-r", "in"}, 1, "\"summary\"", false},
  };
  for (const Case& c : cases) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal_number));
      TempDir dir;
      const bool tree = std::find(c.arguments.begin(), c.arguments.end(), "-r") != c.arguments.end();
      const std::string folder = tree ? "in/sub" : "in";
      std::filesystem::create_directories(folder);
      for (size_t i = 0; i < c.files; ++i) WriteFile(folder + "/f" + std::to_string(i) + ".aqi", "h\rabc,1,2\r");
      pid_t child = -1;
      const int report = StartWithReportIntoAPipe(c.arguments, child);
      ASSERT_GE(report, 0);
      std::string told;
      ASSERT_TRUE(ReadUntil(report, c.signalled_after, told)) << told;
      ASSERT_EQ(::kill(child, signal_number), 0);
      ReadUntil(report, "\n{\"event\": \"never\"", told);  // to its end
      ::close(report);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const bool watch_terminated = signal_number == SIGTERM &&
                                    std::find(c.arguments.begin(), c.arguments.end(), "--watch") != c.arguments.end();
      if (watch_terminated) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      }
      const int end_status = watch_terminated ? 0 : 128 + signal_number;
      const std::vector<std::string> lines = test::LinesOf(told);
      ASSERT_GE(lines.size(), 2U) << told;
      EXPECT_EQ(lines.back(), "{\"event\": \"end\", \"status\": " + std::to_string(end_status) + "}");
      // A tree's one summary is of no folder.
      const std::string summary = tree ? "{\"event\": \"summary\", \"errors\": 0"
                                       : "{\"event\": \"summary\", \"folder\": \"in\", \"errors\": 0";
      const size_t summary_line = lines.size() - 2;
      EXPECT_TRUE(lines[summary_line].starts_with(summary)) << lines[summary_line];
      if (c.busy) {
        EXPECT_TRUE(lines[summary_line].ends_with("\"status\": " + std::to_string(end_status) + "}"))
            << lines[summary_line];
      }
      const size_t written = Occurrences(told, "\"event\": \"written\"");
      std::set<std::string> expected;
      for (size_t i = 0; i < c.files; ++i) {
        const std::string stem = std::string("F").append(std::to_string(i));
        expected.insert(std::string("f").append(std::to_string(i)).append(".aqi"));
        if (std::filesystem::exists(folder + "/" + stem + ".txt")) {
          expected.insert(stem + ".txt");
          EXPECT_EQ(ReadFile(folder + "/" + stem + ".txt"), stem + ",I,20abc,100,2\r\n");
        }
      }
      EXPECT_EQ(expected.size() - c.files, written) << "each output there is told, and no other";
      if (c.busy) {
        EXPECT_LT(written, c.files) << "the run went on to its end";
      }
      EXPECT_EQ(test::NamesIn(folder), expected);
    }
  }
}

// The output folder removed while the run writes into it (strace holds
// each output's linking into it a while, so that the run is under way
// when it goes): each output's failure from then on is told as the
// folder's removal, never as the system's various words for a file in a
// folder that is gone. Without -k that is one failure, and the run stops.
TEST(BatchTool, AnOutputFolderRemovedMidRunIsToldAsSuch) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::filesystem::create_directory("in");
  constexpr int kFiles = 60;
  for (int i = 10; i < 10 + kFiles; ++i) WriteFile("in/f" + std::to_string(i) + ".aqi", "h\rabc");
  const std::string removed =
      "morvane-convert: " + std::filesystem::current_path().string() + "/out: cannot write: The folder was removed";
  for (const bool keep_going : {true, false}) {
    std::filesystem::create_directory("out");
    const pid_t child = StartInBackground(Failing("linkat:delay_enter=50000") + " '" + MORVANE_CONVERT_PATH + "'" +
                                          (keep_going ? " -k" : "") + " -o out in >.tool-out 2>.tool-err");
    ASSERT_GE(child, 0);
    ASSERT_TRUE(ComesToHold([] { return std::filesystem::exists("out/F12.txt"); }))
        << "the run never wrote its third output";
    // An output may land between the listing and the removal: then again.
    std::error_code error;
    while (std::filesystem::remove_all("out", error) == static_cast<std::uintmax_t>(-1)) {}
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::vector<std::string> failures = test::LinesOf(ReadFile(".tool-err"));
    ASSERT_FALSE(failures.empty());
    for (const std::string& failure : failures) EXPECT_EQ(failure, removed);
    if (!keep_going) {
      EXPECT_EQ(failures.size(), 1U);
    }
    const std::vector<std::string> report = test::LinesOf(ReadFile(".tool-out"));
    EXPECT_EQ(report.back(), "Errors in " + std::to_string(failures.size()) + " files");
    // With -k, every file is told: written before the removal, failed after.
    if (keep_going) {
      EXPECT_EQ(report.size() - 2 + failures.size(), static_cast<size_t>(kFiles));
    }
  }
}

// A run's hidden file is its own whatever PID namespace another run that
// sweeps the folder is in (a container sharing it, where the writer's
// process id names nothing or another process): that run's sweep leaves
// it. strace holds the writer's rename of its hidden file into place, so
// that the file is there while the other run sweeps.
TEST(BatchTool, ASweepInAnotherPidNamespaceLeavesALiveRunsTemporary) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs a PID namespace of its own (root)";
  }
  TempDir dir;
  for (const char* folder : {"in", "other", "out"}) std::filesystem::create_directory(folder);
  WriteFile("in/a.aqi", "h\rabc");
  WriteFile("out/A.txt", "previous");
  WriteFile("other/b.aqi", "h\rxy");
  const pid_t child = StartInBackground(Failing("renameat,renameat2:delay_enter=3000000") + " '" +
                                        MORVANE_CONVERT_PATH + "' -o out in >.writer-out 2>.writer-err");
  ASSERT_GE(child, 0);
  ASSERT_TRUE(ComesToHold([] {
    const std::set<std::string> names = test::NamesIn("out");
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.starts_with(".morvane."); });
  })) << "the writer never made its hidden file";
  const ToolResult sweeper = RunTool("-o out other", "unshare --pid --fork --mount-proc");
  EXPECT_EQ(sweeper.status, 1) << sweeper.err;
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(".writer-err");
  EXPECT_EQ(ReadFile("out/A.txt"), "A,I,20abc\r\n");
  EXPECT_EQ(test::NamesIn("out"), (std::set<std::string>{"A.txt"}));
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

// A folder operand that cannot be read is refused as such, never taken
// for one without files. Root reads any folder: it is tried as nobody.
TEST(BatchTool, AnUnreadableFolderIsRefused) {
  if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root and setpriv, to run the tool as nobody";
  }
  TempDir dir;
  ASSERT_EQ(::chmod(".", 0755), 0);
  std::filesystem::create_directory("noread");
  WriteFile("noread/a.aqi", "h\rabc");
  ASSERT_EQ(::chmod("noread", 0311), 0);
  const ToolResult result = RunTool("noread", "setpriv --reuid=65534 --regid=65534 --clear-groups");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "morvane-convert: " + std::filesystem::current_path().string() + "/noread: cannot read: File access denied\n");
  EXPECT_FALSE(std::filesystem::exists("noread/A.txt"));
  ASSERT_EQ(::chmod("noread", 0755), 0);
}

// In a tree, a folder that cannot be read (tried as nobody: root reads
// any) and a folder that is its own ancestor (a bind mount) are each that
// folder's failure, told once; without -k the run stops there, with -k
// the walk goes on to the next folder.
TEST(BatchTool, ATreesUnreadableFolderOrLoopIsThatFoldersFailure) {
  if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs root, setpriv and mount";
  }
  const struct {
    const char* what;
    const char* failing;  // the folder that fails, below the tree
    const char* reason;
  } cases[] = {{"unreadable", "t/a", "File access denied"}, {"a loop", "t/a/again", "The folder is inside itself"}};
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(::chmod(".", 0755), 0);
    for (const char* folder : {"t", "t/a", "t/a/again", "t/b"}) std::filesystem::create_directory(folder);
    WriteFile("t/a/x.aqi", "h\rabc");
    WriteFile("t/b/y.aqi", "h\rdef");
    std::string as;
    if (std::string_view(c.what) == "unreadable") {
      ASSERT_EQ(::chmod("t/a", 0311), 0);
      ASSERT_EQ(::chmod("t/b", 0777), 0);  // nobody writes its output there
      as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    } else if (std::system("mount --bind t t/a/again 2>/dev/null") != 0) {
      GTEST_SKIP() << "mount --bind is not allowed here";
    }
    const std::string failure =
        "morvane-convert: " + std::filesystem::current_path().string() + "/" + c.failing + ": cannot read: " + c.reason +
        "\n";
    const ToolResult stopped = RunTool("-r t", as);
    const ToolResult went_on = RunTool("-r -k t", as);
    const ToolResult json = RunTool("-r -k --json t", as);
    // The watch's first run over the tree tells it the same, once, under
    // the failing folder's own name.
    std::string watched;
    if (as.empty()) {
      pid_t watch = -1;
      const int report = StartWithReportIntoAPipe({"--json", "-r", "-w", "t"}, watch);
      ASSERT_GE(report, 0);
      ASSERT_TRUE(ReadUntil(report, "\"summary\"", watched)) << watched;
      ::kill(watch, SIGTERM);
      ReadUntil(report, "\"end\"", watched);
      ::close(report);
      ::waitpid(watch, nullptr, 0);
    }
    if (std::string_view(c.what) == "unreadable") {
      ASSERT_EQ(::chmod("t/a", 0755), 0);
    } else {
      ASSERT_EQ(std::system("umount t/a/again"), 0);
    }
    // A loop is met below t/a, after t/a's own file is converted.
    const bool loop = std::string_view(c.what) == "a loop";
    const std::string a_converted = loop ? "t/a:\n1 \".aqi\" files\nWritten: X.txt\n" : "";
    const std::string b_converted = std::string(loop ? "\n" : "") + "t/b:\n1 \".aqi\" files\nWritten: Y.txt\n";
    EXPECT_EQ(stopped.status, 2) << c.what;
    EXPECT_EQ(stopped.err, failure) << c.what;
    EXPECT_EQ(stopped.out, a_converted + "Errors in 1 files\n") << c.what;
    EXPECT_EQ(went_on.status, 2) << c.what;
    EXPECT_EQ(went_on.err, failure) << c.what;
    EXPECT_EQ(went_on.out, a_converted + b_converted + "Errors in 1 files\n") << c.what;
    const std::string failed_event = std::string("{\"event\": \"failed\", \"folder\": \"") + c.failing + "\"";
    EXPECT_EQ(Occurrences(json.out, failed_event), 1U) << c.what << ": " << json.out;
    if (!watched.empty()) {
      EXPECT_EQ(Occurrences(watched, failed_event), 1U) << c.what << ": " << watched;
    }
  }
}

// Under a memory limit that leaves no room for all of the run's threads
// (16 flushing and one converting per processor, each with its stack, and
// the converting ones with 3 MiB of buffers), the run goes on with the
// threads it could start, however many processors there are: a thread
// starts only while memory is left for the rest of the run.
TEST(BatchTool, AMemoryLimitRunsOnFewerThreads) {
  if (std::system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs prlimit";
  if (kSanitized) GTEST_SKIP() << "a sanitizer's shadow memory does not fit the limit";
  const auto stem = [](const char* letter, int i) { return std::string(letter).append(std::to_string(i)); };
  for (const int mebibytes : {32, 128}) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) {
      WriteFile(stem("f", i) + ".aqi", "h\r1,2,3\r");
      if (i % 2 == 0) WriteFile(stem("F", i) + ".txt", "previous");  // flushed ahead
    }
    const ToolResult result = RunTool("-q", "prlimit --as=" + std::to_string(mebibytes << 20));
    EXPECT_EQ(result.err, "") << mebibytes;
    EXPECT_EQ(result.status, 0) << mebibytes;
    EXPECT_EQ(result.out, "No errors found\n") << mebibytes;
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(ReadFile(stem("F", i) + ".txt"), stem("F", i) + ",I,201,200,3\r\n") << mebibytes;
    }
  }
}

// A folder's failure is told as the folder's, and the summary counts it
// with the files' errors, whichever step of the folder failed: its flush
// (strace fails every fsync, which only folders get; files get fdatasync),
// or a listing of the output folder (strace fails one getdents64: the
// inputs' listing takes the first two calls, the sweep of leftovers in the
// output folder the next two, the lookup of its names the two after).
TEST(BatchTool, AFoldersFailureIsToldAsSuchAndCountedInTheSummary) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::filesystem::create_directory("in");
  std::filesystem::create_directory("out");
  WriteFile("in/a.aqi", "h\rabc");
  WriteFile("in/b.aqi", "h\rxy");
  const std::string here = std::filesystem::current_path().string();
  const std::string listing_failed = "morvane-convert: " + here + "/out: cannot read: I/O error 5 (Input/output error)\n";
  struct Case {
    const char* arguments;
    std::string fault;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"-k in", "fsync:error=EIO", "2 \".aqi\" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 2 files\n",
       "morvane-convert: " + here + "/in: cannot flush: I/O error 5 (Input/output error)\n"},
      {"in", "fsync:error=EIO", "2 \".aqi\" files\nWritten: A.txt\nRejected: b.aqi\nErrors in 2 files\n",
       "morvane-convert: " + here + "/in: cannot flush: I/O error 5 (Input/output error)\n"},
      {"-k -o out in", "getdents64:error=EIO:when=3", "2 \".aqi\" files\nErrors in 1 files\n", listing_failed},
      {"-k -o out in", "getdents64:error=EIO:when=5", "2 \".aqi\" files\nRejected: b.aqi\nErrors in 2 files\n",
       listing_failed},
      {"-o out in", "getdents64:error=EIO:when=5", "2 \".aqi\" files\nErrors in 1 files\n", listing_failed},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.arguments) + " with " + c.fault;
    const ToolResult result = RunTool(c.arguments, Failing(c.fault));
    EXPECT_EQ(result.status, 2) << label;
    EXPECT_EQ(result.out, c.out) << label;
    EXPECT_EQ(result.err, c.err) << label;
    std::filesystem::remove_all("out");
    std::filesystem::create_directory("out");
    std::filesystem::remove("in/A.txt");
  }
}

// Folders converted into one -o folder read it once between them (strace
// shows each listing call with the folder it reads): a batch of many
// folders costs in proportion to them, not to them times -o's entries.
TEST(BatchTool, FoldersIntoOneOutputFolderReadItOnce) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::filesystem::create_directory("out");
  std::string operands;
  for (const std::string name : {"d1", "d2", "d3", "d4", "d5"}) {
    std::filesystem::create_directory(name);
    WriteFile(name + "/" + name + ".aqi", "h\rabc");
    operands += " " + name;
  }
  const ToolResult result = RunTool("-q -o out" + operands,
                                    "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e trace=getdents64 -o .trace");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string trace = ReadFile(".trace");
  const std::string out_folder = std::filesystem::current_path().string() + "/out>";
  size_t listings_of_out = 0;
  for (size_t at = trace.find(out_folder); at != std::string::npos; at = trace.find(out_folder, at + 1)) {
    ++listings_of_out;
  }
  // The sweep of leftovers and the lookup of names: each a call with the
  // entries, then one at the end.
  EXPECT_EQ(listings_of_out, 4U) << trace;
}

// A watch the system's inotify limits refuse (strace makes the call fail as
// the limit does) names the folder and the limit, never a full disk or too
// many open files.
TEST(BatchTool, AWatchBeyondTheSystemsLimitsSaysSo) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  std::filesystem::create_directory("w");
  const std::string folder = std::filesystem::current_path().string() + "/w";
  for (const char* fault : {"inotify_init1:error=EMFILE", "inotify_add_watch:error=ENOSPC"}) {
    const ToolResult result =
        RunTool("--watch w", Failing(fault));
    EXPECT_EQ(result.status, 2) << fault;
    EXPECT_EQ(result.out, "") << fault;
    EXPECT_EQ(result.err, "morvane-convert: " + folder + ": cannot watch: The system's limit of watches is reached\n")
        << fault;
  }
}

// The tool on a terminal of its own, as a user runs it: its standard output
// and error both go to a pseudo-terminal of `columns`, and what it drew
// there comes back (in `out`). With `narrowed_to`, the terminal is made
// that narrow once the progress line first shows, and `err` holds what
// was drawn from then on.
ToolResult RunToolOnATerminal(const std::string& arguments, const std::string& under = {}, unsigned short columns = 80,
                              unsigned short narrowed_to = 0) {
  // A terminal that takes ANSI escapes, whatever the test's own is.
  const std::string command = "TERM=xterm " + under + " '" + MORVANE_CONVERT_PATH + "' " + arguments + " </dev/null";
  int terminal = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_GT(child, 0) << std::strerror(errno);
  std::string drawn;
  size_t narrowed_at = std::string::npos;
  char buffer[4096];
  for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    drawn.append(buffer, static_cast<size_t>(got));
    if (narrowed_to != 0 && narrowed_at == std::string::npos && drawn.find(" files, ") != std::string::npos) {
      size.ws_col = narrowed_to;
      EXPECT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0) << std::strerror(errno);
      narrowed_at = drawn.size();
    }
  }
  ::close(terminal);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, drawn,
          narrowed_at == std::string::npos ? std::string() : drawn.substr(narrowed_at)};
}

// A run of well over a second: strace holds each read of the tool for a
// quarter of a second.
const std::string kSlowly = "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e inject=read:delay_exit=250000";

// Three files of several reads each (the tool reads 1 MiB at a time): with
// kSlowly, a run of some seconds.
void WriteFilesOfSeveralReads() {
  std::string big = "h\r";
  while (big.size() < (size_t{5} << 20)) big += "261215,1200,23.5,45.1\r";
  for (const char* name : {"a.aqi", "b.aqi", "c.aqi"}) WriteFile(name, big);
}

// What the tool writes to blank a terminal from its cursor on.
constexpr std::string_view kBlankBelow = "\x1b[J";

// The pieces of what a terminal was given, between returns and line ends,
// its blanking left out.
std::vector<std::string> DrawnPieces(std::string drawn) {
  for (size_t at; (at = drawn.find(kBlankBelow)) != std::string::npos;) drawn.erase(at, kBlankBelow.size());
  std::vector<std::string> pieces(1);
  for (const char c : drawn) {
    if (c == '\r' || c == '\n') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// On a narrow terminal the progress line fits the width, and it follows a
// terminal made narrower during the run: it never wraps onto a new row.
TEST(BatchTool, TheProgressLineFitsTheTerminalsWidth) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  WriteFilesOfSeveralReads();
  const ToolResult narrow = RunToolOnATerminal("--progress", kSlowly, 24);
  EXPECT_EQ(narrow.status, 0);
  EXPECT_NE(narrow.out.find(" files"), std::string::npos) << narrow.out;
  for (const std::string& piece : DrawnPieces(narrow.out)) EXPECT_LE(piece.size(), 23u) << piece;
  const ToolResult resized = RunToolOnATerminal("--progress", kSlowly, 80, 24);
  EXPECT_EQ(resized.status, 0);
  std::string last_line;
  for (const std::string& piece : DrawnPieces(resized.err)) {
    if (piece.find(" files") != std::string::npos) last_line = piece;
  }
  EXPECT_FALSE(last_line.empty()) << resized.out;
  EXPECT_LE(last_line.size(), 23u) << last_line;
}

// What `tmux -S socket ...arguments` prints (its status in `status`).
std::string Tmux(const std::string& socket, const std::string& arguments, int* status = nullptr) {
  const std::string command = "tmux -S '" + socket + "' " + arguments + " 2>&1";
  FILE* const pipe = ::popen(command.c_str(), "r");
  std::string printed;
  if (pipe == nullptr) return printed;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, got);
  const int raw = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return printed;
}

// Waits (a minute at most) until `ready` holds for what tmux prints.
bool WaitForTmux(const std::string& socket, const std::string& arguments,
                 const std::function<bool(const std::string&)>& ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!ready(Tmux(socket, arguments))) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // between two looks
  }
  return true;
}

// A terminal that rewraps its rows when it narrows (tmux, as VTE and
// Windows' console do) turns a progress line drawn on a wide terminal into
// two rows: nothing of either is left on the screen once the run is over.
TEST(BatchTool, NoRowOfTheProgressLineIsLeftAfterTheTerminalNarrows) {
  if (std::system("strace -V >/dev/null 2>&1 && tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace and tmux";
  TempDir dir;
  WriteFilesOfSeveralReads();
  const std::string socket = std::filesystem::absolute("tmux.socket").string();
  WriteFile("tmux.conf", "set -g remain-on-exit on\nset -g status off\n");
  const std::string command = kSlowly + " '" + MORVANE_CONVERT_PATH + "' --progress";
  int status = -1;
  const std::string started =
      Tmux(socket, "-f tmux.conf new-session -d -x 80 -y 24 " + ShellQuoted(command), &status);
  ASSERT_EQ(status, 0) << started;
  struct EndServer {
    std::string socket;
    ~EndServer() { Tmux(socket, "kill-server"); }
  } end_server{socket};
  const auto shows = [](const char* text) {
    return [text](const std::string& screen) { return screen.find(text) != std::string::npos; };
  };
  // Once it is wider than the terminal will be: with its rate.
  ASSERT_TRUE(WaitForTmux(socket, "capture-pane -p", shows(" MB/s")));
  const std::string resized = Tmux(socket, "resize-window -x 24", &status);
  ASSERT_EQ(status, 0) << resized;
  ASSERT_TRUE(WaitForTmux(socket, "display-message -p '#{pane_dead}'", shows("1")));
  const std::string screen = Tmux(socket, "capture-pane -p");
  EXPECT_NE(screen.find("No errors found"), std::string::npos) << screen;
  // The progress line's pieces ("1/3 files, 10.5 MB, 3.9 MB/s"); the
  // report's first line is '3 ".aqi" files'.
  for (const char* piece : {"/3 files", " MB", "MB/s"}) EXPECT_EQ(screen.find(piece), std::string::npos) << screen;
}

TEST(BatchTool, AProgressLineShowsOnATerminalOnlyForALongRunAndIsErased) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace";
  TempDir dir;
  WriteFilesOfSeveralReads();
  // A run short on any machine, however busy: one small file.
  std::filesystem::create_directory("small");
  WriteFile("small/s.aqi", "h\r261215,1200,23.5\r");
  struct Case {
    const char* arguments;
    bool on_terminal;
    bool slow;
    bool progress_shown;
    bool dumb_terminal = false;  // one that takes no escapes
  };
  const Case cases[] = {
      {"", true, true, true},
      {"", true, true, true, true},
      {"small", true, false, false},  // a short run draws nothing more
      {"", false, true, false},  // nor does a run whose standard error is a file
      {"--no-progress", true, true, false},
      {"-q", true, true, false},
      {"-q --progress", true, true, true},
      {"--progress", false, false, true},
      {"--no-progress --progress", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments) + (c.on_terminal ? " on a terminal" : " to files") +
                 (c.dumb_terminal ? " (dumb)" : "") + (c.slow ? ", slowly" : ""));
    for (const char* name : {"A.txt", "B.txt", "C.txt"}) std::remove(name);
    const std::string under = (c.dumb_terminal ? "env TERM=dumb " : "") + (c.slow ? kSlowly : "");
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
    // line is erased before each, blanked below the cursor left at its
    // start (blanks, back to the line's start, on a dumb terminal).
    const std::string erase = c.dumb_terminal ? " \r" : "\r" + std::string(kBlankBelow) + "\r";
    EXPECT_EQ(progress.find(kBlankBelow) == std::string::npos, c.dumb_terminal) << progress;
    for (const char* line : {"Written: A.txt", "Written: B.txt", "Written: C.txt", "No errors found"}) {
      if (std::string(c.arguments).find("-q") != std::string::npos && line[0] == 'W') continue;
      const size_t at = progress.find(line);
      ASSERT_NE(at, std::string::npos) << line;
      ASSERT_GT(at, 0u);
      EXPECT_TRUE(progress[at - 1] == '\n' ||
                  (at >= erase.size() && progress.compare(at - erase.size(), erase.size(), erase) == 0))
          << line << " in " << progress;
    }
    // Nothing of it is left at the end: the last thing drawn is the erase,
    // or the summary after it.
    const size_t last_progress = progress.rfind(" files, ");
    const size_t erased = progress.find(erase, last_progress);
    EXPECT_NE(erased, std::string::npos) << progress;
  }
}

}  // namespace
}  // namespace morvane
