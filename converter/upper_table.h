#pragma once
// Upper-case pairs generated from Unicode 11.0 by tools/gen_upper_table.mjs, and the
// lookups built on them.
#include <cstddef>

namespace dxf {

struct UpperPair {
  char32_t from;
  char32_t to;
};

// Sorted by `from`; only characters that are not their own upper-case form.
extern const UpperPair upperTable[];
extern const std::size_t upperTableSize;

// Whether some character from U+0080 on has the ASCII character `form` as its upper-case
// form ("S" has "ß" and "ſ"); a search for that form must then look beyond ASCII.
bool asciiFormHasOtherSources(char32_t form) noexcept;

}  // namespace dxf
