#include "converter/object_table.h"

#include <unordered_map>

#include "converter/console.h"
#include "converter/value_text.h"

namespace dxf {

namespace {

// Hash and equality under the same case folding as sameText, so the index finds exactly
// the first entry whose name is equal.
struct FoldedHash {
  std::size_t operator()(TextView t) const noexcept {
    std::uint64_t h = 1469598103934665603ull;
    for (char32_t c : t) h = (h ^ upperForm(c)) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};
struct FoldedEqual {
  bool operator()(TextView a, TextView b) const noexcept { return sameText(a, b); }
};

struct Table {
  std::vector<Entry> entries;
  std::unordered_map<Text, std::size_t, FoldedHash, FoldedEqual> index;
};

Table& table() {
  static Table t;
  return t;
}

const Value noneValue;

void appendSpliced(ValueList& coords, const Value& v) {
  if (v.kind() == Kind::Block) {
    for (const Value& item : v.items()) coords.push_back(item);
  } else {
    coords.push_back(v);
  }
}

}  // namespace

const Value& ListCursor::at(std::size_t offset) const {
  const std::size_t i = pos + offset;
  return i < list->size() ? (*list)[i] : noneValue;
}

void forskip(ListCursor& cursor, std::int32_t skipNum, const std::function<void(ListCursor&)>& body) {
  const std::size_t start = cursor.pos;
  const std::size_t stride = skipNum > 0 ? static_cast<std::size_t>(skipNum) : 1;
  while (cursor.pos < cursor.list->size()) {
    body(cursor);
    const std::size_t n = cursor.list->size();
    cursor.pos = (n - cursor.pos < stride) ? n : cursor.pos + stride;
  }
  cursor.pos = start;
}

void resetBlocks() {
  table().entries.clear();
  table().entries.shrink_to_fit();
  table().index.clear();
}

const std::vector<Entry>& blocks() { return table().entries; }

ValueList& getblk(const Text& str) {
  Table& t = table();
  auto it = t.index.find(str);
  if (it != t.index.end()) return t.entries[it->second].coords;
  t.entries.push_back(Entry{str, {}});
  t.index.emplace(str, t.entries.size() - 1);
  return t.entries.back().coords;
}

void addToString(const Text& nm, const Value& x, const Value& y) {
  ValueList& coords = getblk(nm);
  appendSpliced(coords, x);
  appendSpliced(coords, y);
}

Text makeLines(const ValueList& k) {
  ListCursor c{&k, 0};
  forskip(c, 3, [](ListCursor& cur) {
    const Value& nm = cur.at(0);
    if (nm.isText()) addToString(nm.chars(), cur.at(1), cur.at(2));
    else printLine(U"Some entities were not converted");
  });
  Text out;
  for (const Entry& e : table().entries) {
    Text list = valueText(e.coords);
    replaceAll(list, U" ", U",");
    out += e.name;
    out.push_back(U' ');
    out += list;
    out.push_back(U'\n');
  }
  return out;
}

}  // namespace dxf
