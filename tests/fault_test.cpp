// SPDX-License-Identifier: MIT
// Faults during a run: each stops the run with the right message and loses
// nothing: outputs written before stay, the failing output keeps its
// previous version, inputs are unchanged and no temporary file is left.


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "background_writer.h"
#include "conversion_run.h"
#include "failure.h"
#include "system_errors.h"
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

// Every write of bytes containing `marker` fails with `error`.
std::function<int(std::string_view)> WritesContaining(std::string marker, int error) {
  return [marker = std::move(marker), error](std::string_view bytes) {
    return bytes.find(marker) != std::string_view::npos ? error : 0;
  };
}

TEST(Faults, ADiskFullStopsTheRunAndLosesNothing) {
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rdef");
  WriteFile("c.aqi", "h\rghi");
  WriteFile("B.txt", "previous B");
  RecordingReport report;
  {
    const test::ScopedHook disk_full(SetWriteFaultForTesting, WritesContaining("def", DiskFullErrorCodeForTesting()));
    EXPECT_EQ(ListAndConvertExpectingFailure(&report), "Disk full");
  }
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n");
  EXPECT_EQ(ReadFile("B.txt"), "previous B");
  EXPECT_FALSE(Exists("C.txt"));  // the run stopped at b
  EXPECT_EQ(ReadFile("b.aqi"), "h\rdef");
  EXPECT_EQ(report.lines, std::vector<std::string>{"written A.txt"});
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "b.aqi", "c.aqi", "A.txt", "B.txt"}));
}


std::string Numbered(const char* pattern, int i) {
  char name[32];
  std::snprintf(name, sizeof name, pattern, i);
  return name;
}

// A failure in the middle of a run, whether files are converted when their
// turn comes or ahead on threads: without --keep-going nothing after it is
// put in place; with it, every other file is, and the failure is told.
TEST(Faults, AFailureInTheMiddleOfARunOnAnyNumberOfThreads) {
  constexpr int kFiles = 40;
  constexpr int kFailing = 17;
  for (const unsigned threads : {0u, 1u, 2u}) {
    for (const bool keep_going : {false, true}) {
      const std::string what = std::to_string(threads) + " threads" + (keep_going ? ", keep going" : "");
      TempDir dir;
      for (int i = 0; i < kFiles; ++i) WriteFile(Numbered("f%02d.aqi", i), "h\r" + std::to_string(i) + ",a,b\r");
      WriteFile("F17.txt", "locked");
      test::MakeReadOnly("F17.txt");
      const ListedFiles files = test::ListHere();
      RecordingReport report;
      RunOptions options;
      options.keep_going = keep_going;
      const std::string message =
          test::FailureMessageOf([&] { ConvertOnThreads(threads, files, report, options); });
      EXPECT_EQ(message, keep_going ? "(no failure)" : "File access denied") << what;
      std::vector<std::string> expected;
      for (int i = 0; i < kFiles; ++i) {
        const std::string output = Numbered("F%02d.txt", i);
        if (i == kFailing) {
          expected.push_back("failed F17.txt: cannot write: File access denied");
          EXPECT_EQ(ReadFile(output), "locked") << what;
          if (!keep_going) break;
          continue;
        }
        expected.push_back("written " + output);
        EXPECT_EQ(ReadFile(output), Numbered("F%02d", i) + ",I,20" + std::to_string(i) + ",a00,b\r\n") << what;
      }
      if (!keep_going) {
        expected.pop_back();  // told by the failure that ends the run
        for (int i = kFailing + 1; i < kFiles; ++i) EXPECT_FALSE(Exists(Numbered("F%02d.txt", i))) << what << " " << i;
      }
      EXPECT_EQ(report.lines, expected) << what;
      for (const std::string& name : DirectoryNames()) EXPECT_FALSE(name.starts_with(".morvane")) << what << " " << name;
    }
  }
}

// Any exception of the writing thread reaches the converting thread as it
// was thrown, instead of ending the process there.
TEST(Faults, AnyFailureOfTheBackgroundWriterReachesTheConvertingThread) {
  BackgroundWriter failing_io([](std::string_view) { throw IoError(DiskFullErrorCodeForTesting()); });
  failing_io.Write("abc");
  EXPECT_EQ(test::FailureMessageOf([&] { failing_io.Finish(); }), "Disk full");
  BackgroundWriter out_of_memory([](std::string_view) { throw std::bad_alloc(); });
  out_of_memory.Write("abc");
  EXPECT_THROW(out_of_memory.Finish(), std::bad_alloc);
  BackgroundWriter other([](std::string_view) { throw std::runtime_error("unexpected"); });
  other.Write("abc");
  EXPECT_THROW(other.Write("def"), std::runtime_error);
}

// With sync, every output's data and then its name reach the disk before
// the report tells it; without, new outputs' data is left to the system
// (as the README says) and the names are flushed once, at the end. Where
// the system keeps folders on disk itself (Windows), only the data is.
TEST(Faults, WithSyncEveryOutputIsOnDiskBeforeItIsReported) {
  for (const bool sync : {false, true}) {
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(std::string(sync ? "sync, " : "no sync, ") + std::to_string(threads) + " threads");
      TempDir dir;
      for (int i = 0; i < 6; ++i) {
        WriteFile("f" + std::to_string(i) + ".aqi", "h\rline " + std::to_string(i));
        if (i % 2 == 0) WriteFile(std::string("F").append(std::to_string(i)).append(".txt"), "old");  // replaced
      }
      std::mutex mutex;
      std::vector<std::string> log;
      const auto note = [&](std::string line) {
        const std::lock_guard<std::mutex> lock(mutex);
        log.push_back(std::move(line));
      };
      const test::ScopedHook flushes(SetFlushFaultForTesting, [&](FlushPoint point, std::string_view flushed) {
        note(point == FlushPoint::kDirectory ? "flush folder" : "flush " + std::string(flushed));
        return 0;
      });
      class LoggingReport : public RunReport {
       public:
        explicit LoggingReport(std::function<void(std::string)> note) : note_(std::move(note)) {}
        void Rejected(size_t, const ListedFile& file) override { note_("rejected " + file.disk_name); }
        void Written(size_t, const ListedFile&, const std::string& output) override { note_("written " + output); }
        void Failed(const Failure& failure) override { note_(std::string("failed ") + failure.what()); }

       private:
        std::function<void(std::string)> note_;
      } report(note);
      const Folder here = test::Here();
      RunOptions options;
      options.sync = sync;
      ConvertFilesAhead(ListInputFiles(here, WithoutFiles::kFailure), RunFolders{here, here}, threads, report, options);
      const auto at = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
      };
      for (int i = 0; i < 6; ++i) {
        const std::string output = std::string("F").append(std::to_string(i)).append(".txt");
        const auto written = at("written " + output);
        ASSERT_LT(written, static_cast<std::ptrdiff_t>(log.size())) << output;
        const bool replaced = i % 2 == 0;
        if (sync || replaced) {
          EXPECT_LT(at("flush " + output), written) << output << ": its data before its report";
        } else {
          EXPECT_EQ(at("flush " + output), static_cast<std::ptrdiff_t>(log.size())) << output << ": left to the system";
        }
        const auto folder_flush = std::find(log.begin() + at("flush " + output) * (sync ? 1 : 0), log.end(), "flush folder");
        if (sync && RunsFlushFoldersForTesting()) {
          EXPECT_LT(folder_flush - log.begin(), written) << output << ": its name before its report";
        }
      }
      if (RunsFlushFoldersForTesting()) {
        EXPECT_EQ(log.back() == "flush folder", !sync) << "without sync the names are flushed at the end";
      } else {
        EXPECT_EQ(std::count(log.begin(), log.end(), "flush folder"), 0);
      }
    }
  }
}

}  // namespace
}  // namespace morvane
