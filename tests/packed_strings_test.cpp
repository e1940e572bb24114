// SPDX-License-Identifier: MIT
#include "packed_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

std::vector<std::string> Under(const PackedStrings& strings, uint64_t hash) {
  std::vector<std::string> found;
  strings.ForEachUnder(hash, [&](size_t index) {
    found.emplace_back(strings[index]);
    return true;
  });
  return found;
}

// Each string comes back by its index and under its hash, with the others
// of that hash, however often the index grew meanwhile; hashes that agree
// only in their low 32 bits meet, for the caller's keys to tell apart.
TEST(PackedStrings, FindsEachStringUnderItsHashAcrossGrowth) {
  PackedStrings strings;
  const struct {
    std::string text;
    uint64_t hash;
  } added[] = {{"A.txt", 7}, {"", 7}, {"B.TXT", 9}, {"a.txt", 7}, {"C.txt", (uint64_t{1} << 40) | 9}};
  for (const auto& entry : added) strings.Add(entry.text, entry.hash);
  for (int i = 0; i < 1000; ++i) strings.Add("filler" + std::to_string(i), 1000 + static_cast<uint64_t>(i));
  ASSERT_EQ(strings.size(), 1005u);
  for (size_t index = 0; index < 5; ++index) EXPECT_EQ(strings[index], added[index].text);
  EXPECT_EQ(strings[1004], "filler999");
  EXPECT_EQ(Under(strings, 7), (std::vector<std::string>{"A.txt", "", "a.txt"}));
  EXPECT_EQ(Under(strings, 9), (std::vector<std::string>{"B.TXT", "C.txt"}));
  EXPECT_EQ(Under(strings, 8), std::vector<std::string>{});
  // A visit that answers false ends the search.
  size_t visited = 0;
  strings.ForEachUnder(7, [&](size_t) { return ++visited < 2; });
  EXPECT_EQ(visited, 2u);
}

}  // namespace
}  // namespace morvane
