#include "converter/text.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "converter/upper_table.h"

namespace dxf {

namespace {

// Which characters can stand for one character of a pattern: those with its upper-case form.
// An ASCII letter and its small form differ in one bit only, and nothing else has their
// other bits, so setting that bit finds both at once. Characters from U+0080 on need a
// lookup, and only when some of them have the form at all.
struct CharFilter {
  char32_t form = 0;
  char32_t caseBit = 0;
  char32_t mark = 0;
  bool beyondAscii = false;

  explicit CharFilter(char32_t c) noexcept : form(upperForm(c)) {
    if (form >= U'A' && form <= U'Z') {
      caseBit = 0x20;
      mark = form | 0x20;
    } else {
      mark = form < 0x80 ? form : c;  // c has the form, so it is a safe candidate
    }
    beyondAscii = form >= 0x80 || asciiFormHasOtherSources(form);
  }
  bool accepts(char32_t c) const noexcept {
    return (c | caseBit) == mark || (beyondAscii && c >= 0x80 && upperFormOutsideAscii(c) == form);
  }
};

// A pattern prepared for searching: a scan for positions whose first (and second) character
// could match, each one then compared in full.
class Searcher {
 public:
  explicit Searcher(TextView pattern) noexcept
      : pattern_(pattern),
        first_(pattern.empty() ? 0 : pattern[0]),
        second_(pattern.size() < 2 ? 0 : pattern[1]) {}

  std::size_t find(TextView text, std::size_t start) const noexcept {
    const std::size_t m = pattern_.size();
    const std::size_t n = text.size();
    if (m == 0 || start > n || n - start < m) return notFound;
    const char32_t* t = text.data();
    const std::size_t end = n - m + 1;  // one past the last position where the pattern fits
    std::size_t p = start;
#if defined(__SSE2__)
    const bool beyond = first_.beyondAscii;
    const std::size_t q = m == 1 ? (beyond ? scan<true, false>(t, p, end) : scan<false, false>(t, p, end))
                                 : (beyond ? scan<true, true>(t, p, end) : scan<false, true>(t, p, end));
    if (q != notFound) return q;
#endif
    for (; p < end; ++p)
      if (startsAt(t + p)) return p;
    return notFound;
  }

  std::size_t size() const noexcept { return pattern_.size(); }

 private:
#if defined(__SSE2__)
  // Sixteen positions at a time: one bit for each that could start an occurrence. Returns
  // the first occurrence, or notFound with p where fewer than sixteen positions remain.
  // Beyond lets every first character from U+0080 on through to the full comparison.
  template <bool Beyond, bool Two>
  std::size_t scan(const char32_t* t, std::size_t& p, std::size_t end) const noexcept {
    const __m128i bit1 = _mm_set1_epi32(static_cast<int>(first_.caseBit));
    const __m128i mark1 = _mm_set1_epi32(static_cast<int>(first_.mark));
    const __m128i bit2 = _mm_set1_epi32(static_cast<int>(second_.caseBit));
    const __m128i mark2 = _mm_set1_epi32(static_cast<int>(second_.mark));
    // unsigned "above U+007F", as a signed comparison of values with the top bit flipped
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i above = _mm_set1_epi32(static_cast<int>(0x8000007Fu));
    const __m128i beyond2 = second_.beyondAscii ? _mm_set1_epi32(-1) : _mm_setzero_si128();
    auto test = [&](const char32_t* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i ascii = _mm_cmpeq_epi32(_mm_or_si128(v, bit1), mark1);
      if constexpr (!Beyond) return ascii;
      return _mm_or_si128(ascii, _mm_cmpgt_epi32(_mm_xor_si128(v, flip), above));
    };
    auto test2 = [&](const char32_t* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i ascii = _mm_cmpeq_epi32(_mm_or_si128(v, bit2), mark2);
      return _mm_or_si128(ascii, _mm_and_si128(_mm_cmpgt_epi32(_mm_xor_si128(v, flip), above), beyond2));
    };
    auto bitsOf = [](__m128i a, __m128i b, __m128i c, __m128i d) {
      const __m128i lo = _mm_packs_epi32(a, b);
      const __m128i hi = _mm_packs_epi32(c, d);
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
    };
    for (; end - p >= 16; p += 16) {
      const char32_t* at = t + p;
      unsigned bits = bitsOf(test(at), test(at + 4), test(at + 8), test(at + 12));
      if (bits == 0) continue;
      // Many first characters (a blank before a group code) are common: the second thins them out.
      if constexpr (Two)
        bits &= bitsOf(test2(at + 1), test2(at + 5), test2(at + 9), test2(at + 13));
      while (bits != 0) {
        const std::size_t q = p + static_cast<std::size_t>(__builtin_ctz(bits));
        if (startsAt(t + q)) return q;
        bits &= bits - 1;
      }
    }
    return notFound;
  }
#endif

  bool startsAt(const char32_t* at) const noexcept {
    if (!first_.accepts(at[0])) return false;
    const std::size_t m = pattern_.size();
    for (std::size_t i = 1; i < m; ++i)
      if (!sameChar(at[i], pattern_[i])) return false;
    return true;
  }

  TextView pattern_;
  CharFilter first_;
  CharFilter second_;
};

bool overlaps(TextView view, const Text& text) noexcept {
  if (view.empty() || text.empty()) return false;
  const auto* v = view.data();
  const auto* t = text.data();
  return !(v + view.size() <= t || t + text.size() <= v);
}

}  // namespace

std::size_t findText(TextView text, std::size_t start, TextView pattern) {
  return Searcher(pattern).find(text, start);
}

bool sameText(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameChar(a[i], b[i])) return false;
  return true;
}

Text& replaceAll(Text& text, TextView pattern, TextView replacement) {
  const Searcher search(pattern);
  std::size_t p = search.find(text, 0);
  if (p == notFound) return text;
  const std::size_t m = search.size();
  const std::size_t k = replacement.size();
  // One character by at most one: every matching character is an occurrence of its own,
  // so a single pass over the text does it, without a search per occurrence.
  if (m == 1 && k <= 1) {
    const CharFilter f(pattern[0]);
    char32_t* d = text.data();
    const std::size_t n = text.size();
    // Written without branches on the characters, which come in no predictable order.
    const char32_t bit = f.caseBit, mark = f.mark;
    if (k == 1) {
      const char32_t r = replacement[0];
      if (f.beyondAscii) {
        for (std::size_t i = p; i < n; ++i)
          if (f.accepts(d[i])) d[i] = r;
      } else {
        for (std::size_t i = p; i < n; ++i) d[i] = (d[i] | bit) == mark ? r : d[i];
      }
    } else {
      std::size_t w = p;
      if (f.beyondAscii) {
        for (std::size_t i = p; i < n; ++i)
          if (!f.accepts(d[i])) d[w++] = d[i];
      } else {
        for (std::size_t i = p; i < n; ++i) {
          const char32_t c = d[i];
          d[w] = c;
          w += (c | bit) != mark;
        }
      }
      text.resize(w);
    }
    return text;
  }
  // Every search runs on text not yet rewritten, so when the replacement is no longer than
  // the pattern the result can be written over the text itself, trailing behind the reads.
  if (k <= m && !overlaps(pattern, text) && !overlaps(replacement, text)) {
    char32_t* d = text.data();
    std::size_t w = p;  // everything before the first occurrence stays where it is
    std::size_t from = p;
    while (p != notFound) {
      if (w != from) std::char_traits<char32_t>::move(d + w, d + from, p - from);
      w += p - from;
      std::char_traits<char32_t>::copy(d + w, replacement.data(), k);
      w += k;
      from = p + m;
      p = search.find(text, from);
    }
    if (w != from) std::char_traits<char32_t>::move(d + w, d + from, text.size() - from);
    text.resize(w + (text.size() - from));
    return text;
  }
  // Built in one pass so the cost stays linear however many occurrences there are; a first
  // count of the occurrences lets the new text be allocated once, at its final size.
  std::size_t grown = text.size();
  if (k > m)
    for (std::size_t q = p; q != notFound; q = search.find(text, q + m)) grown += k - m;
  Text out;
  out.reserve(grown);
  std::size_t from = 0;
  while (p != notFound) {
    out.append(text, from, p - from);
    out.append(replacement);
    from = p + m;
    p = search.find(text, from);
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
