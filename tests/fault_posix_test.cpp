// SPDX-License-Identifier: MIT
// Faults only POSIX systems can stage: a real full file system, a descriptor
// limit, an input its reader may not read, flushes to disk that fail, an
// input that changes while it is read.

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion_run.h"
#include "engine_testing.h"
#include "file_converter.h"
#include "failure.h"
#include "folder.h"
#include "output_file.h"
#include "platform_testing.h"
#include "conversion_run_fixture.h"
#include "test_support.h"

namespace morvane {
namespace {

using test::DirectoryNames;
using test::RecordingReport;
using test::Exists;
using test::ListAndConvertExpectingFailure;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(Faults, ADiskFullOnARealSmallFileSystem) {
  TempDir dir;
  std::filesystem::create_directory("small");
  if (::mount("morvane-test", "small", "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "): this needs root with the right to mount";
  }
  std::filesystem::current_path("small");
  std::string content = "h\r\n";
  while (content.size() < 36 * 1024) content += "261215,1200,23.5,45.1,1013.2\r\n";
  WriteFile("a.aqi", content);
  WriteFile("A.txt", "previous A");
  const std::string message = ListAndConvertExpectingFailure();
  const std::string previous = ReadFile("A.txt");
  const std::set<std::string> names = DirectoryNames();
  const std::string input = ReadFile("a.aqi");
  std::filesystem::current_path("..");
  ASSERT_EQ(::umount("small"), 0);
  EXPECT_EQ(message, "Disk full");
  EXPECT_EQ(previous, "previous A");
  EXPECT_EQ(input, content);
  EXPECT_EQ(names, (std::set<std::string>{"a.aqi", "A.txt"}));
}

TEST(Faults, TooManyOpenFiles) {
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  const ListedFiles files = test::ListHere();
  // A first run, before the limit is lowered, lets the undefined-behaviour
  // checks of the sanitizer build look up the run's types while they can
  // still open descriptors of their own.
  RecordingReport first;
  ConvertOnThreads(0, files, first);
  std::filesystem::remove("A.txt");
  EXPECT_EQ(std::string(IoError(EMFILE).what()), "Too many open files");
  // Lower the descriptor limit to the lowest free descriptor: no file can
  // be opened any more.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit lowered = saved;
  lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  RecordingReport second;
  const std::string message = test::FailureMessageOf([&] { ConvertOnThreads(0, files, second); });
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(message, "Too many open files");
  EXPECT_EQ(DirectoryNames(), std::set<std::string>{"a.aqi"});
}

TEST(Faults, AnUnreadableInputIsRefused) {
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  ::chmod("a.aqi", 0);
  ::chmod(".", 0777);
  // Root reads any file: the run goes to a child that has given up root.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::_exit(ListAndConvertExpectingFailure() == "File access denied" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not give up root";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the run did not fail with File access denied";
  EXPECT_EQ(DirectoryNames(), std::set<std::string>{"a.aqi"});
}


// The flush of `failing` at `point` fails with EIO: an output's data, or
// the directory's (".") the first time only. Flushes go on at once on
// several threads, so the hook keys on what is flushed, never on an order.
std::function<int(FlushPoint, std::string_view)> FlushFails(FlushPoint point, std::string failing) {
  auto failed_once = std::make_shared<std::atomic<bool>>(false);
  return [point, failing, failed_once](FlushPoint at, std::string_view flushed) {
    if (at != point || flushed != failing) return 0;
    if (at == FlushPoint::kDirectory && failed_once->exchange(true)) return 0;
    return EIO;
  };
}

// A failed flush is a failure of the files it covers, named like any other:
// they are not put in place, their old outputs stay, and a run that keeps
// going goes on with the next files. The directory's own flush names the
// directory.
TEST(Faults, AFailedFlushNamesWhatItCoversAndLosesNothing) {
  const std::string io_error = "I/O error " + std::to_string(EIO);
  struct Case {
    const char* what;
    FlushPoint point;
    const char* failing;  // the output whose flush fails, or "." for the directory
    unsigned threads;
    int outputs_present;  // f00 .. f(n-1) have an output already
    std::vector<std::string> failed;  // the outputs or directory named
  };
  const Case cases[] = {
      {"one file's data, in the window", FlushPoint::kFileData, "F01.txt", 0, 3, {"F01.txt"}},
      {"one replacing file's data, in a batch", FlushPoint::kFileData, "F00.txt", 2, 1, {"F00.txt"}},
      {"one of many replacing files' data, flushed ahead in a batch", FlushPoint::kFileData, "F04.txt", 2, 10,
       {"F04.txt"}},
      {"the directory, at the end of a batch", FlushPoint::kDirectory, ".", 2, 0, {"(directory)"}},
      {"the directory, after a file in the window", FlushPoint::kDirectory, ".", 0, 0, {"(directory)"}},
  };
  constexpr int kFiles = 12;
  for (const Case& c : cases) {
    for (const bool keep_going : {false, true}) {
      const std::string what = std::string(c.what) + (keep_going ? ", keep going" : "");
      TempDir dir;
      const std::string directory = std::filesystem::current_path().string();
      for (int i = 0; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d", i);
        WriteFile(std::string(name) + ".aqi", "h\rline " + std::to_string(i));
        // Built by appending: GCC 12 warns falsely of "F" + std::string.
        if (i < c.outputs_present) WriteFile(std::string("F").append(name + 1).append(".txt"), "old");
      }
      const ListedFiles files = test::ListHere();
      RecordingReport report;
      RunOptions options;
      options.keep_going = keep_going;
      std::string ending = "(no failure)";
      {
        const test::ScopedHook failing(SetFlushFaultForTesting, FlushFails(c.point, c.failing));
        try {
          ConvertOnThreads(c.threads, files, report, options);
        } catch (const Failure& failure) {
          ending = failure.file() + ": " + failure.step() + ": " + failure.what();
        }
      }
      std::vector<std::string> told;
      for (const std::string& line : report.lines) {
        if (line.starts_with("failed ")) told.push_back(line.substr(7));
      }
      if (!keep_going) {
        EXPECT_TRUE(told.empty()) << what;
        told.push_back(ending);
      }
      std::vector<std::string> expected;
      for (const std::string& name : c.failed) {
        expected.push_back((name == "(directory)" ? directory : name) + ": cannot flush: " + io_error);
        if (!keep_going) break;
      }
      EXPECT_EQ(told, expected) << what;
      const int first_failed = c.failed.front() == "(directory)" ? kFiles : std::stoi(c.failed.front().substr(1, 2));
      for (int i = 0; i < kFiles; ++i) {
        char output[16];
        std::snprintf(output, sizeof output, "F%02d.txt", i);
        bool written = false;
        if (std::find(c.failed.begin(), c.failed.end(), output) != c.failed.end()) {
          written = false;
        } else if (keep_going) {
          written = true;
        } else if (c.point == FlushPoint::kDirectory) {
          written = c.threads > 0 || i == 0;  // the window's run stops after its first file
        } else {
          written = i < first_failed;
        }
        const std::string converted = std::string(output, 3) + ",I,20line " + std::to_string(i) + "\r\n";
        const std::string before = i < c.outputs_present ? "old" : "(none)";
        EXPECT_EQ(Exists(output) ? ReadFile(output) : "(none)", written ? converted : before) << what << " " << output;
      }
      for (const std::string& name : DirectoryNames()) EXPECT_FALSE(name.starts_with(".morvane")) << what << " " << name;
    }
  }
}

// Writes bytes to a file at the first output the converter hands over,
// while the input is still being read.
class ChangeInputOnFirstOutput : public ByteSink {
 public:
  ChangeInputOnFirstOutput(std::string input, std::function<void(const std::string&)> change)
      : input_(std::move(input)), change_(std::move(change)) {}
  void Write(std::string_view) override {
    if (change_) std::exchange(change_, nullptr)(input_);
  }

 private:
  std::string input_;
  std::function<void(const std::string&)> change_;
};

std::string ManyLines(size_t at_least) {
  std::string content = "h\r";
  for (int i = 0; content.size() < at_least; ++i) content += "261215," + std::to_string(i) + ",23.5\r";
  return content;
}

// Converts one file as the window's run does, its output put in place all
// or nothing; whether the file was accepted.
bool ConvertFile(const std::string& input_name, ByteSink* converted_lines) {
  const Folder here = test::Here();
  test::RecordingReport report;
  ConvertFilesInTurn(InputFilesAmong({input_name}), RunFolders{here, here}, converted_lines, [] { return true; },
                     report, {});
  return report.lines.size() == 1 && report.lines[0].starts_with("written ");
}

// An input cut short while it is read fails, keeping the old output; lines
// appended while it is read wait for the next run, so that a run over a file
// a program keeps writing ends.
TEST(Faults, AnInputThatChangesWhileItIsRead) {
  TempDir dir;
  const std::string content = ManyLines(5 * 1024 * 1024 + 12345);
  WriteFile("grow.aqi", content);
  WriteFile("shrink.aqi", content);
  WriteFile("SHRINK.txt", "old");

  ChangeInputOnFirstOutput truncate("shrink.aqi", [](const std::string& name) { ASSERT_EQ(::truncate(name.c_str(), 1000), 0); });
  try {
    ConvertFile("shrink.aqi", &truncate);
    ADD_FAILURE() << "a shortened input was converted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.file(), "shrink.aqi");
    EXPECT_EQ(failure.step(), "cannot read");
    EXPECT_EQ(std::string(failure.what()), "File shortened while being read");
  }
  EXPECT_EQ(ReadFile("SHRINK.txt"), "old");

  ChangeInputOnFirstOutput append("grow.aqi", [](const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    const std::string more = ManyLines(3 * 1024 * 1024);
    ASSERT_EQ(std::fwrite(more.data(), 1, more.size(), file), more.size());
    std::fclose(file);
  });
  EXPECT_TRUE(ConvertFile("grow.aqi", &append));
  std::string expected;
  ASSERT_TRUE(ConvertContent("GROW", content, expected));
  EXPECT_TRUE(ReadFile("GROW.txt") == expected) << "the output is not that of the lines the file held when opened";
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"grow.aqi", "shrink.aqi", "GROW.txt", "SHRINK.txt"}));
}


}  // namespace
}  // namespace morvane
