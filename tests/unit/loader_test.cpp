/*
 * Tests loadValues, which turns a text into a list of typed values, and the Failure it throws when
 * it rejects a text. shape and shapes turn each loaded value into a string of its kind and
 * content, so the expectations do not depend on valueText. loadFailure loads a text inside two
 * trace scopes and returns the Failure that is thrown. firstLine keeps the first line of that
 * failure's composed report. Tables of Case entries pair input texts with expected shapes or
 * report lines. The last test checks that valueText output loads back to identical values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "converter/failure.h"
#include "converter/loader.h"
#include "converter/value_text.h"

using namespace dxf;

namespace {

// Uses the Kind's integer value as an index into the array, so the names must be listed in the
// order Kind declares its enumerators. A Kind past the last entry would read beyond the array.
// Only shape calls this, and only for kinds its switch does not spell out.
const char* kindName(Kind k) {
  static const char* const names[] = {
      "double", "integer", "none",  "string", "word",  "set-word", "get-word", "lit-word",
      "refinement", "issue", "block", "paren", "path", "lit-path", "get-path", "set-path",
      "char",   "logic",   "pair",  "tuple",  "tag",   "email",    "ref",      "file",
      "url",    "percent", "time",  "date",   "money", "binary",   "map"};
  return names[static_cast<int>(k)];
}

// Kind and content of a value, written independently of the output's own text forms.
std::string shape(const Value& v) {
  // Numbers, none, pair and char get their own forms here. Every other kind breaks out of the
  // switch to the name-based forms below.
  switch (v.kind()) {
    case Kind::Integer: return "i:" + std::to_string(v.asInteger());
    case Kind::Double: {
      char buf[40];
      // 17 significant digits are enough to tell any two doubles apart. That is why 1.0E-05
      // appears in the expectations as 1.0000000000000001e-05 rather than a rounded form.
      std::snprintf(buf, sizeof buf, "%.17g", v.asDouble());
      // Negative zero is written "-0" so that -0.0 and 0.0 give different shapes. Every other
      // double keeps its %.17g text, which the tests expect as inf, -inf and nan for the special
      // values.
      return std::string("d:") + (std::signbit(v.asDouble()) && v.asDouble() == 0 ? "-0" : buf);
    }
    case Kind::None: return "none";
    // A pair shows its two boxed numbers joined by "x", so -3X+4 loads as pair:-3x4.
    case Kind::Pair: return "pair:" + std::to_string(v.box()->a) + "x" + std::to_string(v.box()->b);
    // A char shows its boxed number in decimal; the tests expect char:99 for #"c".
    case Kind::Char: return "char:" + std::to_string(v.box()->a);
    default: break;
  }
  std::string out = kindName(v.kind());
  const Kind k = v.kind();
  // List-like kinds, including tuple and map, recurse into their items. The items are shown inside
  // brackets, separated by single spaces, as in path[word:a word:b].
  if (k == Kind::Block || k == Kind::Paren || k == Kind::Path || k == Kind::LitPath ||
      k == Kind::GetPath || k == Kind::SetPath || k == Kind::Tuple || k == Kind::Map) {
    out += "[";
    for (std::size_t i = 0; i < v.items().size(); ++i) out += (i ? " " : "") + shape(v.items()[i]);
    return out + "]";
  }
  // All remaining kinds show their characters converted to UTF-8, unescaped. A binary's content
  // also goes through toUtf8, so a byte above 0x7F appears as two bytes in the expectations.
  return out + ":" + toUtf8(v.chars());
}

// Joins the shapes of the top-level values with single spaces, so an empty or blank text gives "".
// A Failure thrown by the load escapes the TEST body, and gtest reports that as a test failure.
std::string shapes(const Text& text) {
  std::string out;
  for (const Value& v : loadValues(text)) out += (out.empty() ? "" : " ") + shape(v);
  return out;
}

// The first failure test expects the stack to begin with the names of these two scopes, followed
// by to-block. If the text loads without throwing, that is itself recorded as a test failure.
Failure loadFailure(const Text& text) {
  TraceScope convert("convert", true);
  TraceScope fromDxf("fromDxf", true);
  try {
    ValueList v = loadValues(text);
    ADD_FAILURE() << "loaded " << v.size() << " values from: " << toUtf8(text);
  } catch (const Failure& f) {
    return f;
  }
  // This is reached only after a successful load, which ADD_FAILURE has already marked as failed.
  // The default Failure then makes the caller's comparison fail as well.
  return {};
}

// Keeps the report up to its first line feed, which is the "*** Syntax Error: ..." line without
// the Where and Stack lines. If there is no line feed, find returns npos and substr keeps the
// whole report.
std::string firstLine(const Text& text) {
  Text report = composeReport(loadFailure(text));
  return toUtf8(report.substr(0, report.find(U'\n')));
}

// An input text and what it should give. Depending on the test, that is a shapes string, a whole
// report line, or the tail of one.
struct Case {
  Text text;
  std::string expected;
};

}  // namespace

// --- failures -------------------------------------------------------------------------------

TEST(LoadValuesFailure, ReportsCarryCategoryWhereAndStack) {
  Failure f = loadFailure(U"1a 2.0");
  EXPECT_EQ(f.category, U"Syntax Error");
  EXPECT_EQ(f.where, "to");
  EXPECT_EQ(f.stack, (std::vector<std::string>{"convert", "fromDxf", "to-block"}));
  // The report has three lines. Each stack frame is followed by a blank, which is why the Stack
  // line ends in a space.
  EXPECT_EQ(toUtf8(composeReport(f)),
            "*** Syntax Error: (line 1) invalid integer at 1a 2.0\n*** Where: to\n"
            "*** Stack: convert fromDxf to-block ");
}

TEST(LoadValuesFailure, TableOfEditedVertexTexts) {
  // The excerpt runs from the failing token to the end of its line, so trailing blanks such as
  // those after 1.0 stay in the message.
  const Case cases[] = {
      {U"2E 5.0 1.0  ", "*** Syntax Error: (line 1) invalid float at 2E 5.0 1.0  "},
      {U"1a 2.0", "*** Syntax Error: (line 1) invalid integer at 1a 2.0"},
      {U"1.5x 2.0", "*** Syntax Error: (line 1) invalid pair at 1.5x 2.0"},
      {U"a,b", "*** Syntax Error: (line 1) invalid word at a,b"},
      {U"\\docs\\door.pdf  ", "*** Syntax Error: (line 1) invalid character at \\docs\\door.pdf  "},
      {U"} 5.0", "*** Syntax Error: (line 1) invalid character at } 5.0"},
      {U"{ 1000 Kitchen", "*** Syntax Error: (line 1) invalid string at { 1000 Kitchen"},
      {U"] 5.0", "*** Syntax Error: (line 1) missing [ at ] 5.0"},
      {U"[1 2", "*** Syntax Error: (line 1) missing ] at [1 2"},
      {U"(1 2] 3", "*** Syntax Error: (line 1) missing ) at ] 3"},
      // The same failures behind good values: the excerpt starts at the failing token.
      {U"0.0 1.0 2E 5.0", "*** Syntax Error: (line 1) invalid float at 2E 5.0"},
      {U"10.0 5.0 C:\\docs\\door.pdf  ",
       "*** Syntax Error: (line 1) invalid character at \\docs\\door.pdf  "},
  };
  // The input text is streamed after a failed check so that the message names the case.
  for (const auto& c : cases) EXPECT_EQ(firstLine(c.text), c.expected) << toUtf8(c.text);
}

// Each state of the number and word tables: a character that fails it names the state's kind.
TEST(LoadValuesFailure, StatesFailWithTheirKind) {
  // Each input breaks off inside the scanner state that its prefix has reached. For example, "1.a"
  // fails as a float because the dot moved the token into the float state. "1F%" and "FF%" fail as
  // integers, because hex digits can still become an integer (1Fh loads as i:31), even though
  // plain FF loads as a word.
  const Case cases[] = {
      {U"1+", "integer at 1+"},     {U"1=", "integer at 1="},   {U"1\\", "integer at 1\\"},
      {U"1é", "integer at 1é"},     {U"1$", "integer at 1$"},   {U"1#", "integer at 1#"},
      {U"1..", "float at 1.."},     {U"1.a", "float at 1.a"},   {U"1.5'", "float at 1.5'"},
      {U"1.5,", "float at 1.5,"},   {U"1.5-", "float at 1.5-"}, {U"1e5x", "float at 1e5x"},
      {U"1E5;x", "float at 1E5;x"}, {U"1E5a", "float at 1E5a"},
      {U"1E5.", "float at 1E5."},   {U".5;x", "float at .5;x"}, {U".5a", "float at .5a"},
      {U"-'", "word at -'"},        {U"-<", "word at -<"},      {U"-%", "word at -%"},
      {U"-^", "word at -^"},        {U".%", "word at .%"},      {U".,", "word at .,"},
      {U".$", "word at .$"},        {U"a%", "word at a%"},      {U"-x,", "word at -x,"},
      {U"1F%", "integer at 1F%"},   {U"1F,", "integer at 1F,"}, {U"FF%", "integer at FF%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstLine(c.text), "*** Syntax Error: (line 1) invalid " + c.expected) << toUtf8(c.text);
}

TEST(LoadValuesFailure, LineNumberCountsEveryLineFeedBeforeTheToken) {
  EXPECT_EQ(firstLine(U"a\nb\n  1a x\ny"), "*** Syntax Error: (line 3) invalid integer at 1a x");
  EXPECT_EQ(firstLine(U"{a\nb} ; c\n 1a"), "*** Syntax Error: (line 3) invalid integer at 1a");
  // An unterminated quoted string or an open block is reported on the line where it started, and
  // its excerpt stops at the next line feed.
  EXPECT_EQ(firstLine(U"a\n\"b\nc\""), "*** Syntax Error: (line 2) invalid string at \"b");
  EXPECT_EQ(firstLine(U"a\n[b\nc"), "*** Syntax Error: (line 2) missing ] at [b");
}

TEST(LoadValuesFailure, ExcerptTakesWholeCharactersBeginningInThirtyBytes) {
  // The excerpt is cut by UTF-8 bytes, not characters. A character is kept whole if its first byte
  // comes before byte 30, so a four-byte character starting at byte 29 makes the excerpt 33 bytes
  // long.
  const Text x27(27, U'x');
  const Case cases[] = {
      // 29 bytes, then a two-byte character that begins at byte 29: it is kept whole.
      {U"a," + x27 + U"éz", "a," + toUtf8(x27) + "é"},
      // A three-byte character beginning at byte 28, then one beginning at 31.
      {U"a," + Text(26, U'x') + U"€z", "a," + toUtf8(Text(26, U'x')) + "€"},
      // A four-byte character beginning at byte 29.
      {U"a," + x27 + U"\U0001F600z", "a," + toUtf8(x27) + "\xF0\x9F\x98\x80"},
      // Exactly 30 bytes of ASCII: the character at byte 30 is left out.
      {U"a," + Text(28, U'x') + U"é", "a," + toUtf8(Text(28, U'x'))},
      // "1" then two-byte characters at bytes 1, 3, ... 29: fifteen of them.
      {U"1" + Text(20, U'é'), "1" + toUtf8(Text(15, U'é'))},
      // A line feed or the end of the text comes first.
      {U"a,b c\nd e", "a,b c"},
      {U"a,b", "a,b"},
      // U+0000 ends the text for loading, and the excerpt with it.
      {Text(U"a,b c") + U'\0' + U"d", "a,b c"},
  };
  for (const auto& c : cases) {
    std::string line = firstLine(c.text);
    const std::string prefix = "*** Syntax Error: (line 1) invalid ";
    // Only the text after the first " at " is compared, because the failing kind named before it
    // differs between cases.
    EXPECT_EQ(line.substr(line.find(" at ") + 4), c.expected) << toUtf8(c.text);
    // rfind with position 0 can only match at the start, so this checks that the line begins with
    // the prefix, whatever kind follows it.
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  }
}

TEST(LoadValuesFailure, GroupBracketsThatDoNotMatch) {
  // A stray closer is quoted from itself, and the message names the bracket that the innermost
  // open group needs. When the text ends with groups still open, the excerpt starts at the
  // innermost unclosed opener. In "[a [b] c" the inner group closed, so the excerpt starts at the
  // outer "[".
  const Case cases[] = {
      {U") 5", "missing ( at ) 5"},
      {U"[a]] b", "missing [ at ] b"},
      {U"[a) b", "missing ] at ) b"},
      {U"(a [b) c", "missing ] at ) c"},
      {U"(a", "missing ) at (a"},
      {U"[a (b c", "missing ) at (b c"},  // the innermost open group is named
      {U"[a [b] c", "missing ] at [a [b] c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstLine(c.text), "*** Syntax Error: (line 1) " + c.expected) << toUtf8(c.text);
}

TEST(LoadValuesFailure, TextsLeftOpenOrMalformed) {
  // Quoted strings stop at a line feed, while braced strings may span lines and count their
  // nesting. A caret escape with an unknown form, a code the loader rejects, or no closing ")"
  // makes the whole string invalid, and the excerpt then starts at the string's opener.
  const Case cases[] = {
      {U"\"Door A", "invalid string at \"Door A"},
      {U"\"Door\nA\"", "invalid string at \"Door"},
      {U"x \"a^", "invalid string at \"a^"},
      {U"\"a^(zz)\"", "invalid string at \"a^(zz)\""},
      {U"\"a^(1234567)\"", "invalid string at \"a^(1234567)\""},
      {U"\"a^(110000)\"", "invalid string at \"a^(110000)\""},
      {U"\"a^(41\"", "invalid string at \"a^(41\""},
      {U"{a {b} c", "invalid string at {a {b} c"},
      {U"{a^}", "invalid string at {a^}"},
      // The text ends with a "}" that closes only an inner level: the excerpt starts after
      // the brace before it.
      {U"{ 1000 {Kitchen}", "invalid string at Kitchen}"},
      {U"{a {{b}}", "invalid string at }"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstLine(c.text), "*** Syntax Error: (line 1) " + c.expected) << toUtf8(c.text);
}

TEST(LoadValuesFailure, DeepNestingLeftOpenOrMismatched) {
  // Even 100000 levels deep, the report is ordinary. For an unclosed run the excerpt is the
  // innermost "[", which is the last character of the text.
  EXPECT_EQ(firstLine(Text(100000, U'[')), "*** Syntax Error: (line 1) missing ] at [");
  // The stray "]" is checked against the innermost "(", so the message names ")" and quotes from
  // the "]".
  EXPECT_EQ(firstLine(Text(100000, U'(') + U"] 1"), "*** Syntax Error: (line 1) missing ) at ] 1");
}

// --- values ---------------------------------------------------------------------------------

TEST(LoadValues, WordsKeepTheirCharacters) {
  // Hex-looking tokens such as 1F or 1E5F stay words, and a lone sign or dot is a word too. "<"
  // and "(" end a word and begin a tag or a paren. Quotes, ">", "=", "^" and "+" stay inside the
  // word.
  const Case cases[] = {
      {U"AcDbEntity PE_URL MYAPP door-a.pdf Door",
       "word:AcDbEntity word:PE_URL word:MYAPP word:door-a.pdf word:Door"},
      {U"1F 2A3 1E5F 1EF FF", "word:1F word:2A3 word:1E5F word:1EF word:FF"},
      {U"- + .", "word:- word:+ word:."},
      {U"é1 x1 e5 h Tx", "word:é1 word:x1 word:e5 word:h word:Tx"},
      // A sign or leading mark followed by what no number holds becomes a word with it.
      {U"-a +, -/ .a ..", "word:-a word:+, word:-/ word:.a word:.."},
      // A hex-like word turned plain by "<"; a word ends at "<" and at "(".
      {U"1F<x a<b> c(d)", "word:1F<x word:a tag:b word:c paren[word:d]"},
      {U"a'b>=c^+", "word:a'b>=c^+"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
}

TEST(LoadValues, SeparatorsCommentsAndTheEnd) {
  // Control characters below the space act as separators. A semicolon starts a comment that runs
  // to the end of the line, even straight after a word, but not inside a quoted or braced string.
  // U+0000 ends loading, so the "}" after it is never seen.
  const Case cases[] = {
      {U"", ""},
      {U"   \t\r\n ", ""},
      {U"\x01" U"a\x08\x0B\x0C" U"b\x0E\x1F" U"c", "word:a word:b word:c"},
      {U"a ; b c\nd", "word:a word:d"},
      {U"a;b", "word:a"},
      {U"a \"x;y\" {;}", "word:a string:x;y string:;"},
      {Text(U"a") + U'\0' + U"} b", "word:a"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
}

TEST(LoadValues, QuotedAndBracedTextsWithEscapes) {
  const Case cases[] = {
      {U"{ 1000 Kitchen 1002 }", "string: 1000 Kitchen 1002 "},
      {U"\"Door A\"", "string:Door A"},
      {U"\"\"", "string:"},
      {U"{a {b} c}d", "string:a {b} c word:d"},
      {U"{a\nb}", "string:a\nb"},
      {U"{^{^}}", "string:{}"},
      {U"\"a\"\"b\"", "string:a string:b"},
      {U"\"^\"^-^/^^^{^}^~\"", "string:\"\t\n^{}\x7F"},
      {U"\"^a^Z^[^\\^]^_^1^ \"", "string:\x01\x1A\x1B\x1C\x1D\x1F" "1 "},
      {U"\"^(41)^(3b1)^(1F600)^(tab)^(LINE)^(Del)^(back)^(page)^(esc)\"",
       "string:Aα\xF0\x9F\x98\x80\t\n\x7F\x08\x0C\x1B"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
  // Escapes that stand for U+0000.
  for (const Text t : {U"\"^@\"", U"\"^()\"", U"\"^(null)\"", U"{^(0)}"}) {
    ValueList v = loadValues(t);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].chars(), Text(1, U'\0')) << toUtf8(t);
  }
}

TEST(LoadValues, GroupsNestAndCloseInOrder) {
  // Groups close in the reverse of the order they opened, and their brackets need no blanks around
  // them, so "a[b]c" gives three values.
  const Case cases[] = {
      {U"( A )", "paren[word:A]"},
      {U"[a (b c) [d []]] e", "block[word:a paren[word:b word:c] block[word:d block[]]] word:e"},
      {U"a[b]c", "word:a block[word:b] word:c"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
}

TEST(LoadValues, AListKeptFromOneTextToTheNextHoldsOnlyTheLastTextsValues) {
  // A polyline's vertex text is loaded into the list the one before it used.
  const Text texts[] = {U"1.5 -2 [3 \"x\"] abc 4.25e3 5", U"", U"7 8", U"9 [10 [11]] \"y\" 12 13 14 15 16 17"};
  // Loading into the same list again must replace its contents. The texts give 6, 0, 2 and then 9
  // values, so both a shrinking list and a growing one are checked against a fresh load.
  ValueList kept;
  for (const Text& text : texts) {
    loadValues(text, kept);
    const ValueList fresh = loadValues(text);
    ASSERT_EQ(kept.size(), fresh.size()) << toUtf8(text);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(identical(kept[i], fresh[i])) << toUtf8(text) << " #" << i;
  }
}

TEST(LoadValues, HundredThousandBalancedBracketsLoadAndFree) {
  const std::size_t depth = 100000;
  ValueList v = loadValues(Text(depth, U'[') + Text(depth, U']'));
  ASSERT_EQ(v.size(), 1u);
  std::size_t seen = 0;
  // Walks down the chain of single-item blocks without recursion, counting every block, including
  // the innermost empty one. A value that is not a block ends the loop early and leaves seen short
  // of depth.
  for (const Value* p = &v[0]; p->kind() == Kind::Block; ++seen) {
    if (p->items().empty()) { ++seen; break; }
    ASSERT_EQ(p->items().size(), 1u);
    p = &p->items()[0];
  }
  EXPECT_EQ(seen, depth);
  // Leaving the scope frees the nested lists: that must not recurse either.
}

TEST(LoadValues, MarkedWordsAndTheCDriveClarification) {
  // A trailing colon makes a set-word, so "C:" standing alone is a set-word. "#" after a word
  // starts a separate issue, so "a#b" gives two values.
  const Case cases[] = {
      {U"'a :b c: /d #e @f", "lit-word:a get-word:b set-word:c refinement:d issue:e ref:f"},
      {U"#1F #a'b @1", "issue:1F issue:a'b ref:1"},
      {U"C: x", "set-word:C word:x"},
      {U"a#b", "word:a issue:b"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
  // When a backslash follows "C:" directly, the text fails at the backslash and is reported as an
  // invalid character.
  EXPECT_EQ(firstLine(U"C:\\docs"), "*** Syntax Error: (line 1) invalid character at \\docs");
}

TEST(LoadValues, OtherKindsWithoutNumbers) {
  // A colon with more text after it makes a url, slashes make a path, "@" makes an email and a
  // leading "%" makes a file. #"..." holds exactly one character, and #{...} holds hex digit
  // pairs, with blanks allowed between them.
  const Case cases[] = {
      {U"http://host/a?b=c#d x", "url:http://host/a?b=c#d word:x"},
      {U"mailto:a@b a:b", "url:mailto:a@b url:a:b"},
      {U"a/b/c", "path[word:a word:b word:c]"},
      {U"a/b: 'a/b :a/b", "set-path[word:a word:b] lit-path[word:a word:b] get-path[word:a word:b]"},
      {U"a@b.com", "email:a@b.com"},
      {U"<tag a=\"1\"> <<>", "tag:tag a=\"1\" tag:<"},
      {U"%a/b.dxf %C:\\x", "file:a/b.dxf file:C:\\x"},
      {U"#\"c\" #\"^\"\" #\"^(3b1)\" #\"é\"", "char:99 char:34 char:945 char:233"},
      {U"#{0aFF} #{ 01 02 }", "binary:\n\xC3\xBF binary:\x01\x02"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
}

TEST(LoadValuesFailure, OtherKindsThatDoNotFit) {
  // A mark needs a suitable token straight after it. A lit-word may not start with a digit or end
  // with a colon, and a get-word may not end with a colon. An email has exactly one "@" with text
  // on both sides, and path segments may not be empty or hex-like. The #( and #[ forms are
  // rejected.
  const Case cases[] = {
      {U"'1", "invalid lit-word at '1"},       {U"' a", "invalid lit-word at ' a"},
      {U"'a:", "invalid lit-word at 'a:"},     {U":a:", "invalid get-word at :a:"},
      {U"/ a", "invalid refinement at / a"},   {U"/a/b", "invalid refinement at /a/b"},
      {U"# a", "invalid issue at # a"},        {U"#a%", "invalid issue at #a%"},
      {U"@ a", "invalid ref at @ a"},          {U"a@", "invalid email at a@"},
      {U"a@b@c", "invalid email at a@b@c"},    {U"a//b", "invalid path at a//b"},
      {U"a/", "invalid path at a/"},           {U"a/1F", "invalid path at a/1F"},
      {U"a/b%", "invalid path at a/b%"},       {U"< a>", "invalid tag at < a>"},
      {U"<a\nb>", "invalid tag at <a"},        {U"<a", "invalid tag at <a"},
      {U"% a", "invalid file at % a"},         {U"#\"\"", "invalid char at #\"\""},
      {U"#\"ab\"", "invalid char at #\"ab\""}, {U"#\"a", "invalid char at #\"a"},
      {Text(U"#\"^") + U'\0' + U"\"", "invalid char at #\"^"},
      {U"#{0}", "invalid binary at #{0}"},     {U"#{0g}", "invalid binary at #{0g}"},
      {U"#{01", "invalid binary at #{01"},     {U"#(a 1)", "invalid map at #(a 1)"},
      {U"#[none]", "invalid construction spec at #[none]"},
      {U"a$1", "invalid money at a$1"},        {U"$", "invalid money at $"},
      {U"$a", "invalid money at $a"},          {U"1Fh1", "invalid integer at 1Fh1"},
      {U"Fh%", "invalid integer at Fh%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstLine(c.text), "*** Syntax Error: (line 1) " + c.expected) << toUtf8(c.text);
}

TEST(LoadValues, NumbersKeepTheFormTheyAreWrittenIn) {
  // An integer must fit a 32-bit signed value: 2147483648 becomes a double, while -2147483648
  // stays an integer. A comma works as a decimal mark, and an apostrophe groups digits. A dot or
  // an exponent makes a double even with no digits after it, so "5." is d:5.
  const Case cases[] = {
      {U"0.0 10.5 -3.25", "d:0 d:10.5 d:-3.25"},
      {U"1.0E-05 1.5E+20", "d:1.0000000000000001e-05 d:1.5e+20"},
      {U"5 -3 +5 00012 1'000", "i:5 i:-3 i:5 i:12 i:1000"},
      {U"2147483648 -2147483648", "d:2147483648 i:-2147483648"},
      {U"1,5 -.5 .5 5.", "d:1.5 d:-0.5 d:0.5 d:5"},
      {U"1e5 1E5 3E8", "d:100000 d:100000 d:300000000"},
      {U"-0.0 1e-5 1.5e3", "d:-0 d:1.0000000000000001e-05 d:1500"},
      // The characters that end a number begin the next token.
      {U"1.0;5.0 6.0", "d:1"},
      {U"1e5;x", "d:100000"},
      {U"1(2)3[4]\"a\"5{b}6<t>", "i:1 paren[i:2] i:3 block[i:4] string:a i:5 string:b i:6 tag:t"},
      {U"1./a 1.5/b 1.5:x", "d:1 refinement:a d:1.5 refinement:b d:1.5 get-word:x"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
}

TEST(LoadValuesFailure, NumberTokensTheNumberRulesReject) {
  // An exponent needs digits, and an apostrophe must sit between two digits. "5 1.5 2E" fails only
  // at its third token, and the excerpt starts there.
  const Case cases[] = {
      {U"1e 2", "invalid float at 1e 2"},   {U"1E", "invalid float at 1E"},
      {U"1e+", "invalid float at 1e+"},     {U"1e5-", "invalid float at 1e5-"},
      {U".e", "invalid float at .e"},       {U"1.'5", "invalid float at 1.'5"},
      {U"1'", "invalid integer at 1'"},     {U"1''2", "invalid integer at 1''2"},
      {U"5 1.5 2E", "invalid float at 2E"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstLine(c.text), "*** Syntax Error: (line 1) " + c.expected) << toUtf8(c.text);
}

TEST(LoadValues, OtherKindsStartedByNumbers) {
  // A token that starts with a number can still become another kind: a pair, a tuple, a time, a
  // date, a percent, a money value, an email or a url.
  const Case cases[] = {
      {U"1x2 -3X+4 1'000x2", "pair:1x2 pair:-3x4 pair:1000x2"},
      {U"1.2.3 0.255.7.10", "tuple[i:1 i:2 i:3] tuple[i:0 i:255 i:7 i:10]"},
      {U"1:30 -1:30:15 10:00.5 1:2:3.25", "time:1:30 time:-1:30:15 time:10:00.5 time:1:2:3.25"},
      {U"1-2-2000 2000/12/31", "date:1-2-2000 date:2000/12/31"},
      {U"1Fh 12h FFh Eh 1E5h 7FFFFFFFh", "i:31 i:18 i:255 i:14 i:485 i:2147483647"},
      {U"1.#INF -1.#INF 1.#NaN 1.#inf", "d:inf d:-inf d:nan d:inf"},
      {U"5% -1.5% .5% 1E5% 5.%", "percent:5% percent:-1.5% percent:.5% percent:1E5% percent:5.%"},
      {U"$1.50 -$2 +$3,25", "money:$1.50 money:-$2 money:+$3,25"},
      {U"1@a 1.5@b 1e5@c 1E5@d .@e 1F@f", "email:1@a email:1.5@b email:1e5@c email:1E5@d email:.@e email:1F@f"},
      {U"a/1 a/007/b", "path[word:a i:1] path[word:a i:7 word:b]"},
      {U"1F:x ./a .:", "url:1F:x path[word:. word:a] set-word:."},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
}

TEST(LoadValuesFailure, OtherKindsStartedByNumbersThatDoNotFit) {
  // Pair parts must be integers in range. Tuple parts above 255, a tuple with eleven parts, and a
  // tuple with a sign are all rejected. A year of 12345 fails as a date, and "80000000h" is past
  // the integer range.
  const Case cases[] = {
      {U"1x", "invalid pair at 1x"},           {U"1x2.5", "invalid pair at 1x2.5"},
      {U"1.5x2", "invalid pair at 1.5x2"},     {U".5x2", "invalid pair at .5x2"},
      {U"1.x2", "invalid pair at 1.x2"},       {U"3000000000x1", "invalid pair at 3000000000x1"},
      {U"1.2.", "invalid tuple at 1.2."},      {U"1.2.256", "invalid tuple at 1.2.256"},
      {U"1,2.3", "invalid tuple at 1,2.3"},    {U"-1.2.3", "invalid tuple at -1.2.3"},
      {U"1.2.3.4.5.6.7.8.9.10.11", "invalid tuple at 1.2.3.4.5.6.7.8.9.10.11"},
      {U"1:", "invalid time at 1:"},           {U"1:3a", "invalid time at 1:3a"},
      {U"1'0:30", "invalid time at 1'0:30"},   {U"1:30.", "invalid time at 1:30."},
      {U"1-2", "invalid date at 1-2"},         {U"1-2/3", "invalid date at 1-2/3"},
      {U"10-5 3", "invalid date at 10-5 3"},   {U"1T2", "invalid date at 1T2"},
      {U"12345-1-1", "invalid date at 12345-1-1"},
      {U"80000000h", "invalid integer at 80000000h"},
      {U"1'Fh", "invalid integer at 1'Fh"},    {U"2.#INF", "invalid float at 2.#INF"},
      {U"1.#IN", "invalid float at 1.#IN"},    {U"1.#INFx", "invalid float at 1.#INFx"},
      {U"1'%", "invalid percent at 1'%"},      {U"5%x", "invalid percent at 5%x"},
      {U"$1.", "invalid money at $1."},        {U"-$", "invalid money at -$"},
      {U"a/99999999999", "invalid path at a/99999999999"},
      {U"a:%5Cb", "invalid url at a:%5Cb"},    {U"a:b%zz", "invalid url at a:b%zz"},
      {U"a:%C3", "invalid url at a:%C3"},      {U"a\x7F:b", "invalid url at a\x7F:b"},      {U"%a%ED%A0%80", "invalid file at %a%ED%A0%80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(firstLine(c.text), "*** Syntax Error: (line 1) " + c.expected) << toUtf8(c.text);
}

TEST(LoadValues, FileAndUrlDecodePercentEscapes) {
  // Percent escapes decode to characters, and a multi-byte UTF-8 sequence becomes one character.
  // "%%25" is a file named "%".
  const Case cases[] = {
      {U"%My%20Drawings/plan%3B1.dxf", "file:My Drawings/plan;1.dxf"},
      {U"%caf%C3%A9 %%25", "file:café file:%"},
      {U"http://h/a%20b%E2%82%AC", "url:http://h/a b€"},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(c.text), c.expected) << toUtf8(c.text);
}

// Every kind the loader makes is written by the value text in a form that loads back to it.
TEST(LoadValues, TextFormsLoadBackToTheSameValues) {
  const Text samples =
      U"0.0 -0.0 10.5 1.0E-05 1.5E+20 5 -2147483648 2147483648 1e300 4.9e-324 1.#INF -1.#INF "
      U"1.#NaN AcDbEntity 1F - + . é1 { 1000 Kitchen 1002 } \"Door A\" {a\"b} \"^-^/^@^(1E)^(85)\" "
      U"{x^}y\"} [1 (2 [3])] 'a :b c: /d #e @f C: 1x-2 1.2.3 1:30 1-2-2000 2000/1/2 1Fh 5% 1.5% "
      U"$1.50 -$2 a@b.com <tag a=\"1\"> %a%20b%25 http://h/a%20b mailto:x@y a/1/b 'a/b :a/b a/b: "
      U"#\"c\" #\"^\"\" #\"^(1E)\" #\"^-\" #{00FF0A} \"\" {} a^b";
  const ValueList loaded = loadValues(samples);
  ASSERT_EQ(loaded.size(), 59u);  // one value per sample: nothing swallowed its neighbours
  for (const Value& v : loaded) {
    // Each value is written, reloaded and compared. Loading must give exactly one value, identical
    // to the original.
    const Text written = valueText(v);
    ValueList again = loadValues(written);
    ASSERT_EQ(again.size(), 1u) << toUtf8(written);
    EXPECT_TRUE(identical(again[0], v)) << toUtf8(written) << " loaded as " << shape(again[0]);
  }
  // The whole list too, as the output writes it.
  ValueList whole = loadValues(valueText(loaded));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE(identical(whole[0], Value::list(Kind::Block, loaded)));
}
