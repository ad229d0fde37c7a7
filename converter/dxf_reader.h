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
  // Stretches of the text are read side by side, so the running number of a name formed
  // from layer "0" is not known where it is formed. Such a name goes in as "obj" followed by
  // the rest of it, and `numbering` notes, in text order, newNumber for each name so formed
  // and then the plist position of each of its appends.
  std::vector<std::size_t> numbering;
  std::size_t namesNumbered = 0;  // the newNumber notes in numbering
  bool objnameNumbered = false;
  static constexpr std::size_t newNumber = static_cast<std::size_t>(-1);
};

// Forms objname from layername, countObj and newname (trimming newname in place); the rule
// sets append it themselves, each in its own form.
void formObjectName(DxfState& s);

// Appends objname to plist, sharing the previous name's box when the characters are the same.
void appendName(DxfState& s, const Text& name);

// Puts the running numbers into the names formed from layer "0", in text order, counting on
// from countObj; countObj is then the next number.
void numberNames(DxfState& s);

// The rule sets, bound to one state.
Rule oldDXFBlock(DxfState& s);
Rule newDXFBlock(DxfState& s);

// Reads from a text already in memory (fuzzing, tests) and from a path. The text after the
// entities section's name is read in `pieces` stretches side by side (0: as many as the
// machine and the text's length make worthwhile); the point list is the same for any count.
ValueList fromDxfText(TextView pline3, std::size_t pieces = 0);
ValueList fromDxf(const Text& dxf);

}  // namespace dxf
