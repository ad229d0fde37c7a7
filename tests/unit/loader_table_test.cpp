// Walks every token state of the loader with one character of every class and checks what
// the character does: continue or move the token, end it as an integer, float or word, turn
// it into another kind, or fail it. The expectations are written as the characters the
// token grammar names, independently of how the scanner groups them into classes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "converter/failure.h"
#include "converter/loader.h"
#include "converter/loader_tables.h"

using namespace dxf;
using namespace dxf::loader;

namespace {

// One or more characters of every class; U+0000 is the end mark.
Text representatives() {
  Text t = U"\t\r \x01\x08\x0B\x0C\x0E\x1F\n";
  t += U'\0';
  t += U"0759ABCDFEabcdfeGgZz!&*?_`|~\x7F\u00e9\u4e2dxXTh[](){}\"#':/\\<>=%,;@.$+-^";
  return t;
}

Text ends() {
  Text t = U"\t\r \x01\x08\x0B\x0C\x0E\x1F\n";
  t += U'\0';
  return t + U"[](){}\"";
}

// The letters and other word characters among the representatives.
const Text letters = U"ABCDFEabcdfeGgZzxXTh";
const Text wordChars = U"!&*?_`|~\x7F\u00e9\u4e2d";

struct Expected {
  State state;
  Text prefix;  // a token text that leaves the scanner in this state and ends cleanly
  std::vector<std::pair<Text, State>> takes;  // continue (same state) or move
  Step endAs;
  Text endsAt;
  Text other;
  Text fails;
  Action rest;  // every character not named above
};

std::vector<Expected> grammar() {
  using S = State;
  const Action fail{Step::Fail};
  const Action toWord{Step::Take, S::Word};
  return {
      {S::IntegerPart, U"1",
       {{U"0759'", S::IntegerPart}, {U".,", S::Mark}, {U"e", S::Exponent}, {U"E", S::EPart},
        {U"ABCDF", S::HexWord}},
       Step::EndInteger, ends() + U"<;", U":xXT/-h#%@", U"abcdf\\>=$+^!\u00e9", fail},
      {S::Mark, U"1.", {{U"0759'", S::Fraction}, {U"eE", S::Exponent}}, Step::EndFloat,
       ends() + U"/<;", U"#xX%", U":.,@-+aA\\", fail},
      {S::Fraction, U"1.5", {{U"0759", S::Fraction}, {U"eE", S::Exponent}}, Step::EndFloat,
       ends() + U"/<;:", U"xX%@.", U"',+-aA\\", fail},
      {S::Exponent, U"1e5", {{U"0759+-", S::Exponent}}, Step::EndFloat, ends() + U"/<;:", U"@",
       U"eE.,'%xaA#", fail},
      {S::EPart, U"1E5",
       {{U"0759", S::EPart}, {U"+-", S::Exponent}, {U"EABCDF", S::HexWord}}, Step::EndFloat,
       ends() + U":/<", U"h%@.", U";eaxX#',", fail},
      {S::Sign, U"-", {{U"0759", S::IntegerPart}, {U".", S::LeadingMark}}, Step::EndWord,
       ends() + U"#\\;", U"$", U"'<%^", toWord},
      {S::LeadingMark, U".", {{U"0759eE+-", S::DotNumber}}, Step::EndWord, ends() + U"#\\;",
       U":/@", U"%,$", toWord},
      {S::DotNumber, U".5", {{U"0759eE+-", S::DotNumber}}, Step::EndFloat, ends() + U":/<",
       U"xX%", U";.,'aA#@", fail},
      {S::Word, U"a", {{U"0759" + letters + wordChars + U"'>=.+-^", S::Word}}, Step::EndWord,
       ends() + U"#\\<;", U":/@$", U"%,", fail},
      {S::HexWord, U"F",
       {{U"0759EABCDF", S::HexWord},
        {U"abcdfeGgZzxXT" + wordChars + U"'<>=.+-^", S::Word}},
       Step::EndWord, ends() + U"#\\;", U"h:/@$", U"%,", fail},
  };
}

const char* stepName(Step s) {
  switch (s) {
    case Step::Take: return "continues";
    case Step::EndInteger: return "ends as integer";
    case Step::EndFloat: return "ends as float";
    case Step::EndWord: return "ends as word";
    case Step::OtherKind: return "other kind";
    case Step::Fail: return "fails";
  }
  return "?";
}

std::string describe(Action a) {
  std::string s = stepName(a.step);
  if (a.step == Step::Take) s += " in state " + std::to_string(static_cast<int>(a.next));
  return s;
}

std::string show(char32_t c) {
  if (c < 0x20 || c == 0x7F) return "U+" + std::to_string(static_cast<unsigned>(c));
  return toUtf8(Text(1, c));
}

Action expectedFor(const Expected& e, char32_t c) {
  for (const auto& [chars, next] : e.takes)
    if (chars.find(c) != Text::npos) return {Step::Take, next};
  if (e.endsAt.find(c) != Text::npos) return {e.endAs};
  if (e.other.find(c) != Text::npos) return {Step::OtherKind};
  if (e.fails.find(c) != Text::npos) return {Step::Fail};
  return e.rest;
}

Text loadMessage(const Text& text) {
  try {
    loadValues(text);
  } catch (const Failure& f) {
    return f.message;
  }
  return U"";
}

}  // namespace

TEST(LoaderTables, EveryStateMeetsEveryCharacterClassAsTheGrammarSays) {
  const Text reps = representatives();
  for (const Expected& e : grammar()) {
    // The lists of one row never name a character twice.
    std::vector<const Text*> lists{&e.endsAt, &e.other, &e.fails};
    for (const auto& t : e.takes) lists.push_back(&t.first);
    for (char32_t c : reps) {
      int named = 0;
      for (const Text* l : lists) named += l->find(c) != Text::npos;
      ASSERT_LE(named, 1) << "state " << static_cast<int>(e.state) << " names " << show(c) << " twice";

      const Action want = expectedFor(e, c);
      const Action got = actionFor(e.state, classOf(c));
      EXPECT_TRUE(got.step == want.step && (want.step != Step::Take || got.next == want.next))
          << "state " << static_cast<int>(e.state) << " (" << toUtf8(e.prefix) << ") at " << show(c)
          << ": " << describe(got) << ", expected " << describe(want);
    }
  }
}

// The same rows through the loader: a failing character names the state's kind and quotes
// the token from its start; an ending character leaves the token whole and begins the next.
TEST(LoaderTables, FailingAndEndingCharactersThroughTheLoader) {
  for (const Expected& e : grammar()) {
    const ValueList alone = loadValues(e.prefix);
    ASSERT_EQ(alone.size(), 1u) << toUtf8(e.prefix);
    const Kind endKind = e.endAs == Step::EndInteger ? Kind::Integer
                         : e.endAs == Step::EndFloat ? Kind::Double
                                                     : Kind::Word;
    ASSERT_EQ(alone[0].kind(), endKind) << toUtf8(e.prefix);
    for (char32_t c : representatives()) {
      const Action want = expectedFor(e, c);
      const Text text = e.prefix + c;
      if (want.step == Step::Fail) {
        EXPECT_EQ(loadMessage(text + U" z"),
                  U"(line 1) invalid " + Text(stateKind(e.state)) + U" at " + text + U" z")
            << toUtf8(e.prefix) << " at " << show(c);
      } else if (want.step == e.endAs) {
        // The next token may fail on its own; then its excerpt starts at the character.
        const Text message = loadMessage(text);
        if (message.empty()) {
          const ValueList v = loadValues(text);
          ASSERT_FALSE(v.empty());
          EXPECT_TRUE(identical(v[0], alone[0])) << toUtf8(e.prefix) << " at " << show(c);
        } else {
          EXPECT_EQ(message.substr(message.size() - 5), U" at " + Text(1, c))
              << toUtf8(e.prefix) << " at " << show(c) << ": " << toUtf8(message);
        }
      }
    }
  }
}

TEST(LoaderTables, WhatTheFirstCharacterStarts) {
  struct Row {
    Text chars;
    Start what;
    State state;
  };
  const Row rows[] = {
      {U"\t\r \x01\x08\x0B\x0C\x0E\x1F", Start::Skip, State::Word},
      {U"\n", Start::NextLine, State::Word},
      {Text(1, U'\0'), Start::Stop, State::Word},
      {U"0759", Start::Token, State::IntegerPart},
      {U"+-", Start::Token, State::Sign},
      {U".", Start::Token, State::LeadingMark},
      {U"ABCDFE", Start::Token, State::HexWord},
      {wordChars + U"GgZzxXTheabcdf>=^", Start::Token, State::Word},
      {U"\"", Start::Quoted, State::Word},
      {U"{", Start::Braced, State::Word},
      {U";", Start::Comment, State::Word},
      {U"[(", Start::Open, State::Word},
      {U"])", Start::Close, State::Word},
      {U"}\\,", Start::InvalidChar, State::Word},
      {U"':#/<%@$", Start::OtherKind, State::Word},
  };
  Text covered;
  for (const Row& r : rows) {
    for (char32_t c : r.chars) {
      covered += c;
      const StartAction a = startTable[static_cast<std::size_t>(classOf(c))];
      EXPECT_EQ(static_cast<int>(a.what), static_cast<int>(r.what)) << show(c);
      if (r.what == Start::Token) EXPECT_EQ(static_cast<int>(a.state), static_cast<int>(r.state)) << show(c);
    }
  }
  for (char32_t c : representatives()) EXPECT_NE(covered.find(c), Text::npos) << show(c) << " has no row";
}
