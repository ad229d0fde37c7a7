#include "converter/object_table.h"

#include <algorithm>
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

namespace {

// The position of the first entry whose name equals str under case folding; a new entry at
// the end when there is none.
std::size_t entryOf(const Text& str) {
  Table& t = table();
  auto it = t.index.find(str);
  if (it != t.index.end()) return it->second;
  t.entries.push_back(Entry{str, {}});
  t.index.emplace(str, t.entries.size() - 1);
  return t.entries.size() - 1;
}

}  // namespace

ValueList& getblk(const Text& str) { return table().entries[entryOf(str)].coords; }

void addToString(const Text& nm, const Value& x, const Value& y) {
  ValueList& coords = getblk(nm);
  appendSpliced(coords, x);
  appendSpliced(coords, y);
}

namespace {

void collectPoints(const ValueList& k) {
  // The threes of one polyline share one boxed name; the lookup is needed only when it changes.
  const Boxed* lastBox = nullptr;
  std::size_t lastEntry = 0;
  ListCursor c{&k, 0};
  forskip(c, 3, [&](ListCursor& cur) {
    const Value& nm = cur.at(0);
    if (!nm.isText()) {
      printLine(U"Some entities were not converted");
      return;
    }
    if (nm.box() != lastBox) {
      lastEntry = entryOf(nm.chars());
      lastBox = nm.box();
    }
    ValueList& coords = table().entries[lastEntry].coords;
    appendSpliced(coords, cur.at(1));
    appendSpliced(coords, cur.at(2));
  });
}

Text tableText() {
  Text out;
  for (const Entry& e : table().entries) {
    out += e.name;
    out.push_back(U' ');
    const std::size_t listStart = out.size();
    out += valueText(e.coords);
    // Every blank of the list's text becomes a comma; no character but the blank folds to
    // a blank, so a plain in-place swap does what a case-blind replacement would.
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(listStart), out.end(), U' ', U',');
    out.push_back(U'\n');
  }
  return out;
}

}  // namespace

Text makeLines(const ValueList& k) {
  collectPoints(k);
  return tableText();
}

Text makeLines(ValueList&& k) {
  collectPoints(k);
  // Nothing reads the point list after the walk; its memory is better spent on the text.
  ValueList().swap(k);
  return tableText();
}

}  // namespace dxf
