#pragma once
// The reading stage: the DXF text, the rule-set choice, the top rule, the object-name rule.
#include <cstdint>

#include "converter/rule.h"
#include "converter/value.h"

namespace dxf {

// Everything the rule sets capture, compute and append during one reading.
struct DxfState {
  ValueList plist;
  std::int32_t countObj = 1;
  // Captures and working texts.
  Text layername, thebit, nextbit, ex, x, y, vrtxs, newname, delstr, objname;
  std::size_t bb = notFound, kk = notFound;
  ValueList v;
  // The last name appended as a boxed text: a classic polyline appends its name once per
  // vertex, and sharing one box for equal names keeps the point list small.
  Value lastName;
};

// Forms objname from layername, countObj and newname (trimming newname in place); the rule
// sets append it themselves, each in its own form.
void formObjectName(DxfState& s);

// Appends objname to plist, sharing the previous name's box when the characters are the same.
void appendName(DxfState& s, const Text& name);

// The rule sets, bound to one state.
Rule oldDXFBlock(DxfState& s);
Rule newDXFBlock(DxfState& s);

// Reads from a text already in memory (fuzzing, tests) and from a path.
ValueList fromDxfText(TextView pline3);
ValueList fromDxf(const Text& dxf);

}  // namespace dxf
