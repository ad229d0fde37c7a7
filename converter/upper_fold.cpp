#include <algorithm>

#include "converter/text.h"
#include "converter/upper_table.h"

namespace dxf {

char32_t upperForm(char32_t c) {
  if (c < 0x61) return c;
  if (c <= 0x7A) return c - 0x20;
  const UpperPair* end = upperTable + upperTableSize;
  const UpperPair* p = std::lower_bound(upperTable, end, c,
                                        [](const UpperPair& e, char32_t v) { return e.from < v; });
  return (p != end && p->from == c) ? p->to : c;
}

}  // namespace dxf
