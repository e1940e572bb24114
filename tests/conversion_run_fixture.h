// SPDX-License-Identifier: MIT
#pragma once

// The run reached as its drivers reach it, with no window: the folder
// listed, its files converted in turn or ahead, what became of each told
// to a report that records it.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "byte_sink.h"
#include "conversion_run.h"
#include "file_list.h"
#include "test_support.h"

namespace morvane::test {

// What a run tells its caller, one line per file.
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

// The listed names, in the list's order.
inline std::vector<std::string> ListedNames(const ListedFiles& files) {
  std::vector<std::string> names;
  for (const ListedFile& file : files) names.push_back(file.listed_name());
  return names;
}

// The input files of the current directory; a folder without any is a
// failure (Failure).
inline ListedFiles ListHere() { return ListInputFiles(Here(), WithoutFiles::kFailure); }

// The bytes a run converts, kept.
class KeptBytes : public ByteSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// The run in turn (0 threads) or the batch run converting ahead on that
// many threads, over `files` of the current directory.
inline void ConvertOnThreads(unsigned threads, const ListedFiles& files, RunReport& report,
                             const RunOptions& options = {}, ByteSink* converted_lines = nullptr) {
  const Folder here = Here();
  if (threads == 0) {
    ConvertFilesInTurn(files, RunFolders{here, here}, converted_lines, [] { return true; }, report, options);
  } else {
    ConvertFilesAhead(files, RunFolders{here, here}, threads, report, options);
  }
}

// The current directory listed, then its files converted in turn; the
// first failure ends it (Failure). Returns what was told of each file.
inline std::vector<std::string> ListAndConvert() {
  RecordingReport report;
  ConvertOnThreads(0, ListHere(), report);
  return report.lines;
}

// The same; returns the message of the failure that ends it, and tells
// `report` (where given) what became of the files before it.
inline std::string ListAndConvertExpectingFailure(RecordingReport* report = nullptr) {
  RecordingReport own;
  return FailureMessageOf([&] { ConvertOnThreads(0, ListHere(), report != nullptr ? *report : own); });
}

// A folder of the test's own, listed and converted in turn.
class ConversionRunTest : public ::testing::Test {
 protected:
  void List() { files_ = ListHere(); }
  void Convert() { ConvertOnThreads(0, files_, report_, {}, &converted_); }
  std::string ConvertExpectingFailure() {
    return FailureMessageOf([this] { Convert(); });
  }
  // The outputs written so far, one a line, as the report told them.
  std::string Written() const {
    std::string written;
    for (const std::string& line : report_.lines) {
      if (line.starts_with("written ")) written += line.substr(8) + "\r\n";
    }
    return written;
  }

  TempDir dir_;
  ListedFiles files_;
  RecordingReport report_;
  KeptBytes converted_;
};

}  // namespace morvane::test
