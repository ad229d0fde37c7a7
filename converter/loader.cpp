/*
 * Turns a text into a list of values. A Scanner walks the characters by their class: a start table
 * picks what each character begins, and state tables step numbers and words along until a
 * delimiter ends them or a character turns them into another kind, such as pair, time, date, path
 * or url. Brackets and parentheses sit on an explicit stack of open groups; each group collects
 * items until its closer wraps them into a Paren or Block value that joins the enclosing list.
 * Every malformed input raises a "Syntax Error" naming the line of the token and an excerpt of the
 * text from there.
 */
#include "converter/loader.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "converter/failure.h"
#include "converter/loader_tables.h"
#include "converter/number.h"

namespace dxf {

namespace {

using namespace loader;

// An excerpt stops once it has this many UTF-8 bytes, but a character that begins before the limit
// is kept whole: 29 bytes followed by a three-byte character give 32.
constexpr std::size_t excerptBytes = 30;

// The delimiters after a token of another kind: what ends numbers, plus the comment mark.
constexpr ClassSet kindEnds = closers | classes(Cls::Semicolon);
// What cannot follow the colon of an address, so that the word and colon are a set-word
// ("C:" before a backslash, then a stray backslash).
constexpr ClassSet urlStarts = kindEnds | classes(Cls::Backslash, Cls::Less, Cls::Greater);

// Bytes of c in UTF-8, so that excerpts are measured in bytes: U+00E9 gives 2, U+20AC gives 3.
std::size_t utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Value 0 to 15 for a hexadecimal digit of either case, -1 for anything else; every caller tests
// for a negative result.
int hexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  return -1;
}

// One bracket not yet closed. The scan fills items while the group is open, and at is kept so that
// a missing closer at the end of the text can be reported from the opening bracket.
struct OpenGroup {
  ValueList items;
  std::size_t at;  // position of the opening bracket
  bool paren;
};

// Holds only a pointer and a length, so the text must outlive the scanner. Each token method takes
// the start of a token, appends one value to the list it is given and returns the position just
// past the token.
class Scanner {
 public:
  explicit Scanner(const Text& text) : s_(text.data()), n_(text.size()) {}

  // into points at the items of the innermost open group, or at top when none is open; it is set
  // again after every push and pop, because a push may move the stack's elements.
  void run(ValueList& top) {
    top.clear();
    std::vector<OpenGroup> open;  // explicit, so nesting depth costs heap, not call stack
    ValueList* into = &top;
    std::size_t p = 0;
    for (;;) {
      const Cls c = at(p);
      const StartAction a = startTable[static_cast<std::size_t>(c)];
      switch (a.what) {
        case Start::Skip:
        // Line feeds are only skipped here; line numbers are counted only when a failure is
        // reported.
        case Start::NextLine: ++p; break;
        case Start::Stop:
          // Only the innermost unclosed group is reported: for "[a (b" the message is a missing
          // ")" with the excerpt taken from the "(".
          if (!open.empty()) {
            const OpenGroup& g = open.back();
            failMissing(g.paren ? U")" : U"]", g.at, g.at);
          }
          return;
        case Start::Token: p = token(p, a.state, *into); break;
        case Start::Quoted: p = quoted(p, *into); break;
        case Start::Braced: p = braced(p, *into); break;
        case Start::Comment:
          while (at(p) != Cls::LineFeed && at(p) != Cls::End) ++p;
          break;
        case Start::Open:
          open.push_back({{}, p, c == Cls::LParen});
          into = &open.back().items;
          ++p;
          break;
        case Start::Close: {
          const bool paren = c == Cls::RParen;
          if (open.empty()) failMissing(paren ? U"(" : U"[", p, p);
          // A closer of the other shape fails as a missing closer for the open group: "(a]"
          // reports a missing ")" at the "]".
          if (open.back().paren != paren) failMissing(open.back().paren ? U")" : U"]", p, p);
          // The items are moved out before pop_back, because they live in the element being
          // removed.
          Value group = Value::list(paren ? Kind::Paren : Kind::Block, std::move(open.back().items));
          open.pop_back();
          into = open.empty() ? &top : &open.back().items;
          into->push_back(std::move(group));
          ++p;
          break;
        }
        case Start::InvalidChar: failCharacter(p);
        // A token that begins with a mark such as "'", ":", "#" or "<"; the failure above never
        // returns, so control does not fall into this case.
        case Start::OtherKind: p = markedToken(p, *into); break;
      }
    }
  }

 private:
  // Positions past the end read as End, and ch gives NUL there, so a look-ahead never reads
  // outside the text.
  Cls at(std::size_t p) const { return p < n_ ? classOf(s_[p]) : Cls::End; }
  char32_t ch(std::size_t p) const { return p < n_ ? s_[p] : U'\0'; }
  bool atIn(std::size_t p, ClassSet set) const { return inSet(set, at(p)); }
  TextView view(std::size_t from, std::size_t to) const { return TextView(s_ + from, to - from); }

  // --- numbers and words, by the state tables ---

  std::size_t token(std::size_t start, State state, ValueList& into) {
    // The first character already chose the starting state, so the scan goes on from the next one,
    // each character's class and the current state choosing the step.
    std::size_t p = start + 1;
    for (;;) {
      const Cls c = at(p);
      const Action a = actionFor(state, c);
      switch (a.step) {
        case Step::Take:
          state = a.next;
          ++p;
          continue;
        case Step::EndInteger: into.push_back(integerValue(start, p)); return p;
        case Step::EndFloat: into.push_back(floatValue(start, p)); return p;
        case Step::EndWord: into.push_back(Value::word(Kind::Word, Text(view(start, p)))); return p;
        // A character such as "x", ":" or "/" that the tables hand over to another kind of token.
        case Step::OtherKind: return turnedToken(state, c, start, p, into);
        case Step::Fail: failInvalid(stateKind(state), start);
      }
    }
  }

  Value integerValue(std::size_t start, std::size_t end) {
    // integerToken decides which texts it accepts; a text it refuses is reported as an invalid
    // integer at the token's start.
    std::optional<Value> v = integerToken(view(start, end));
    if (!v) failInvalid(U"integer", start);
    return std::move(*v);
  }
  Value floatValue(std::size_t start, std::size_t end) {
    std::optional<Value> v = floatToken(view(start, end));
    if (!v) failInvalid(U"float", start);
    return std::move(*v);
  }

  // A number or word that meets a character turning it into another kind; p is at that
  // character.
  std::size_t turnedToken(State state, Cls c, std::size_t start, std::size_t p, ValueList& into) {
    // Only a plain run of integer digits can become a pair, a time or a date.
    const bool integer = state == State::IntegerPart;
    switch (c) {
      case Cls::Percent: return percent(state, start, p, into);
      case Cls::At: return email(start, p, into);
      case Cls::LowerX:
      case Cls::UpperX:
        if (integer) return pair(start, p, into);
        failInvalid(U"pair", start);
      // After digits a colon begins a time, as in "1:30"; after a word it makes a set-word or a
      // url.
      case Cls::Colon: return integer ? time(start, p, into) : afterWordColon(start, p, into);
      case Cls::Slash:
        return integer ? date(start, p, into) : path(Kind::Path, start, start, p, into);
      case Cls::Minus:
      case Cls::UpperT: return date(start, p, into);
      case Cls::LowerH: return hexInteger(start, p, into);
      case Cls::Hash:
        // Only "1.#INF" and its like reach this case, in the state after the decimal mark.
        if (state == State::Mark) return special(start, p, into);
        break;
      case Cls::Dot:
        // A second "." after a fraction, as in "1.2.3", makes a tuple.
        if (state == State::Fraction) return tuple(start, p, into);
        break;
      case Cls::Dollar:
        // A "$" is accepted only right after a sign, as in "-$1.50".
        if (state == State::Sign) return money(start, p, into);
        failInvalid(U"money", start);
      default: break;
    }
    failInvalid(stateKind(state), start);
  }

  // The end of a run of digits from p.
  std::size_t digitsFrom(std::size_t p) const {
    while (at(p) == Cls::Digit) ++p;
    return p;
  }
  // Past a mark at p that must be followed by at least one digit; a token of `kind` fails
  // otherwise.
  std::size_t digitsAfterMark(std::size_t p, const char32_t* kind, std::size_t start) const {
    // A mark with no digits after it fails: "1:30:" is an invalid time.
    const std::size_t end = digitsFrom(p + 1);
    if (end == p + 1) failInvalid(kind, start);
    return end;
  }
  bool allDigits(std::size_t from, std::size_t to) const {
    // An empty range counts as not all digits, so an empty group fails too.
    if (from == to) return false;
    for (std::size_t i = from; i < to; ++i)
      if (!isDigit(s_[i])) return false;
    return true;
  }
  std::size_t optionalSign(std::size_t p) const {
    return at(p) == Cls::Plus || at(p) == Cls::Minus ? p + 1 : p;
  }
  // The token must stop at a closer or ";"; "1:30x" fails as an invalid time instead of becoming
  // two tokens.
  std::size_t kindEnd(std::size_t p, const char32_t* kind, std::size_t start) {
    if (!atIn(p, kindEnds)) failInvalid(kind, start);
    return p;
  }
  Value verbatim(Kind kind, std::size_t from, std::size_t to) const {
    return Value::word(kind, Text(view(from, to)));
  }

  // 1x2: two 32-bit integers.
  std::size_t pair(std::size_t start, std::size_t x, ValueList& into) {
    // The first part was already scanned by the tables; the second may hold the same digit-group
    // apostrophes, and both go through integerToken.
    std::optional<Value> first = integerToken(view(start, x));
    std::size_t p = optionalSign(x + 1);
    if (at(p) != Cls::Digit) failInvalid(U"pair", start);
    while (at(p) == Cls::Digit || at(p) == Cls::Apostrophe) ++p;
    std::optional<Value> second = integerToken(view(x + 1, p));
    // integerToken may give a kind other than Integer for a text it accepts, and such a part is
    // refused here.
    if (!first || !second || first->kind() != Kind::Integer || second->kind() != Kind::Integer)
      failInvalid(U"pair", start);
    kindEnd(p, U"pair", start);
    auto* box = new Boxed{1, Kind::Pair, {}, {}, first->asInteger(), second->asInteger()};
    into.push_back(Value::boxed(box));
    return p;
  }

  // 1.2.3: three to ten numbers of 0 to 255, kept as integer items.
  std::size_t tuple(std::size_t start, std::size_t dot, ValueList& into) {
    // Example "1.2.3": start 0, the first "." at 1 and the second at 3 give the parts 1 and 2, and
    // the loop reads 3 from position 4. The loop always runs at least once, so a tuple has three
    // parts at least.
    ValueList parts;
    // The first two parts were scanned as a float, whose mark may be "," and whose digits
    // may hold "'" or a sign: only plain digits and "." make a tuple.
    std::size_t mark = digitsFrom(start);
    if (ch(mark) != U'.' || !pushTuplePart(parts, start, mark) || !pushTuplePart(parts, mark + 1, dot))
      failInvalid(U"tuple", start);
    std::size_t p = dot;
    while (at(p) == Cls::Dot) {
      std::size_t end = digitsFrom(p + 1);
      // The count is checked after each push, so an eleventh part fails.
      if (!pushTuplePart(parts, p + 1, end) || parts.size() > 10) failInvalid(U"tuple", start);
      p = end;
    }
    kindEnd(p, U"tuple", start);
    into.push_back(Value::list(Kind::Tuple, std::move(parts)));
    return p;
  }
  bool pushTuplePart(ValueList& parts, std::size_t from, std::size_t to) const {
    // At most three digits and at most 255: "256" and "0255" both fail.
    if (!allDigits(from, to) || to - from > 3) return false;
    int v = 0;
    for (std::size_t i = from; i < to; ++i) v = v * 10 + static_cast<int>(s_[i] - U'0');
    if (v > 255) return false;
    parts.push_back(Value::integer(v));
    return true;
  }

  // 1:30, 1:30:15, 1:30:15.5, and a sign before them; kept as written.
  std::size_t time(std::size_t start, std::size_t colon, ValueList& into) {
    // The hours are any non-empty run of digits, after an optional sign; no part is range-checked,
    // so "99:99" is kept as it stands.
    if (!allDigits(optionalSign(start), colon)) failInvalid(U"time", start);
    std::size_t p = digitsFrom(colon + 1);
    if (p == colon + 1) failInvalid(U"time", start);
    // Seconds and a fraction are each optional but need digits: "-1:30:15.5" passes, "1:30."
    // fails.
    if (at(p) == Cls::Colon) p = digitsAfterMark(p, U"time", start);
    if (at(p) == Cls::Dot) p = digitsAfterMark(p, U"time", start);
    kindEnd(p, U"time", start);
    into.push_back(verbatim(Kind::Time, start, p));
    return p;
  }

  // 1-2-2000 or 2000/1/2: three digit groups with one separator; kept as written.
  std::size_t date(std::size_t start, std::size_t sep, ValueList& into) {
    const char32_t mark = ch(sep);
    auto group = [&](std::size_t from, std::size_t maxDigits) {
      std::size_t end = digitsFrom(from);
      if (end == from || end - from > maxDigits) failInvalid(U"date", start);
      return end;
    };
    // The first group has one to four digits. A "T" always fails here, and a word before "-" fails
    // through the digit test.
    if (mark == U'T' || !allDigits(start, sep) || sep - start > 4) failInvalid(U"date", start);
    std::size_t p = group(sep + 1, 2);
    // Both separators must be the same: "2000/1/2" passes, "1-2/2000" fails.
    if (ch(p) != mark) failInvalid(U"date", start);
    p = group(p + 1, 4);
    kindEnd(p, U"date", start);
    into.push_back(verbatim(Kind::Date, start, p));
    return p;
  }

  // 1Fh: hexadecimal digits (upper case) and "h", an integer.
  std::size_t hexInteger(std::size_t start, std::size_t h, ValueList& into) {
    // The limit is checked after every digit, so the value never overflows: "7FFFFFFFh" gives
    // 2147483647 and "80000000h" fails. Leading zeros cost nothing, because the value stays 0.
    std::uint64_t v = 0;
    for (std::size_t i = start; i < h; ++i) {
      int d = hexDigit(s_[i]);
      if (d < 0) failInvalid(U"integer", start);
      v = v * 16 + static_cast<std::uint64_t>(d);
      if (v > 0x7FFFFFFF) failInvalid(U"integer", start);
    }
    std::size_t p = kindEnd(h + 1, U"integer", start);
    into.push_back(Value::integer(static_cast<std::int32_t>(v)));
    return p;
  }

  // 5%, 1.5%: a number as the scanner read it and "%"; kept as written.
  std::size_t percent(State state, std::size_t start, std::size_t mark, ValueList& into) {
    // The number is parsed only to check it; the value keeps the text as written, not the number.
    std::optional<Value> number = state == State::IntegerPart ? integerToken(view(start, mark))
                                                              : floatToken(view(start, mark));
    if (!number) failInvalid(U"percent", start);
    std::size_t p = kindEnd(mark + 1, U"percent", start);
    into.push_back(verbatim(Kind::Percent, start, p));
    return p;
  }

  // 1.#INF, -1.#INF, 1.#NaN: the output's own texts for these doubles.
  std::size_t special(std::size_t start, std::size_t hash, ValueList& into) {
    std::size_t digit = optionalSign(start);
    // Exactly "1." may stand between the sign and the "#". In "-1.#INF" the start is 0, the digit
    // is at 1 and the "#" at 3.
    if (digit + 2 != hash || ch(digit) != U'1') failInvalid(U"float", start);
    auto word = [&](const char32_t* w) {
      for (std::size_t i = 0; w[i]; ++i)
        if (upperForm(ch(hash + 1 + i)) != w[i]) return false;
      return true;
    };
    // Letters are compared through upperForm, so "1.#nan" is accepted too. A NaN carries no sign:
    // "-1.#NAN" gives the same value as "1.#NAN".
    const bool inf = word(U"INF");
    if (!inf && !word(U"NAN")) failInvalid(U"float", start);
    std::size_t p = kindEnd(hash + 4, U"float", start);
    double d = inf ? (ch(start) == U'-' ? -1.0 : 1.0) * std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::quiet_NaN();
    into.push_back(Value::real(d));
    return p;
  }

  // $1.50, -$1.50: kept as written.
  std::size_t money(std::size_t start, std::size_t dollar, ValueList& into) {
    // Reached with dollar after a sign, or with dollar equal to start for "$1.50" itself; at least
    // one digit must follow the "$".
    std::size_t p = digitsFrom(dollar + 1);
    if (p == dollar + 1) failInvalid(U"money", start);
    if (at(p) == Cls::Dot || at(p) == Cls::Comma) p = digitsAfterMark(p, U"money", start);
    kindEnd(p, U"money", start);
    into.push_back(verbatim(Kind::Money, start, p));
    return p;
  }

  // name@host: kept as written.
  std::size_t email(std::size_t start, std::size_t atSign, ValueList& into) {
    // The part before "@" was already scanned as a word or number; the host must be a non-empty
    // run of word characters that ends at one of wordEnds.
    std::size_t p = atSign + 1;
    while (atIn(p, wordBody)) ++p;
    if (p == atSign + 1 || !atIn(p, wordEnds)) failInvalid(U"email", start);
    into.push_back(verbatim(Kind::Email, start, p));
    return p;
  }

  // word: is a set-word unless an address follows the colon (http://host, mailto:a@b).
  std::size_t afterWordColon(std::size_t start, std::size_t colon, ValueList& into) {
    std::size_t p = colon + 1;
    // The returned position is just past the colon, so the set-word's colon is consumed here.
    if (atIn(p, urlStarts)) {
      into.push_back(Value::word(Kind::SetWord, Text(view(start, colon))));
      return p;
    }
    while (!atIn(p, kindEnds)) ++p;
    Text url(view(start, colon + 1));
    // The written form encodes the whole address: a scheme with characters it encodes, or a
    // decoded first character it leaves as it is but that cannot follow the colon, would not
    // read back.
    for (char32_t c : url)
      if (c >= 0x7F && c <= 0x9F) failInvalid(U"url", start);
    if (!decodePercent(colon + 1, p, url)) failInvalid(U"url", start);
    // The character after the colon always exists here: the character at colon + 1 was not a
    // delimiter, and a failed decode has already returned.
    const char32_t first = url[colon + 1 - start];
    if (first == U'\\' || first == U'<' || first == U'>') failInvalid(U"url", start);
    into.push_back(Value::word(Kind::Url, std::move(url)));
    return p;
  }

  // Appends from..to with each run of "%" and two hexadecimal digits read as UTF-8 bytes.
  bool decodePercent(std::size_t from, std::size_t to, Text& out) const {
    auto byteAt = [&](std::size_t p) {
      // Both digits must lie before to; a "%" with fewer than two characters after it in the range
      // fails.
      if (p + 2 >= to || s_[p] != U'%') return -1;
      const int hi = hexDigit(s_[p + 1]);
      const int lo = hi < 0 ? -1 : hexDigit(s_[p + 2]);
      return lo < 0 ? -1 : hi * 16 + lo;
    };
    std::size_t p = from;
    while (p < to) {
      if (s_[p] != U'%') {
        out.push_back(s_[p++]);
        continue;
      }
      int b = byteAt(p);
      if (b < 0) return false;
      p += 3;
      // The lead byte sets the number of continuation bytes: none below 0x80, one for C2 to DF,
      // two for E0 to EF, three for F0 to F4. C0, C1, bare continuation bytes and F5 upward fail,
      // and the C2 bound also rules out overlong two-byte forms.
      const int more = b < 0x80 ? 0 : b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2
                     : b >= 0xF0 && b < 0xF5 ? 3 : -1;
      if (more < 0) return false;
      // The mask keeps the lead byte's payload bits: 0x1F for one continuation, 0x0F for two, 0x07
      // for three. Example "%C3%A9": 0xC3 gives 3, then (3 << 6) | 0x29 = 0xE9.
      char32_t c = static_cast<char32_t>(more == 0 ? b : b & (0x3F >> more));
      for (int i = 0; i < more; ++i, p += 3) {
        const int next = byteAt(p);
        // A missing or malformed continuation reads as -1 and fails this test like any byte
        // outside 80 to BF.
        if (next < 0x80 || next > 0xBF) return false;
        c = (c << 6) | static_cast<char32_t>(next & 0x3F);
      }
      // Overlong three- and four-byte forms, surrogates and codes beyond Unicode.
      if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
          (c >= 0xD800 && c <= 0xDFFF))
        return false;
      out.push_back(c);
    }
    return true;
  }

  // a/b/1: words and integers joined by "/"; a trailing ":" makes a plain path a set-path.
  // first..slash is the first segment; start is where the token (and its mark) begins.
  std::size_t path(Kind kind, std::size_t start, std::size_t first, std::size_t slash,
                   ValueList& into) {
    ValueList items;
    items.push_back(Value::word(Kind::Word, Text(view(first, slash))));
    std::size_t p = slash;
    while (at(p) == Cls::Slash) {
      std::size_t from = p + 1;
      p = from;
      while (atIn(p, wordBody)) ++p;
      // An empty segment fails: "a//b" and "a/" are invalid paths.
      if (p == from) failInvalid(U"path", start);
      // A segment that begins with a digit must be all digits and come out as Kind::Integer: "a/1"
      // holds an integer, "a/1b" fails.
      if (isDigit(s_[from])) {
        std::optional<Value> n = allDigits(from, p) ? integerToken(view(from, p)) : std::nullopt;
        if (!n || n->kind() != Kind::Integer) failInvalid(U"path", start);
        items.push_back(std::move(*n));
      } else {
        items.push_back(Value::word(Kind::Word, Text(view(from, p))));
      }
    }
    // Only a plain path takes a trailing colon; a lit-path or get-path leaves it to the wordEnds
    // test below.
    if (at(p) == Cls::Colon && kind == Kind::Path) {
      kind = Kind::SetPath;
      ++p;
    } else if (!atIn(p, wordEnds)) {
      failInvalid(U"path", start);
    }
    into.push_back(Value::list(kind, std::move(items)));
    return p;
  }

  // --- tokens that begin with a mark ---

  std::size_t markedToken(std::size_t start, ValueList& into) {
    // The start table sends only these marks here; any other character is taken as the "$" of
    // money.
    switch (at(start)) {
      case Cls::Apostrophe: return markedWord(Kind::LitWord, U"lit-word", start, into);
      case Cls::Colon: return markedWord(Kind::GetWord, U"get-word", start, into);
      case Cls::Slash: return markedWord(Kind::Refinement, U"refinement", start, into);
      case Cls::At: return markedWord(Kind::Ref, U"ref", start, into);
      case Cls::Hash: return hashToken(start, into);
      case Cls::Less: return tag(start, into);
      case Cls::Percent: return file(start, into);
      default: return money(start, start, into);
    }
  }

  // 'word :word /word @name; 'a/b and :a/b are paths.
  std::size_t markedWord(Kind kind, const char32_t* name, std::size_t start, ValueList& into) {
    std::size_t from = start + 1;
    std::size_t p = from;
    while (atIn(p, wordBody)) ++p;
    const bool word = kind == Kind::LitWord || kind == Kind::GetWord || kind == Kind::Refinement;
    // A lit-word, get-word or refinement may not begin with a digit, while a ref may, as in
    // "@123".
    if (p == from || (word && isDigit(s_[from]))) failInvalid(name, start);
    // Only lit-words and get-words continue into paths: "'a/b" gives a lit-path, ":a/b" a
    // get-path.
    if (at(p) == Cls::Slash && (kind == Kind::LitWord || kind == Kind::GetWord))
      return path(kind == Kind::LitWord ? Kind::LitPath : Kind::GetPath, start, from, p, into);
    if (!atIn(p, wordEnds)) failInvalid(name, start);
    into.push_back(Value::word(kind, Text(view(from, p))));
    return p;
  }

  std::size_t hashToken(std::size_t start, ValueList& into) {
    // "#" followed by a quote gives a char and by "{" a binary; "#(" and "#[" always fail.
    // Anything else is an issue, kept without its "#".
    switch (at(start + 1)) {
      case Cls::Quote: return character(start, into);
      case Cls::LBrace: return binary(start, into);
      case Cls::LParen: failInvalid(U"map", start);
      case Cls::LBracket: failConstruction(start);
      default: break;
    }
    std::size_t p = start + 1;
    while (atIn(p, wordBody)) ++p;
    if (p == start + 1 || !atIn(p, wordEnds)) failInvalid(U"issue", start);
    into.push_back(Value::word(Kind::Issue, Text(view(start + 1, p))));
    return p;
  }

  // #"c", with the escapes of texts.
  std::size_t character(std::size_t start, ValueList& into) {
    std::size_t p = start + 2;
    char32_t c = ch(p);
    // Exactly one character or one escape must stand between the quotes: an empty char, a line
    // feed or the end of the text fails.
    if (at(p) == Cls::End || at(p) == Cls::LineFeed || at(p) == Cls::Quote) failInvalid(U"char", start);
    if (c == U'^') {
      ++p;
      if (at(p) == Cls::End || at(p) == Cls::LineFeed || !escape(p, c)) failInvalid(U"char", start);
    } else {
      ++p;
    }
    if (at(p) != Cls::Quote) failInvalid(U"char", start);
    // The code point is kept in the box's integer field.
    auto* box = new Boxed{1, Kind::Char, {}, {}, static_cast<std::int64_t>(c), 0};
    into.push_back(Value::boxed(box));
    return p + 1;
  }

  // #{0A1B}: pairs of hexadecimal digits, blanks and line feeds between them allowed; the
  // bytes are kept as characters U+0000 to U+00FF.
  std::size_t binary(std::size_t start, ValueList& into) {
    Text bytes;
    std::size_t p = start + 2;
    for (;;) {
      while (at(p) == Cls::Separator || at(p) == Cls::LineFeed) ++p;
      if (at(p) == Cls::RBrace) break;
      // An odd digit count fails, because the last digit is paired with the blank or "}" after it;
      // so does "#{0 A}". At the end of the text ch gives NUL, which is not a digit, so an
      // unclosed binary fails rather than loops.
      const int hi = hexDigit(ch(p));
      const int lo = hi < 0 ? -1 : hexDigit(ch(p + 1));
      if (lo < 0) failInvalid(U"binary", start);
      bytes.push_back(static_cast<char32_t>(hi * 16 + lo));
      p += 2;
    }
    into.push_back(Value::word(Kind::Binary, std::move(bytes)));
    return p + 1;
  }

  // <tag>: any characters but ">" and line feeds, the first not a separator.
  std::size_t tag(std::size_t start, ValueList& into) {
    std::size_t p = start + 1;
    // "<>", "< a>" and a "<" at the end all fail; the value keeps what lies between the brackets.
    if (atIn(p, classes(Cls::Separator, Cls::LineFeed, Cls::End, Cls::Greater)))
      failInvalid(U"tag", start);
    while (at(p) != Cls::Greater) {
      if (at(p) == Cls::LineFeed || at(p) == Cls::End) failInvalid(U"tag", start);
      ++p;
    }
    into.push_back(Value::word(Kind::Tag, Text(view(start + 1, p))));
    return p + 1;
  }

  // %name: up to the next delimiter, "%" and two hexadecimal digits read as UTF-8 bytes.
  std::size_t file(std::size_t start, ValueList& into) {
    std::size_t p = start + 1;
    while (!atIn(p, kindEnds)) ++p;
    Text name;
    // A "%" with no name after it, or with a bad percent run in the name, fails.
    if (p == start + 1 || !decodePercent(start + 1, p, name)) failInvalid(U"file", start);
    into.push_back(Value::word(Kind::File, std::move(name)));
    return p;
  }

  // --- texts ---

  // Decodes the escape whose character after "^" is at p; p moves past it. False for a
  // malformed "^(...)".
  bool escape(std::size_t& p, char32_t& out) const {
    const char32_t c = ch(p);
    if (c == U'(') return parenEscape(p, out);
    // Only "^(" can fail. A letter of either case gives a control code ("^a" and "^A" give 1, "^M"
    // gives 13), and any other character stands for itself.
    ++p;
    switch (c) {
      case U'"': out = U'"'; return true;
      case U'-': out = U'\t'; return true;
      case U'/': out = U'\n'; return true;
      case U'^': out = U'^'; return true;
      case U'{': out = U'{'; return true;
      case U'}': out = U'}'; return true;
      case U'~': out = 0x7F; return true;
      case U'@': out = 0; return true;
      case U'[': out = 0x1B; return true;
      case U'\\': out = 0x1C; return true;
      case U']': out = 0x1D; return true;
      case U'_': out = 0x1F; return true;
      default: break;
    }
    if (c >= U'a' && c <= U'z') out = c - U'a' + 1;
    else if (c >= U'A' && c <= U'Z') out = c - U'A' + 1;
    else out = c;
    return true;
  }

  bool parenEscape(std::size_t& p, char32_t& out) const {
    std::size_t close = p + 1;
    while (close < n_ && close - p <= 8 && s_[close] != U')' && s_[close] != 0) ++close;
    if (ch(close) != U')') return false;
    const TextView inner = view(p + 1, close);
    static constexpr struct {
      const char32_t* name;
      char32_t code;
    } names[] = {{U"NULL", 0},    {U"BACK", 0x08}, {U"TAB", 0x09}, {U"LINE", 0x0A},
                 {U"PAGE", 0x0C}, {U"ESC", 0x1B},  {U"DEL", 0x7F}};
    // A name such as "^(TAB)" is tried first; otherwise up to six hexadecimal digits give the
    // code, so "^(41)" gives "A" and "^(1F600)" is accepted.
    for (const auto& n : names)
      if (sameText(inner, n.name)) {
        out = n.code;
        p = close + 1;
        return true;
      }
    if (inner.size() > 6) return false;
    char32_t code = 0;
    for (char32_t c : inner) {
      int d = hexDigit(c);
      if (d < 0) return false;
      code = code * 16 + static_cast<char32_t>(d);
    }
    // Beyond the last Unicode character there is nothing a text could hold and write out.
    if (code > 0x10FFFF) return false;
    out = code;
    p = close + 1;
    return true;
  }

  // A quoted text stays on one line: a line feed before the closing quote fails, and the character
  // after each "^" goes through escape.
  std::size_t quoted(std::size_t start, ValueList& into) {
    Text t;
    std::size_t p = start + 1;
    for (;;) {
      const Cls c = at(p);
      if (c == Cls::Quote) break;
      if (c == Cls::End || c == Cls::LineFeed) failInvalid(U"string", start);
      char32_t out = s_[p++];
      if (c == Cls::Caret) {
        if (at(p) == Cls::End || at(p) == Cls::LineFeed || !escape(p, out)) failInvalid(U"string", start);
      }
      t.push_back(out);
    }
    into.push_back(Value::text(std::move(t)));
    return p + 1;
  }

  // A braced text may span lines. Inner braces change the depth and are kept in the text, while
  // escaped braces are decoded without changing it; only the outermost pair is dropped.
  std::size_t braced(std::size_t start, ValueList& into) {
    Text t;
    std::size_t depth = 1;
    std::size_t p = start + 1;
    std::size_t lastInnerClose = notFound;
    for (;;) {
      const Cls c = at(p);
      if (c == Cls::End) failOpenBraced(start, lastInnerClose, p);
      char32_t out = s_[p++];
      if (c == Cls::Caret) {
        if (at(p) == Cls::End || !escape(p, out)) failInvalid(U"string", start);
      } else if (c == Cls::LBrace) {
        ++depth;
      } else if (c == Cls::RBrace) {
        if (--depth == 0) break;
        // The position of the last inner "}" steers the excerpt if the text ends before the outer
        // brace closes.
        lastInnerClose = p - 1;
      }
      t.push_back(out);
    }
    into.push_back(Value::text(std::move(t)));
    return p;
  }

  [[noreturn]] void failOpenBraced(std::size_t start, std::size_t lastInnerClose, std::size_t end) {
    std::size_t from = start;
    // When the text ends right after an inner "}", the excerpt starts after the brace before it.
    // For "{a{b}": the end comes at 5, the last inner close is at 4, the walk back stops at the
    // "{" at 2, and the excerpt is "b}". Otherwise it starts at the opening brace.
    if (lastInnerClose != notFound && lastInnerClose + 1 == end) {
      std::size_t b = lastInnerClose - 1;
      while (s_[b] != U'{' && s_[b] != U'}') --b;  // stops at the opening brace at the latest
      from = b + 1;
    }
    raise(failureMessage({linePart(start), U"invalid", U"string", U"at", excerpt(from)}));
  }

  // --- failures ---

  Text linePart(std::size_t tokenStart) const {
    std::size_t line = 1;
    for (std::size_t i = 0; i < tokenStart; ++i)
      if (s_[i] == U'\n') ++line;
    Text t = U"(line ";
    t += fromAscii(std::to_string(line));
    t += U')';
    return t;
  }

  // The characters that begin within the first bytes of the rest of the line.
  Text excerpt(std::size_t from) const {
    std::size_t bytes = 0;
    std::size_t p = from;
    while (p < n_ && bytes < excerptBytes && s_[p] != U'\n' && s_[p] != 0) bytes += utf8Length(s_[p++]);
    return Text(view(from, p));
  }

  // Every scanner failure goes out through this one call under the title "Syntax Error".
  [[noreturn]] static void raise(const Text& message) { raiseFailure(U"Syntax Error", message); }

  [[noreturn]] void failInvalid(const char32_t* kind, std::size_t start) const {
    raise(failureMessage({linePart(start), U"invalid", kind, U"at", excerpt(start)}));
  }
  [[noreturn]] void failCharacter(std::size_t p) const {
    raise(failureMessage({linePart(p), U"invalid character at", excerpt(p)}));
  }
  [[noreturn]] void failMissing(const char32_t* bracket, std::size_t tokenStart, std::size_t from) const {
    raise(failureMessage({linePart(tokenStart), U"missing", bracket, U"at", excerpt(from)}));
  }
  [[noreturn]] void failConstruction(std::size_t start) const {
    raise(failureMessage({linePart(start), U"invalid construction spec at", excerpt(start)}));
  }

  const char32_t* s_;
  std::size_t n_;
};

}  // namespace

ValueList loadValues(const Text& text) {
  // The list is filled by the overload below.
  ValueList out;
  loadValues(text, out);
  return out;
}

void loadValues(const Text& text, ValueList& into) {
  TraceScope function("to-block", true);
  TraceScope step("to", false);
  // run clears into before scanning, so whatever the list held before is dropped.
  Scanner(text).run(into);
}

}  // namespace dxf
