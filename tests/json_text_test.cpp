// SPDX-License-Identifier: MIT
// The batch tool's JSON report carries every name's bytes: valid UTF-8 as
// it is, every other byte as a \udcXX escape that Python's surrogateescape
// turns back into it.

#include <gtest/gtest.h>

#include <string>

#include "json_text.h"

namespace morvane {
namespace {

TEST(JsonString, CarriesEveryByteOfAName) {
  const struct {
    const char* what;
    // A std::string can hold a NUL; the control character row passes its length, 7, because a
    // plain literal would end at the NUL after "a". Its last byte, 0x7F, is expected unescaped,
    // unlike those below 0x20.
    std::string bytes, json;
  } cases[] = {
      {"plain", "a.aqi", "\"a.aqi\""},
      {"empty", "", "\"\""},
      {"a quote and a backslash", "say \"a\\b\"", "\"say \\\"a\\\\b\\\"\""},
      {"control characters", std::string("a\0b\r\n\x1f\x7f", 7), "\"a\\u0000b\\u000d\\u000a\\u001f\x7f\""},
      {"valid UTF-8 of 2, 3 and 4 bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"a Latin-1 byte", "latin\xe9", "\"latin\\udce9\""},
      {"a lone continuation byte", "\x80", "\"\\udc80\""},
      {"a sequence cut short", "\xe2\x82" "x", "\"\\udce2\\udc82x\""},
      {"an overlong form", "\xc0\xaf", "\"\\udcc0\\udcaf\""},
      {"an overlong form of 3 bytes", "\xe0\x80\xaf", "\"\\udce0\\udc80\\udcaf\""},
      {"a surrogate in UTF-8", "\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
      {"the last code point", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
      {"a byte that never begins UTF-8", "\xff\xfe", "\"\\udcff\\udcfe\""},
  };
  for (const auto& test_case : cases) EXPECT_EQ(JsonString(test_case.bytes), test_case.json) << test_case.what;
}

TEST(JsonObject, WritesItsFieldsInOrderOnOneLine) {
  JsonObject object;
  // The 0xFF in the last value checks that Text escapes invalid bytes as JsonString does.
  object.Key("event").Text("written").Key("files").Number(12).Key("quiet").Flag(false).Key("input").Text("b\xff.aqi");
  EXPECT_EQ(object.Finish(), "{\"event\": \"written\", \"files\": 12, \"quiet\": false, \"input\": \"b\\udcff.aqi\"}");
  // With no fields, Finish still has to give a complete object.
  EXPECT_EQ(JsonObject().Finish(), "{}");
}

}  // namespace
}  // namespace morvane
