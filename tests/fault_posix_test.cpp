// SPDX-License-Identifier: MIT
// Faults only POSIX systems can stage: a real full file system, a descriptor
// limit, an input its reader may not read.

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "conversion_run.h"
#include "failure.h"
#include "memory_displays.h"
#include "conversion_run_fixture.h"
#include "test_support.h"

namespace morvane {
namespace {

using test::DirectoryNames;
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
  MemoryDisplays displays;
  const std::string message = ListAndConvertExpectingFailure(displays);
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
  MemoryDisplays displays;
  ShowFiles(displays.View());
  // A first run, before the limit is lowered, lets the undefined-behaviour
  // checks of the sanitizer build look up the display types while they can
  // still open descriptors of their own.
  ConvertFiles(displays.View(), [] { return true; });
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
  const std::string message = test::FailureMessageOf([&] { ConvertFiles(displays.View(), [] { return true; }); });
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
    MemoryDisplays displays;
    ::_exit(ListAndConvertExpectingFailure(displays) == "File access denied" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not give up root";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the run did not fail with File access denied";
  EXPECT_EQ(DirectoryNames(), std::set<std::string>{"a.aqi"});
}

}  // namespace
}  // namespace morvane
