// SPDX-License-Identifier: MIT
// The main window's commands as both windows carry them out, over displays
// held in memory: held back during a run and dropped after a failure, a
// close during a run, Exit, the error box, what a screen reader is told.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main_window_controller.h"
#include "main_window_controller_testing.h"
#include "memory_displays.h"
#include "test_support.h"

namespace morvane {
namespace {

using Command = MainWindowController::Command;
using test::Exists;
using test::WriteFile;

// A window held in memory: what the controller asked of it, in order.
class RecordingWindow {
 public:
  MainWindowController& controller() { return controller_; }

  // Pauses, busy changes, closing and spoken text share one list so that tests can compare their
  // order; error messages are kept apart in errors.
  std::vector<std::string> asked;
  std::vector<std::string> errors;
  // Runs inside the pause callback, which is where a test plays the user who acts in the middle of
  // a run.
  std::function<void()> during_pause = [] {};
  bool pause_stopped = false;
  MemoryDisplays displays;

 private:
  // Members are initialised in the order they are declared, so displays, view_ and folder_ have to
  // stay above controller_, which is built from them. The callbacks capture this, so a copied or
  // moved window would leave them pointing at the old one.
  MainDisplays view_ = displays.View();
  Folder folder_ = test::Here();
  MainWindowController controller_{view_, folder_, {},
                                   MainWindowController::Window{
                                       [this](int milliseconds) {
                                         asked.push_back("pause " + std::to_string(milliseconds));
                                         // Reset before the hook runs: a reset after it would wipe
                                         // out a stop asked for during this very pause. The false
                                         // returned then ends the run.
                                         pause_stopped = false;
                                         during_pause();
                                         return !pause_stopped;
                                       },
                                       [this] {
                                         asked.push_back("stop pause");
                                         pause_stopped = true;
                                       },
                                       [this](const std::string& message) { errors.push_back(message); },
                                       [this](bool busy) { asked.push_back(busy ? "busy" : "idle"); },
                                       [this] { asked.push_back("close"); },
                                       [this](const std::string& text) { asked.push_back("told " + text); }}};
};

class MainWindowControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The carriage return ends the line "h"; the second line, "x,y,z", is long enough for the file
    // to be accepted.
    for (const char* name : {"a.aqi", "b.aqi", "c.aqi"}) WriteFile(name, "h\rx,y,z");
  }

  // Declared before window_, which takes test::Here() while it is constructed: the temporary
  // directory has to be in place by then, and it is removed only after the window is gone.
  test::TempDir dir_;
  RecordingWindow window_;
};

TEST_F(MainWindowControllerTest, ARunPausesAfterEachWrittenFileWithTheWindowBusy) {
  window_.controller().Choose(Command::kShowFiles);
  EXPECT_EQ(window_.displays.Memo1.text, "3 \".aqi\" files");
  // Readers hear the listing's result, each file as it is written, then
  // the end.
  EXPECT_EQ(window_.asked, (std::vector<std::string>{"told 3 \".aqi\" files"}));
  window_.asked.clear();
  window_.controller().Choose(Command::kConvert);
  EXPECT_EQ(window_.asked, (std::vector<std::string>{"busy", "told A.txt written", "pause 1500", "told B.txt written",
                                                     "pause 1500", "told C.txt written", "pause 1500",
                                                     "told 3/3  done. No errors found", "idle"}));
  EXPECT_EQ(window_.displays.Memo4.text, "A.txt\r\nB.txt\r\nC.txt\r\n");
  EXPECT_TRUE(window_.errors.empty());
  EXPECT_TRUE(window_.controller().CloseRequested()) << "an idle window closes at once";
}

TEST_F(MainWindowControllerTest, CommandsChosenDuringARunWaitForItsEndAndAFailureDropsThem) {
  // A pause of 0 still calls the pause callback, which the counts below rely on.
  MainWindowControllerTestApi::SetPause(window_.controller(), 0);
  window_.controller().Choose(Command::kShowFiles);
  int pauses = 0;
  window_.during_pause = [&] {
    // Only the first pause chooses commands; choosing in each one would queue another Convert in
    // every run and never end.
    if (++pauses == 1) {
      window_.controller().Choose(Command::kShowFiles);
      window_.controller().Choose(Command::kConvert);
      EXPECT_EQ(window_.displays.Memo4.text, "A.txt\r\n") << "nothing runs inside the pause";
    }
  };
  window_.controller().Choose(Command::kConvert);
  EXPECT_EQ(pauses, 6) << "the held-back Show files and Convert ran after the first run";
  // Memo4 grows across runs: neither the listing nor the second Convert clears it.
  EXPECT_EQ(window_.displays.Memo4.text, "A.txt\r\nB.txt\r\nC.txt\r\nA.txt\r\nB.txt\r\nC.txt\r\n");

  // The second file fails (a folder now): the Convert chosen during the
  // first pause is dropped and the error box shows the failure once.
  std::filesystem::remove("b.aqi");
  // The listing takes the folder for an input because its name has the extension; the failure
  // comes only when the run reaches it, after a.aqi has been written and its pause has passed.
  std::filesystem::create_directory("b.aqi");
  pauses = 0;
  window_.during_pause = [&] {
    ++pauses;
    window_.controller().Choose(Command::kConvert);
  };
  window_.controller().Choose(Command::kShowFiles);
  window_.controller().Choose(Command::kConvert);
  // One pause, after the first file. Had the Convert chosen there survived the failure, it would
  // have written A.txt again, paused again and raised the count.
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(window_.errors, (std::vector<std::string>{"File access denied"}));
  EXPECT_FALSE(window_.controller().busy());
}

TEST_F(MainWindowControllerTest, AFailedListingGoesToTheErrorBoxAndLeavesTheEmptyEntry) {
  for (const char* name : {"a.aqi", "b.aqi", "c.aqi"}) std::filesystem::remove(name);
  window_.controller().Choose(Command::kShowFiles);
  ASSERT_EQ(window_.errors.size(), 1u);
  EXPECT_EQ(window_.errors[0], "In Morvane`s directory \"" + std::filesystem::current_path().string() +
                                   "\" there are no \".aqi\" files");
  EXPECT_EQ(window_.displays.ListBox1.entries, (ListedFiles{ListedFile{}}));
  // A run over that entry finds no file.
  window_.controller().Choose(Command::kConvert);
  EXPECT_EQ(window_.errors.back(), "File not found");
  EXPECT_EQ(window_.asked, (std::vector<std::string>{"busy", "idle"}));
}

TEST_F(MainWindowControllerTest, TheEndOfARunIsToldInTheWordsOfItsLabels) {
  constexpr const char* kWritten = "h\rx,y,z";
  constexpr const char* kRejected = "h\rab\rlong,enough,line";
  struct Case {
    std::vector<const char*> contents;  // of a.aqi, b.aqi, c.aqi
    std::string told;
    std::vector<std::string> each_file;  // told as the run gets to it
  };
  const Case cases[] = {
      {{kWritten, kRejected, kWritten}, "3/3  done. Errors in 1 files", {"A.txt written", "B.AQI rejected", "C.txt written"}},
      {{kWritten, kWritten, kRejected}, "2/3  done. Errors in 1 files", {"A.txt written", "B.txt written", "C.AQI rejected"}},
      // Nothing written: the progress left by an earlier run is not this run's.
      {{kRejected, kRejected, kRejected}, "Errors in 3 files", {"A.AQI rejected", "B.AQI rejected", "C.AQI rejected"}},
  };
  MainWindowControllerTestApi::SetPause(window_.controller(), 0);
  window_.controller().Choose(Command::kShowFiles);
  window_.controller().Choose(Command::kConvert);
  for (const Case& test_case : cases) {
    WriteFile("a.aqi", test_case.contents[0]);
    WriteFile("b.aqi", test_case.contents[1]);
    WriteFile("c.aqi", test_case.contents[2]);
    window_.asked.clear();
    window_.controller().Choose(Command::kConvert);
    EXPECT_EQ(window_.asked.at(window_.asked.size() - 2), "told " + test_case.told);
    std::vector<std::string> each_file;
    for (size_t i = 0; i + 2 < window_.asked.size(); ++i) {
      if (window_.asked[i].rfind("told ", 0) == 0) each_file.push_back(window_.asked[i].substr(5));
    }
    EXPECT_EQ(each_file, test_case.each_file);
  }
  EXPECT_EQ(window_.displays.Label2.text, "2/3  done") << "as the window shows it";
}

TEST_F(MainWindowControllerTest, ACloseDuringARunStopsItBetweenTwoFilesAndClosesAfterIt) {
  window_.controller().Choose(Command::kShowFiles);
  window_.during_pause = [&] {
    EXPECT_FALSE(window_.controller().CloseRequested()) << "the window waits for the run";
    window_.controller().Choose(Command::kShowFiles);  // never carried out: the window is closing
  };
  window_.controller().Choose(Command::kConvert);
  EXPECT_EQ(window_.asked, (std::vector<std::string>{"told 3 \".aqi\" files", "busy", "told A.txt written",
                                                     "pause 1500", "stop pause", "idle", "close"}));
  EXPECT_TRUE(Exists("A.txt"));
  EXPECT_FALSE(Exists("B.txt"));
  EXPECT_TRUE(window_.errors.empty());
}

TEST_F(MainWindowControllerTest, ExitEndsTheProgramAtOnceEvenDuringAPause) {
  window_.controller().Choose(Command::kShowFiles);
  window_.during_pause = [this] {
    // The death test runs the command in a child process and matches the pattern against its
    // stderr, so the memo's text has to be printed there before Exit. It shows that the first file
    // was already written.
    std::fprintf(stderr, "pausing after %s", window_.displays.Memo4.text.c_str());
    MainWindowController::Exit();
  };
  // A run that went on after Exit would fail the death test by returning.
  EXPECT_EXIT(window_.controller().Choose(Command::kConvert), ::testing::ExitedWithCode(1), "pausing after A.txt");
}

}  // namespace
}  // namespace morvane
