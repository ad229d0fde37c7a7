#include "converter/dxf_reader.h"

#include "converter/failure.h"
#include "converter/files.h"

namespace dxf {

void formObjectName(DxfState& s) {
  s.objname = s.layername;
  if (s.objname == U"0") {
    s.objname = U"obj" + fromAscii(std::to_string(s.countObj));
    ++s.countObj;
  }
  if (!s.newname.empty()) {
    trimAll(s.newname);
    s.objname = joinTexts({s.objname, U"~", s.newname});
  }
}

ValueList fromDxfText(const Text& pline3) {
  DxfState s;
  const Rule oldRules = oldDXFBlock(s);
  const Rule newRules = newDXFBlock(s);
  const Rule* theCorrectDxfBlock = findText(pline3, 0, U"LWPOLYLINE") != notFound ? &newRules : &oldRules;
  const Rule top = {thru(U"ENTITIES\n"), someNamed(theCorrectDxfBlock), thru(U"VIEWPORT"), toEnd()};
  matchRule(pline3, top);
  return std::move(s.plist);
}

ValueList fromDxf(const Text& dxf) {
  TraceScope scope("fromDxf", true);
  ReadResult r = readText(normalisePath(dxf));
  if (r.isListing) return {};
  return fromDxfText(r.text);
}

}  // namespace dxf
