// Classic POLYLINE entities: a header, VERTEX entities, SEQEND. One pass per polyline, one
// object name per vertex, coordinates as doubles.
#include "converter/dxf_reader.h"
#include "converter/number.h"

namespace dxf {

namespace {

// One vertex inside the polyline's vertex text. The name goes in before any coordinate is
// looked for, so a vertex whose coordinates are skipped or not found leaves its name alone.
Rule vertexRule(DxfState& s) {
  return Rule{
      thru(U"VERTEX\n"),
      thru(U" 8\n"),
      copy(s.layername, to(U"\n")),
      action([&s] {
        formObjectName(s);
        appendName(s, s.objname);
      }),
      copy(s.ex, to(U"10")),
      to(U"\n"),
      skip1(),
      copy(s.x, to(U" 20")),
      to(U"\n"),
      skip1(),
      copy(s.y, to(U"\n")),
      action([&s] {
        s.bb = findText(s.ex, 0, U"BYBL");
        s.kk = findText(s.ex, 0, U"SEQ");
        if (s.bb == notFound && s.kk == notFound) {
          const double xv = to_dec(trimAll(s.x));
          const double yv = to_dec(trimAll(s.y));
          s.plist.push_back(Value::real(xv));
          s.plist.push_back(Value::real(yv));
        }
      }),
  };
}

}  // namespace

Rule oldDXFBlock(DxfState& s) {
  auto vertices = std::make_shared<const Rule>(Rule{some(vertexRule(s)), thru(U"SEQEND")});
  auto extendedName =
      std::make_shared<const Rule>(Rule{thru(U"{\n1000\n"), copy(s.newname, to(U"\n1002\n}\n")), toEnd()});
  return Rule{
      thru(U"POLYLINE\n"),
      thru(U" 8\n"),
      copy(s.layername, thru(U"\n")),
      thru(U"70"),
      thru(U"1"),
      copy(s.thebit, to(U"VERTEX\n")),
      action([&s, extendedName] {
        s.newname.clear();
        matchRule(s.thebit, *extendedName);
      }),
      to(U"VERTEX\n"),
      copy(s.nextbit, to(U"SEQEND")),
      action([&s, vertices] { matchRule(s.nextbit, *vertices); }),
  };
}

}  // namespace dxf
