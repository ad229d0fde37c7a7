#include "converter/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dxf {

namespace {

void appendAscii(Text& out, const char* s, std::size_t n) {
  char32_t wide[64];
  while (n) {
    std::size_t k = n < 64 ? n : 64;
    for (std::size_t i = 0; i < k; ++i) wide[i] = static_cast<unsigned char>(s[i]);
    out.append(wide, k);
    s += k;
    n -= k;
  }
}

template <std::size_t N>
void appendLiteral(Text& out, const char (&s)[N]) { appendAscii(out, s, N - 1); }

void appendInteger(Text& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  appendAscii(out, buf, static_cast<std::size_t>(r.ptr - buf));
}

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHexByte(Text& out, unsigned byte) {
  out.push_back(static_cast<char32_t>(hexDigits[(byte >> 4) & 15]));
  out.push_back(static_cast<char32_t>(hexDigits[byte & 15]));
}

// The caret escapes both text forms share.
void appendEscaped(Text& out, char32_t c) {
  if (c >= 0x20 && c != U'^' && c != 0x7F && (c < 0x80 || c > 0x9F)) {
    out.push_back(c);
    return;
  }
  out.push_back(U'^');
  switch (c) {
    case 0x00: out.push_back(U'@'); return;
    case 0x09: out.push_back(U'-'); return;
    case 0x0A: out.push_back(U'/'); return;
    case 0x1B: out.push_back(U'['); return;
    case 0x1C: out.push_back(U'\\'); return;
    case 0x1D: out.push_back(U']'); return;
    case 0x1F: out.push_back(U'_'); return;
    case U'^': out.push_back(U'^'); return;
    case 0x7F: out.push_back(U'~'); return;
    default: break;
  }
  if (c < 0x1B) {
    out.push_back(c + 64);
    return;
  }
  // U+001E and U+0080..U+009F
  out.push_back(U'(');
  appendHexByte(out, static_cast<unsigned>(c));
  out.push_back(U')');
}

// Index of the first "{" that no later "}" closes, or the text's length. Depth D(i) is the
// count of "{" less "}" before position i; the "{" at i is closed when a later depth comes
// back down to D(i). One backward pass keeps the lowest depth still to come.
std::size_t firstUnclosedBrace(TextView t) {
  std::int64_t depth = 0;
  for (char32_t c : t) depth += (c == U'{') - (c == U'}');
  std::int64_t lowestAfter = depth;
  std::size_t first = t.size();
  for (std::size_t i = t.size(); i-- > 0;) {
    depth -= (t[i] == U'{') - (t[i] == U'}');
    if (t[i] == U'{' && lowestAfter > depth) first = i;
    if (depth < lowestAfter) lowestAfter = depth;
  }
  return first;
}

void appendString(Text& out, TextView t) {
  std::size_t lineFeeds = 0, quotes = 0;
  for (char32_t c : t) {
    lineFeeds += c == U'\n';
    quotes += c == U'"';
  }
  if (lineFeeds < 3 && quotes == 0 && t.size() < 50) {
    out.push_back(U'"');
    for (char32_t c : t) appendEscaped(out, c);
    out.push_back(U'"');
    return;
  }
  const std::size_t unclosed = firstUnclosedBrace(t);
  std::size_t open = 0;
  out.push_back(U'{');
  for (std::size_t i = 0; i < t.size(); ++i) {
    char32_t c = t[i];
    if (c == U'{') {
      if (i < unclosed) { out.push_back(c); ++open; }
      else appendLiteral(out, "^{");
    } else if (c == U'}') {
      if (open) { out.push_back(c); --open; }
      else appendLiteral(out, "^}");
    } else if (c == U'"') {
      out.push_back(c);
    } else {
      appendEscaped(out, c);
    }
  }
  out.push_back(U'}');
}

// File names and urls: what would end or break the token goes as %XX of its UTF-8 bytes.
void appendEncoded(Text& out, TextView t) {
  for (char32_t c : t) {
    const bool control = c <= 0x20 || (c >= 0x7F && c <= 0x9F);
    if (!control && c != U'%' && c != U'"' && c != U';' && c != U'[' && c != U']' && c != U'(' &&
        c != U')' && c != U'{' && c != U'}') {
      out.push_back(c);
      continue;
    }
    unsigned code = static_cast<unsigned>(c);
    if (code < 0x80) {
      out.push_back(U'%');
      appendHexByte(out, code);
    } else {  // U+0080..U+009F: two bytes
      out.push_back(U'%');
      appendHexByte(out, 0xC0 | (code >> 6));
      out.push_back(U'%');
      appendHexByte(out, 0x80 | (code & 0x3F));
    }
  }
}

// How a list-carrying kind is written around and between its items.
struct ListForm {
  const char32_t* open;
  char32_t separator;
  const char32_t* close;
};

bool listForm(Kind kind, ListForm& form) {
  switch (kind) {
    case Kind::Block: form = {U"[", U' ', U"]"}; return true;
    case Kind::Paren: form = {U"(", U' ', U")"}; return true;
    case Kind::Path: form = {U"", U'/', U""}; return true;
    case Kind::LitPath: form = {U"'", U'/', U""}; return true;
    case Kind::GetPath: form = {U":", U'/', U""}; return true;
    case Kind::SetPath: form = {U"", U'/', U":"}; return true;
    case Kind::Tuple: form = {U"", U'.', U""}; return true;
    case Kind::Map: form = {U"#(", U' ', U")"}; return true;
    default: return false;
  }
}

void appendScalar(Text& out, const Value& v);
void appendNumberBox(Text& out, const Boxed& b);

// Lists nest as deep as the vertex text they were loaded from, so they are walked with a
// stack of their own rather than by recursion, which would overflow the call stack.
void appendList(Text& out, std::span<const Value> top, const ListForm& topForm) {
  struct Open {
    std::span<const Value> items;
    std::size_t next;
    ListForm form;
  };
  std::vector<Open> open{{top, 0, topForm}};
  out += open.back().form.open;
  while (!open.empty()) {
    Open& o = open.back();
    if (o.next == o.items.size()) {
      out += o.form.close;
      open.pop_back();
      continue;
    }
    if (o.next) out.push_back(o.form.separator);
    const Value& item = o.items[o.next++];
    ListForm form;
    if (listForm(item.kind(), form)) {
      out += form.open;
      open.push_back({item.items(), 0, form});
    } else {
      appendScalar(out, item);
    }
  }
}

}  // namespace

ShortestDigits shortestDigitsByLibrary(double d) {
  // Scientific form "d.ddde+XX" or "de-XX".
  ShortestDigits sd;
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  const char* p = sci;
  for (; p != r.ptr && *p != 'e'; ++p)
    if (*p != '.') sd.digits[sd.count++] = *p;
  std::from_chars(p + 1 + (p[1] == '+'), r.ptr, sd.exponent);
  return sd;
}

namespace {

// Most coordinates are a handful of decimals. For m = round(d * 10^k) below 10^15 and k up to
// 22, m / 10^k is one correctly rounded division of exact operands, so it equals d exactly
// when the decimal m e-k reads back as d. The product's error is far below one half, so no
// other integer at scale k could read back, and candidates 10^-k apart are more than four
// units of the last place apart, so at most one does. The first k that works thus gives the
// shortest digits, which are the library's: those of m, less the trailing zeros of a whole
// number (for k above 0, m / 10 would have worked one step earlier). False for any other d.
bool quickDecimal(double d, std::uint64_t& whole, int& scale) {
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (!(d > 0.0 && d < 1e15)) return false;
  for (int k = 0; k <= 22; ++k) {
    const double x = d * powers[k];
    if (x >= 1e15) break;
    // nearbyint, inline: below 2^52, adding and taking away 2^52 rounds to the nearest
    // integer, ties to even, as nearbyint does in the default rounding mode.
    const double m = (x + 0x1p52) - 0x1p52;
    // m / 10^k == d puts x within m * 2^-52 * (1 + 2^-54) of m, two roundings of half a unit;
    // farther, the division cannot succeed. Most scales below the right one fail here.
    if (m == 0.0 || std::fabs(x - m) > m * 0x1p-51 || m / powers[k] != d) continue;
    whole = static_cast<std::uint64_t>(m);
    scale = k;
    return true;
  }
  return false;
}

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of v > 0, the last just before end; returns where the first is.
char* digitsBefore(char* end, std::uint64_t v) {
  for (; v >= 100; v /= 100) {
    end -= 2;
    std::memcpy(end, digitPairs + 2 * (v % 100), 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, digitPairs + 2 * v, 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

}  // namespace

ShortestDigits shortestDigits(double d) {
  std::uint64_t whole = 0;
  int k = 0;
  if (!quickDecimal(d, whole, k)) return shortestDigitsByLibrary(d);
  char buf[20];
  char* const end = buf + sizeof buf;
  const char* const first = digitsBefore(end, whole);
  const char* last = end;
  while (last[-1] == '0') --last;  // trailing zeros of a whole number
  ShortestDigits sd;
  sd.count = static_cast<int>(last - first);
  std::memcpy(sd.digits, first, static_cast<std::size_t>(sd.count));
  sd.exponent = static_cast<int>(end - first) - 1 - k;
  return sd;
}

std::size_t doubleChars(double d, char* text) {
  auto literal = [text](const char* s) {
    std::size_t n = 0;
    for (; s[n]; ++n) text[n] = s[n];
    return n;
  };
  if (std::isnan(d)) return literal("1.#NaN");
  if (std::isinf(d)) return literal(d < 0 ? "-1.#INF" : "1.#INF");
  if (d == 0.0) return literal(std::signbit(d) ? "-0.0" : "0.0");

  // The usual coordinate: the digits of m / 10^k straight into the positional forms, with no
  // digit string in between. m has at most 15 digits, so only values below 10^-7 are left to
  // the exponent form further down.
  std::uint64_t whole = 0;
  int k = 0;
  if (quickDecimal(std::fabs(d), whole, k)) {
    char buf[20];
    char* const end = buf + sizeof buf;
    const char* const first = digitsBefore(end, whole);
    const int n = static_cast<int>(end - first);
    if (n - k >= -6) {
      char* o = text;
      if (d < 0) *o++ = '-';
      auto copy = [&o](const char* from, int count) {
        std::memcpy(o, from, static_cast<std::size_t>(count));
        o += count;
      };
      if (k == 0) {  // a whole number, its trailing zeros included
        copy(first, n);
        copy(".0", 2);
      } else if (n > k) {
        copy(first, n - k);
        *o++ = '.';
        copy(end - k, k);
      } else {
        copy("0.000000", 2 + k - n);
        copy(first, n);
      }
      return static_cast<std::size_t>(o - text);
    }
  }

  const ShortestDigits sd = shortestDigits(std::fabs(d));
  const char* const digits = sd.digits;
  const int n = sd.count;
  const int exponent = sd.exponent;
  const int point = exponent + 1;  // the value is 0.d1d2...dn times ten to this

  std::size_t len = 0;
  if (d < 0) text[len++] = '-';
  auto put = [&](char c) { text[len++] = c; };
  if (point > 17 || point < -6) {
    put(digits[0]);
    put('.');
    if (n == 1) put('0');
    for (int i = 1; i < n; ++i) put(digits[i]);
    put('e');
    auto er = std::to_chars(text + len, text + maxDoubleChars, point - 1);
    len = static_cast<std::size_t>(er.ptr - text);
  } else if (point >= 1 && point < n) {
    for (int i = 0; i < point; ++i) put(digits[i]);
    put('.');
    for (int i = point; i < n; ++i) put(digits[i]);
  } else if (point >= n) {
    for (int i = 0; i < n; ++i) put(digits[i]);
    for (int i = n; i < point; ++i) put('0');
    put('.');
    put('0');
  } else {
    put('0');
    put('.');
    for (int i = point; i < 0; ++i) put('0');
    for (int i = 0; i < n; ++i) put(digits[i]);
  }
  return len;
}

void appendDoubleText(Text& out, double d) {
  char text[maxDoubleChars];
  appendAscii(out, text, doubleChars(d, text));
}

Text doubleText(double d) {
  Text out;
  appendDoubleText(out, d);
  return out;
}

void appendValueText(Text& out, std::span<const Value> list) { appendList(out, list, {U"[", U' ', U"]"}); }

void appendValueText(Text& out, const Value& v) {
  ListForm form;
  if (listForm(v.kind(), form)) return appendList(out, v.items(), form);
  appendScalar(out, v);
}

namespace {

void appendScalar(Text& out, const Value& v) {
  const Kind kind = v.kind();
  switch (kind) {
    case Kind::Double: return appendDoubleText(out, v.asDouble());
    case Kind::Integer: return appendInteger(out, v.asInteger());
    case Kind::None: return appendLiteral(out, "none");
    case Kind::Char:
    case Kind::Logic:
    case Kind::Pair: return appendNumberBox(out, *v.box());
    default: break;
  }
  const TextView text = v.chars();
  switch (kind) {
    case Kind::String: return appendString(out, text);
    case Kind::Word: out += text; return;
    case Kind::SetWord: out += text; out.push_back(U':'); return;
    case Kind::GetWord: out.push_back(U':'); out += text; return;
    case Kind::LitWord: out.push_back(U'\''); out += text; return;
    case Kind::Refinement: out.push_back(U'/'); out += text; return;
    case Kind::Issue: out.push_back(U'#'); out += text; return;
    case Kind::Tag: out.push_back(U'<'); out += text; out.push_back(U'>'); return;
    case Kind::Email: out += text; return;
    case Kind::Ref: out.push_back(U'@'); out += text; return;
    case Kind::File: out.push_back(U'%'); return appendEncoded(out, text);
    case Kind::Url: return appendEncoded(out, text);
    case Kind::Percent:
    case Kind::Time:
    case Kind::Date:
    case Kind::Money: out += text; return;
    case Kind::Binary:
      appendLiteral(out, "#{");
      for (char32_t c : text) appendHexByte(out, static_cast<unsigned>(c));
      out.push_back(U'}');
      return;
    default: break;  // the list kinds, written by appendList
  }
}

void appendNumberBox(Text& out, const Boxed& b) {
  switch (b.kind) {
    case Kind::Char: {
      const auto c = static_cast<char32_t>(b.a);
      appendLiteral(out, "#\"");
      if (c == U'"') appendLiteral(out, "^\"");
      else appendEscaped(out, c);
      out.push_back(U'"');
      return;
    }
    case Kind::Logic: return b.a ? appendLiteral(out, "true") : appendLiteral(out, "false");
    case Kind::Pair:
      appendInteger(out, b.a);
      out.push_back(U'x');
      appendInteger(out, b.b);
      return;
    default: break;
  }
}

}  // namespace

Text valueText(const Value& v) {
  Text out;
  appendValueText(out, v);
  return out;
}

Text valueText(const ValueList& list) {
  Text out;
  appendValueText(out, list);
  return out;
}

}  // namespace dxf
