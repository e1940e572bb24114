// SPDX-License-Identifier: MIT
// Outputs on a real file system: how each output's name is chosen, what a
// replaced file keeps, directory reads that fail, and interrupted runs that
// must leave nothing behind.

#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion_run.h"
#include "failure.h"
#include "file_list.h"
#include "folder.h"
#include "output_file.h"
#include "platform_testing.h"
#include "posix/permission_bits.h"
#include "conversion_run_fixture.h"
#include "test_support.h"

namespace morvane {
namespace {

using test::DirectoryNames;
using test::ListAndConvert;
using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::string InputName(int i) {
  std::string name = "f";
  name += std::to_string(i);
  name += ".aqi";
  return name;
}

bool NoTemporaryFileLeft() {
  for (const std::string& name : DirectoryNames()) {
    if (name.starts_with(".morvane")) return false;
  }
  return true;
}

TEST(OutputNames, ChooseTheEntryEachOutputGoesTo) {
  struct Case {
    std::vector<std::string> existing;
    std::string wanted;
    std::string chosen;
  };
  const Case cases[] = {
      {{}, "A.txt", "A.txt"},
      {{"a.txt"}, "A.txt", "a.txt"},                  // the only match in another case
      {{"More.txt", "MORE.txt"}, "MORE.txt", "MORE.txt"},  // the exact name wins
      {{"More.txt", "more.TXT"}, "MORE.txt", "MORE.txt"},  // two matches: neither is chosen
      {{"B.txt.bak", "xB.txt"}, "B.txt", "B.txt"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.existing) WriteFile(name, "x");
    const Folder here = test::Here();
    OutputNames names(here);
    EXPECT_EQ(names.Resolve(c.wanted), c.chosen) << c.wanted << " among " << c.existing.size();
  }
}

// On a file system that ignores case (exFAT, vfat, ext4 with case folding)
// an existing output keeps the name it has on disk.
TEST(OutputNames, AnOutputOnAFileSystemThatIgnoresCaseKeepsItsOwnName) {
  TempDir dir;
  WriteFile("station17.aqi", "h\rabc");
  WriteFile("Station17.TXT", "previous");
  std::string message;
  {
    const test::ScopedHook folded(FoldCaseInLookupsForTesting, true);
    message = test::ListAndConvertExpectingFailure();
  }
  EXPECT_EQ(message, "(no failure)");
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"station17.aqi", "Station17.TXT"}));
  EXPECT_EQ(ReadFile("Station17.TXT"), "STATION17,I,20abc\r\n");
}

TEST(OutputNames, FollowTheDirectoryAsItChangesDuringARun) {
  TempDir dir;
  WriteFile("gone.txt", "x");
  const Folder here = test::Here();
  OutputNames names(here);
  EXPECT_EQ(names.Resolve("FIRST.txt"), "FIRST.txt");  // the directory is read here
  WriteFile("FIRST.txt", "written by the run");
  names.Add("FIRST.txt");
  WriteFile("first.TXT", "appeared meanwhile");
  EXPECT_EQ(names.Resolve("FIRST.txt"), "FIRST.txt");
  WriteFile("LATE.txt", "appeared under the exact name");
  EXPECT_EQ(names.Resolve("LATE.txt"), "LATE.txt");
  std::filesystem::remove("gone.txt");  // the index still has it
  EXPECT_EQ(names.Resolve("GONE.txt"), "GONE.txt");
}

TEST(OutputNames, ARunReadsTheDirectoryOnceWhateverTheNumberOfFiles) {
  TempDir dir;
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) WriteFile(InputName(i), "h\rabc");
  size_t reads = 0;
  const test::ScopedHook counted(SetDirectoryReadFaultForTesting, [&reads] {
    ++reads;
    return 0;
  });
  const std::vector<std::string> told = ListAndConvert();
  // The listing, the run's look for what killed runs left and its choice of
  // output names each read the 300 entries, ".", ".." and the end once; a
  // read per output would be some 90,000.
  EXPECT_LE(reads, 3u * (kFiles + 3));
  EXPECT_EQ(told.size(), size_t{kFiles});
}

TEST(DirectoryReads, AFailingReadWhileChoosingAnOutputStopsTheRun) {
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  WriteFile("a.txt", "previous output in lower case");
  const ListedFiles files = test::ListHere();
  test::RecordingReport report;
  std::string message;
  {
    const test::ScopedHook failing(SetDirectoryReadFaultForTesting, test::DirectoryReadsFailingAfter(1, EIO));
    message = test::FailureMessageOf([&] { test::ConvertOnThreads(0, files, report); });
  }
  EXPECT_EQ(message, "I/O error " + std::to_string(EIO));
  EXPECT_FALSE(Exists("A.txt"));  // never written beside the existing a.txt
  EXPECT_EQ(ReadFile("a.txt"), "previous output in lower case");
}

mode_t ModeOf(const std::string& name) {
  struct stat status {};
  EXPECT_EQ(::lstat(name.c_str(), &status), 0) << name;
  return status.st_mode;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

TEST(ReplacedOutputs, KeepOnlyThePermissionBitsOfARegularFileTheyReplace) {
  struct Case {
    const char* what;
    bool link;        // A.txt is a link to a file elsewhere of this mode
    mode_t mode;
    mode_t expected;  // the output's mode; 0: that of a new file
  };
  const Case cases[] = {
      {"a regular file", false, 0640, 0640},
      {"a set-uid file", false, 04755, 0755},
      {"a set-gid sticky file", false, 03775, 0775},
      {"a link to a set-uid file", true, 04755, 0},
      {"a link to a world-writable file", true, 0666, 0},
      {"a link to a read-only file", true, 0444, 0},  // the link itself is judged
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile("a.aqi", "h\rabc");
    std::filesystem::create_directory("elsewhere");
    const std::string file = c.link ? "elsewhere/target" : "A.txt";
    WriteFile(file, "previous");
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.link) std::filesystem::create_symlink("elsewhere/target", "A.txt");
    ListAndConvert();
    const mode_t mode = ModeOf("A.txt");
    EXPECT_TRUE(S_ISREG(mode)) << c.what;
    EXPECT_EQ(mode & 07777, c.expected != 0 ? c.expected : NewFileMode()) << c.what;
    EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n") << c.what;
    if (c.link) {
      EXPECT_EQ(ReadFile("elsewhere/target"), "previous") << c.what;  // never written through
      EXPECT_EQ(ModeOf("elsewhere/target") & 07777, c.mode) << c.what;
    }
  }
}

// An ACL attribute as the kernel stores it: the version word, then each
// entry's tag, permission bits and id, little-endian.
std::string AclOf(std::initializer_list<std::pair<uint16_t, uint16_t>> entries) {
  std::string acl("\x02\0\0\0", 4);
  for (const auto& [tag, permissions] : entries) {
    for (const uint16_t word : {tag, permissions}) acl += {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
    acl.append(4, '\xFF');  // the id: none for these tags
  }
  return acl;
}

// What a replacing output keeps where its group or its ACL cannot be
// kept, worked out without root: nobody gets more than the old file gave.
TEST(ReplacedOutputs, AGroupThatCannotBeKeptGetsAtMostWhatOthersGet) {
  const struct {
    mode_t mode, expected;
  } modes[] = {
      {0664, 0644}, {0660, 0600}, {0644, 0644}, {0606, 0606}, {0777, 0777}, {0751, 0711}, {0640, 0600},
  };
  for (const auto& c : modes) {
    EXPECT_EQ(GroupBitsAtMostOthers(c.mode), c.expected) << std::oct << c.mode;
  }
  constexpr uint16_t kUser = 0x01;
  const std::string acl = AclOf({{kUser, 7}, {kAclGroupObject, 6}, {kAclMask, 7}, {kAclOther, 4}});
  EXPECT_EQ(AclPermissions(acl, kAclGroupObject), 6);
  EXPECT_EQ(AclPermissions(acl, kAclMask), 7);
  EXPECT_EQ(AclPermissions(acl, kAclOther), 4);
  EXPECT_EQ(AclPermissions(AclOf({{kUser, 7}}), kAclOther), -1) << "no such entry";
  EXPECT_EQ(AclPermissions(acl.substr(0, acl.size() - 1), kAclOther), -1) << "a cut entry is no entry";
  const std::string cut = AclWithGroupAtMostOthers(acl);
  EXPECT_EQ(AclPermissions(cut, kAclGroupObject), 4);
  EXPECT_EQ(cut, AclOf({{kUser, 7}, {kAclGroupObject, 4}, {kAclMask, 7}, {kAclOther, 4}})) << "only the group entry changes";
  EXPECT_EQ(AclWithGroupAtMostOthers(AclOf({{kAclGroupObject, 6}})), AclOf({{kAclGroupObject, 6}}))
      << "without an entry for others the group keeps its own";
}

TEST(ReplacedOutputs, KeepTheirOwnerWhereTheProcessMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another owner";
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  WriteFile("A.txt", "someone else's");
  ASSERT_EQ(::chown("A.txt", 65534, 65534), 0);
  ASSERT_EQ(::chmod("A.txt", 0600), 0);
  ListAndConvert();
  struct stat status {};
  ASSERT_EQ(::stat("A.txt", &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n");
}

// The named temporary files that serve where unnamed ones cannot.
TEST(NamedTemporaryFiles, ServeLikeUnnamedOnes) {
  TempDir dir;
  const test::ScopedHook named(ForceNamedTemporaryFilesForTesting, true);
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rdef");
  WriteFile("B.txt", "locked");
  ::chmod("B.txt", 0444);
  EXPECT_EQ(test::ListAndConvertExpectingFailure(), "File access denied");
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n");
  EXPECT_EQ(ModeOf("A.txt") & 07777, NewFileMode());
  EXPECT_TRUE(NoTemporaryFileLeft());
}

// Blocks the first write for good, once it has told the parent through a
// pipe that the output is being written.
int g_started_pipe = -1;
int TellAndHang(std::string_view) {
  const char byte = 1;
  if (::write(g_started_pipe, &byte, 1) != 1) ::_exit(4);
  for (;;) ::pause();
}

// Forks a child, without core dumps, that runs `body` with named temporary
// files and exits; returns the child's id once the child has told through
// g_started_pipe (TellAndHang) that an output is being written, or -1.
pid_t StartTellingChild(const std::function<void()>& body) {
  int started[2];
  if (::pipe(started) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::close(started[0]);
    g_started_pipe = started[1];
    ForceNamedTemporaryFilesForTesting(true);
    body();
    ::_exit(5);
  }
  ::close(started[1]);
  char byte = 0;
  const bool told = child > 0 && ::read(started[0], &byte, 1) == 1;
  ::close(started[0]);
  return told ? child : -1;
}

// The window's run, hanging at its first write.
void RunHangingAtTheFirstWrite() {
  SetWriteFaultForTesting(TellAndHang);
  ListAndConvert();
}

TEST(InterruptedRuns, LeaveNoNamedTemporaryFileBehind) {
  // Every signal whose default action ends the process (SIGKILL cannot be
  // caught, and a file-size limit makes writes fail instead).
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                                  SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX}) {
    TempDir dir;
    WriteFile("a.aqi", "h\rabc");
    WriteFile("A.txt", "previous");
    const pid_t child = StartTellingChild(RunHangingAtTheFirstWrite);
    ASSERT_GT(child, 0) << "the child never wrote";
    EXPECT_FALSE(NoTemporaryFileLeft()) << "the output should have a named temporary file now";
    ASSERT_EQ(::kill(child, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "signal " << signal_number;
    EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "A.txt"})) << "signal " << signal_number;
    EXPECT_EQ(ReadFile("A.txt"), "previous");
  }
}


// The cleanup of a signal that ends the run takes its time, as on a slow
// file system (exFAT through FUSE), while four threads are busy making
// outputs that replace others: no thread makes a hidden file once the
// cleanup began, and every one made before it is gone.
void SlowCleanup() {
  const timespec a_while{0, 150000000};
  ::nanosleep(&a_while, nullptr);
}
TEST(InterruptedRuns, LeaveNoNamedTemporaryFileWhileTheWorkersAreBusy) {
  constexpr int kFiles = 300;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                                  SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX}) {
    TempDir dir;
    for (int i = 0; i < kFiles; ++i) {
      const std::string number = std::to_string(1000 + i);
      WriteFile(std::string("f").append(number).append(".aqi"), "h\rabc");
      WriteFile(std::string("F").append(number).append(".txt"), "previous");
    }
    const pid_t child = StartTellingChild([] {
      SetSignalCleanupHookForTesting(SlowCleanup);
      std::atomic<int> writes{0};
      SetWriteFaultForTesting([&writes](std::string_view) {
        // Tells the parent once outputs are in flight; every write takes a
        // moment, so that several are.
        if (writes.fetch_add(1) == 20) {
          const char byte = 1;
          if (::write(g_started_pipe, &byte, 1) != 1) ::_exit(4);
        }
        ::usleep(1000);
        return 0;
      });
      test::RecordingReport report;
      RunOptions options;
      options.keep_going = true;  // a file whose temporary the cleanup took fails; the run goes on
      test::ConvertOnThreads(4, test::ListHere(), report, options);
    });
    ASSERT_GT(child, 0) << "the child never wrote";
    ASSERT_EQ(::kill(child, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "signal " << signal_number;
    std::vector<std::string> left;
    for (const std::string& name : DirectoryNames()) {
      if (name.starts_with(".morvane")) left.push_back(name);
    }
    EXPECT_EQ(left.size(), 0u) << "signal " << signal_number << ": " << (left.empty() ? "" : left.front());
    for (int i = 0; i < kFiles; ++i) {
      const std::string stem = std::string("F").append(std::to_string(1000 + i));
      const std::string text = ReadFile(stem + ".txt");
      EXPECT_TRUE(text == "previous" || text == stem + ",I,20abc\r\n") << stem << ": " << text;
    }
  }
}

// The hidden names in the current directory.
std::set<std::string> TemporaryNames() {
  std::set<std::string> names;
  for (const std::string& name : DirectoryNames()) {
    if (name.starts_with(".morvane.")) names.insert(name);
  }
  return names;
}

// What a kill that no program can catch leaves (SIGKILL with named
// temporaries) is removed by the next run in that folder; the temporary of
// a run that is still writing, and a name that only looks like one, stay.
TEST(InterruptedRuns, TheNextRunRemovesWhatAKilledOneLeft) {
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  WriteFile("A.txt", "previous");
  const pid_t killed = StartTellingChild(RunHangingAtTheFirstWrite);
  ASSERT_GT(killed, 0) << "the child never wrote";
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  const std::set<std::string> left = TemporaryNames();
  ASSERT_EQ(left.size(), 1U) << "SIGKILL should have left one";
  const pid_t writing = StartTellingChild(RunHangingAtTheFirstWrite);
  ASSERT_GT(writing, 0) << "the second child never wrote";
  std::set<std::string> live = TemporaryNames();
  for (const std::string& name : left) live.erase(name);
  ASSERT_EQ(live.size(), 1U);
  WriteFile(".morvane.notes", "not a temporary");
  ListAndConvert();
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "A.txt", *live.begin(), ".morvane.notes"}));
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n");
  ASSERT_EQ(::kill(writing, SIGKILL), 0);
  ASSERT_EQ(::waitpid(writing, nullptr, 0), writing);
}

// However many named temporary files exist at once, an interrupted process
// removes every one of them.
TEST(InterruptedRuns, RemoveEveryNamedTemporaryFileHoweverMany) {
  constexpr int kOutputs = 700;
  TempDir dir;
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(started[0]);
    ForceNamedTemporaryFilesForTesting(true);
    const Folder here = test::Here();
    std::vector<std::unique_ptr<OutputFile>> outputs;
    for (int i = 0; i < kOutputs; ++i) {
      outputs.push_back(std::make_unique<OutputFile>(here));
      outputs.back()->Write("unfinished");
    }
    const char byte = 1;
    if (::write(started[1], &byte, 1) != 1) ::_exit(4);
    for (;;) ::pause();
  }
  ::close(started[1]);
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 1) << "the child never made its files";
  ::close(started[0]);
  EXPECT_EQ(DirectoryNames().size(), static_cast<size_t>(kOutputs));
  ASSERT_EQ(::kill(child, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_EQ(DirectoryNames(), std::set<std::string>{});
}

// Runs `body` in a child that has given up root for nobody (65534), with
// no supplementary group; returns its exit status, or -1.
template <class Body>
int AsNobody(Body&& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Command(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "(cannot run)";
  char buffer[256];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  return ::pclose(pipe) == 0 ? output : "(failed: " + output + ")";
}

// The entries of a file's ACL as getfacl prints them, without comments.
std::string AclOf(const std::string& name) { return Command("getfacl --omit-header --numeric '" + name + "' 2>&1"); }

// Who may do what with a replaced output stays as it was: its ACL and
// extended attributes go to the new file, and a group that cannot be kept
// gets no more than others, so nobody gains access.
TEST(ReplacedOutputs, KeepTheirAclAndAttributesAndWidenNoAccess) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other owners and to give up root";
  if (Command("command -v setfacl") == "(failed: )") GTEST_SKIP() << "needs setfacl and getfacl (Debian's acl)";
  struct Case {
    const char* what;
    bool as_nobody;   // the run gives up root
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* acl;  // setfacl -m, or ""
    std::string expected_acl;
    gid_t expected_group;
    const char* folder_default_acl = "";  // setfacl -d -m on the folder, or ""
  };
  const Case cases[] = {
      {"a named user's entry", false, 0, 0, 0640, "u:65534:rw",
       "user::rw-\nuser:65534:rw-\ngroup::r--\nmask::rw-\nother::---\n\n", 0},
      {"a group that cannot be kept", true, 65534, 100, 0664, "",
       "user::rw-\ngroup::r--\nother::r--\n\n", 65534},
      {"a group that cannot be kept, with an ACL", true, 65534, 100, 0660, "u:0:r",
       "user::rw-\nuser:0:r--\ngroup::---\nmask::rw-\nother::---\n\n", 65534},
      // What the folder gives new files does not reach a file that replaces
      // one without an ACL, nor one with an ACL of its own.
      {"a folder's default ACL, none on the old file", false, 0, 0, 0640, "",
       "user::rw-\ngroup::r--\nother::---\n\n", 0, "u:65534:rw-"},
      {"a folder's default ACL, another on the old file", false, 0, 0, 0640, "u:0:r",
       "user::rw-\nuser:0:r--\ngroup::r--\nmask::r--\nother::---\n\n", 0, "u:65534:rw-"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::chmod(".", 0777), 0);
    WriteFile("s.aqi", "h\rabc");
    WriteFile("S.txt", "previous");
    ASSERT_EQ(::chown("S.txt", c.owner, c.group), 0);
    ASSERT_EQ(::chmod("S.txt", c.mode), 0);
    if (*c.acl != '\0') {
      ASSERT_EQ(Command(std::string("setfacl -m ") + c.acl + " S.txt 2>&1"), "") << c.what;
    }
    if (*c.folder_default_acl != '\0') {
      ASSERT_EQ(Command(std::string("setfacl -d -m ") + c.folder_default_acl + " . 2>&1"), "") << c.what;
    }
    ASSERT_EQ(::setxattr("S.txt", "user.origin", "lab 7", 5, 0), 0) << c.what << ": " << std::strerror(errno);
    auto run = [] {
      ListAndConvert();
      return ReadFile("S.txt") == "S,I,20abc\r\n" ? 0 : 1;
    };
    if (c.as_nobody) {
      ASSERT_EQ(AsNobody(run), 0) << c.what;
    } else {
      ASSERT_EQ(run(), 0) << c.what;
    }
    struct stat status {};
    ASSERT_EQ(::stat("S.txt", &status), 0);
    EXPECT_EQ(status.st_uid, c.owner) << c.what;
    EXPECT_EQ(status.st_gid, c.expected_group) << c.what;
    EXPECT_EQ(AclOf("S.txt"), c.expected_acl) << c.what;
    char origin[16] = {};
    EXPECT_EQ(::getxattr("S.txt", "user.origin", origin, sizeof origin), 5) << c.what;
    EXPECT_STREQ(origin, "lab 7") << c.what;
  }
}

// A new output is a new file like any other: it gets what the folder's
// default ACL gives new files.
TEST(NewOutputs, GetTheFoldersDefaultAcl) {
  if (Command("command -v setfacl") == "(failed: )") GTEST_SKIP() << "needs setfacl and getfacl (Debian's acl)";
  TempDir dir;
  ASSERT_EQ(Command("setfacl -d -m u:65534:rw- . 2>&1"), "");
  WriteFile("s.aqi", "h\rabc");
  ListAndConvert();
  EXPECT_NE(AclOf("S.txt").find("user:65534:rw-"), std::string::npos) << AclOf("S.txt");
}

}  // namespace
}  // namespace morvane
