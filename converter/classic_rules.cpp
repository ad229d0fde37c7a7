// Placeholder: matches nothing until the classic rule set is built.
#include "converter/dxf_reader.h"

namespace dxf {

Rule oldDXFBlock(DxfState&) { return Rule{thru(U"\x01never\x01")}; }

}  // namespace dxf
