// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

// The window's run ("Show files", "Convert --->") over memory displays.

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
inline void ListAndConvertShown(MemoryDisplays& displays) {
  ShowFiles(displays.View(), test::Here());
  ConvertFiles(displays.View(), test::Here(), [] { return true; });
}

// The same; returns the message of the failure that ends it.
inline std::string ListAndConvertShownExpectingFailure(MemoryDisplays& displays) {
  return FailureMessageOf([&] { ListAndConvertShown(displays); });
}

// What the displays showed during one pause.
struct PauseSnapshot {
  std::string memo2, memo4, label1, label2;
  bool operator==(const PauseSnapshot&) const = default;
};

class WindowRunTest : public ::testing::Test {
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
