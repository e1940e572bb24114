// SPDX-License-Identifier: MIT
// The store behind the windows' memos: lines found again however the bytes
// were appended, in memory and once they have moved to the scratch file.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "memo_store.h"
#include "platform_testing.h"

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

// The lines of `bytes` as the store must find them: ended by CR LF only, a
// CR at the very end left out of the last (it may begin a line end still to
// come).
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start, bytes.size() - start - (bytes.back() == '\r' ? 1 : 0)));
  return lines;
}

// Line ends found 64 bytes at a time are the same wherever they fall: on a
// block's edges, split between appends, behind lone CRs and CR CR LF.
TEST(MemoStore, LineEndsAreFoundWhereverTheyFallInTheBytesGiven) {
  std::string bytes;
  for (int line = 0; bytes.size() < 5000; ++line) {
    bytes += std::string(static_cast<size_t>(line % 70), 'a' + static_cast<char>(line % 26));
    bytes += line % 5 == 0 ? "\r\r\n" : line % 7 == 0 ? "\rx\r\n" : "\r\n";
  }
  bytes += "last\r";  // ends in a CR that no LF follows yet
  const std::vector<std::string> expected = LinesOf(bytes);
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}, bytes.size()}) {
    SCOPED_TRACE("appended " + std::to_string(piece) + " bytes at a time");
    MemoStore store;
    for (size_t at = 0; at < bytes.size(); at += piece) store.Append(std::string_view(bytes).substr(at, piece));
    ASSERT_EQ(store.LineCount(), static_cast<int64_t>(expected.size()));
    for (size_t line = 0; line < expected.size(); ++line) ASSERT_EQ(LineOf(store, static_cast<int64_t>(line)), expected[line]) << line;
  }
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

TEST(MemoStore, AScratchWriteThatFailsBehindTheRunLeavesWholeAppendsAndSaysWhy) {
  // The third unit's write fails on the writer's thread while later
  // appends go on: the store keeps every append it took whole, each line
  // readable (some from units never written), and takes nothing after.
  std::atomic<int> writes{0};
  morvane::SetScratchWriteFaultForTesting([&] { return ++writes == 3 ? EIO : 0; });
  MemoStore store;
  constexpr int kLinesAPiece = 40'000;  // about 1 MB a piece
  constexpr int kPieces = 40;
  std::string given;
  for (int piece = 0; piece < kPieces; ++piece) {
    std::string bytes;
    for (int line = piece * kLinesAPiece; line < (piece + 1) * kLinesAPiece; ++line) {
      bytes += "line " + std::to_string(line) + ",I,2000,\r\n";
    }
    store.Append(bytes);
    given += bytes;
  }
  morvane::SetScratchWriteFaultForTesting({});
  const std::string reason = store.TakeLostReason();
  EXPECT_NE(reason.find("could not all be shown"), std::string::npos) << reason;
  const int64_t lines = store.LineCount();
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines, int64_t{kPieces} * kLinesAPiece);
  EXPECT_EQ(lines % kLinesAPiece, 0) << "an append was kept in part";
  EXPECT_TRUE(store.Read(0, store.size()) == given.substr(0, store.size())) << "the kept bytes differ";
  store.Append("more\r\n");
  EXPECT_EQ(store.LineCount(), lines) << "took bytes after the failure";
}

}  // namespace
