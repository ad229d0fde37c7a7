// Placeholder: built out with the value-text work.
#include "converter/value_text.h"

#include <stdexcept>

namespace dxf {

Text doubleText(double) { throw std::logic_error("doubleText not built yet"); }
Text valueText(const Value&) { throw std::logic_error("valueText not built yet"); }
Text valueText(const ValueList& list) {
  Text out = U"[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(U' ');
    out += valueText(list[i]);
  }
  out.push_back(U']');
  return out;
}

}  // namespace dxf
