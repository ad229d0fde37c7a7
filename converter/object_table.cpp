#include "converter/object_table.h"

#include <algorithm>
#include <charconv>

#include "converter/console.h"
#include "converter/failure.h"
#include "converter/files.h"
#include "converter/value_text.h"

namespace dxf {

namespace {

// The table and, beside it, an open-addressing index of entry positions by the case-folded
// hash of their names, so that finding a name costs no walk of the table. Equal hashes are
// confirmed with sameText, and every name lands in the slot chain of its folded hash, so the
// index finds exactly the one entry whose name is equal: the first met.
struct Table {
  std::vector<Entry> entries;
  std::vector<std::uint32_t> hashes;  // per entry
  std::vector<std::uint32_t> slots;   // entry position + 1; 0 is a free slot
  // The threes of one polyline share one boxed name, so the last name looked up usually
  // comes again. Held as a value, its box cannot be freed and its address reused meanwhile.
  Value lastName;
  std::size_t lastEntry = 0;
};

Table& table() {
  // Freed at exit like any other: leak checkers cannot see through the values' tagged
  // pointers, so a table left behind would read as lost memory.
  static Table t;
  return t;
}

std::uint32_t foldedHash(TextView t) {
  std::uint64_t h = 1469598103934665603ull;
  for (char32_t c : t) h = (h ^ upperForm(c)) * 1099511628211ull;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void placeInIndex(Table& t, std::size_t entry) {
  const std::size_t mask = t.slots.size() - 1;
  std::size_t i = t.hashes[entry] & mask;
  while (t.slots[i] != 0) i = (i + 1) & mask;
  t.slots[i] = static_cast<std::uint32_t>(entry + 1);
}

void growIndex(Table& t) {
  std::vector<std::uint32_t>(t.slots.empty() ? 64 : t.slots.size() * 2).swap(t.slots);
  for (std::size_t e = 0; e < t.entries.size(); ++e) placeInIndex(t, e);
}

// The position of the entry whose name equals the text value's under case folding; a new
// entry at the end, named by that value, when there is none.
std::size_t entryOf(const Value& nm) {
  Table& t = table();
  const TextView str = nm.chars();
  const std::uint32_t h = foldedHash(str);
  if (!t.slots.empty()) {
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t i = h & mask; t.slots[i] != 0; i = (i + 1) & mask) {
      const std::size_t e = t.slots[i] - 1;
      if (t.hashes[e] == h && sameText(t.entries[e].name(), str)) return e;
    }
  }
  t.entries.push_back(Entry{nm, {}});
  t.hashes.push_back(h);
  if (2 * t.entries.size() > t.slots.size()) growIndex(t);
  else placeInIndex(t, t.entries.size() - 1);
  return t.entries.size() - 1;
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
  Table& t = table();
  std::vector<Entry>().swap(t.entries);
  std::vector<std::uint32_t>().swap(t.hashes);
  std::vector<std::uint32_t>().swap(t.slots);
  t.lastName = Value();
}

const std::vector<Entry>& blocks() { return table().entries; }

ValueList& getblk(const Value& str) {
  Table& t = table();
  if (!t.lastName.isText() || str.boxAddress() != t.lastName.boxAddress()) {
    t.lastEntry = entryOf(str);
    t.lastName = str;
  }
  return t.entries[t.lastEntry].coords;
}

ValueList& getblk(const Text& str) { return getblk(Value::text(str)); }

void addToString(const Value& nm, const Value& x, const Value& y) {
  ValueList& coords = getblk(nm);
  appendSpliced(coords, x);
  appendSpliced(coords, y);
}

void addToString(const Text& nm, const Value& x, const Value& y) { addToString(Value::text(nm), x, y); }

namespace {

void collectPoints(const ValueList& k) {
  ListCursor c{&k, 0};
  forskip(c, 3, [](ListCursor& cur) {
    const Value& nm = cur.at(0);
    if (nm.isText()) addToString(nm, cur.at(1), cur.at(2));
    else printLine(U"Some entities were not converted");
  });
}

// One entry's line of the output text, built in a reused text.
void textLine(Text& line, const Entry& e) {
  line.clear();
  line += e.name();
  line.push_back(U' ');
  const std::size_t listStart = line.size();
  appendValueText(line, e.coords);
  // Every blank of the list's text becomes a comma; no character but the blank folds to
  // a blank, so a plain in-place swap does what a case-blind replacement would.
  std::replace(line.begin() + static_cast<std::ptrdiff_t>(listStart), line.end(), U' ', U',');
  line.push_back(U'\n');
}

Text tableText() {
  Text out;
  Text line;
  for (const Entry& e : table().entries) {
    textLine(line, e);
    out += line;
  }
  return out;
}

bool onlyNumbers(const ValueList& coords) {
  for (const Value& v : coords)
    if (v.kind() != Kind::Double && v.kind() != Kind::Integer) return false;
  return true;
}

// The bytes of a line whose list holds numbers only, written straight as ASCII: the same
// bytes the text line would encode to, with no text in between.
void appendNumberLine(std::string& out, const Entry& e) {
  appendForFile(out, e.name());
  out += " [";
  char text[maxDoubleChars + 1];
  for (std::size_t i = 0; i < e.coords.size(); ++i) {
    // The separator goes in front of each value but the first, in the same append.
    text[0] = ',';
    char* const from = i ? text : text + 1;
    const Value& v = e.coords[i];
    const char* const end = v.kind() == Kind::Double
                                ? text + 1 + doubleChars(v.asDouble(), text + 1)
                                : std::to_chars(text + 1, text + sizeof text, v.asInteger()).ptr;
    out.append(from, static_cast<std::size_t>(end - from));
  }
  out += "]\r\n";
}

std::string tableBytes() {
  std::string out;
  // Room for the usual line (a short name, numbers of some ten digits) saves regrowing.
  std::size_t guess = 0;
  for (const Entry& e : table().entries) guess += e.name().size() + 4 + 12 * e.coords.size();
  out.reserve(guess);
  Text line;
  for (const Entry& e : table().entries) {
    const bool numbers = onlyNumbers(e.coords);
    if (!numbers) textLine(line, e);
    // Encoding belonged to the write; a failure to find memory for it is reported there.
    TraceScope write("write", false);
    if (numbers) appendNumberLine(out, e);
    else appendForFile(out, line);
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

std::string makeLineBytes(ValueList&& k) {
  collectPoints(k);
  ValueList().swap(k);
  return tableBytes();
}

}  // namespace dxf
