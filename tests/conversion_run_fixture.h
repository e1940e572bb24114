// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conversion_run.h"
#include "window_run.h"
#include "memory_displays.h"
#include "test_support.h"

namespace morvane::test {

// The listed names of the file list, in its order.
inline std::vector<std::string> ListedNames(const MemoryDisplays& displays) {
  std::vector<std::string> names;
  for (const ListedFile& file : displays.ListBox1.entries) names.push_back(file.listed_name());
  return names;
}

// "Show files", then "Convert --->" without pauses.
inline void ListAndConvert(MemoryDisplays& displays) {
  ShowFiles(displays.View(), test::Here());
  ConvertFiles(displays.View(), test::Here(), [] { return true; });
}

// The same; returns the message of the failure that ends it.
inline std::string ListAndConvertExpectingFailure(MemoryDisplays& displays) {
  return FailureMessageOf([&] { ListAndConvert(displays); });
}

// What a run that keeps going tells its caller, one line per file.
class RecordingReport : public RunReport {
 public:
  void Rejected(size_t, const ListedFile& file) override { lines.push_back("rejected " + file.disk_name); }
  void Written(size_t, const ListedFile&, const std::string& output_file) override {
    lines.push_back("written " + output_file);
  }
  void Failed(const Failure& failure) override {
    lines.push_back("failed " + failure.file() + ": " + failure.step() + ": " + failure.what());
  }

  std::vector<std::string> lines;
};

// A listed run without pauses: the run in turn (the window's) for 0
// threads, else the batch run converting ahead on that many threads.
inline void ConvertOnThreads(unsigned threads, MemoryDisplays& displays, RunReport& report,
                             const RunOptions& options = {}) {
  const Folder here = Here();
  if (threads == 0) {
    ConvertFilesInTurn(displays.ListBox1.entries, RunFolders{here, here}, nullptr, [] { return true; }, report, options);
  } else {
    ConvertFilesAhead(displays.ListBox1.entries, RunFolders{here, here}, threads, report, options);
  }
}

// What the displays showed during one pause.
struct PauseSnapshot {
  std::string memo2, memo4, label1, label2;
  bool operator==(const PauseSnapshot&) const = default;
};

class ConversionRunTest : public ::testing::Test {
 protected:
  void List() { ShowFiles(displays_.View(), test::Here()); }

  void Convert() {
    ConvertFiles(displays_.View(), test::Here(), [this] {
      pauses_.push_back({displays_.Memo2.text, displays_.Memo4.text, displays_.Label1.text, displays_.Label2.text});
      return true;
    });
  }

  std::string ConvertExpectingFailure() {
    return test::FailureMessageOf([this] { Convert(); });
  }

  test::TempDir dir_;
  MemoryDisplays displays_;
  std::vector<PauseSnapshot> pauses_;
};

}  // namespace morvane::test
