#pragma once
// Upper-case pairs generated from Unicode 11.0 by tools/gen_upper_table.mjs.
#include <cstddef>

namespace dxf {

struct UpperPair {
  char32_t from;
  char32_t to;
};

extern const UpperPair upperTable[];
extern const std::size_t upperTableSize;

}  // namespace dxf
