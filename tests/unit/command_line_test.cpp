/*
 * Tests the two steps that turn the process command line into arguments: splitCommandLine cuts a
 * decoded text into the arguments after the program name, and decodeCommandLine turns UTF-16 units
 * into text or refuses them. Each row pairs an input with its exact expected result, so a changed
 * quoting or surrogate rule shows up as the row that fails.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

using namespace dxf;

TEST(SplitCommandLine, WorkedExamples) {
  struct Row {
    Text raw;
    std::vector<Text> args;
  };
  // The first word is the program name and is never returned, even when it is quoted and spans
  // blanks or runs into a following word, as the last row shows. In these rows an argument opened
  // by a quote loses that quote and a final closing one, inner quotes stay, and a backslash never
  // escapes.
  const Row rows[] = {
      {U"conv.exe plan.dxf out.txt", {U"plan.dxf", U"out.txt"}},
      {U"\"C:\\Program Files\\conv\\conv.exe\"  \"C:\\My Drawings\\plan.dxf\"\tout.txt ",
       {U"C:\\My Drawings\\plan.dxf", U"out.txt"}},
      {U"conv.exe \"C:\\dir\\\" out.txt", {U"C:\\dir\\", U"out.txt"}},
      {U"conv.exe a\"b c\"d e", {U"a\"b c\"d", U"e"}},
      {U"conv.exe \"a b\"c d", {U"a b\"c", U"d"}},
      {U"conv.exe \"\" out.txt", {U"", U"out.txt"}},
      {U"conv.exe plan.dxf \"out file.txt", {U"plan.dxf", U"out file.txt"}},
      {U"conv.exe a\"\"b", {U"a\"\"b"}},
      {U"conv.exe \"plan.dxf\"\"out.txt\"", {U"plan.dxf\"\"out.txt"}},
      {U"conv.exe plan.dxf out.txt \"", {U"plan.dxf", U"out.txt", U""}},
      {U"conv.exe", {}},
      // Beyond the worked examples.
      {U"", {}},
      {U" \t conv.exe \t a  \t\t b \t ", {U"a", U"b"}},
      {U"conv.exe \"\" \"\"", {U"", U""}},
      {U"conv.exe \"\"\"", {U"\""}},
      {U"conv.exe \"a\tb\" -x /y", {U"a\tb", U"-x", U"/y"}},
      {U"conv.exe a\rb\nc\u00A0d \u3000", {U"a\rb\nc\u00A0d", U"\u3000"}},  // only blank and tab separate
      {U"conv.exe a\\\" b\"", {U"a\\\" b"}},                                  // no escapes
      {U"\"conv one.exe\"a b", {U"b"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(toUtf8(r.raw));
    EXPECT_EQ(splitCommandLine(r.raw), r.args);
  }
}

TEST(DecodeCommandLine, SurrogatePairsJoinAndLoneLowSurrogatesStay) {
  // Traced: D83D DE00 joins to U+1F600, the DC00 after it has no high surrogate before it and
  // stays as itself, DFFF stays likewise, and D800 DC00 joins to U+10000.
  const std::u16string raw = {u'a', 0xD83D, 0xDE00, 0xDC00, u'b', 0xDFFF, 0xD800, 0xDC00};
  const auto text = decodeCommandLine(raw);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, (Text{U'a', 0x1F600, 0xDC00, U'b', 0xDFFF, 0x10000}));
  EXPECT_EQ(decodeCommandLine(u""), Text());
  EXPECT_EQ(decodeCommandLine(u"x\r\n\uFFFF"), Text(U"x\r\n\uFFFF"));
}

TEST(DecodeCommandLine, HighSurrogateWithoutLowSurrogateIsRefused) {
  // Each row breaks the rule that a high surrogate must be followed at once by a low one, and the
  // whole line is refused rather than the unit kept.
  const std::u16string refused[] = {
      {u'a', 0xD800},                // the last unit
      {0xD800, u'a'},                // followed by an ordinary unit
      {0xDBFF, 0xDBFF, 0xDC00},      // followed by another high surrogate
      {u'a', u'b', u' ', 0xDBFF},
  };
  for (const auto& raw : refused) EXPECT_FALSE(decodeCommandLine(raw).has_value());
}
