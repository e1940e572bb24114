// SPDX-License-Identifier: MIT
// The store behind the windows' memos: lines found again however the bytes
// were appended, in memory and once they have moved to the scratch file.

#include <gtest/gtest.h>

#include <string>

#include "memo_store.h"

namespace {

using morvane::MemoStore;

std::string LineOf(const MemoStore& store, int64_t line) {
  const MemoStore::Span span = store.LineSpan(line);
  return store.Read(span.start, span.length);
}

TEST(MemoStore, LineEndsSplitAcrossAppendsAndLoneCrsStayInTheLine) {
  MemoStore store;
  for (const char* piece : {"one\r", "\ntw", "o\rstill two\r\n", "", "\r\n", "last"}) store.Append(piece);
  ASSERT_EQ(store.LineCount(), 4);
  EXPECT_EQ(LineOf(store, 0), "one");
  EXPECT_EQ(LineOf(store, 1), "two\rstill two");
  EXPECT_EQ(LineOf(store, 2), "");
  EXPECT_EQ(LineOf(store, 3), "last");  // not ended yet, still a line
  EXPECT_EQ(store.LongestLine(), 13u);
  store.Clear();
  EXPECT_EQ(store.LineCount(), 0);
  EXPECT_EQ(store.Read(0, 10), "");
}

TEST(MemoStore, ManyLinesBeyondMemoryComeBackFromTheScratchFile) {
  MemoStore store;
  // About 20 MB: well past what is kept in memory; a long line in between.
  constexpr int kLines = 700'000;
  const std::string long_line(100'000, 'x');
  for (int line = 0; line < kLines; ++line) {
    store.Append(line == 350'001 ? long_line + "\r\n" : "line " + std::to_string(line) + ",I,2000,\r\n");
  }
  ASSERT_EQ(store.LineCount(), kLines);
  for (const int line : {0, 1023, 1024, 350'000, 350'002, kLines - 1}) {
    EXPECT_EQ(LineOf(store, line), "line " + std::to_string(line) + ",I,2000,") << line;
  }
  EXPECT_EQ(LineOf(store, 350'001), long_line);
  EXPECT_EQ(store.LongestLine(), long_line.size());
  const MemoStore::Span last = store.LineSpan(kLines - 1);
  EXPECT_EQ(last.start + last.length + 2, store.size());
}

}  // namespace
