// Placeholder: matches nothing until the LWPOLYLINE rule set is built.
#include "converter/dxf_reader.h"

namespace dxf {

Rule newDXFBlock(DxfState&) { return Rule{thru(U"\x01never\x01")}; }

}  // namespace dxf
