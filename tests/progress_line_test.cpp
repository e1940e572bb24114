// SPDX-License-Identifier: MIT
// The batch tool's progress line: its text.

#include <gtest/gtest.h>

#include "progress_line.h"

namespace morvane {
namespace {

TEST(ProgressLine, TellsFilesBytesAndRateInDecimalUnits) {
  struct Case {
    size_t done, total;
    uint64_t bytes;
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, 3, 0, 0, "0/3 files, 0 B"},  // no time yet: no rate
      {0, 3, 5'000, 0.2, "0/3 files, 5.0 kB"},
      {0, 3, 5'000, 0.25, "0/3 files, 5.0 kB, 20.0 kB/s"},
      {1, 1, 999, 1, "1/1 files, 999 B, 999 B/s"},
      {12, 40, 35'200'000, 0.5, "12/40 files, 35.2 MB, 70.4 MB/s"},
      {2, 2, 1'000, 4, "2/2 files, 1.0 kB, 250 B/s"},
      {9, 100'000, 1'500'000'000, 30, "9/100000 files, 1.5 GB, 50.0 MB/s"},
      {0, 1, 2'000'000'000'000'000ULL, 1, "0/1 files, 2000.0 TB, 2000.0 TB/s"},  // the largest unit grows
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLineText(c.done, c.total, c.bytes, c.seconds), c.text);
}

}  // namespace
}  // namespace morvane
