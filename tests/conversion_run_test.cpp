// SPDX-License-Identifier: MIT
// "Convert --->" over real files: the displays during and after the run, the
// files written, and the failures.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion_run.h"
#include "failure.h"
#include "memory_displays.h"
#include "platform.h"
#include "test_support.h"

namespace morvane {
namespace {

using test::DirectoryNames;
using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// What the displays showed during one pause.
struct PauseSnapshot {
  std::string memo2, memo4, label1, label2;
  // Compares the four texts member by member, which lets a test check the whole pause sequence
  // with one EXPECT_EQ on the vector.
  bool operator==(const PauseSnapshot&) const = default;
};

class ConversionRunTest : public ::testing::Test {
 protected:
  // Throws Failure when the folder holds no input. Tests call it after writing their files, since
  // the list it fills is what Convert works through.
  void List() { ShowFiles(displays_.View()); }

  void Convert() {
    ConvertFiles(displays_.View(), [this] {
      // The texts are copied, because the run goes on changing the same displays after the pause.
      pauses_.push_back({displays_.Memo2.text, displays_.Memo4.text, displays_.Label1.text, displays_.Label2.text});
      return true;
    });
  }

  std::string ConvertExpectingFailure() {
    return test::FailureMessageOf([this] { Convert(); });
  }

  // Declared first, so the temporary folder outlives the other members; the relative names in the
  // tests resolve inside it.
  TempDir dir_;
  MemoryDisplays displays_;
  std::vector<PauseSnapshot> pauses_;
};

TEST_F(ConversionRunTest, TwoAcceptedFiles) {
  WriteFile("a.aqi", "head\r\n1,2,3\r\n4,5,6\r\n");
  WriteFile("B.aqi", "head\rx,y,z");
  List();
  // Leftover text from before the run, which must be gone from both displays afterwards.
  displays_.Memo3.text = "old";
  displays_.Label1.text = "old";
  Convert();
  // The head line is dropped and each other line gets the upper-cased stem plus ",I,20", with its
  // second comma widened to "00,": "1,2,3" becomes "1,200,3" and so "A,I,201,200,3". A last line
  // without a line end still gets "\r\n", as B shows.
  EXPECT_EQ(ReadFile("A.txt"), "A,I,201,200,3\r\nA,I,204,500,6\r\n");
  EXPECT_EQ(ReadFile("B.txt"), "B,I,20x,y00,z\r\n");
  EXPECT_EQ(displays_.Memo1.text, "");
  EXPECT_EQ(displays_.Memo2.text, "B,I,20x,y00,z\r\n");
  EXPECT_EQ(displays_.Memo3.text, "");
  EXPECT_EQ(displays_.Memo4.text, "A.txt\r\nB.txt\r\n");
  EXPECT_EQ(displays_.Label1.text, "No errors found");
  EXPECT_EQ(displays_.Label2.text, "2/2  done");
  // Label1 is set after the pause; Memo2 is emptied before it unless last.
  EXPECT_EQ(pauses_, (std::vector<PauseSnapshot>{{"", "A.txt\r\n", "", "1/2  done"},
                                                 {"B,I,20x,y00,z\r\n", "A.txt\r\nB.txt\r\n", "No errors found",
                                                  "2/2  done"}}));
  // Comparing the complete folder also proves that no temporary file stays behind.
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "B.aqi", "A.txt", "B.txt"}));
}

TEST_F(ConversionRunTest, RejectedFilesAreListedAndCountedButNotWritten) {
  WriteFile("a.aqi", "h\rabc");
  // The line "ab" is enough to reject the whole file, although a longer line follows; "abc" in
  // a.aqi passes.
  WriteFile("b.aqi", "h\rab\rlong,enough,line");
  WriteFile("c.aqi", "h\rdef");
  List();
  Convert();
  EXPECT_EQ(displays_.Memo3.text, "B.AQI\r\n");
  EXPECT_EQ(displays_.Label1.text, "Errors in 1 files");
  EXPECT_EQ(displays_.Label2.text, "3/3  done");
  // Three files but two pauses: the rejected one has none, so the second pause belongs to c.aqi
  // and already shows the error count left by b.aqi.
  ASSERT_EQ(pauses_.size(), 2u);
  EXPECT_EQ(pauses_[0].label2, "1/3  done");
  EXPECT_EQ(pauses_[1].label1, "Errors in 1 files");
  EXPECT_FALSE(Exists("B.txt"));
  EXPECT_EQ(displays_.Memo4.text, "A.txt\r\nC.txt\r\n");
}

TEST_F(ConversionRunTest, ASingleRejectedFileTouchesNeitherProgressNorOutput) {
  WriteFile("only.aqi", "just one line");
  List();
  // A marker no run over one file would produce, so finding it unchanged proves that a rejection
  // does not write the progress text.
  displays_.Label2.text = "7/9  done";
  Convert();
  EXPECT_EQ(displays_.Label1.text, "Errors in 1 files");
  EXPECT_EQ(displays_.Label2.text, "7/9  done");
  EXPECT_EQ(displays_.Memo2.text, "");
  EXPECT_TRUE(pauses_.empty());
  EXPECT_EQ(DirectoryNames(), std::set<std::string>{"only.aqi"});
}

TEST_F(ConversionRunTest, ARejectedLastEntryLeavesTheConvertedLinesEmpty) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\r");
  List();
  Convert();
  // The lines of a.aqi were emptied before its pause because it was not last, and the rejected
  // b.aqi puts nothing in their place.
  EXPECT_EQ(displays_.Memo2.text, "");
  EXPECT_EQ(displays_.Label2.text, "1/2  done");
}

TEST_F(ConversionRunTest, WrittenFilesAccumulateAcrossRunsAndOutputsAreReplaced) {
  WriteFile("a.aqi", "h\rfirst");
  WriteFile("A.txt", "an older and much longer output that must go away entirely");
  ::chmod("A.txt", 0640);
  List();
  Convert();
  // The second run uses the same listing, so the new content must be read at conversion time, not
  // when the folder was listed.
  WriteFile("a.aqi", "h\rsecond");
  Convert();
  EXPECT_EQ(displays_.Memo4.text, "A.txt\r\nA.txt\r\n");
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20second\r\n");
  struct stat status {};
  ASSERT_EQ(::stat("A.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);  // the replaced file's permissions are kept
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "A.txt"}));
}

TEST_F(ConversionRunTest, AFileRemovedAfterListingStopsTheRunThere) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rabc");
  WriteFile("c.aqi", "h\rabc");
  List();
  std::filesystem::remove("b.aqi");
  EXPECT_EQ(ConvertExpectingFailure(), "File not found");
  // What a.aqi left on the displays stays when b.aqi fails, and c.aqi is never reached.
  EXPECT_EQ(displays_.Label1.text, "No errors found");
  EXPECT_EQ(displays_.Label2.text, "1/3  done");
  EXPECT_EQ(displays_.Memo4.text, "A.txt\r\n");
  EXPECT_EQ(displays_.Memo2.text, "");
  EXPECT_TRUE(Exists("A.txt"));
  EXPECT_FALSE(Exists("C.txt"));
}

TEST_F(ConversionRunTest, EntriesThatAreNotRegularFilesAreRefusedAtOnce) {
  std::filesystem::create_directory("dir.aqi");
  List();
  EXPECT_EQ(ConvertExpectingFailure(), "File access denied");

  // Removed so that the second listing holds the pipe alone and its failure cannot come from the
  // directory.
  std::filesystem::remove("dir.aqi");
  ASSERT_EQ(::mkfifo("pipe.aqi", 0644), 0);
  List();
  EXPECT_EQ(ConvertExpectingFailure(), "File access denied");  // does not wait for a writer
}

TEST_F(ConversionRunTest, TheEmptyEntryOfAFailedListingIsNotFound) {
  EXPECT_THROW(List(), Failure);
  // The failed listing still leaves something to convert: a run after it must fail too, not end
  // quietly as if there were no work.
  EXPECT_EQ(ConvertExpectingFailure(), "File not found");
}

TEST_F(ConversionRunTest, AReadOnlyOutputIsNeverOverwrittenEvenByRoot) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("A.txt", "keep me");
  ::chmod("A.txt", 0444);
  List();
  // Permission bits do not stop root from writing, so the refusal cannot be left to the system's
  // own access check.
  EXPECT_EQ(ConvertExpectingFailure(), "File access denied");
  EXPECT_EQ(ReadFile("A.txt"), "keep me");
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "A.txt"}));
}

TEST_F(ConversionRunTest, AnOutputInAnotherCaseIsReplacedWhenItIsTheOnlyMatch) {
  WriteFile("data.aqi", "h\rabc");
  WriteFile("data.txt", "old");
  WriteFile("more.aqi", "h\rdef");
  WriteFile("More.txt", "old");
  WriteFile("MORE.txt", "old");
  List();
  Convert();
  // With no DATA.txt present, data.txt is replaced under its existing spelling. For more.aqi two
  // spellings exist, and only the exact MORE.txt is touched.
  EXPECT_EQ(ReadFile("data.txt"), "DATA,I,20abc\r\n");
  EXPECT_FALSE(Exists("DATA.txt"));
  EXPECT_EQ(ReadFile("MORE.txt"), "MORE,I,20def\r\n");  // the exact name wins
  EXPECT_EQ(ReadFile("More.txt"), "old");
}

TEST_F(ConversionRunTest, TwoInputsForOneOutputStopTheRunInsteadOfOverwriting) {
  WriteFile("a.aqi", "h\rfrom lower");
  WriteFile("A.aqi", "h\rfrom upper");
  List();
  // The test does not assume which of the two names is listed first; it reads the order from the
  // list and derives the message and the surviving content from it.
  const std::string first = displays_.ListBox1.entries[0].disk_name;
  const std::string second = displays_.ListBox1.entries[1].disk_name;
  EXPECT_EQ(ConvertExpectingFailure(),
            "The files \"" + first + "\" and \"" + second + "\" would both be converted to \"A.txt\"");
  // The first input was converted before the clash stopped the run, so its output must still be
  // intact.
  EXPECT_EQ(ReadFile("A.txt"), first == "a.aqi" ? "A,I,20from lower\r\n" : "A,I,20from upper\r\n");
}

TEST(ErrorMessages, MapSystemCodesOntoTheKnownMessages) {
  const std::vector<std::pair<int, std::string>> cases = {
      {ENOENT, "File not found"},       {ENAMETOOLONG, "Invalid filename"}, {EMFILE, "Too many open files"},
      {ENFILE, "Too many open files"},  {EACCES, "File access denied"},   {EISDIR, "File access denied"},
      {ENOSPC, "Disk full"},            {EIO, "I/O error " + std::to_string(EIO)},
  };
  // EIO stands for codes without a text of their own: the message carries the number, "I/O error
  // 5" where EIO is 5.
  for (const auto& [code, message] : cases) EXPECT_EQ(IoError(code).what(), message) << code;
}

}  // namespace
}  // namespace morvane
