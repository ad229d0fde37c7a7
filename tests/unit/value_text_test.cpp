/*
 * Tests for how values are written as text. Doubles must use shortest round-trip digits, switch
 * between positional and exponent form at fixed thresholds, and have the quick digit path agree
 * with the library's. Lists nested 100000 deep must write without per-level recursion. Strings
 * choose quote or brace form with caret escapes, and words, paths and other kinds carry their
 * marks. Compact text boxes and text blocks must read, compare and print like a plain Boxed and
 * free their storage once, in any release order and from several threads. Random cases come from
 * fixed-seed xorshift steps, so every run sees the same inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "converter/number.h"
#include "converter/value_text.h"
#include "tests/unit/xorshift.h"

using namespace dxf;

namespace {

// Builds a value around a newly allocated Boxed with the given kind, text, items and two integers.
// The Char, Logic and Pair cases below use `a` (and `b` for Pair), and the TextBox tests compare
// it against the compact form.
Value boxed(Kind kind, Text text, ValueList items = {}, std::int64_t a = 0, std::int64_t b = 0) {
  return Value::boxed(new Boxed{1, kind, std::move(text), std::move(items), a, b});
}
// Every call yields a plain Kind::Word. Other word kinds go through Value::word directly.
Value word(const char32_t* letters) { return Value::word(Kind::Word, letters); }
Value num(std::int32_t i) { return Value::integer(i); }

}  // namespace

// The threshold is on point = exponent + 1. 1e16 has point 17 and stays positional, while 1e17 has
// point 18 and switches to "1.0e17". At the small end, 1e-7 has point -6 and is written
// "0.0000001", while 1e-8 has point -7 and becomes "1.0e-8". Infinities and NaN of either sign use
// the "1.#" forms.
TEST(DoubleText, ShortestDigitsWithThePositionalAndExponentThresholds) {
  struct Case { double d; const char32_t* text; };
  const Case cases[] = {
      {0.0, U"0.0"}, {-0.0, U"-0.0"}, {1.0, U"1.0"}, {-1.0, U"-1.0"}, {10.0, U"10.0"},
      {2.5, U"2.5"}, {-0.5, U"-0.5"}, {0.1 + 0.2, U"0.30000000000000004"}, {123.456, U"123.456"},
      {1000.0, U"1000.0"}, {2147483648.0, U"2147483648.0"}, {1e15, U"1000000000000000.0"},
      {1e16, U"10000000000000000.0"}, {-1e16, U"-10000000000000000.0"},
      {9.999999999999998e16, U"99999999999999980.0"}, {12345678901234568.0, U"12345678901234568.0"},
      {1e17, U"1.0e17"}, {-1e17, U"-1.0e17"}, {1.2345678901234568e17, U"1.2345678901234568e17"},
      {1.5e20, U"1.5e20"}, {1e23, U"1.0e23"}, {0.001, U"0.001"}, {1e-5, U"0.00001"},
      {1e-7, U"0.0000001"}, {-1e-7, U"-0.0000001"}, {1.25e-7, U"0.000000125"},
      {1.2345e-7, U"0.00000012345"}, {1e-8, U"1.0e-8"}, {-1e-8, U"-1.0e-8"}, {2.5e-8, U"2.5e-8"},
      {std::numeric_limits<double>::denorm_min(), U"5.0e-324"},
      {std::numeric_limits<double>::max(), U"1.7976931348623157e308"},
      {-std::numeric_limits<double>::max(), U"-1.7976931348623157e308"},
      {2.2250738585072014e-308, U"2.2250738585072014e-308"}, {1.5, U"1.5"}, {0.5, U"0.5"},
      {std::numeric_limits<double>::infinity(), U"1.#INF"},
      {-std::numeric_limits<double>::infinity(), U"-1.#INF"},
      {std::numeric_limits<double>::quiet_NaN(), U"1.#NaN"},
      {-std::numeric_limits<double>::quiet_NaN(), U"1.#NaN"},
  };
  for (const auto& c : cases) {
    // Each case is checked through doubleText and through valueText of a real, so both paths must
    // produce the same text.
    EXPECT_EQ(doubleText(c.d), c.text) << toUtf8(c.text);
    EXPECT_EQ(valueText(Value::real(c.d)), c.text) << toUtf8(c.text);
  }
}

TEST(DoubleText, ReadsBackToTheSameDouble) {
  // Every text written reads back exactly, across magnitudes and near the thresholds.
  std::uint64_t state = 88172645463325252ull;
  // Even iterations take raw bit patterns; odd ones replace them with 1.xxx times 2 to a power
  // from -60 to 59.
  for (int i = 0; i < 20000; ++i) {
    // Same xorshift step as dxftest::XorShift, inlined with its own seed.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double d;
    // Clearing the sign bit and bit 52 caps the exponent field at 0x7FE, so no infinity or NaN is
    // produced. Zero and subnormals can still occur.
    std::uint64_t b = state & 0x7FEFFFFFFFFFFFFFull;  // finite, positive
    std::memcpy(&d, &b, sizeof d);
    if (i % 2) d = std::ldexp(1.0 + static_cast<double>(state % 1000) / 1000.0, static_cast<int>(state % 120) - 60);
    Text t = doubleText(d);
    double back = readNumber(t);
    // Comparing bytes rather than with == demands the exact bit pattern back, so even a
    // sign-of-zero difference would fail.
    ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << toUtf8(t);
    // Exponents are written without a plus sign, e.g. "1.0e17" rather than "1.0e+17".
    ASSERT_EQ(t.find(U'+'), Text::npos) << toUtf8(t);
  }
}

TEST(DoubleText, QuickDigitsAreTheLibrarysShortestDigits) {
  // Decimals as drawings hold them, at every scale and length up to and past the quick way's
  // reach, random bit patterns, and values at the edges of that reach.
  auto same = [](double d) {
    const ShortestDigits quick = shortestDigits(d);
    const ShortestDigits library = shortestDigitsByLibrary(d);
    return std::string(quick.digits, quick.digits + quick.count) ==
               std::string(library.digits, library.digits + library.count) &&
           quick.exponent == library.exponent;
  };
  dxftest::XorShift next{0x9E3779B97F4A7C15ull};
  for (int i = 0; i < 200000; ++i) {
    // Builds a decimal of 1 to 18 digits with an exponent from -30 to 19, e.g. "417e-5", the way
    // drawings store coordinates. to_string may yield fewer digits than asked for, and substr then
    // keeps them all.
    const int digits = 1 + static_cast<int>(next() % 18);
    std::string text = std::to_string(next() % 1000000000000000000ull).substr(0, static_cast<std::size_t>(digits));
    text += "e" + std::to_string(static_cast<int>(next() % 50) - 30);
    const double d = std::stod(text);
    ASSERT_TRUE(same(d)) << text;
    double r;
    const std::uint64_t bits = next() & 0x7FEFFFFFFFFFFFFFull;
    std::memcpy(&r, &bits, sizeof r);
    // The masked bits are never negative, so this only skips zero.
    if (r > 0.0) ASSERT_TRUE(same(r)) << r;
  }
  // Edge values: 1e15 and the double just below it, 2^53, 2^52 plus a half, the smallest
  // subnormal, the smallest normal and the largest double.
  for (double d : {1.0, 0.1, 0.3, 2.0 / 3.0, 1e15, std::nextafter(1e15, 0.0), 999999999999999.0, 1e14,
                   9007199254740992.0, 1e-7, 1e-22, 1.5e-23, 5e-324, 1e22, 123456789012345.6, 4503599627370496.5,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), 1500.0, 0.000125})
    EXPECT_TRUE(same(d)) << d;
}

// Checks doubleChars against a reference writer that applies the thresholds to the library's
// digits.
TEST(DoubleText, QuickTextIsTheTextOfTheLibrarysDigits) {
  // The usual coordinate is written straight from its quick digits; the text must be the
  // one the rules make of the library's shortest digits, in every form and at every edge.
  auto byRules = [](double d) {
    const ShortestDigits sd = shortestDigitsByLibrary(std::fabs(d));
    const std::string digits(sd.digits, sd.digits + sd.count);
    // point is the count of digits before the decimal point. For 123.456 the digits are "123456"
    // with exponent 2, so point is 3 and the text is "123.456".
    const int point = sd.exponent + 1;
    std::string s = d < 0 ? "-" : "";
    // Branch examples: 1500.0 has digits "15" and point 4 ≥ count 2, giving "15" + "00" + ".0".
    // 0.001 has point -2, giving "0." + "00" + "1". 1e17 has count 1, so "0" follows the point in
    // "1.0e17".
    if (point > 17 || point < -6)
      s += digits.substr(0, 1) + "." + (sd.count == 1 ? "0" : digits.substr(1)) + "e" + std::to_string(point - 1);
    else if (point >= 1 && point < sd.count)
      s += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    else if (point >= sd.count)
      s += digits + std::string(static_cast<std::size_t>(point - sd.count), '0') + ".0";
    else
      s += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    return s;
  };
  auto written = [](double d) {
    char text[maxDoubleChars];
    // The string is built from the buffer and whatever doubleChars returns.
    return std::string(text, doubleChars(d, text));
  };
  dxftest::XorShift next{0x2545F4914F6CDD1Dull};
  for (int n = 0; n < 300000; ++n) {
    // m / 10^k for m of up to 16 digits, k up to 24: inside the quick way's reach and past it.
    const auto m = static_cast<double>(next() % 10000000000000000ull >> (next() % 50));
    double d = m / std::pow(10.0, static_cast<double>(next() % 25));
    if (n % 3 == 0) d = -d;
    // Zero is skipped.
    if (d != 0.0) ASSERT_EQ(written(d), byRules(d)) << m;
  }
  for (double d : {1e-7, 9.999999999999999e-8, 1.0000000000000001e-7, 1e15, std::nextafter(1e15, 0.0), 1e14,
                   100.0, 1e5, 120000.0, 999999999999999.0, 0.1, 0.000001, 1.5e-7, 1e-22, 1e-21, 123456789012.345,
                   4503599627370495.5, 0.5, 2.0, 7e-7, 6.02e-7})
    for (double s : {d, -d}) EXPECT_EQ(written(s), byRules(s)) << s;
}

TEST(ValueText, ListsIntegersNoneAndNesting) {
  EXPECT_EQ(valueText(ValueList{}), U"[]");
  EXPECT_EQ(valueText(ValueList{Value::none()}), U"[none]");
  // The integer 5 and the real 5.0 stay distinct in text: "5" versus "5.0".
  EXPECT_EQ(valueText(ValueList{num(5), Value::real(5.0)}), U"[5 5.0]");
  EXPECT_EQ(valueText(ValueList{num(1), Value::list(Kind::Block, {num(2), num(3)}), num(4)}), U"[1 [2 3] 4]");
  EXPECT_EQ(valueText(ValueList{Value::list(Kind::Block, {Value::list(Kind::Block, {}), Value::text(U"a\nb")})}),
            U"[[[] \"a^/b\"]]");
  EXPECT_EQ(valueText(ValueList{num(0), num(42), num(-3), num(std::numeric_limits<std::int32_t>::min()),
                                num(std::numeric_limits<std::int32_t>::max())}),
            U"[0 42 -3 -2147483648 2147483647]");
  EXPECT_EQ(valueText(Value::list(Kind::Paren, {word(U"A"), Value::list(Kind::Paren, {})})), U"(A ())");
}

TEST(ValueText, HundredThousandNestedListsWithoutRecursion) {
  // The loader builds lists as deep as the vertex text nests; writing them must not use the
  // call stack per level (the Windows build has 1 MB of it).
  const std::size_t depth = 100000;
  Value inner = num(1);
  // Even levels are Paren and odd levels are Block, and each level wraps the previous one followed
  // by 2.
  for (std::size_t i = 0; i < depth; ++i) inner = Value::list(i % 2 ? Kind::Block : Kind::Paren, {inner, num(2)});
  Text expected;
  // The outermost level is i = depth - 1, which is odd, so the expected text opens with '['.
  // Closing brackets then run from the innermost level, i = 0, outward.
  for (std::size_t i = depth; i-- > 0;) expected.push_back(i % 2 ? U'[' : U'(');
  expected.push_back(U'1');
  for (std::size_t i = 0; i < depth; ++i) {
    expected += U" 2";
    expected.push_back(i % 2 ? U']' : U')');
  }
  EXPECT_EQ(valueText(inner), expected);
  // The same deep value must also write correctly as an element of a top-level list.
  EXPECT_EQ(valueText(ValueList{inner, num(3)}), U"[" + expected + U" 3]");
}

TEST(ValueText, AppendsOntoWhatIsThere) {
  Text out = U"obj1 ";
  // appendValueText keeps the existing text and adds no separator between calls, as the expected
  // "[1.5 2]\"x\"" shows.
  appendValueText(out, ValueList{Value::real(1.5), num(2)});
  appendValueText(out, Value::text(U"x"));
  EXPECT_EQ(out, U"obj1 [1.5 2]\"x\"");
}

TEST(ValueText, TextsChooseQuoteOrBraceForm) {
  struct Case { Text text; Text written; };
  // Quote form is used for texts under 50 characters with at most two line feeds and no double
  // quote. Anything else takes brace form. Tab becomes ^-, line feed ^/ and caret ^^ in both
  // forms, and unmatched braces are escaped only in brace form.
  const Case cases[] = {
      {U"Walls", U"\"Walls\""},
      {U"Door A", U"\"Door A\""},
      {U"", U"\"\""},
      {U"tab\there", U"\"tab^-here\""},
      {U"a^b", U"\"a^^b\""},
      {U"a\nb", U"\"a^/b\""},
      {U"a\nb\nc", U"\"a^/b^/c\""},
      {U"a\nb\nc\nd", U"{a^/b^/c^/d}"},
      {U"a\"b", U"{a\"b}"},
      {U"\"", U"{\"}"},
      {U"say \"x\" {y}", U"{say \"x\" {y}}"},
      {U"x}y\"", U"{x^}y\"}"},
      {U"{{a}\"", U"{^{^{a^}\"}"},
      {U"caf\u00e9", U"\"caf\u00e9\""},
      {U"{a}", U"\"{a}\""},  // quote form: braces are plain characters
      {Text(49, U'x'), U"\"" + Text(49, U'x') + U"\""},
      {Text(50, U'x'), U"{" + Text(50, U'x') + U"}"},
      {Text(49, U'\u00e9'), U"\"" + Text(49, U'\u00e9') + U"\""},  // characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(valueText(Value::text(c.text)), c.written) << toUtf8(c.text);
}

TEST(ValueText, BraceFormKeepsWrittenBracesBalanced) {
  struct Case { const char32_t* text; const char32_t* written; };
  // A "}" with no open "{" before it is escaped. From the first "{" that never closes, every later
  // "{" is escaped too. In "\"{a}}b{c", "{a}" is matched, the second "}" becomes ^}, and "{c"
  // becomes ^{.
  const Case cases[] = {
      {U"\"}{", U"{\"^}^{}"},
      {U"\"{a}}b{c", U"{\"{a}^}b^{c}"},
      // from the first "{" without a match on, every "{" is escaped, even one matched later
      {U"\"{{a}", U"{\"^{^{a^}}"},
      {U"\"{ {x} { y", U"{\"^{ ^{x^} ^{ y}"},
      {U"\"{a{b}c}d}", U"{\"{a{b}c}d^}}"},
      {U"\"^{", U"{\"^^^{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(valueText(Value::text(c.text)), c.written) << toUtf8(c.text);
  // Deep nesting and many unmatched braces stay linear and balanced.
  Text deep = U"\"" + Text(100000, U'{') + Text(100000, U'}') + U"}";
  // With 100000 opens then 100000 closes, only the final stray "}" is escaped. The case also
  // checks that long runs do not blow up the running time.
  EXPECT_EQ(valueText(Value::text(deep)), U"{" + deep.substr(0, deep.size() - 1) + U"^}}");
}

TEST(ValueText, EscapeTableForControlCharacters) {
  Text all;
  for (char32_t c = 0; c < 0x20; ++c) all.push_back(c);
  all += U"^\u007f\u0080\u009f\u00a0\u00ff\u4e2d\U0001F600";
  // Codes 0 to 0x1F become ^ followed by the character 0x40 higher, except tab (^-), line feed
  // (^/) and 0x1E (^(1E)). 0x7F becomes ^~, 0x80 to 0x9F use hex in parentheses, and 0xA0 upward
  // are written as they are.
  EXPECT_EQ(valueText(Value::text(all)),
            U"\"^@^A^B^C^D^E^F^G^H^-^/^K^L^M^N^O^P^Q^R^S^T^U^V^W^X^Y^Z^[^\\^]^(1E)^_"
            U"^^^~^(80)^(9F)\u00a0\u00ff\u4e2d\U0001F600\"");
  EXPECT_EQ(valueText(Value::text(U"\r\n")), U"\"^M^/\"");
  // A quote forces brace form, but 0x1E keeps its hex escape there.
  EXPECT_EQ(valueText(Value::text(U"\"\u001e")), U"{\"^(1E)}");
}

TEST(ValueText, WordsAndTheirMarks) {
  struct Case { Kind kind; const char32_t* written; };
  const Case cases[] = {
      {Kind::Word, U"AcDbEntity"}, {Kind::SetWord, U"AcDbEntity:"}, {Kind::GetWord, U":AcDbEntity"},
      {Kind::LitWord, U"'AcDbEntity"}, {Kind::Refinement, U"/AcDbEntity"}, {Kind::Issue, U"#AcDbEntity"},
  };
  for (const auto& c : cases) EXPECT_EQ(valueText(Value::word(c.kind, U"AcDbEntity")), c.written);
}

TEST(ValueText, FurtherKinds) {
  const ValueList ab = {word(U"a"), word(U"b"), num(2), Value::list(Kind::Paren, {word(U"c")})};
  struct Case { Value v; const char32_t* written; };
  // Paths join their items with "/" and take the same marks as words. Char uses the string escapes
  // inside #"". File percent-encodes spaces, punctuation, control characters and % itself, turning
  // U+0085 into its UTF-8 bytes %C2%85 while é stays. Binary becomes uppercase hex inside #{}.
  const Case cases[] = {
      {Value::list(Kind::Path, ab), U"a/b/2/(c)"},
      {Value::list(Kind::LitPath, ab), U"'a/b/2/(c)"},
      {Value::list(Kind::GetPath, ab), U":a/b/2/(c)"},
      {Value::list(Kind::SetPath, ab), U"a/b/2/(c):"},
      {boxed(Kind::Char, {}, {}, U'c'), U"#\"c\""},
      {boxed(Kind::Char, {}, {}, U'"'), U"#\"^\"\""},
      {boxed(Kind::Char, {}, {}, U'^'), U"#\"^^\""},
      {boxed(Kind::Char, {}, {}, 0x0A), U"#\"^/\""},
      {boxed(Kind::Char, {}, {}, 0x85), U"#\"^(85)\""},
      {boxed(Kind::Char, {}, {}, 0xE9), U"#\"\u00e9\""},
      {boxed(Kind::Logic, {}, {}, 1), U"true"},
      {boxed(Kind::Logic, {}, {}, 0), U"false"},
      {boxed(Kind::Pair, {}, {}, 1, -2), U"1x-2"},
      {Value::list(Kind::Tuple, {num(1), num(2), num(3)}), U"1.2.3"},
      {Value::word(Kind::Tag, U"a href=\"x\""), U"<a href=\"x\">"},
      {Value::word(Kind::Email, U"door@example.com"), U"door@example.com"},
      {Value::word(Kind::Ref, U"name"), U"@name"},
      {Value::word(Kind::File, U"docs/door.pdf"), U"%docs/door.pdf"},
      {Value::word(Kind::File, U"my file;\n\"[x]\" 100%.txt"), U"%my%20file%3B%0A%22%5Bx%5D%22%20100%25.txt"},
      {Value::word(Kind::File, U"caf\u00e9\u0085"), U"%caf\u00e9%C2%85"},
      {Value::word(Kind::Url, U"http://x.org/a b(c)"), U"http://x.org/a%20b%28c%29"},
      {Value::word(Kind::Percent, U"5%"), U"5%"},
      {Value::word(Kind::Time, U"1:30"), U"1:30"},
      {Value::word(Kind::Date, U"1-2-2000"), U"1-2-2000"},
      {Value::word(Kind::Money, U"$1.50"), U"$1.50"},
      {Value::word(Kind::Binary, Text{0x00, 0x0A, 0xFF}), U"#{000AFF}"},
      {Value::word(Kind::Binary, Text{}), U"#{}"},
      {Value::list(Kind::Map, {word(U"k"), num(1)}), U"#(k 1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(valueText(c.v), c.written) << toUtf8(c.written);
}

TEST(ValueText, NeverWritesALineFeed) {
  const Text lines = U"a\nb\nc\nd\n\"";
  ValueList all = {Value::text(lines), Value::text(U"x\n"), boxed(Kind::Char, {}, {}, 0x0A),
                   Value::word(Kind::File, lines), Value::word(Kind::Url, lines),
                   Value::list(Kind::Block, {Value::text(lines)})};
  // Covers line feeds in both string forms, a Char, a File, a Url and a nested block, all written
  // as one list.
  EXPECT_EQ(valueText(all).find(U'\n'), Text::npos);
}

// A vertex text of nested brackets loads as lists as deep as it is long; writing them must
// not need a call-stack frame per level.
TEST(ValueText, ListsNestedHundredThousandDeep) {
  const std::size_t depth = 100000;
  Value v = num(7);
  for (std::size_t i = 0; i < depth; ++i)
    v = Value::list(i % 2 ? Kind::Paren : Kind::Block, {v, word(U"a")});
  Text expected;
  for (std::size_t i = depth; i-- > 0;) expected += i % 2 ? U"(" : U"[";
  expected += U"7";
  for (std::size_t i = 0; i < depth; ++i) expected += i % 2 ? U" a)" : U" a]";
  EXPECT_EQ(valueText(v), expected);
  EXPECT_EQ(valueText(ValueList{v, num(1)}), U"[" + expected + U" 1]");
}

// Text-carrying kinds live in a compact box when built by Value::text / Value::word and in a
// Boxed when built directly; both must read, compare and print the same.
TEST(TextBox, ReadsComparesAndPrintsLikeABoxed) {
  // Nine text-carrying kinds, each crossed with five texts: empty, short, escaped and 300
  // characters long.
  const Kind kinds[] = {Kind::String, Kind::Word, Kind::SetWord, Kind::Issue, Kind::Tag,
                        Kind::File,   Kind::Url,  Kind::Money,   Kind::Binary};
  const Text texts[] = {U"", U"a", U"obj1623160", U"w a\u00e9\n{\"", Text(300, U'x')};
  for (Kind k : kinds) {
    for (const Text& t : texts) {
      const Value compact = Value::word(k, t);
      const Value plain = boxed(k, t);
      EXPECT_EQ(compact.kind(), k);
      EXPECT_EQ(compact.chars(), t);
      // identical is checked in both argument orders, since compact and boxed storage differ.
      EXPECT_TRUE(identical(compact, plain));
      EXPECT_TRUE(identical(plain, compact));
      EXPECT_EQ(valueText(compact), valueText(plain)) << toUtf8(t);
    }
  }
  EXPECT_FALSE(identical(Value::text(U"ab"), Value::text(U"aB")));
  EXPECT_FALSE(identical(Value::text(U"ab"), Value::word(Kind::Word, U"ab")));
  // A Char built by word with empty text must differ from a boxed Char holding 'c'.
  EXPECT_FALSE(identical(Value::word(Kind::Char, U""), boxed(Kind::Char, {}, {}, U'c')));
}

TEST(TextBlock, TextsOutliveTheBlockAndAnyOrderOfReleaseFreesItOnce) {
  // Run under the sanitizers and valgrind, a block freed early or never shows up there.
  const Text names[] = {U"obj1", U"", U"obj22~\u00e9\U0001F600", U"a much longer name than the others"};
  std::size_t chars = 0;
  for (const Text& n : names) chars += n.size();
  for (int order = 0; order < 3; ++order) {
    ValueList made;
    {
      // Room is asked for exactly four texts and their total characters, so the fifth one below
      // overflows it.
      TextBlock block(4, chars);
      for (const Text& n : names) made.push_back(block.text(n));
      // Past the room asked for: a box of its own, the same to every reader.
      made.push_back(block.text(U"one more"));
      // Order 0 releases the texts before the block. Orders 1 and 2 let the block go first; then
      // pop_back releases order 1's texts last-made first, and order 2's reversed list made-first
      // first.
      if (order == 0) made.clear();  // the texts go first, the block last
    }
    ASSERT_EQ(made.size(), order == 0 ? 0u : 5u);
    for (std::size_t k = 0; k < made.size(); ++k) {
      const Text want = k < 4 ? names[k] : U"one more";
      EXPECT_EQ(made[k].kind(), Kind::String);
      EXPECT_EQ(Text(made[k].chars()), want);
      EXPECT_TRUE(identical(made[k], Value::text(want)));
      EXPECT_EQ(valueText(made[k]), valueText(Value::text(want)));
    }
    if (order == 2) std::reverse(made.begin(), made.end());
    while (!made.empty()) made.pop_back();
  }
  {
    // A block with no room still hands out working texts.
    TextBlock empty(0, 0);
    EXPECT_EQ(Text(empty.text(U"x").chars()), U"x");
  }
}

TEST(TextBlock, TextsMayBeReleasedOnSeveralThreadsAtOnce) {
  // The block's count is shared by texts that different threads release.
  constexpr int perThread = 2000, threads = 4;
  ValueList made;
  {
    // Eight characters each covers every name up to "obj7999". The block is destroyed before the
    // threads start, so the texts hold the last references.
    TextBlock block(perThread * threads, perThread * threads * 8);
    for (int k = 0; k < perThread * threads; ++k) made.push_back(block.text(U"obj" + fromAscii(std::to_string(k))));
  }
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&made, t] {
      // Each thread clears its own disjoint range of `made`, so only the block's shared count sees
      // concurrent releases.
      for (int k = t * perThread; k < (t + 1) * perThread; ++k) made[k] = Value();
    });
  for (auto& th : pool) th.join();
  for (const Value& v : made) EXPECT_TRUE(v.isNone());
}

TEST(TextBox, CopiesShareOneBoxThatOutlivesTheFirst) {
  Value copy;
  ValueList many;
  {
    const Value first = Value::text(U"Walls");
    copy = first;
    for (int i = 0; i < 100; ++i) many.push_back(first);
    // Copying a text value shares its box rather than allocating a new one.
    EXPECT_EQ(copy.boxAddress(), first.boxAddress());
  }
  // Once the first value and all 100 copies are gone, `copy` still reads "Walls", so the box lives
  // as long as any holder.
  many.clear();
  EXPECT_EQ(copy.chars(), U"Walls");
  const Text asText = copy.chars();
  EXPECT_EQ(asText, U"Walls");
  // A real carries no box, so its address is null.
  EXPECT_EQ(Value::real(1.5).boxAddress(), nullptr);
}
