#pragma once
// Texts are sequences of code points; every comparison here is case-blind by
// simple one-to-one upper-casing (see upper_table.h).
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dxf {

using Text = std::u32string;
using TextView = std::u32string_view;

inline constexpr std::size_t notFound = Text::npos;

// The table lookup behind upperForm; right for any character, meant for those from U+0080 on.
char32_t upperFormOutsideAscii(char32_t c) noexcept;

// The character's upper-case form; characters below U+0061 are their own form.
inline char32_t upperForm(char32_t c) noexcept {
  if (c < 0x61) return c;
  if (c < 0x80) return c <= 0x7A ? c - 0x20 : c;
  return upperFormOutsideAscii(c);
}

inline bool sameChar(char32_t a, char32_t b) noexcept { return a == b || upperForm(a) == upperForm(b); }

// First occurrence of pattern at or after start, or notFound.
std::size_t findText(TextView text, std::size_t start, TextView pattern);

// Whole-text equality, letter case ignored.
bool sameText(TextView a, TextView b);

// Replaces every occurrence left to right, in place; inserted text is never searched again.
Text& replaceAll(Text& text, TextView pattern, TextView replacement);

// Removes every U+0020, U+0009, U+000D and U+000A, in place.
Text& trimAll(Text& text);

Text joinTexts(std::initializer_list<TextView> parts);

// Conversions for messages, tests and the platform layer.
std::string toUtf8(TextView text);         // shortest form; surrogates in three bytes
Text fromAscii(std::string_view ascii);
Text fromUtf8Lossless(std::string_view bytes);  // invalid bytes become U+DC80..U+DCFF

}  // namespace dxf
