#include "converter/dxf_reader.h"

#include <string>

#include "converter/failure.h"
#include "converter/files.h"

namespace dxf {

void formObjectName(DxfState& s) {
  s.objname = s.layername;
  if (sameText(s.objname, U"0")) {
    s.objname = U"obj" + fromAscii(std::to_string(s.countObj));
    ++s.countObj;
  }
  if (!s.newname.empty()) {
    // In place: every later vertex of the same polyline sees the trimmed name.
    trimAll(s.newname);
    s.objname = joinTexts({s.objname, U"~", s.newname});
  }
}

void appendName(DxfState& s, const Text& name) {
  // Exact comparison, not case-blind: the output keeps each name as first met, and a
  // shared box must be indistinguishable from a fresh one.
  if (!s.lastName.isText() || s.lastName.chars() != name) s.lastName = Value::text(name);
  s.plist.push_back(s.lastName);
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
  // No entry of a directory listing holds a line feed, so the top rule could never match it.
  if (r.isListing) return {};
  return fromDxfText(r.text);
}

}  // namespace dxf
