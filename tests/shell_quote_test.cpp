// SPDX-License-Identifier: MIT
// How the batch tool shows names and messages: as a shell reads them back,
// one line each, with nothing that acts on the terminal or rearranges what
// follows on screen.

#include <gtest/gtest.h>

#include <string>

#include "shell_quote.h"

namespace morvane {
namespace {

// Plain stretches go into '...' and other bytes into $'...' as three octal digits, side by side,
// so that the shell joins them into one word: 0x1B is written \033 and 0xE9 is \351. PrintableText
// uses the same escapes without the quotes, which is why an empty name shows as '' in one and as
// nothing in the other.
TEST(ShellQuoted, ShowsEveryNameAsOneLineThatReadsAsItShows) {
  const struct {
    const char* what;
    std::string name, quoted, printable;
  } cases[] = {
      {"safe", "station17.aqi", "station17.aqi", "station17.aqi"},
      {"empty", "", "''", ""},
      {"a blank", "a b", "'a b'", "a b"},
      {"a quote", "it's", "'it'\\''s'", "it's"},
      {"an escape sequence", "esc\x1b[31mred", "'esc'$'\\033''[31mred'", "esc\\033[31mred"},
      {"a line end", "x\r\nY", "'x'$'\\r\\n''Y'", "x\\r\\nY"},
      {"valid UTF-8", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"invalid UTF-8", "latin\xe9", "'latin'$'\\351'", "latin\\351"},
      {"a C1 control", "a\xc2\x9b" "b", "'a'$'\\302\\233''b'", "a\\302\\233b"},
      {"a no-break space", "a\xc2\xa0" "b", "'a'$'\\302\\240''b'", "a\\302\\240b"},
      {"an em space", "a\xe2\x80\x83" "b", "'a'$'\\342\\200\\203''b'", "a\\342\\200\\203b"},
      {"a right-to-left override", "x\xe2\x80\xaetxt.exe", "'x'$'\\342\\200\\256''txt.exe'",
       "x\\342\\200\\256txt.exe"},
      {"a left-to-right embedding", "\xe2\x80\xaa" "a", "$'\\342\\200\\252''a'", "\\342\\200\\252a"},
      {"isolates", "\xe2\x81\xa6" "a\xe2\x81\xa9", "$'\\342\\201\\246''a'$'\\342\\201\\251'",
       "\\342\\201\\246a\\342\\201\\251"},
      {"a right-to-left mark", "a\xe2\x80\x8f", "'a'$'\\342\\200\\217'", "a\\342\\200\\217"},
      {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "'a'$'\\342\\200\\250''b'$'\\342\\200\\251'",
       "a\\342\\200\\250b\\342\\200\\251"},
  };
  for (const auto& c : cases) {
    // Both forms are checked from the same name, so that a character escaped in one and passed
    // through in the other shows up here.
    EXPECT_EQ(ShellQuoted(c.name), c.quoted) << c.what;
    EXPECT_EQ(PrintableText(c.name), c.printable) << c.what;
  }
}

// The same names as cmd and PowerShell read them back, as the Windows build
// reports them.
TEST(DoubleQuoted, ShowsEveryNameAsOneLineThatCmdAndPowerShellReadBack) {
  // A character that must not reach the screen is shown by its code point when the UTF-8 is valid,
  // and by its byte when it is not: E2 80 AE decodes to 0x2000 + 0x2E and shows as <U+202E>, while
  // a lone E9 shows as <E9>. The quotes go on even if such a character is the sole reason for
  // them.
  const struct {
    const char* what;
    std::string name, quoted;
  } cases[] = {
      {"safe", "station17.aqi", "station17.aqi"},
      {"a path", "D:\\data\\a-b_c.aqi", "D:\\data\\a-b_c.aqi"},
      {"empty", "", "\"\""},
      {"a blank", "quarterly report.txt", "\"quarterly report.txt\""},
      {"cmd's own characters", "a&b(1)%x%!.txt", "\"a&b(1)%x%!.txt\""},
      {"PowerShell's own characters", "$x`y;@z,w'.txt", "\"$x`y;@z,w'.txt\""},
      {"valid UTF-8", "\xc3\xa9t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt"},
      {"a control character", "esc\x1b[31m.txt", "\"esc<U+001B>[31m.txt\""},
      {"a line end", "x\r\nY", "\"x<U+000D><U+000A>Y\""},
      {"a right-to-left override", "x\xe2\x80\xaetxt.exe", "\"x<U+202E>txt.exe\""},
      {"a no-break space", "a\xc2\xa0" "b", "\"a<U+00A0>b\""},
      {"invalid UTF-8", "latin\xe9", "\"latin<E9>\""},
  };
  // The case's description goes into the message, since the name itself may hold bytes that a
  // terminal acts on.
  for (const auto& c : cases) EXPECT_EQ(DoubleQuoted(c.name), c.quoted) << c.what;
}

}  // namespace
}  // namespace morvane
