// SPDX-License-Identifier: MIT
// When a polled folder's file is done: the same across two looks, held by
// no local writer, each version once, whatever a writer does between the
// looks.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "polled_versions.h"

namespace morvane {
namespace {

FileVersion Version(uint64_t file, uint64_t size, int64_t second) { return {file, size, ModificationTime{second, 0}}; }

// One look: what the folder holds then, which files a local writer holds,
// and which files the look must tell done.
struct Look {
  PolledFiles files;
  std::set<std::string> with_writers;
  std::vector<std::string> done;
};

struct Case {
  const char* name;
  PolledFiles at_start;
  std::vector<Look> looks;
};

TEST(PolledVersions, AFileIsDoneOnceItStaysTheSameAcrossTwoLooks) {
  const FileVersion a1 = Version(1, 10, 100);
  const FileVersion a2 = Version(1, 20, 101);  // appended to
  const FileVersion a3 = Version(1, 5, 102);   // truncated and rewritten
  const FileVersion a_same_size = Version(1, 20, 103);  // rewritten in place, same size
  const FileVersion replaced = Version(2, 20, 101);     // another file under the name, same size and time
  const Case cases[] = {
      {"a file there at the start is the first run's", {{"a.aqi", a1}}, {{{{"a.aqi", a1}}, {}, {}}, {{{"a.aqi", a1}}, {}, {}}}},
      {"an arrival waits for a second look", {}, {{{{"a.aqi", a1}}, {}, {}}, {{{"a.aqi", a1}}, {}, {"a.aqi"}}, {{{"a.aqi", a1}}, {}, {}}}},
      {"a file that grows between looks waits", {},
       {{{{"a.aqi", a1}}, {}, {}}, {{{"a.aqi", a2}}, {}, {}}, {{{"a.aqi", a2}}, {}, {"a.aqi"}}}},
      {"a rewrite after it was told is told again", {},
       {{{{"a.aqi", a1}}, {}, {}}, {{{"a.aqi", a1}}, {}, {"a.aqi"}}, {{{"a.aqi", a3}}, {}, {}}, {{{"a.aqi", a3}}, {}, {"a.aqi"}}}},
      {"a rewrite of the same size is another version", {{"a.aqi", a2}},
       {{{{"a.aqi", a_same_size}}, {}, {}}, {{{"a.aqi", a_same_size}}, {}, {"a.aqi"}}}},
      {"another file under the name is another version", {{"a.aqi", a2}},
       {{{{"a.aqi", replaced}}, {}, {}}, {{{"a.aqi", replaced}}, {}, {"a.aqi"}}}},
      {"a local writer holds it back", {},
       {{{{"a.aqi", a1}}, {"a.aqi"}, {}}, {{{"a.aqi", a1}}, {"a.aqi"}, {}}, {{{"a.aqi", a1}}, {}, {"a.aqi"}}}},
      {"a file removed and put back is new", {{"a.aqi", a1}},
       {{{}, {}, {}}, {{{"a.aqi", a1}}, {}, {}}, {{{"a.aqi", a1}}, {}, {"a.aqi"}}}},
      {"a file gone before its second look is never told", {}, {{{{"a.aqi", a1}}, {}, {}}, {{}, {}, {}}, {{}, {}, {}}}},
      {"files done at one look are told by name", {},
       {{{{"b.aqi", a1}, {"a.aqi", a2}}, {}, {}}, {{{"b.aqi", a1}, {"a.aqi", a2}}, {}, {"a.aqi", "b.aqi"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolledVersions versions(c.at_start);
    for (size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      EXPECT_EQ(versions.Look(look.files, [&](const std::string& name) { return look.with_writers.contains(name); }),
                look.done)
          << "look " << i;
    }
  }
}

TEST(PolledVersions, AVersionToldByTheSystemsEventsIsNotToldAgain) {
  PolledVersions versions({});
  const FileVersion a1 = Version(1, 10, 100);
  const auto no_writer = [](const std::string&) { return false; };
  EXPECT_TRUE(versions.Look({{"a.aqi", a1}}, no_writer).empty());
  versions.Told("a.aqi", a1);
  EXPECT_TRUE(versions.Look({{"a.aqi", a1}}, no_writer).empty());
  // Another version after that is the look's to tell.
  const FileVersion a2 = Version(1, 30, 104);
  EXPECT_TRUE(versions.Look({{"a.aqi", a2}}, no_writer).empty());
  EXPECT_EQ(versions.Look({{"a.aqi", a2}}, no_writer), std::vector<std::string>{"a.aqi"});
}

}  // namespace
}  // namespace morvane
