/*
 * Checks the case-blind character and text operations against plain references built on the sorted
 * upper table. referenceForm maps one character through a binary search, referenceFind searches
 * position by position with it, and referenceReplace builds a new text from referenceFind's
 * matches. Fixed cases pin the folding rules and edge cases, and seeded random texts compare the
 * fast search and replacement with the references.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "converter/text.h"
#include "converter/upper_table.h"

using namespace dxf;

namespace {

// The table read the plain way, as the reference for every faster lookup.
char32_t referenceForm(char32_t c) {
  // lower_bound needs the table sorted by from, which HoldsTheGeneratedPairsInOrder checks. A
  // character with no entry is its own form.
  const UpperPair* end = upperTable + upperTableSize;
  const UpperPair* p =
      std::lower_bound(upperTable, end, c, [](const UpperPair& e, char32_t v) { return e.from < v; });
  return (p != end && p->from == c) ? p->to : c;
}

// Compares one upper form per character, so a match always spans as many characters as the
// pattern. Example: "Maße" with "ASE" matches at 1, since ß meets S. An empty pattern, a start
// past the end, or a pattern longer than the rest of the text gives notFound.
std::size_t referenceFind(TextView text, std::size_t start, TextView pattern) {
  const std::size_t m = pattern.size(), n = text.size();
  if (m == 0) return notFound;
  for (std::size_t p = start; p + m <= n; ++p) {
    std::size_t i = 0;
    while (i < m && referenceForm(text[p + i]) == referenceForm(pattern[i])) ++i;
    if (i == m) return p;
  }
  return notFound;
}

Text referenceReplace(const Text& text, TextView pattern, TextView replacement) {
  Text out;
  std::size_t from = 0;
  // Searching always resumes in the original text at the end of the last match. Matches never
  // overlap, so "aaa" with "aa" gives "ba", and an inserted replacement is never searched again,
  // so "x" becoming "xx" ends. An empty pattern finds nothing and leaves the text as it was.
  for (std::size_t p = referenceFind(text, 0, pattern); p != notFound; p = referenceFind(text, from, pattern)) {
    out.append(text, from, p - from);
    out.append(replacement);
    from = p + pattern.size();
  }
  out.append(text, from, Text::npos);
  return out;
}

}  // namespace

// Pins the table's size and its first and last entries. Every entry must change its character, and
// from must rise strictly, which lets the binary search find each entry.
TEST(UpperTable, HoldsTheGeneratedPairsInOrder) {
  ASSERT_EQ(upperTableSize, 1475u);
  EXPECT_EQ(upperTable[0].from, U'a');
  EXPECT_EQ(upperTable[0].to, U'A');
  EXPECT_EQ(upperTable[upperTableSize - 1].from, U'\U0001E943');
  EXPECT_EQ(upperTable[upperTableSize - 1].to, U'\U0001E921');
  for (std::size_t i = 0; i < upperTableSize; ++i) {
    EXPECT_NE(upperTable[i].from, upperTable[i].to) << i;
    if (i > 0) EXPECT_LT(upperTable[i - 1].from, upperTable[i].from) << i;
  }
}

// Every character below 0x60 is its own form. The loop runs through 0x110000, one past the last
// code point, and the values past that, or in the surrogate range, must come back unchanged.
TEST(UpperForm, AgreesWithTheTableForEveryCodePoint) {
  for (char32_t c = 0; c < 0x60; ++c) ASSERT_EQ(upperForm(c), c);
  for (char32_t c = 0; c <= 0x110000; ++c) ASSERT_EQ(upperForm(c), referenceForm(c)) << std::hex << std::uint32_t{c};
  for (char32_t c : {char32_t{0xDC80}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) EXPECT_EQ(upperForm(c), c);
}

TEST(SameChar, FollowsTheCaseFoldingRules) {
  struct Case {
    char32_t a, b;
    bool match;
  } cases[] = {
      {U'a', U'A', true},          {U'z', U'Z', true},          {U'a', U'b', false},
      {U'{', U'[', false},         {U'~', U'^', false},         {U'_', U'\x7f', false},
      {U'@', U'`', false},         {U'0', U'0', true},          {U'\u00e4', U'\u00c4', true},
      {U'\u00df', U's', true},     {U'\u00df', U'S', true},     {U'\u00df', U'\u1e9e', false},
      {U'\u0131', U'i', true},     {U'\u0131', U'I', true},     {U'i', U'\u0130', false},
      {U'I', U'\u0130', false},    {U'\u017f', U's', true},     {U'\u00b5', U'\u03bc', true},
      {U'\u00b5', U'\u039c', true}, {U'\u03c2', U'\u03c3', true}, {U'\u03c2', U'\u03a3', true},
      {U'\ufb00', U'F', true},     {U'\ufb00', U'f', true},     {U'\u212a', U'k', false},
      {U'\u212a', U'K', false},    {U'\U0001E943', U'\U0001E921', true},
      {U'\u1f80', U'\u1f88', true}, {U'\u1f80', U'\u1f00', true},  // both fold to U+1F08
      {U'\u0149', U'N', false},     // its mapping begins with U+02BC
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameChar(c.a, c.b), c.match) << std::hex << std::uint32_t{c.a} << " " << std::uint32_t{c.b};
    EXPECT_EQ(sameChar(c.b, c.a), c.match) << std::hex << std::uint32_t{c.b} << " " << std::uint32_t{c.a};
  }
}

TEST(SameText, ComparesWholeTextsCaseBlind) {
  struct Case {
    Text a, b;
    bool equal;
  } cases[] = {
      {U"Walls", U"WALLS", true},   {U"Walls", U"Walls ", false}, {U"0", U"00", false},
      {U"", U"", true},             {U"", U"a", false},           {U"Straße", U"STRASE", true},
      {U"Straße", U"STRASSE", false}, {U"Stra\u1e9ee", U"Straße", false}, {U"obj1", U"OBJ1", true},
  };
  // Texts are compared character by character, so lengths must agree: "Straße" equals "STRASE" but
  // not "STRASSE".
  for (const Case& c : cases) EXPECT_EQ(sameText(c.a, c.b), c.equal) << toUtf8(c.a) << "|" << toUtf8(c.b);
}

TEST(FindText, FindsTheFirstOccurrenceAtOrAfterStart) {
  struct Case {
    Text text;
    std::size_t start;
    Text pattern;
    std::size_t expected;
  } cases[] = {
      {U"Maße", 0, U"ASE", 1},
      {U"lwpolyline", 0, U"LWPOLYLINE", 0},
      {U"XLWPOLYLINES", 0, U"LWPOLYLINE", 1},
      {U"ab ab", 1, U"AB", 3},
      {U"ab ab", 3, U"AB", 3},
      {U"ab ab", 4, U"AB", notFound},
      {U"abc", 3, U"c", notFound},
      {U"abc", 7, U"a", notFound},      // start beyond the end
      {U"ab", 0, U"abc", notFound},     // pattern longer than the text
      {U"abc", 0, U"", notFound},       // empty pattern: nothing found
      {U"", 0, U"a", notFound},
      {U"  8\n", 0, U" 8\n", 1},
      {U"\u017fTEP", 0, U"step", 0},    // long s at the first position
      {U"xx\u00dfe", 0, U"SE", 2},
      {U"K\u212a k", 0, U"K K", notFound},
      {U"\u212ak", 0, U"K", 1},
      {U"\u03a3\u03c3\u03c2", 1, U"\u03c3\u03c3", 1},
      {U"aaaab", 0, U"aab", 2},
  };
  // The cases cover a start at or beyond the end, an empty pattern, and a partial match ("aaaab"
  // with "aab") that must restart one position later, not after the failed stretch.
  for (const Case& c : cases)
    EXPECT_EQ(findText(c.text, c.start, c.pattern), c.expected) << toUtf8(c.text) << "|" << toUtf8(c.pattern);
}

// Random texts over the characters that fold onto ASCII letters from outside ASCII, Greek
// forms that share an upper form, characters that are their own form, and stray values.
class RandomTexts {
 public:
  Text next(std::size_t len, bool narrow) {
    // A narrow alphabet makes long partial matches common; the full one tests the folding.
    const std::size_t width = narrow ? 4 + rng_() % 5 : std::size(alphabet_);
    Text t;
    for (std::size_t i = 0; i < len; ++i) t.push_back(alphabet_[rng_() % width]);
    return t;
  }
  // n of 0 returns 0, avoiding a modulo by zero for empty texts.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }

 private:
  // Ends with a surrogate and a value beyond the code point range, which must both pass through
  // unfolded.
  static constexpr char32_t alphabet_[] = {
      U'a', U'A', U's', U'S', U'i', U'I', U'k', U'K', U'f', U'F', U' ', U'\n', U'0', U'1', U'{', U'_',
      U'\u00df', U'\u017f', U'\u0131', U'\u0130', U'\u212a', U'\ufb00', U'\ufb06', U'\u00b5', U'\u03bc',
      U'\u039c', U'\u1f80', U'\u1f88', U'\u1f08', U'\u00e4', U'\u00c4', U'\U0001E943', U'\U0001E921',
      U'\u4e00', char32_t{0xDC80}, char32_t{0x80000041}};
  // Fixed seed, so a failing round repeats on every run.
  std::mt19937 rng_{20260115};
};

TEST(FindText, AgreesWithThePlainSearchOnRandomTexts) {
  RandomTexts random;
  for (int round = 0; round < 4000; ++round) {
    const bool narrow = round % 2 == 0;
    const Text text = random.next(random.below(200), narrow);
    const Text pattern = random.next(1 + random.below(5), narrow);
    // Starts reach one past the text's end, so starts at and beyond the end are covered.
    const std::size_t start = random.below(text.size() + 2);
    ASSERT_EQ(findText(text, start, pattern), referenceFind(text, start, pattern))
        << "text " << toUtf8(text) << " start " << start << " pattern " << toUtf8(pattern);
    // A pattern cut from the text itself is always found.
    if (text.size() > 3) {
      // at stays below size minus 3, and the piece is 1 to 3 characters, so it lies inside the
      // text. An earlier case-blind match may come first, so the result is at most at.
      const std::size_t at = random.below(text.size() - 3);
      const Text piece = text.substr(at, 1 + random.below(3));
      ASSERT_LE(findText(text, 0, piece), at);
      ASSERT_EQ(findText(text, 0, piece), referenceFind(text, 0, piece));
    }
  }
}

TEST(ReplaceAll, AgreesWithThePlainReplacementOnRandomTexts) {
  RandomTexts random;
  for (int round = 0; round < 4000; ++round) {
    const bool narrow = round % 2 == 0;
    Text text = random.next(random.below(120), narrow);
    const Text pattern = random.next(1 + random.below(3), narrow);
    const Text replacement = random.next(random.below(4), narrow);
    const Text expected = referenceReplace(text, pattern, replacement);
    // Replacements may be empty or longer than the pattern.
    ASSERT_EQ(replaceAll(text, pattern, replacement), expected)
        << "pattern " << toUtf8(pattern) << " replacement " << toUtf8(replacement);
  }
}

TEST(ReplaceAll, ReplacesLeftToRightInPlace) {
  struct Case {
    Text text, pattern, replacement, expected;
  } cases[] = {
      {U"a A a", U"a", U"b", U"b b b"},
      {U"aaa", U"aa", U"b", U"ba"},
      {U"x", U"x", U"xx", U"xx"},
      {U"xXx", U"x", U"xx", U"xxxxxx"},
      {U"10\n1001\npe_url\n1000\nx\n", U"1001\nPE_URL\n", U"", U"10\n1000\nx\n"},
      {U"abc", U"zz", U"q", U"abc"},
      {U"abc", U"", U"q", U"abc"},
      {U"", U"a", U"q", U""},
      {U"1 2 3", U" ", U",", U"1,2,3"},
      {U" 10\n1.5\n 20\n2.5\n 10\n", U" 10\n", U"", U"1.5\n 20\n2.5\n"},
      {U"Maße", U"SE", U"-", U"Ma-"},
      {U"ab", U"B", U"Bb", U"aBb"},  // the replacement keeps its own letter case
      {U"\u00dfSs\u017fx", U"s", U"z", U"zzzzx"},
      {U"\u00dfSs\u017fx", U"S", U"", U"x"},
      {U"a\nb\n\n", U"\n", U"", U"ab"},
      {U"K\u212ak", U"k", U"", U"\u212a"},
  };
  for (Case& c : cases) {
    // replaceAll changes the text in place and returns the same object.
    Text& result = replaceAll(c.text, c.pattern, c.replacement);
    EXPECT_EQ(&result, &c.text);
    EXPECT_EQ(c.text, c.expected) << toUtf8(c.expected);
  }
}

// Pattern and replacement are views into the very text being changed. Each result matches what the
// views held before any change: for "10 20 10", only the first "10 " matches, because the last
// "10" has no blank after it, so the result is "2020 10".
TEST(ReplaceAll, PatternOrReplacementTakenFromTheTextItself) {
  Text text = U"ab-ab-ab";
  replaceAll(text, TextView(text).substr(0, 2), U"x");
  EXPECT_EQ(text, U"x-x-x");

  text = U"abc-b";
  replaceAll(text, U"b", TextView(text).substr(2, 1));
  EXPECT_EQ(text, U"acc-c");

  text = U"10 20 10";
  replaceAll(text, TextView(text).substr(0, 3), TextView(text).substr(3, 2));
  EXPECT_EQ(text, U"2020 10");
}

TEST(TrimAll, RemovesOnlyTheFourBlanks) {
  struct Case {
    Text text, expected;
  } cases[] = {
      {U" a\tb\r\nc ", U"abc"},
      {U"   ", U""},
      {U"", U""},
      {U"a\u00a0b\fc\vd\u3000e\u2028", U"a\u00a0b\fc\vd\u3000e\u2028"},
      {U"Door A", U"DoorA"},
  };
  // Only blank, tab, carriage return and line feed are removed. No-break space, form feed,
  // vertical tab, ideographic space and line separator all stay.
  for (Case& c : cases) {
    Text& result = trimAll(c.text);
    EXPECT_EQ(&result, &c.text);
    EXPECT_EQ(c.text, c.expected) << toUtf8(c.expected);
  }
}

TEST(JoinTexts, MakesANewTextAndLeavesItsPartsAlone) {
  const Text walls = U"Walls";
  const Text door = U"DoorA";
  // joinTexts builds a new text, so its parts stay unchanged. A single part comes back as it is,
  // and empty parts join to an empty text.
  const Text joined = joinTexts({walls, U"~", door});
  EXPECT_EQ(joined, U"Walls~DoorA");
  EXPECT_EQ(walls, U"Walls");
  EXPECT_EQ(door, U"DoorA");
  EXPECT_EQ(joinTexts({walls}), U"Walls");
  EXPECT_EQ(joinTexts({U"", U""}), U"");
}
