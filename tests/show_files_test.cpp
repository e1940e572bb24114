// SPDX-License-Identifier: MIT
// "Show files" over real directories, and over one whose listing fails.

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion_run.h"
#include "window_run.h"
#include "failure.h"
#include "platform_testing.h"
#include "memory_displays.h"
#include "window_run_fixture.h"
#include "test_support.h"

namespace morvane {
namespace {

using test::TempDir;
using test::ListedNames;
using test::WriteFile;

// Folded to upper case, XA sorts before X_1 ('A' < '_'), and bytes of 128
// and above sort by their value after all ASCII; directories and hidden
// entries are listed like files, and only the extension counts.
TEST(ShowFiles, ListsEveryEntryWithTheExtensionUpperCasedAndSortedWithTheirCount) {
  const struct {
    const char* what;
    std::vector<std::string> files, folders;
    // The two lists run in parallel: the entry shown at an index belongs to the disk name at the
    // same index. The order comes from the folded names, so "A.aqi" precedes "b.aqi" although it
    // was created second.
    std::vector<std::string> listed, disk_names;
  } cases[] = {
      {"letter case", {"b.aqi", "A.aqi", "c.AQI"}, {}, {"A.AQI", "B.AQI", "C.AQI"}, {"A.aqi", "b.aqi", "c.AQI"}},
      {"every kind of entry",
       {".h.aqi", "data.aqi.bak", "\xe9t\xe9.aqi", "x_1.aqi", "xa.aqi", "\xc0.aqi", "notes.txt"},
       {"old.aqi"},
       {".H.AQI", "OLD.AQI", "XA.AQI", "X_1.AQI", "\xc0.AQI", "\xe9T\xe9.AQI"},
       {".h.aqi", "old.aqi", "xa.aqi", "x_1.aqi", "\xc0.aqi", "\xe9t\xe9.aqi"}},
      {"one file", {"one.aqi", "data.aqi.bak"}, {}, {"ONE.AQI"}, {"one.aqi"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The directory must be current before any file is made, because the names below are relative
    // and test::Here() opens ".".
    TempDir dir;
    for (const std::string& name : c.files) WriteFile(name, "x");
    for (const std::string& name : c.folders) std::filesystem::create_directory(name);
    MemoryDisplays displays;
    for (int listing = 0; listing < 2; ++listing) {  // a second listing rebuilds, it does not double
      ShowFiles(displays.View(), test::Here());
      EXPECT_EQ(ListedNames(displays), c.listed);
      std::vector<std::string> disk_names;
      for (const ListedFile& file : displays.ListBox1.entries) disk_names.push_back(file.disk_name);
      EXPECT_EQ(disk_names, c.disk_names);
      // The count is that of the listed entries, directories included, and the wording does not
      // change for one: `1 ".aqi" files`.
      EXPECT_EQ(displays.Memo1.text, std::to_string(c.listed.size()) + " \".aqi\" files");
      EXPECT_TRUE(displays.Button1.enabled);
    }
  }
}

TEST(ShowFiles, NamesEqualButForCaseKeepTheDirectoryOrder) {
  TempDir dir;
  // All four names fold to AB.AQI, so the sort sees only equals. The test needs a file system that
  // tells case apart; elsewhere the four writes would land in one file.
  for (const char* name : {"ab.aqi", "AB.aqi", "Ab.aqi", "aB.aqi"}) WriteFile(name, "x");
  std::vector<std::string> directory_order;
  // The order in which a directory yields its entries is up to the file system, so the expected
  // order is read from the directory and not written down here.
  ForEachDirectoryEntry(test::Here(), [&](std::string_view name) { directory_order.emplace_back(name); });
  MemoryDisplays displays;
  ShowFiles(displays.View(), test::Here());
  std::vector<std::string> disk_names;
  for (const ListedFile& file : displays.ListBox1.entries) disk_names.push_back(file.disk_name);
  EXPECT_EQ(disk_names, directory_order);
  EXPECT_EQ(ListedNames(displays), std::vector<std::string>(4, "AB.AQI"));
}

TEST(ShowFiles, WithoutInputFilesLeavesOneEmptyEntryAndKeepsTheOtherDisplays) {
  TempDir dir;
  WriteFile("data.aqi.bak", "x");
  // The empty entry checked further down is thus added for the display, not by the listing.
  EXPECT_TRUE(ListInputFiles(test::Here(), WithoutFiles::kEmptyList).empty()) << "the list itself holds real files only";
  // Both starting states are tried, because a button that ShowFiles always set to one value would
  // pass as unchanged in one of them.
  for (const bool enabled_before : {false, true}) {
    MemoryDisplays displays;
    displays.Memo1.text = "earlier text";
    displays.Button1.enabled = enabled_before;
    EXPECT_EQ(test::FailureMessageOf([&] { ShowFiles(displays.View(), test::Here()); }),
              "In Morvane`s directory \"" + std::filesystem::current_path().string() +
                  "\" there are no \".aqi\" files");
    // Exactly one default ListedFile is expected, which is different from an empty list box.
    EXPECT_EQ(displays.ListBox1.entries, (ListedFiles{ListedFile{}}));
    EXPECT_EQ(displays.Memo1.text, "earlier text");
    EXPECT_EQ(displays.Button1.enabled, enabled_before);
  }
}

// A folder that cannot be read is a failure, not a folder without files.
TEST(ListInputFiles, AFolderThatCannotBeOpenedIsAFailure) {
  // Opening and listing both happen inside the step, so the failure counts whichever of them
  // raises it. A run without one would give "(no failure)" and not match.
  EXPECT_EQ(test::FailureMessageOf([] { ListInputFiles(Folder::Open("/nonexistent/directory/for/morvane"), WithoutFiles::kEmptyList); }),
            "File not found");
}

TEST(DirectoryReads, AListingCutShortIsAFailureNotAShorterList) {
  TempDir dir;
  // Fifty files cannot be listed within the twenty reads that succeed below, so the fault always
  // strikes with part of the names already read.
  for (int i = 0; i < 50; ++i) WriteFile(std::string("f").append(std::to_string(i)).append(".aqi"), "h\rabc");
  for (const bool enabled_before : {false, true}) {
    MemoryDisplays displays;
    displays.Memo1.text = "earlier text";
    displays.Button1.enabled = enabled_before;
    std::string message;
    {
      // The fault counts down inside its own closure, so each round needs a new one to get its
      // twenty good reads again. The inner block takes the hook away before the checks and before
      // the next round's setup.
      const test::ScopedHook failing(SetDirectoryReadFaultForTesting, test::DirectoryReadsFailingAfter(20, EIO));
      message = test::FailureMessageOf([&] { ShowFiles(displays.View(), test::Here()); });
    }
    EXPECT_EQ(message, "I/O error " + std::to_string(EIO));
    // None of the names read before the fault may show: the list box ends as it does for a folder
    // without input files.
    EXPECT_EQ(displays.ListBox1.entries, (ListedFiles{ListedFile{}}));
    EXPECT_EQ(displays.Memo1.text, "earlier text");
    // As in the test without input files, only two rounds with opposite starting states can prove
    // that the button was left alone.
    EXPECT_EQ(displays.Button1.enabled, enabled_before);
  }
}

}  // namespace
}  // namespace morvane
