#include "converter/dxf_reader.h"

#include <charconv>
#include <string>

#include "converter/failure.h"
#include "converter/files.h"

namespace dxf {

void formObjectName(DxfState& s) {
  if (sameText(s.layername, U"0")) {
    // Written in place: a drawing on layer "0" forms a name like this for every vertex.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, s.countObj).ptr;
    s.objname.assign(U"obj");
    for (const char* d = digits; d != end; ++d) s.objname.push_back(static_cast<unsigned char>(*d));
    ++s.countObj;
  } else {
    s.objname = s.layername;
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

ValueList fromDxfText(TextView pline3) {
  DxfState s;
  // Room for the usual count of values; reserved pages that are never written cost nothing.
  s.plist.reserve(pline3.size() / 12);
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
