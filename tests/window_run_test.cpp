// SPDX-License-Identifier: MIT
// "Convert --->" over real files: the displays during and after the run, the
// files written, and the failures; on every platform.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "window_run_fixture.h"
#include "failure.h"

namespace morvane {
namespace {

using test::WindowRunTest;
using test::PauseSnapshot;
using test::DirectoryNames;
using test::Exists;
using test::ReadFile;
using test::WriteFile;

TEST_F(WindowRunTest, TwoAcceptedFiles) {
  WriteFile("a.aqi", "head\r\n1,2,3\r\n4,5,6\r\n");
  WriteFile("B.aqi", "head\rx,y,z");
  List();
  displays_.Memo3.text = "old";
  displays_.Label1.text = "old";
  Convert();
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
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "B.aqi", "A.txt", "B.txt"}));
}

TEST_F(WindowRunTest, RejectedFilesAreListedAndCountedButNotWritten) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rab\rlong,enough,line");
  WriteFile("c.aqi", "h\rdef");
  List();
  Convert();
  EXPECT_EQ(displays_.Memo3.text, "B.AQI\r\n");
  EXPECT_EQ(displays_.Label1.text, "Errors in 1 files");
  EXPECT_EQ(displays_.Label2.text, "3/3  done");
  ASSERT_EQ(pauses_.size(), 2u);
  EXPECT_EQ(pauses_[0].label2, "1/3  done");
  EXPECT_EQ(pauses_[1].label1, "Errors in 1 files");
  EXPECT_FALSE(Exists("B.txt"));
  EXPECT_EQ(displays_.Memo4.text, "A.txt\r\nC.txt\r\n");
}

TEST_F(WindowRunTest, ASingleRejectedFileTouchesNeitherProgressNorOutput) {
  WriteFile("only.aqi", "just one line");
  List();
  displays_.Label2.text = "7/9  done";
  Convert();
  EXPECT_EQ(displays_.Label1.text, "Errors in 1 files");
  EXPECT_EQ(displays_.Label2.text, "7/9  done");
  EXPECT_EQ(displays_.Memo2.text, "");
  EXPECT_TRUE(pauses_.empty());
  EXPECT_EQ(DirectoryNames(), std::set<std::string>{"only.aqi"});
}

TEST_F(WindowRunTest, ARejectedLastEntryLeavesTheConvertedLinesEmpty) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\r");
  List();
  Convert();
  EXPECT_EQ(displays_.Memo2.text, "");
  EXPECT_EQ(displays_.Label2.text, "1/2  done");
}

TEST_F(WindowRunTest, WrittenFilesAccumulateAcrossRunsAndOutputsAreReplaced) {
  WriteFile("a.aqi", "h\rfirst");
  WriteFile("A.txt", "an older and much longer output that must go away entirely");
  List();
  Convert();
  WriteFile("a.aqi", "h\rsecond");
  Convert();
  EXPECT_EQ(displays_.Memo4.text, "A.txt\r\nA.txt\r\n");
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20second\r\n");
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "A.txt"}));
}

TEST_F(WindowRunTest, AFileRemovedAfterListingStopsTheRunThere) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rabc");
  WriteFile("c.aqi", "h\rabc");
  List();
  std::filesystem::remove("b.aqi");
  EXPECT_EQ(ConvertExpectingFailure(), "File not found");
  EXPECT_EQ(displays_.Label1.text, "No errors found");
  EXPECT_EQ(displays_.Label2.text, "1/3  done");
  EXPECT_EQ(displays_.Memo4.text, "A.txt\r\n");
  EXPECT_EQ(displays_.Memo2.text, "");
  EXPECT_TRUE(Exists("A.txt"));
  EXPECT_FALSE(Exists("C.txt"));
}

// The run holds its folder open: renamed in the middle of the run, with a
// new folder under its old name that holds inputs of the same names, it
// still reads and writes its own folder, and the new folder gets nothing.
TEST_F(WindowRunTest, AFolderRenamedDuringTheRunKeepsItsOutputs) {
  std::filesystem::create_directory("held");
  WriteFile("held/a.aqi", "h\rabc");
  WriteFile("held/b.aqi", "h\rdef");
  WriteFile("held/c.aqi", "h\rghi");
  const Folder held = Folder::Open("held");
  ShowFiles(displays_.View(), held);
  bool renamed = false;
  const std::string failure = test::FailureMessageOf([&] {
    ConvertFiles(displays_.View(), held, [&] {
      if (!renamed) {
        std::filesystem::rename("held", "moved");
        std::filesystem::create_directory("held");
        WriteFile("held/b.aqi", "h\rnot this one");
        WriteFile("held/c.aqi", "h\rnor this one");
        renamed = true;
      }
      return true;
    });
  });
  EXPECT_EQ(test::NamesIn("held"), (std::set<std::string>{"b.aqi", "c.aqi"}));
  if (test::RunsUnderWine()) {
    // Wine opens and creates files through the handle, but renames and
    // deletes by the folder's path as it was opened: the next output fails,
    // and its hidden temporary stays for a later run to sweep.
    EXPECT_EQ(displays_.Memo4.text, "A.txt\r\n");
    EXPECT_NE(failure, "(no failure)");
    std::set<std::string> visible;
    for (const std::string& name : test::NamesIn("moved")) {
      if (!name.starts_with(".morvane.")) visible.insert(name);
    }
    EXPECT_EQ(visible, (std::set<std::string>{"a.aqi", "b.aqi", "c.aqi", "A.txt"}));
    return;
  }
  EXPECT_EQ(failure, "(no failure)");
  EXPECT_EQ(displays_.Memo4.text, "A.txt\r\nB.txt\r\nC.txt\r\n");
  EXPECT_EQ(ReadFile("moved/C.txt"), "C,I,20ghi\r\n");
}

TEST_F(WindowRunTest, EntriesThatAreNotRegularFilesAreRefusedAtOnce) {
  std::filesystem::create_directory("dir.aqi");
  List();
  EXPECT_EQ(ConvertExpectingFailure(), "File access denied");
}

TEST_F(WindowRunTest, TheEmptyEntryOfAFailedListingIsNotFound) {
  EXPECT_THROW(List(), Failure);
  EXPECT_EQ(ConvertExpectingFailure(), "File not found");
}

TEST_F(WindowRunTest, AReadOnlyOutputIsNeverOverwrittenEvenByRoot) {
  WriteFile("a.aqi", "h\rabc");
  WriteFile("A.txt", "keep me");
  test::MakeReadOnly("A.txt");
  List();
  EXPECT_EQ(ConvertExpectingFailure(), "File access denied");
  EXPECT_EQ(ReadFile("A.txt"), "keep me");
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "A.txt"}));
}

}  // namespace
}  // namespace morvane
