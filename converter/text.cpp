#include "converter/text.h"

#include <algorithm>

namespace dxf {

std::size_t findText(TextView text, std::size_t start, TextView pattern) {
  const std::size_t m = pattern.size();
  const std::size_t n = text.size();
  if (m == 0 || start > n || n - start < m) return notFound;
  for (std::size_t p = start; p + m <= n; ++p) {
    std::size_t i = 0;
    while (i < m && sameChar(text[p + i], pattern[i])) ++i;
    if (i == m) return p;
  }
  return notFound;
}

bool sameText(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameChar(a[i], b[i])) return false;
  return true;
}

Text& replaceAll(Text& text, TextView pattern, TextView replacement) {
  std::size_t p = findText(text, 0, pattern);
  if (p == notFound) return text;
  // Build the result in one pass so the cost stays linear however many occurrences there are.
  Text out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (p != notFound) {
    out.append(text, from, p - from);
    out.append(replacement);
    from = p + pattern.size();
    p = findText(text, from, pattern);
  }
  out.append(text, from, Text::npos);
  text.swap(out);
  return text;
}

Text& trimAll(Text& text) {
  auto isBlank = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n'; };
  text.erase(std::remove_if(text.begin(), text.end(), isBlank), text.end());
  return text;
}

Text joinTexts(std::initializer_list<TextView> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  Text out;
  out.reserve(n);
  for (auto p : parts) out.append(p);
  return out;
}

std::string toUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

Text fromAscii(std::string_view ascii) {
  Text out;
  out.reserve(ascii.size());
  for (char c : ascii) out.push_back(static_cast<unsigned char>(c));
  return out;
}

Text fromUtf8Lossless(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = b[i];
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) ok = false;
      else v = (v << 6) | (b[i + k] & 0x3F);
    }
    // Only shortest forms of scalar values round-trip; anything else is carried as escaped bytes.
    if (ok) {
      static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
      if (v < minimum[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) ok = false;
    }
    if (!ok) {
      out.push_back(0xDC00 + c);
      ++i;
    } else {
      out.push_back(v);
      i += len;
    }
  }
  return out;
}

}  // namespace dxf
