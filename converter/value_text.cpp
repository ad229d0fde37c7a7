#include "converter/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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
std::size_t firstUnclosedBrace(const Text& t) {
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

void appendString(Text& out, const Text& t) {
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
void appendEncoded(Text& out, const Text& t) {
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

}  // namespace

void appendDoubleText(Text& out, double d) {
  if (std::isnan(d)) return appendLiteral(out, "1.#NaN");
  if (std::isinf(d)) return d < 0 ? appendLiteral(out, "-1.#INF") : appendLiteral(out, "1.#INF");
  if (d == 0.0) return std::signbit(d) ? appendLiteral(out, "-0.0") : appendLiteral(out, "0.0");

  // Shortest round-trip digits in scientific form: "d.ddde+XX" or "de-XX".
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(d), std::chars_format::scientific);
  char digits[20];
  int n = 0;
  const char* p = sci;
  for (; p != r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  int exponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
  const int point = exponent + 1;  // the value is 0.d1d2...dn times ten to this

  char32_t text[48];
  std::size_t len = 0;
  if (d < 0) text[len++] = U'-';
  auto put = [&](char c) { text[len++] = static_cast<unsigned char>(c); };
  if (point > 17 || point < -6) {
    put(digits[0]);
    put('.');
    if (n == 1) put('0');
    for (int i = 1; i < n; ++i) put(digits[i]);
    put('e');
    char e[8];
    auto er = std::to_chars(e, e + sizeof e, point - 1);
    for (const char* q = e; q != er.ptr; ++q) put(*q);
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
  out.append(text, len);
}

Text doubleText(double d) {
  Text out;
  appendDoubleText(out, d);
  return out;
}

namespace {

// A list being written: its items, the next one to write, what goes between and after them.
struct ListFrame {
  const ValueList* items;
  std::size_t next;
  char32_t separator;
  char32_t close;
};

// Writes the opening marks of a list-carrying value and gives its frame; false for other kinds.
bool openList(Text& out, const Value& v, ListFrame& f) {
  switch (v.kind()) {
    case Kind::Double:
    case Kind::Integer:
    case Kind::None: return false;
    default: break;
  }
  const Boxed& b = *v.box();
  f = {&b.items, 0, U' ', 0};
  switch (b.kind) {
    case Kind::Block: out.push_back(U'['); f.close = U']'; return true;
    case Kind::Paren: out.push_back(U'('); f.close = U')'; return true;
    case Kind::Path: f.separator = U'/'; return true;
    case Kind::LitPath: out.push_back(U'\''); f.separator = U'/'; return true;
    case Kind::GetPath: out.push_back(U':'); f.separator = U'/'; return true;
    case Kind::SetPath: f.separator = U'/'; f.close = U':'; return true;
    case Kind::Tuple: f.separator = U'.'; return true;
    case Kind::Map: appendLiteral(out, "#("); f.close = U')'; return true;
    default: return false;
  }
}

void appendScalarText(Text& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Double: return appendDoubleText(out, v.asDouble());
    case Kind::Integer: return appendInteger(out, v.asInteger());
    case Kind::None: return appendLiteral(out, "none");
    default: break;
  }
  const Boxed& b = *v.box();
  switch (b.kind) {
    case Kind::String: return appendString(out, b.text);
    case Kind::Word: out += b.text; return;
    case Kind::SetWord: out += b.text; out.push_back(U':'); return;
    case Kind::GetWord: out.push_back(U':'); out += b.text; return;
    case Kind::LitWord: out.push_back(U'\''); out += b.text; return;
    case Kind::Refinement: out.push_back(U'/'); out += b.text; return;
    case Kind::Issue: out.push_back(U'#'); out += b.text; return;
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
    case Kind::Tag: out.push_back(U'<'); out += b.text; out.push_back(U'>'); return;
    case Kind::Email: out += b.text; return;
    case Kind::Ref: out.push_back(U'@'); out += b.text; return;
    case Kind::File: out.push_back(U'%'); return appendEncoded(out, b.text);
    case Kind::Url: return appendEncoded(out, b.text);
    case Kind::Percent:
    case Kind::Time:
    case Kind::Date:
    case Kind::Money: out += b.text; return;
    case Kind::Binary:
      appendLiteral(out, "#{");
      for (char32_t c : b.text) appendHexByte(out, static_cast<unsigned>(c));
      out.push_back(U'}');
      return;
    default: break;  // the list kinds: openList
  }
}

// Lists nest as deep as the vertex text they were loaded from: they are walked with a stack
// on the heap, since writing them by recursion would overflow the call stack.
void appendOpenLists(Text& out, std::vector<ListFrame>& open) {
  while (!open.empty()) {
    ListFrame& top = open.back();
    if (top.next == top.items->size()) {
      if (top.close) out.push_back(top.close);
      open.pop_back();
      continue;
    }
    if (top.next) out.push_back(top.separator);
    const Value& item = (*top.items)[top.next++];
    ListFrame inner;
    if (openList(out, item, inner)) open.push_back(inner);
    else appendScalarText(out, item);
  }
}

}  // namespace

void appendValueText(Text& out, const ValueList& list) {
  out.push_back(U'[');
  std::vector<ListFrame> open{{&list, 0, U' ', U']'}};
  appendOpenLists(out, open);
}

void appendValueText(Text& out, const Value& v) {
  ListFrame f;
  if (!openList(out, v, f)) return appendScalarText(out, v);
  std::vector<ListFrame> open{f};
  appendOpenLists(out, open);
}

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
