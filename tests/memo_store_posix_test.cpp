// SPDX-License-Identifier: MIT
// The memo's copy of its text where the temporary folder fails.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "memo_store.h"

namespace morvane {
namespace {

// Sets TMPDIR for the life of the object.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const char* folder) {
    const char* const saved = std::getenv("TMPDIR");
    had_ = saved != nullptr;
    if (had_) saved_ = saved;
    ::setenv("TMPDIR", folder, 1);
  }
  ~TemporaryFolder() {
    if (had_) {
      ::setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// A memo's copy serves the display only: where its temporary file cannot be
// made, the store keeps what it had, takes no more, and tells why once.
TEST(MemoStoreFaults, AMemoThatCannotKeepItsTextKeepsWhatItHadAndTellsWhyOnce) {
  MemoStore store;
  {
    const TemporaryFolder missing("/nonexistent-morvane-folder");
    store.Append("first\r\n");
    EXPECT_NO_THROW(store.Append(std::string(9u << 20, 'x')));  // past what is kept in memory
    EXPECT_NO_THROW(store.Append("later\r\n"));
  }
  EXPECT_EQ(store.LineCount(), 1);
  const MemoStore::Span first = store.LineSpan(0);
  EXPECT_EQ(store.Read(first.start, first.length), "first");
  EXPECT_EQ(store.TakeLostReason(),
            "The converted lines could not all be shown: the temporary folder \"/nonexistent-morvane-folder\" gives "
            "\"File not found\"");
  EXPECT_EQ(store.TakeLostReason(), "");  // told once
  store.Clear();
  store.Append("again\r\n");
  EXPECT_EQ(store.LineCount(), 1);
}

}  // namespace
}  // namespace morvane
