// LWPOLYLINE entities: one pass per entity; the vertex text from the first x on is loaded as
// values and paired as coordinates under one object name.
#include "converter/dxf_reader.h"
#include "converter/loader.h"
#include "converter/object_table.h"

namespace dxf {

namespace {

bool splicedIntoPointList(Kind k) {
  switch (k) {
    case Kind::Block:
    case Kind::Paren:
    case Kind::Path:
    case Kind::LitPath:
    case Kind::GetPath:
    case Kind::SetPath:
      return true;
    default:
      return false;
  }
}

void appendSpliced(ValueList& plist, const Value& v) {
  if (splicedIntoPointList(v.kind())) {
    for (const Value& item : v.items()) plist.push_back(item);
  } else {
    plist.push_back(v);
  }
}

struct InnerRules {
  Rule extendedName;
  Rule hyperlinkTail;
};

void closingAction(DxfState& s, const InnerRules& inner) {
  if (findText(s.vrtxs, 0, U" 10\n") == notFound || findText(s.vrtxs, 0, U" 20\n") == notFound) return;

  s.newname.clear();
  matchRule(s.vrtxs, inner.extendedName);
  // The object-name rule trims newname in place; the cut below asks about it as captured.
  const bool named = !s.newname.empty();
  formObjectName(s);

  if (named) {
    s.delstr.clear();
    matchRule(s.vrtxs, inner.hyperlinkTail);
    // The tail runs from the first marker to the end, so it occurs exactly once.
    if (!s.delstr.empty()) replaceAll(s.vrtxs, s.delstr, U"");
  }

  replaceAll(s.vrtxs, U" 10\n", U"");
  replaceAll(s.vrtxs, U" 20\n", U"");
  replaceAll(s.vrtxs, U"\n", U" ");

  loadValues(s.vrtxs, s.v);

  trimAll(s.objname);
  ListCursor cursor{&s.v, 0};
  forskip(cursor, 2, [&s](ListCursor& c) {
    appendName(s, s.objname);
    appendSpliced(s.plist, c.at(0));
    appendSpliced(s.plist, c.at(1));
  });
  s.v.clear();
}

}  // namespace

Rule newDXFBlock(DxfState& s) {
  auto inner = std::make_shared<const InnerRules>(InnerRules{
      Rule{thru(U"{\n1000\n"), copy(s.newname, to(U"\n1002\n}\n")), toEnd()},
      Rule{to(U"1001\nPE_URL\n"), copy(s.delstr, toEnd())},
  });
  return Rule{
      thru(U"LWPOLYLINE\n"),
      thru(U" 8\n"),
      copy(s.layername, to(U"\n")),
      action([&s] { s.vrtxs.clear(); }),
      thru(U"70"),
      thru(U" 1\n"),
      thru(U"43\n"),
      thru(U"\n"),
      thru(U"10\n"),
      copy(s.vrtxs, to(U" 0\n")),
      action([&s, inner] { closingAction(s, *inner); }),
  };
}

}  // namespace dxf
