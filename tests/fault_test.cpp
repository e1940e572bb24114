// SPDX-License-Identifier: MIT
// Faults during a run: each stops the run with the right message and loses
// nothing: outputs written before stay, the failing output keeps its
// previous version, inputs are unchanged and no temporary file is left.


#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "conversion_run.h"
#include "failure.h"
#include "memory_displays.h"
#include "platform.h"
#include "platform_testing.h"
#include "conversion_run_fixture.h"
#include "test_support.h"

namespace morvane {
namespace {

using test::DirectoryNames;
using test::Exists;
using test::ListAndConvertExpectingFailure;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every write of bytes containing `marker` fails with `error`.
class FailingWrites {
 public:
  FailingWrites(std::string marker, int error) {
    SetWriteFaultForTesting([marker = std::move(marker), error](std::string_view bytes) {
      return bytes.find(marker) != std::string_view::npos ? error : 0;
    });
  }
  ~FailingWrites() { SetWriteFaultForTesting({}); }
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;
};

TEST(Faults, ADiskFullStopsTheRunAndLosesNothing) {
  TempDir dir;
  WriteFile("a.aqi", "h\rabc");
  WriteFile("b.aqi", "h\rdef");
  WriteFile("c.aqi", "h\rghi");
  WriteFile("B.txt", "previous B");
  MemoryDisplays displays;
  {
    const FailingWrites disk_full("def", DiskFullErrorCodeForTesting());
    EXPECT_EQ(ListAndConvertExpectingFailure(displays), "Disk full");
  }
  EXPECT_EQ(ReadFile("A.txt"), "A,I,20abc\r\n");
  EXPECT_EQ(ReadFile("B.txt"), "previous B");
  EXPECT_FALSE(Exists("C.txt"));  // the run stopped at b
  EXPECT_EQ(ReadFile("b.aqi"), "h\rdef");
  EXPECT_EQ(displays.Memo4.text, "A.txt\r\n");
  EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"a.aqi", "b.aqi", "c.aqi", "A.txt", "B.txt"}));
}

}  // namespace
}  // namespace morvane
