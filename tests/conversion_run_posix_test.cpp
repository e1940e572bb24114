// SPDX-License-Identifier: MIT
// "Convert --->" where names are bytes and case matters, and the system's
// error codes are errno's.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// An entry that is not a regular file is refused without being opened for
// reading: a program writing into a FIFO of that name keeps waiting for its
// own reader, and its data reaches that reader whole.
TEST_F(ConversionRunTest, SpecialFilesAreRefusedWithoutBeingOpened) {
  enum class Kind { kFifo, kSocket, kDevice };
  for (const Kind kind : {Kind::kFifo, Kind::kSocket, Kind::kDevice}) {
    SCOPED_TRACE(static_cast<int>(kind));
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry.path());
    pid_t writer = -1;
    int socket_fd = -1;
    if (kind == Kind::kFifo) {
      ASSERT_EQ(::mkfifo("x.aqi", 0644), 0);
      writer = ::fork();
      ASSERT_GE(writer, 0);
      if (writer == 0) {
        const int fd = ::open("x.aqi", O_WRONLY);  // waits for a reader
        _exit(fd >= 0 && ::write(fd, "h\rab\r", 5) == 5 ? 0 : 3);
      }
    } else if (kind == Kind::kSocket) {
      socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, "x.aqi");
      ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(::listen(socket_fd, 1), 0);
    } else {
      if (::geteuid() != 0) continue;  // only root makes device nodes
      ASSERT_EQ(::mknod("x.aqi", S_IFCHR | 0644, makedev(1, 3)), 0);  // the null device
    }
    List();
    EXPECT_EQ(ConvertExpectingFailure(), "File access denied");
    if (socket_fd >= 0) ::close(socket_fd);
    if (writer > 0) {
      // Had the run opened the pipe, the writer's open would have returned
      // and its write gone to a reader that left: it would have died of
      // SIGPIPE, and the bytes read here would not be its.
      int status = 0;
      EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer was released";
      const int fd = ::open("x.aqi", O_RDONLY);
      char got[16] = {};
      EXPECT_EQ(::read(fd, got, sizeof got), 5);
      ::close(fd);
      EXPECT_STREQ(got, "h\rab\r");
      ASSERT_EQ(::waitpid(writer, &status, 0), writer);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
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
  const std::string first = files_[0].disk_name;
  const std::string second = files_[1].disk_name;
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
