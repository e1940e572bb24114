// SPDX-License-Identifier: MIT
// The reading rule, the acceptance test and the converted output, checked on
// in-memory content fed in chunks of every small size.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_testing.h"
#include "file_converter.h"
#include "line_splitter.h"
#include "second_comma.h"
#include "split_lines.h"

namespace morvane {
namespace {

// Splits content fed in chunks of `chunk` bytes (0: all at once).
std::vector<std::string> SplitLines(std::string_view content, size_t chunk) {
  // A chunk of 0 would never advance the feeding loop, so it becomes a step one byte longer than
  // the content. The loop then makes a single Feed of everything, or none at all for empty
  // content, where Finish alone has to produce the one empty line.
  return test::SplitLines(content, chunk == 0 ? content.size() + 1 : chunk);
}

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The content is a std::string, not a C string, so that a case built with the s suffix keeps its
// NUL bytes.
struct ReadingCase {
  std::string content;
  Lines lines;
};

// The converted form of one line, as a whole string.
std::string ConvertedLine(std::string_view stem, std::string_view line) {
  // Only `line` goes through ExpandSecondComma, since the marker has commas of its own that must
  // not be counted. The CR LF that the converter writes after each line is not part of the result.
  return std::string(stem).append(kLineMarker).append(ExpandSecondComma(line));
}

TEST(LineSplitter, CutsLinesByTheFileRuleWhateverTheChunking) {
  // A line end at the very end opens no further line: "a\r\nb\r\n" gives two lines, not three.
  // Byte 26 ends the content, and whatever stands before it since the last line end is the last
  // line. With nothing there it adds no line after an earlier one ("a\r\x1a" gives only "a"), but
  // content without any line end still gives one line, if an empty one.
  const std::vector<ReadingCase> cases = {
      {"", {""}},
      {"abc", {"abc"}},
      {"a\rb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r", {""}},
      {"\r\n", {""}},
      {"\r\r", {"", ""}},
      {"a\nb\nc", {"a\nb\nc"}},  // LF alone is an ordinary byte
      {"\n", {"\n"}},
      {"a\r\n\nb", {"a", "\nb"}},  // only the first LF after CR belongs to the line end
      {"ab\x1a" "cd\r", {"ab"}},
      {"a\r\x1a", {"a"}},
      {"a\r\x1a\rmore\r", {"a"}},
      {"\x1a", {""}},
      {"\x1a\rx", {""}},
      {"a\rb\x1a\rc", {"a", "b"}},
      {"a\0\xff\x80\rb"s, {"a\0\xff\x80"s, "b"}},  // NUL and high bytes pass unchanged
  };
  for (const ReadingCase& c : cases) {
    // Chunks of one byte put each CR and the LF after it in different Feed calls, so the splitter
    // must remember the CR between calls. The larger sizes move the cuts to other places in the
    // same content.
    for (size_t chunk : {0, 1, 2, 3, 5}) {
      EXPECT_EQ(SplitLines(c.content, chunk), c.lines) << "content " << ::testing::PrintToString(c.content)
                                                       << " in chunks of " << chunk;
    }
  }
}

TEST(ExpandSecondComma, ExpandsOnlyTheSecondComma) {
  // The expected literal with a NUL is written in two pieces because "\000" would be read as one
  // octal escape, swallowing the two zeros that the expansion adds.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x,y,z", "x,y00,z"}, {"x,y", "x,y"},          {",,,", ",00,,"},        {"", ""},
      {"a,b,c,d,e", "a,b00,c,d,e"}, {"no commas", "no commas"}, {",x", ",x"}, {"a,,b", "a,00,b"},
      {"\xe9,\0,\xff"s, "\xe9,\0" "00,\xff"s},
      // Lines of 16 bytes and more, with the second comma inside and outside
      // their first 16 bytes.
      {"261215,1200,23.5,45.1", "261215,120000,23.5,45.1"},
      {",,0123456789abcdef", ",00,0123456789abcdef"},
      {"a,bcdefghijklmnopq,r", "a,bcdefghijklmnopq00,r"},
      {"0123456789abcdef,x,y", "0123456789abcdef,x00,y"},
      {"only,one comma in this line", "only,one comma in this line"},
  };
  for (const auto& [line, expanded] : cases) EXPECT_EQ(ExpandSecondComma(line), expanded) << line;

  // Both commas that count lie beyond offset 255, so an offset kept in one byte would fail here.
  // The first 280 bytes stay, "00" goes in before the comma at 280, and the comma at 290 is left
  // alone, giving 302 bytes.
  std::string long_line(300, 'x');
  long_line[260] = ',';
  long_line[280] = ',';
  long_line[290] = ',';
  std::string expected = long_line.substr(0, 280) + "00," + long_line.substr(281);
  EXPECT_EQ(ExpandSecondComma(long_line), expected);
  // Were the whole output line expanded, its second comma would be the one after the I, giving
  // "ABC,I00,20x,y,z".
  EXPECT_EQ(ConvertedLine("ABC", "x,y,z"), "ABC,I,20x,y00,z");
}

struct ConversionCase {
  const char* what;
  std::string content;
  // Decided by the second line alone: three bytes or more accept the file, and fewer, or no second
  // line, reject it.
  bool accepted;
  // Empty for every rejected case, so a rejection that leaves partial output fails too.
  std::string output;
};

TEST(FileConverter, AcceptsByTheSecondLineAndConvertsLinesTwoToLast) {
  // The first line is dropped and each later one is written with CR LF, whatever ended it in the
  // input. An empty line after the second still gives a line of stem and marker: "h\rabc\r\r"
  // makes two lines of output.
  const std::vector<ConversionCase> cases = {
      {"two lines", "head\rx,y,z", true, "ABC,I,20x,y00,z\r\n"},
      {"three-byte second line", "h\r\nabc\r\n", true, "ABC,I,20abc\r\n"},
      {"two-byte second line", "h\rab\rlong,enough,line", false, ""},
      {"one line", "abcdef", false, ""},
      {"empty file", "", false, ""},
      {"empty second line", "h\r\rabc", false, ""},
      {"LF-only line ends read as one line", "h\nabc\ndef", false, ""},
      {"first line not examined", "\rabc", true, "ABC,I,20abc\r\n"},
      {"empty third line", "h\rabc\r\r", true, "ABC,I,20abc\r\nABC,I,20\r\n"},
      {"byte 26 cuts the second line", "h\rab\x1a" "cdef\rmore", false, ""},
      {"byte 26 after the second line", "h\rabc\x1a\rmore", true, "ABC,I,20abc\r\n"},
      {"LF inside a line", "h\ra\nb,c,d\r", true, "ABC,I,20a\nb,c00,d\r\n"},
      {"bytes pass unchanged", "h\r\0\xfe,\x80,\r"s, true, "ABC,I,20\0\xfe,\x80" "00,\r\n"s},
      {"later lines not examined", "h\rabc\r\rx", true, "ABC,I,20abc\r\nABC,I,20\r\nABC,I,20x\r\n"},
  };
  for (const ConversionCase& c : cases) {
    std::string output;
    EXPECT_EQ(ConvertContent("ABC", c.content, output), c.accepted) << c.what;
    EXPECT_EQ(output, c.output) << c.what;
  }
}

// Collects what a converter writes. The calls are counted apart from the text, because an empty
// Write would leave no trace in the text.
class StringSink : public ByteSink {
 public:
  void Write(std::string_view bytes) override {
    ++writes;
    text.append(bytes);
  }
  std::string text;
  int writes = 0;
};

TEST(FileConverter, ChunkingNeverChangesTheOutput) {
  const std::vector<std::string> contents = {
      "h\r\na,b,c\r\n,,,\r\nx\r\n",  "h\rab", "h\rabc", "h\r\n,\r\n,,\r\n\r\n", "h\rxy\x1az\r", "a\r\r\n,b,c,\nd,e",
  };
  for (const std::string& content : contents) {
    std::string whole;
    // The result of the whole content in one go is the reference; the table above checks such
    // results against literal text.
    const bool accepted = ConvertContent("S", content, whole);
    for (size_t chunk = 1; chunk <= 4; ++chunk) {
      StringSink sink;
      ConverterBuffers buffers;
      FileConverter converter("S", sink, buffers);
      for (size_t at = 0; at < content.size(); at += chunk) {
        // Feed returns false once more input is of no use, and Finish is still called to give the
        // verdict. For "h\rab" only Finish can reject, as a third byte might have followed.
        if (!converter.Feed(std::string_view(content).substr(at, chunk))) break;
      }
      EXPECT_EQ(converter.Finish(), accepted) << content << " / " << chunk;
      EXPECT_EQ(sink.text, whole) << content << " / " << chunk;
    }
  }
}

TEST(FileConverter, HasNoLineLimitAndNoLineLengthLimit) {
  std::string content = "header\r\n";
  std::string expected;
  // 70000 lines are more than a 16-bit line count could hold.
  for (int i = 0; i < 70000; ++i) {
    const std::string line = std::to_string(i) + ",b,c";
    content += line + "\r\n";
    expected += "ABC,I,20" + ExpandSecondComma(line) + "\r\n";
  }
  std::string output;
  ASSERT_TRUE(ConvertContent("ABC", content, output));
  EXPECT_EQ(output, expected);

  // A line longer than the output buffer goes through in full.
  const std::string huge(ConverterBuffers::kDefaultSize * 2 + 7, 'q');
  StringSink sink;
  ConverterBuffers buffers;
  FileConverter converter("ABC", sink, buffers);
  // The second comma is the last byte of this piece and the third comes two pieces later. The
  // count of commas must therefore last across Feed calls: "2," becomes "200,", while the comma
  // before the 3 stays as it is.
  converter.Feed("h\r1,2,");
  converter.Feed(huge);
  converter.Feed(",3\r");
  ASSERT_TRUE(converter.Finish());
  EXPECT_EQ(sink.text, "ABC,I,201,200," + huge + ",3\r\n");
}

// A thread lends the same buffers to one file's converter after another:
// each file's output is its own, whatever the one before left there, and
// buffers too small for a stem grow.
TEST(FileConverter, BuffersLentToFileAfterFileGiveEachItsOwnOutput) {
  const struct {
    std::string_view stem;
    std::string_view content;
  } files[] = {{"LONG-STATION-NAME", "h\r1,2,3\r4,5,6\r"}, {"S", "h\rab"}, {"T", "h\rx,y,z"}};
  // Four bytes hold none of the first file's 17-byte stem, so the buffers have to grow at once.
  ConverterBuffers buffers(4);
  // The order matters: the rejected second file follows one that left output in the buffers, and
  // an accepted file follows the rejected one.
  for (const auto& file : files) {
    std::string alone;
    const bool accepted = ConvertContent(file.stem, file.content, alone);
    StringSink sink;
    FileConverter converter(file.stem, sink, buffers);
    converter.Feed(file.content);
    EXPECT_EQ(converter.Finish(), accepted) << file.stem;
    EXPECT_EQ(sink.text, alone) << file.stem;
  }
}

TEST(FileConverter, NothingOfARejectedFileReachesTheSink) {
  StringSink sink;
  ConverterBuffers buffers;
  FileConverter converter("A-VERY-LONG-STEM", sink, buffers);
  EXPECT_FALSE(converter.Feed("first\rxy\rthird,line,here\r"));  // stops at the second line
  EXPECT_FALSE(converter.Finish());
  // Counting calls is stricter than looking at the text, since even a write of nothing would be
  // noticed.
  EXPECT_EQ(sink.writes, 0);
}

}  // namespace
}  // namespace morvane
