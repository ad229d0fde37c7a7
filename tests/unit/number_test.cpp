/*
 * Tests how text becomes a double through readNumber and to_dec, how integerToken and floatToken
 * classify tokens, and how the quick plainDecimal path behaves. Helpers build long decimal strings
 * by repeated multiplication, so halfway points at both ends of the double range can be written
 * out exactly. failureOf runs to_dec and returns the Failure it throws. Results are compared as
 * bit patterns, so the sign of zero and the NaN pattern both count. The trace tests expect
 * composeReport to list live TraceScope names ahead of to-dec and to-float.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "converter/failure.h"
#include "converter/number.h"
#include "tests/unit/xorshift.h"

using namespace dxf;

namespace {

// Copies the object representation, so -0.0 and 0.0 differ and a NaN equals itself; comparing the
// doubles with == would hide both.
std::uint64_t bits(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

constexpr double inf = std::numeric_limits<double>::infinity();
// Checked as bits, so readNumber must give exactly this pattern for a NaN form, whatever sign was
// written.
constexpr std::uint64_t canonicalNaN = 0x7FF8000000000000ull;

// Decimal digits of a big integer, most significant first, multiplied in place.
std::string times(std::string digits, unsigned factor) {
  // Walks from the least significant digit: "25" times 3 gives 5*3=15, so '5' carry 1; then
  // 2*3+1=7, so "75".
  unsigned carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    unsigned v = static_cast<unsigned>(*it - '0') * factor + carry;
    *it = static_cast<char>('0' + v % 10);
    carry = v / 10;
  }
  // A carry left after the top digit may hold several digits; each one goes in front, lowest
  // first.
  while (carry) { digits.insert(digits.begin(), static_cast<char>('0' + carry % 10)); carry /= 10; }
  return digits;
}
// Multiplies start by base exponent times; power(5, 3) is "125".
std::string power(unsigned base, int exponent, std::string start = "1") {
  for (int i = 0; i < exponent; ++i) start = times(start, base);
  return start;
}

Text text(const std::string& ascii) { return fromAscii(ascii); }

// If to_dec throws nothing, the test is marked failed and an empty Failure is returned, so callers
// can still read its fields.
Failure failureOf(const Text& t) {
  try {
    to_dec(t);
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "no failure for " << toUtf8(t);
  return {};
}

}  // namespace

// Comma works as the decimal point, apostrophes are dropped, and the exponent may carry any number
// of leading zeros; the last three cases check rounding near the subnormal boundary, the smallest
// subnormal and the largest double.
TEST(ReadNumber, WorkedReadings) {
  struct Case { const char32_t* text; double expected; };
  const Case cases[] = {
      {U"10.5", 10.5},
      {U"-3.25", -3.25},
      {U"5", 5.0},
      {U"1,5", 1.5},
      {U"1'000.5", 1000.5},
      {U"1'000", 1000.0},
      {U"'1'0'", 10.0},  // apostrophes go wherever they stand
      {U".5", 0.5},
      {U"5.", 5.0},
      {U"+5", 5.0},
      {U"1E-05", 0.00001},
      {U"1.5e+20", 1.5e20},
      {U"1e0000000000000000000000000005", 1e5},
      {U"00012.50", 12.5},
      {U"0.1", 0.1},
      {U"2.2250738585072011e-308", 2.2250738585072009e-308},  // largest subnormal
      {U"4.9e-324", 4.9406564584124654e-324},
      {U"1.7976931348623158e308", 1.7976931348623157e308},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bits(readNumber(c.text)), bits(c.expected)) << toUtf8(c.text);
}

// A zero result is -0.0 only when a point, comma or exponent follows the minus; underflow gives
// +0.0 even for negative text.
TEST(ReadNumber, ZerosCarryTheSignOnlyWhenWrittenWithAMarkOrExponent) {
  struct Case { const char32_t* text; bool negative; };
  const Case cases[] = {
      // zeros alone: +0.0 whatever the sign
      {U"0", false}, {U"000", false}, {U"-0", false}, {U"+", false}, {U"-", false}, {U"-'0'", false},
      // no digit other than zero before the exponent: the sign stays
      {U"-0.0", true}, {U"-.", true}, {U"-0e5", true}, {U"-e5", true}, {U"-0,0", true},
      {U".", false}, {U"0.000", false}, {U"e5", false}, {U"0e7", false}, {U"+0.0", false},
      // underflow: always +0.0
      {U"1e-400", false}, {U"-1e-400", false}, {U"2e-324", false}, {U"-2e-324", false},
      {U"-1e-99999999999999999999999", false},
  };
  for (const auto& c : cases) {
    double d = readNumber(c.text);
    EXPECT_EQ(bits(d), bits(c.negative ? -0.0 : 0.0)) << toUtf8(c.text);
  }
}

TEST(ReadNumber, SpecialFormsLookAtOneLetterOnly) {
  EXPECT_EQ(readNumber(U"1.#INF"), inf);
  EXPECT_EQ(readNumber(U"-1.#inf"), -inf);
  EXPECT_EQ(readNumber(U"1.#Ixyz"), inf);
  EXPECT_EQ(readNumber(U"9.#I"), inf);
  EXPECT_EQ(readNumber(U"001.#INF"), inf);  // leading zeros aside, one digit
  EXPECT_EQ(readNumber(U"1,#INF"), inf);
  EXPECT_EQ(bits(readNumber(U"1.#NaN")), canonicalNaN);
  EXPECT_EQ(bits(readNumber(U"-1.#nope")), canonicalNaN);  // the sign is ignored
}

// Any overflow, including exponents too long for any integer type, yields signed infinity instead
// of a Failure.
TEST(ReadNumber, OverflowGivesInfinityWithoutFailure) {
  EXPECT_EQ(readNumber(U"1e400"), inf);
  EXPECT_EQ(readNumber(U"-1e400"), -inf);
  EXPECT_EQ(readNumber(U"1.7976931348623159e308"), inf);
  EXPECT_EQ(readNumber(U"1e99999999999999999999999"), inf);
  EXPECT_EQ(readNumber(U"-0.0000001e300000000"), -inf);
  EXPECT_EQ(readNumber(text(std::string(400, '9'))), inf);
}

// 9007199254740993 is 2^53+1, exactly between two doubles, so ties-to-even picks 2^53; any later
// nonzero digit moves the value past the tie.
TEST(ReadNumber, RoundsCorrectlyHoweverManyDigits) {
  EXPECT_EQ(readNumber(U"9007199254740993"), 9007199254740992.0);  // tie to even
  EXPECT_EQ(readNumber(U"9007199254740993.0000000000000000000000000001"), 9007199254740994.0);
  EXPECT_EQ(readNumber(U"9007199254740995"), 9007199254740996.0);  // tie, the other way
  // Far beyond any fixed digit buffer: zeros decide nothing, one late digit decides the tie.
  const std::string zeros(3000, '0');
  EXPECT_EQ(readNumber(text("9007199254740993." + zeros)), 9007199254740992.0);
  EXPECT_EQ(readNumber(text("9007199254740993." + zeros + "1")), 9007199254740994.0);
  // 3000 zeros and 16 digits after the point, scaled back by e3016, give the same integer with the
  // tie intact.
  EXPECT_EQ(readNumber(text("0." + zeros + "9007199254740993e3016")), 9007199254740992.0);
  EXPECT_EQ(readNumber(text("9007199254740993" + zeros + "1e-3001")), 9007199254740994.0);
  EXPECT_EQ(readNumber(text("9'007'199'254'740'993," + zeros + "1")), 9007199254740994.0);
}

TEST(ReadNumber, RoundsExactHalfwayPointsAtBothEndsOfTheRange) {
  const double minSub = std::numeric_limits<double>::denorm_min();
  // 2^-1075, half the smallest subnormal: 5^1075 / 10^1075, 751 significant digits.
  const std::string half = power(5, 1075);
  // Pads with zeros so the last digit of half lands on the 1075th decimal place.
  const std::string point = "0." + std::string(1075 - half.size(), '0');
  // An exact tie between 0 and minSub rounds to the even side, 0; by the underflow rule it is +0
  // even with a minus.
  EXPECT_EQ(bits(readNumber(text(point + half))), bits(0.0));
  EXPECT_EQ(bits(readNumber(text("-" + point + half))), bits(0.0));
  // One more digit puts the value just above the tie, so it rounds up.
  EXPECT_EQ(readNumber(text(point + half + "1")), minSub);
  // 3 * 2^-1075 lies halfway between minSub and 2*minSub; ties-to-even picks 2*minSub.
  const std::string threeHalves = times(half, 3);  // between 1 and 2 times minSub: to 2
  const std::string point3 = "0." + std::string(1075 - threeHalves.size(), '0');
  EXPECT_EQ(readNumber(text(point3 + threeHalves)), 2 * minSub);
  // Dropping the last digit while keeping the same leading zeros puts the value just below 1.5
  // minSub.
  EXPECT_EQ(readNumber(text(point3 + threeHalves.substr(0, threeHalves.size() - 1))), minSub);

  // Halfway between the largest double and 2^1024: ties to even, which is infinity.
  const std::string top = power(2, 970, "18014398509481983");  // 2^970 * (2^54 - 1)
  EXPECT_EQ(readNumber(text(top)), inf);
  std::string below = top;
  --below.back();  // a power of two times an odd number never ends in 0
  EXPECT_EQ(readNumber(text(below)), std::numeric_limits<double>::max());
  // A fraction short of one keeps the value below the midpoint.
  EXPECT_EQ(readNumber(text(below + ".99999999999999999999")), std::numeric_limits<double>::max());
  EXPECT_EQ(readNumber(text("-" + below)), -std::numeric_limits<double>::max());
}

// Each failure quotes the text exactly as passed in, with fixed category, where and stack.
TEST(ReadNumber, FailureReportsTheTextAsHandedIn) {
  const char32_t* failing[] = {
      U"", U"abc", U" 5", U"5 ", U"1e", U"1e+", U"1e5x", U"1.5x", U"1.2.3", U"+-5", U"5-", U"--5",
      U"12.#INF", U"0.#INF", U".#INF", U"1.#", U"1.#X", U"1#INF", U"1.5#I", U"0x1A", U"1'00x",
      U"1,5,5", U"5\u00e9", U"\uff15", U"1e5.5", U"1e-+5", U"inf", U"nan",
  };
  for (const char32_t* t : failing) {
    Failure f = failureOf(t);
    EXPECT_EQ(f.category, U"Script Error") << toUtf8(t);
    EXPECT_EQ(f.message, Text(U"cannot MAKE/TO float from: ") + t) << toUtf8(t);
    EXPECT_EQ(f.where, "to");
    EXPECT_EQ(f.stack, (std::vector<std::string>{"to-dec", "to-float"}));
  }
  // Longer than any stack buffer, and holding a NUL: still quoted whole.
  Text longText = text(std::string(500, '1')) + U'\0' + U"'x";
  EXPECT_EQ(failureOf(longText).message, U"cannot MAKE/TO float from: " + longText);
}

// Each TraceScope adds its name; the report lists them before to-dec and to-float, each followed
// by a space.
TEST(ReadNumber, StackAndWhereFollowTheCallers) {
  TraceScope convert("convert", true);
  TraceScope fromDxf("fromDxf", true);
  try {
    to_dec(U"1'00x");
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(composeReport(f),
              U"*** Script Error: cannot MAKE/TO float from: 1'00x\n*** Where: to\n"
              U"*** Stack: convert fromDxf to-dec to-float ");
  }
  // The where seen after the throw is the innermost scope still alive.
  EXPECT_EQ(currentTrace().where, "fromDxf");  // scopes left behind are popped
}

// Leading zeros count toward the ten digits: "0000000001" is an integer, "00000000001" a real.
TEST(IntegerToken, GivesIntegersWithinTenDigitsAndTheRange) {
  struct Case { const char32_t* token; std::int32_t value; };
  const Case cases[] = {
      {U"5", 5}, {U"-3", -3}, {U"+5", 5}, {U"-0", 0}, {U"00012", 12}, {U"1'000", 1000},
      {U"0000000001", 1}, {U"2147483647", 2147483647}, {U"-2147483647", -2147483647},
      {U"-2147483648", std::numeric_limits<std::int32_t>::min()}, {U"1'2'3", 123},
  };
  for (const auto& c : cases) {
    auto v = integerToken(c.token);
    ASSERT_TRUE(v) << toUtf8(c.token);
    EXPECT_TRUE(identical(*v, Value::integer(c.value))) << toUtf8(c.token);
  }
}

TEST(IntegerToken, GivesDoublesBeyondTenDigitsOrTheRange) {
  struct Case { const char32_t* token; double value; };
  const Case cases[] = {
      {U"00000000001", 1.0}, {U"2147483648", 2147483648.0}, {U"4294967296", 4294967296.0},
      {U"+2147483648", 2147483648.0}, {U"-02147483648", -2147483648.0},
      {U"-2147483649", -2147483649.0}, {U"-2'147'483'648", -2147483648.0},
      {U"9'999'999'999", 9999999999.0}, {U"1'2'3'4'5'6'7'8'9'0'1", 12345678901.0},
      {U"-00000000000", 0.0}, {U"123456789012345678901234567890", 123456789012345678901234567890.0},
  };
  for (const auto& c : cases) {
    auto v = integerToken(c.token);
    ASSERT_TRUE(v) << toUtf8(c.token);
    EXPECT_TRUE(identical(*v, Value::real(c.value))) << toUtf8(c.token);
  }
}

// Apostrophes are accepted only between digits, and any point or exponent sends the token away.
TEST(IntegerToken, RejectsMalformedApostrophesAndForms) {
  for (const char32_t* t : {U"1'", U"1''2", U"'1", U"-'1", U"", U"+", U"-", U"1a", U"1.5", U"1e5", U"1 "})
    EXPECT_FALSE(integerToken(t)) << toUtf8(t);
}

// Gives a real even for integer-like text such as "12345678901", and keeps readNumber's signed
// zeros.
TEST(FloatToken, ReadsItsFormLikeReadNumber) {
  struct Case { const char32_t* token; double value; };
  const Case cases[] = {
      {U"1.5", 1.5}, {U"-.5", -0.5}, {U"5.", 5.0}, {U"1e3", 1000.0}, {U"1E5", 1e5},
      {U"1.0E-05", 0.00001}, {U"1'000.5", 1000.5}, {U"1,5", 1.5}, {U"1'0.5", 10.5},
      {U"1'00.5", 100.5}, {U"+1.5e+2", 150.0}, {U"1e400", inf}, {U"-1e-400", 0.0},
      {U"-0.0", -0.0}, {U"-.", -0.0}, {U".", 0.0}, {U"12345678901", 12345678901.0},
      {U"9007199254740993.0000000000000000000000000001", 9007199254740994.0},
  };
  for (const auto& c : cases) {
    auto v = floatToken(c.token);
    ASSERT_TRUE(v) << toUtf8(c.token);
    EXPECT_TRUE(identical(*v, Value::real(c.value))) << toUtf8(c.token);
  }
}

// Unlike readNumber, an apostrophe next to the point or at the end is rejected, as is any #-form.
TEST(FloatToken, RejectsWhatDepartsFromTheForm) {
  for (const char32_t* t : {U"1e", U"1e+", U"1e5-", U".e", U"1.'5", U"1'.5", U"1.5'", U"e5", U"",
                            U"+", U"1.5.2", U"1'", U"1.#INF", U"1.#NaN", U" 1.5", U"1.5e5.0",
                            U"1..5", U"1,,5", U"1.5e+-2"})
    EXPECT_FALSE(floatToken(t)) << toUtf8(t);
}

TEST(PlainDecimal, QuickValueIsTheNearestDouble) {
  // Random plain decimals of every length around the quick way's limits, each against the
  // library's correctly rounded reading; texts beyond the limits or of other forms go on.
  dxftest::XorShift next{0x2545F4914F6CDD1Dull};
  int quick = 0;
  for (int i = 0; i < 200000; ++i) {
    // Joins two random numbers and cuts the result to 1 to 24 digits.
    std::string digits = std::to_string(next()) + std::to_string(next());
    digits.resize(1 + next() % 24);
    // point runs from 0 to size+1: 0 gives "5.", size gives ".5", and size+1 leaves out the point.
    const std::size_t point = next() % (digits.size() + 2);
    std::string text = (next() % 3 == 0 ? "-" : "") + digits;
    if (point <= digits.size()) text.insert(text.size() - point, ".");
    const std::string plain = text[0] == '-' ? text.substr(1) : text;
    double want = 0;
    // from_chars serves as the correctly rounded reference; the sign is applied afterwards, so
    // "-0" gives -0.0.
    std::from_chars(plain.data(), plain.data() + plain.size(), want);
    if (text[0] == '-') want = -want;
    const Text t = fromAscii(text);
    // plainDecimal returns nothing for texts it declines; only texts it accepts are checked, both
    // through it and through readNumber.
    if (auto got = plainDecimal(t)) {
      ++quick;
      ASSERT_EQ(bits(*got), bits(want)) << text;
      ASSERT_EQ(bits(readNumber(t)), bits(want)) << text;
    }
  }
  // Makes sure the quick path was really exercised, not skipped for most of the texts.
  EXPECT_GT(quick, 50000);
  // Zero values, exponents, separators, ties and long digit runs are all declined.
  for (const char32_t* t : {U"0", U"-0.0", U"0.000", U"1e5", U"1'000.5", U"1,5", U"+.", U".", U"1.2.3", U"9007199254740993",
                            U"12345678901234567890", U"1.00000000000000000000001"})
    EXPECT_FALSE(plainDecimal(t).has_value()) << toUtf8(t);
  // A sign, and a point with no digits on one side, are still accepted.
  EXPECT_EQ(bits(*plainDecimal(U"+.5")), bits(0.5));
  EXPECT_EQ(bits(*plainDecimal(U"-7.")), bits(-7.0));
}
