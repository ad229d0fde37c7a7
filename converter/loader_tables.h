#pragma once
// The loader's character classes and state tables. Each token state is one row that says,
// for every character class, whether the character continues the token (possibly moving it
// to another state), ends it as an integer, float or word, turns it into a token of another
// kind, or fails it. The rows are written to be read side by side with the token grammar.
#include <array>
#include <cstddef>
#include <cstdint>

namespace dxf::loader {

enum class Cls : std::uint8_t {
  Separator,  // tab, carriage return, blank, the other control characters but line feed
  LineFeed,
  End,        // end of the text, and U+0000
  Digit,
  HexUpper,   // A B C D F
  UpperE,
  HexLower,   // a b c d f
  LowerE,
  WordChar,   // other letters but T X x h, ! & * ? _ ` | ~, U+007F and everything above it
  LowerX,
  UpperX,
  UpperT,
  LowerH,
  LBracket,
  RBracket,
  LParen,
  RParen,
  LBrace,
  RBrace,
  Quote,
  Hash,
  Apostrophe,
  Colon,
  Slash,
  Backslash,
  Less,
  Greater,
  Equals,
  Percent,
  Comma,
  Semicolon,
  At,
  Dot,
  Dollar,
  Plus,
  Minus,
  Caret,
  Count
};
inline constexpr std::size_t classCount = static_cast<std::size_t>(Cls::Count);

inline constexpr std::array<Cls, 128> asciiClass = [] {
  std::array<Cls, 128> t{};
  for (char32_t c = 0; c < 128; ++c) {
    Cls k = Cls::WordChar;
    if (c == 0) k = Cls::End;
    else if (c == U'\n') k = Cls::LineFeed;
    else if (c < 0x20 || c == U' ') k = Cls::Separator;
    else if (c >= U'0' && c <= U'9') k = Cls::Digit;
    else if (c == U'E') k = Cls::UpperE;
    else if (c == U'e') k = Cls::LowerE;
    else if (c >= U'A' && c <= U'F') k = Cls::HexUpper;
    else if (c >= U'a' && c <= U'f') k = Cls::HexLower;
    t[c] = k;
  }
  t[U'x'] = Cls::LowerX;
  t[U'X'] = Cls::UpperX;
  t[U'T'] = Cls::UpperT;
  t[U'h'] = Cls::LowerH;
  t[U'['] = Cls::LBracket;
  t[U']'] = Cls::RBracket;
  t[U'('] = Cls::LParen;
  t[U')'] = Cls::RParen;
  t[U'{'] = Cls::LBrace;
  t[U'}'] = Cls::RBrace;
  t[U'"'] = Cls::Quote;
  t[U'#'] = Cls::Hash;
  t[U'\''] = Cls::Apostrophe;
  t[U':'] = Cls::Colon;
  t[U'/'] = Cls::Slash;
  t[U'\\'] = Cls::Backslash;
  t[U'<'] = Cls::Less;
  t[U'>'] = Cls::Greater;
  t[U'='] = Cls::Equals;
  t[U'%'] = Cls::Percent;
  t[U','] = Cls::Comma;
  t[U';'] = Cls::Semicolon;
  t[U'@'] = Cls::At;
  t[U'.'] = Cls::Dot;
  t[U'$'] = Cls::Dollar;
  t[U'+'] = Cls::Plus;
  t[U'-'] = Cls::Minus;
  t[U'^'] = Cls::Caret;
  return t;
}();

inline Cls classOf(char32_t c) { return c < 128 ? asciiClass[c] : Cls::WordChar; }

// A set of classes as one bit each.
using ClassSet = std::uint64_t;
constexpr ClassSet bit(Cls c) { return ClassSet{1} << static_cast<unsigned>(c); }
template <class... C>
constexpr ClassSet classes(C... c) { return (bit(c) | ...); }
constexpr bool inSet(ClassSet s, Cls c) { return (s & bit(c)) != 0; }
constexpr ClassSet allClasses = (ClassSet{1} << classCount) - 1;

// The characters that end almost every token.
inline constexpr ClassSet closers =
    classes(Cls::Separator, Cls::LineFeed, Cls::End, Cls::LBracket, Cls::RBracket, Cls::LParen,
            Cls::RParen, Cls::LBrace, Cls::RBrace, Cls::Quote);
inline constexpr ClassSet letters =
    classes(Cls::HexUpper, Cls::UpperE, Cls::HexLower, Cls::LowerE, Cls::LowerX, Cls::UpperX,
            Cls::UpperT, Cls::LowerH);  // with WordChar: every letter
// What continues a word, and what ends one (also used by the marked words of other kinds).
inline constexpr ClassSet wordBody =
    letters | classes(Cls::Digit, Cls::WordChar, Cls::Apostrophe, Cls::Greater, Cls::Equals,
                      Cls::Dot, Cls::Plus, Cls::Minus, Cls::Caret);
inline constexpr ClassSet wordEnds =
    closers | classes(Cls::Hash, Cls::Backslash, Cls::Less, Cls::Semicolon);

// --- Number and word tokens -------------------------------------------------------------

enum class State : std::uint8_t {
  IntegerPart,  // after the first digit
  Mark,         // integer part and "." or ","
  Fraction,
  Exponent,     // after "e", or "E" and a sign
  EPart,        // integer part and "E"
  Sign,         // a first "+" or "-"
  LeadingMark,  // a first "." or a sign and "."
  DotNumber,
  Word,
  HexWord,
  Count
};
inline constexpr std::size_t stateCount = static_cast<std::size_t>(State::Count);

enum class Step : std::uint8_t { Take, EndInteger, EndFloat, EndWord, OtherKind, Fail };

struct Action {
  Step step = Step::Fail;
  State next = State::IntegerPart;  // for Take
};

struct Row {
  std::array<Action, classCount> cell{};
  constexpr Row& on(ClassSet set, Action a) {
    for (std::size_t i = 0; i < classCount; ++i)
      if (set & (ClassSet{1} << i)) cell[i] = a;
    return *this;
  }
};

constexpr Action take(State s) { return {Step::Take, s}; }
inline constexpr Action endInteger{Step::EndInteger};
inline constexpr Action endFloat{Step::EndFloat};
inline constexpr Action endWord{Step::EndWord};
inline constexpr Action otherKind{Step::OtherKind};
inline constexpr Action fail{Step::Fail};

// Rows are filled fallback first, so a later, narrower line of a row overrides it.
inline constexpr std::array<Row, stateCount> tokenTable = [] {
  using C = Cls;
  using S = State;
  std::array<Row, stateCount> t{};
  auto row = [&](S s) -> Row& { return t[static_cast<std::size_t>(s)]; };

  constexpr ClassSet floatEnds = closers | classes(C::Slash, C::Less, C::Semicolon);
  constexpr ClassSet signEnds = closers | classes(C::Hash, C::Backslash, C::Semicolon);

  row(S::IntegerPart)
      .on(allClasses, fail)
      .on(classes(C::Digit, C::Apostrophe), take(S::IntegerPart))
      .on(classes(C::Dot, C::Comma), take(S::Mark))
      .on(classes(C::LowerE), take(S::Exponent))
      .on(classes(C::UpperE), take(S::EPart))
      .on(classes(C::HexUpper), take(S::HexWord))
      .on(closers | classes(C::Less, C::Semicolon), endInteger)
      .on(classes(C::Colon, C::LowerX, C::UpperX, C::UpperT, C::Slash, C::Minus, C::LowerH,
                  C::Hash, C::Percent, C::At),
          otherKind);

  row(S::Mark)
      .on(allClasses, fail)
      .on(classes(C::Digit, C::Apostrophe), take(S::Fraction))
      .on(classes(C::LowerE, C::UpperE), take(S::Exponent))
      .on(floatEnds, endFloat)
      .on(classes(C::Hash, C::LowerX, C::UpperX, C::Percent), otherKind);

  row(S::Fraction)
      .on(allClasses, fail)
      .on(classes(C::Digit), take(S::Fraction))
      .on(classes(C::LowerE, C::UpperE), take(S::Exponent))
      .on(floatEnds | classes(C::Colon), endFloat)
      .on(classes(C::LowerX, C::UpperX, C::Percent, C::At, C::Dot), otherKind);

  row(S::Exponent)
      .on(allClasses, fail)
      .on(classes(C::Digit, C::Plus, C::Minus), take(S::Exponent))
      .on(floatEnds | classes(C::Colon), endFloat)
      .on(classes(C::At), otherKind);

  row(S::EPart)
      .on(allClasses, fail)
      .on(classes(C::Digit), take(S::EPart))
      .on(classes(C::Plus, C::Minus), take(S::Exponent))
      .on(classes(C::UpperE, C::HexUpper), take(S::HexWord))
      .on(closers | classes(C::Colon, C::Slash, C::Less), endFloat)
      .on(classes(C::LowerH, C::Percent, C::At, C::Dot), otherKind);

  row(S::Sign)
      .on(allClasses, take(S::Word))
      .on(classes(C::Digit), take(S::IntegerPart))
      .on(classes(C::Dot), take(S::LeadingMark))
      .on(signEnds, endWord)
      .on(classes(C::Dollar), otherKind)
      .on(classes(C::Apostrophe, C::Less, C::Percent, C::Caret), fail);

  row(S::LeadingMark)
      .on(allClasses, take(S::Word))
      .on(classes(C::Digit, C::LowerE, C::UpperE, C::Plus, C::Minus), take(S::DotNumber))
      .on(signEnds, endWord)
      .on(classes(C::Colon, C::Slash, C::At), otherKind)
      .on(classes(C::Percent, C::Comma, C::Dollar), fail);

  row(S::DotNumber)
      .on(allClasses, fail)
      .on(classes(C::Digit, C::LowerE, C::UpperE, C::Plus, C::Minus), take(S::DotNumber))
      .on(closers | classes(C::Colon, C::Slash, C::Less), endFloat)
      .on(classes(C::LowerX, C::UpperX, C::Percent), otherKind);

  row(S::Word)
      .on(allClasses, fail)
      .on(wordBody, take(S::Word))
      .on(wordEnds, endWord)
      .on(classes(C::Colon, C::Slash, C::At, C::Dollar), otherKind)
      .on(classes(C::Percent, C::Comma), fail);

  row(S::HexWord)
      .on(allClasses, fail)
      .on(wordBody, take(S::Word))
      .on(classes(C::Digit, C::UpperE, C::HexUpper), take(S::HexWord))
      .on(classes(C::Less), take(S::Word))
      .on(closers | classes(C::Hash, C::Backslash, C::Semicolon), endWord)
      .on(classes(C::LowerH, C::Colon, C::Slash, C::At, C::Dollar), otherKind)
      .on(classes(C::Percent, C::Comma), fail);
  return t;
}();

inline const Action& actionFor(State s, Cls c) {
  return tokenTable[static_cast<std::size_t>(s)].cell[static_cast<std::size_t>(c)];
}

// --- What the first character of a token starts ------------------------------------------

enum class Start : std::uint8_t {
  Skip,         // separator
  NextLine,     // line feed
  Stop,         // end
  Token,        // number or word, in the given state
  Quoted,
  Braced,
  Comment,
  Open,
  Close,
  InvalidChar,
  OtherKind
};

struct StartAction {
  Start what = Start::OtherKind;
  State state = State::Word;
};

inline constexpr std::array<StartAction, classCount> startTable = [] {
  using C = Cls;
  std::array<StartAction, classCount> t{};
  auto on = [&](ClassSet set, StartAction a) {
    for (std::size_t i = 0; i < classCount; ++i)
      if (set & (ClassSet{1} << i)) t[i] = a;
  };
  on(classes(C::Separator), {Start::Skip});
  on(classes(C::LineFeed), {Start::NextLine});
  on(classes(C::End), {Start::Stop});
  on(classes(C::Digit), {Start::Token, State::IntegerPart});
  on(classes(C::Plus, C::Minus), {Start::Token, State::Sign});
  on(classes(C::Dot), {Start::Token, State::LeadingMark});
  on(classes(C::HexUpper, C::UpperE), {Start::Token, State::HexWord});
  on(classes(C::WordChar, C::LowerX, C::UpperX, C::UpperT, C::LowerH, C::LowerE, C::HexLower,
             C::Greater, C::Equals, C::Caret),
     {Start::Token, State::Word});
  on(classes(C::Quote), {Start::Quoted});
  on(classes(C::LBrace), {Start::Braced});
  on(classes(C::Semicolon), {Start::Comment});
  on(classes(C::LBracket, C::LParen), {Start::Open});
  on(classes(C::RBracket, C::RParen), {Start::Close});
  on(classes(C::RBrace, C::Backslash, C::Comma), {Start::InvalidChar});
  on(classes(C::Apostrophe, C::Colon, C::Hash, C::Slash, C::Less, C::Percent, C::At, C::Dollar),
     {Start::OtherKind});
  return t;
}();

// The failure kind named when a token fails in a state.
constexpr const char32_t* stateKind(State s) {
  switch (s) {
    case State::IntegerPart:
    case State::HexWord: return U"integer";
    case State::Sign:
    case State::LeadingMark:
    case State::Word: return U"word";
    default: return U"float";
  }
}

}  // namespace dxf::loader
