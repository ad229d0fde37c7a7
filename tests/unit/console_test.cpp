/*
 * Tests printLine and printRaw through FakeConsole in both of its modes: redirected output
 * receives UTF-8 bytes, while a console receives UTF-16 units and has each escape sequence handed
 * over as a parsed control call instead of shown. The tables pin how a message is cut into writes.
 * The second half tests carryOutControl against FakeScreen, which logs the console calls it would
 * make, with ScreenMemory carrying the start attributes and the saved cursor from one call to the
 * next.
 */
#include <gtest/gtest.h>

#include "converter/console.h"
#include "fake_console.h"

using namespace dxf;
using dxf::test_support::FakeConsole;

namespace {

// Byte count of each write in order; a control write has no bytes and counts as zero.
std::vector<std::size_t> byteSizes(const FakeConsole& c) {
  std::vector<std::size_t> out;
  for (const auto& w : c.writes) out.push_back(w.bytes.size());
  return out;
}

// Unit count of each write; any control write fails the test, since these rows hold no escape
// sequence.
std::vector<std::size_t> unitSizes(const FakeConsole& c) {
  std::vector<std::size_t> out;
  for (const auto& w : c.writes) {
    EXPECT_FALSE(w.isControl);
    out.push_back(w.units.size());
  }
  return out;
}

// Encodes as UTF-16 for comparison: U+1F600 minus 0x10000 is 0xF600, whose top ten bits 0x3D give
// D83D and whose low ten bits 0x200 give DE00.
std::u16string utf16(TextView t) {
  std::u16string out;
  for (char32_t c : t) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace

TEST(PrintLineRedirected, UnitsOfWriteAndBytes) {
  struct Row {
    Text message;
    std::vector<std::size_t> writes;
  };
  // The line end is two bytes. 1020 ASCII characters and the line end go out as one 1022-byte
  // write, but with 1021 the line end needs a second write; 2500 characters give 1021, 1021, then
  // 458 plus the line end. A character is never split across writes: 341 three-byte euro signs
  // fill 1023 bytes and 256 four-byte characters fill 1024 before the line end moves on.
  const Row rows[] = {
      {U"", {2}},
      {Text(1020, U'a'), {1022}},
      {Text(1021, U'a'), {1021, 2}},
      {Text(2500, U'a'), {1021, 1021, 460}},
      {Text(340, U'\u20AC'), {1022}},
      {Text(341, U'\u20AC'), {1023, 2}},
      {Text(256, U'\U0001F600'), {1024, 2}},
      {Text(1019, U'a') + U"\u00E9\u00E9", {1021, 4}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message.size());
    // false selects the redirected mode, so every write arrives as bytes.
    FakeConsole out(false);
    printLine(r.message);
    EXPECT_EQ(byteSizes(out), r.writes);
    EXPECT_EQ(out.allBytes(), toUtf8(r.message) + "\r\n");
  }
}

TEST(PrintLineRedirected, NothingIsTranslated) {
  FakeConsole out(false);
  // Redirected output passes line feeds, carriage returns, escape sequences and unpaired
  // surrogates through as their UTF-8 bytes, and printRaw adds no line end.
  printLine(U"*** a\nb\r\x1B[31mc\U0001F600");
  printLine(Text{char32_t{0xD800}, U'x', char32_t{0xDCFF}});
  printRaw(U"*** Input Error: invalid UTF-16LE codepoint");
  EXPECT_EQ(out.allBytes(),
            "*** a\nb\r\x1B[31mc\xF0\x9F\x98\x80\r\n"
            "\xED\xA0\x80x\xED\xB3\xBF\r\n"
            "*** Input Error: invalid UTF-16LE codepoint");
}

TEST(PrintLineOnConsole, UnitsOfWrite) {
  struct Row {
    Text message;
    std::vector<std::size_t> writes;
  };
  // On a console the counts are UTF-16 units: 509 characters plus the line end fit one write of
  // 511, 510 push the line end into a second write, and 1100 characters that take two UTF-8 bytes
  // still cost one unit each, giving 510, 510, then 80 plus the line end.
  const Row rows[] = {
      {U"", {2}},
      {U"Some entities were not converted", {34}},
      {Text(509, U'a'), {511}},
      {Text(510, U'a'), {510, 2}},
      {Text(1100, U'\u00E9'), {510, 510, 82}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message.size());
    FakeConsole out(true);
    printLine(r.message);
    EXPECT_EQ(unitSizes(out), r.writes);
    EXPECT_EQ(out.allUnits(), utf16(r.message) + u"\r\n");
  }
}

TEST(PrintLineOnConsole, ControlSequencesAreCarriedOutNotShown) {
  struct Expected {
    std::u16string units;  // empty for a control sequence
    char32_t final;
    std::vector<std::int32_t> params;
    Text raw;
  };
  struct Row {
    Text message;
    std::vector<Expected> writes;
  };
  // A sequence starts at ESC [ and ends at the first character that is not a digit or semicolon,
  // which becomes its final character. An empty parameter reads as -1, no parameters give an empty
  // list, and a value too large is capped at 99999. A sequence still open at the end of the
  // message is dropped; text after the last sequence shares its write with the line end.
  const Row rows[] = {
      {U"ab\x1B[1;31mcd", {{u"ab"}, {u"", U'm', {1, 31}, U"\x1B[1;31m"}, {u"cd\r\n"}}},
      {U"\x1B[2Jx", {{u"", U'J', {2}, U"\x1B[2J"}, {u"x\r\n"}}},
      {U"\x1B[m\x1B[;5H", {{u"", U'm', {}, U"\x1B[m"}, {u"", U'H', {-1, 5}, U"\x1B[;5H"}, {u"\r\n"}}},
      {U"\x1B[1;2;3;44m", {{u"", U'm', {1, 2, 3, 44}, U"\x1B[1;2;3;44m"}, {u"\r\n"}}},
      {U"\x1B[1234567A", {{u"", U'A', {99999}, U"\x1B[1234567A"}, {u"\r\n"}}},
      {U"\x1B[5\n", {{u"", U'\n', {5}, U"\x1B[5\n"}, {u"\r\n"}}},  // any other character ends it
      {U"\x1B[[", {{u"", U'[', {}, U"\x1B[["}, {u"\r\n"}}},
      {U"a\x1B" "b\x1B", {{u"a\x1B" "b\x1B\r\n"}}},  // ESC without "[" is a character
      {U"ab\x1B[12;", {{u"ab"}, {u"\r\n"}}},           // cut short by the end: dropped
      {U"ab\x1B[", {{u"ab"}, {u"\r\n"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(toUtf8(r.message));
    FakeConsole out(true);
    printLine(r.message);
    // ASSERT so that a wrong count stops here, before the loop indexes both lists by the expected
    // size.
    ASSERT_EQ(out.writes.size(), r.writes.size());
    for (std::size_t i = 0; i < r.writes.size(); ++i) {
      const auto& got = out.writes[i];
      const auto& want = r.writes[i];
      // An expected entry with no units marks a control call; only those compare final, parameters
      // and raw text.
      EXPECT_EQ(got.isControl, want.units.empty()) << i;
      EXPECT_EQ(got.units, want.units) << i;
      if (got.isControl) {
        EXPECT_EQ(got.final, want.final) << i;
        EXPECT_EQ(got.params, want.params) << i;
        EXPECT_EQ(got.raw, want.raw) << i;
      }
    }
  }
}

TEST(PrintLineOnConsole, ASequenceStartsAFreshBuffer) {
  FakeConsole out(true);
  // 505 units are pending when the sequence arrives; they are written before it, and the 10
  // characters after it start a new buffer rather than joining them.
  printLine(Text(505, U'a') + U"\x1B[0m" + Text(10, U'b'));
  ASSERT_EQ(out.writes.size(), 3u);
  EXPECT_EQ(out.writes[0].units.size(), 505u);
  EXPECT_TRUE(out.writes[1].isControl);
  EXPECT_EQ(out.writes[2].units, std::u16string(10, u'b') + u"\r\n");
}

TEST(PrintLineOnConsole, CharactersAboveFFFFGoOutUnitByUnit) {
  FakeConsole out(true);
  // A message holding a character above U+FFFF goes out one unit per write, the a before it
  // included: the surrogate pair as two writes, the escape sequence as plain units rather than a
  // control call, and the line end as a single line feed.
  printLine(U"a\U0001F600\x1B[1m");
  const std::u16string expected = {u'a', 0xD83D, 0xDE00, 0x1B, u'[', u'1', u'm', u'\n'};
  ASSERT_EQ(out.writes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_FALSE(out.writes[i].isControl);
    EXPECT_EQ(out.writes[i].units, std::u16string(1, expected[i])) << i;
  }
  // Clearing the record checks printRaw alone: one such character gives two writes, one per
  // surrogate.
  out.writes.clear();
  printRaw(U"\U00010000");
  EXPECT_EQ(out.writes.size(), 2u);
}

namespace {

struct FakeScreen : ConsoleScreen {
  // An 80 by 25 screen with the cursor at column 5, row 5 and attribute 0x07; the tests set the
  // start attributes to 30 separately, so rows can tell the current attribute from the start one.
  ScreenInfo state{80, 25, 5, 5, 0x07};
  std::vector<std::string> calls;

  bool info(ScreenInfo& out) override {
    out = state;
    return true;
  }
  void setAttributes(std::uint16_t a) override { calls.push_back("attr " + std::to_string(a)); }
  void setCursor(std::int16_t x, std::int16_t y) override {
    calls.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
  }
  void fillCharacter(char16_t c, std::uint32_t n, std::int16_t x, std::int16_t y) override {
    calls.push_back("chars " + std::to_string(static_cast<int>(c)) + " " + std::to_string(n) + " at " +
                    std::to_string(x) + "," + std::to_string(y));
  }
  void fillAttribute(std::uint16_t a, std::uint32_t n, std::int16_t x, std::int16_t y) override {
    calls.push_back("attrs " + std::to_string(a) + " " + std::to_string(n) + " at " + std::to_string(x) + "," +
                    std::to_string(y));
  }
};

}  // namespace

TEST(ControlSequences, CarriedOutWithTheConsoleCalls) {
  struct Row {
    char32_t final;
    std::vector<std::int32_t> params;
    std::vector<std::string> calls;
  };
  // Traced on this screen: A moves up 3 from row 5 to 2 and stops at row 0; B and C with no or an
  // empty parameter move by 1; H and f take row then column counted from 1, so 3;7 lands at 6,2,
  // and both clamp to the screen. J erases from the cursor to the end by default, 2000 cells minus
  // the 405 before it leaving 1595; with 1 it erases from the start through the cursor, 406, and
  // with 2 everything, then homes the cursor. K does the same within row 5: 75, 6 and 80. Fills
  // use the current attribute 7; J 3 and unknown finals make no call.
  const Row rows[] = {
      {U'm', {1, 31}, {"attr 12"}},               // bright red on black
      {U'm', {44}, {"attr 23"}},                  // blue background kept with the foreground
      {U'm', {0}, {"attr 30"}},                   // the start attributes
      {U'm', {}, {"attr 30"}},
      {U'm', {31, 0, 32}, {"attr 26"}},           // applied in order, 0 restoring the start
      {U'm', {7}, {"attr 112"}},
      {U'm', {39, 49}, {"attr 30"}},
      {U'm', {96}, {"attr 11"}},
      {U'A', {3}, {"cursor 5,2"}},
      {U'A', {99999}, {"cursor 5,0"}},
      {U'B', {}, {"cursor 5,6"}},
      {U'B', {100}, {"cursor 5,24"}},
      {U'C', {-1}, {"cursor 6,5"}},
      {U'C', {500}, {"cursor 79,5"}},
      {U'D', {9}, {"cursor 0,5"}},
      {U'H', {}, {"cursor 0,0"}},
      {U'H', {3, 7}, {"cursor 6,2"}},
      {U'f', {999, 999}, {"cursor 79,24"}},
      {U'f', {-1, 4}, {"cursor 3,0"}},
      {U'J', {2}, {"chars 32 2000 at 0,0", "attrs 7 2000 at 0,0", "cursor 0,0"}},
      {U'J', {}, {"chars 32 1595 at 5,5", "attrs 7 1595 at 5,5"}},
      {U'J', {1}, {"chars 32 406 at 0,0", "attrs 7 406 at 0,0"}},
      {U'K', {}, {"chars 32 75 at 5,5", "attrs 7 75 at 5,5"}},
      {U'K', {1}, {"chars 32 6 at 0,5", "attrs 7 6 at 0,5"}},
      {U'K', {2}, {"chars 32 80 at 0,5", "attrs 7 80 at 0,5"}},
      {U'J', {3}, {}},
      {U'x', {1}, {}},
      {U'?', {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(toUtf8(Text(1, r.final)));
    FakeScreen screen;
    ScreenMemory memory;
    memory.startAttributes = 30;
    // Parameters go in as a pointer and a count, the form the sink's control call receives them
    // in.
    carryOutControl(r.final, r.params.data(), r.params.size(), screen, memory);
    EXPECT_EQ(screen.calls, r.calls);
  }
}

TEST(ControlSequences, CursorSavedAndRestoredAcrossMessages) {
  FakeScreen screen;
  ScreenMemory memory;
  // Restoring with nothing saved makes no call.
  carryOutControl(U'u', nullptr, 0, screen, memory);  // nothing saved yet
  EXPECT_TRUE(screen.calls.empty());
  carryOutControl(U's', nullptr, 0, screen, memory);
  // Moving the screen's cursor after the save shows that u returns to the saved 5,5 rather than
  // the current position.
  screen.state.cursorX = 1;
  screen.state.cursorY = 1;
  carryOutControl(U'u', nullptr, 0, screen, memory);
  EXPECT_EQ(screen.calls, std::vector<std::string>{"cursor 5,5"});
}
