#include "converter/object_table.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <memory>
#include <new>
#include <optional>

#include "converter/console.h"
#include "converter/failure.h"
#include "converter/files.h"
#include "converter/parallel.h"
#include "converter/value_text.h"

namespace dxf {

Coords::Coords(const Coords& o) {
  reserve(o.size_);
  for (const Value& v : o) new (data() + size_++) Value(v);
}

Coords::Coords(Coords&& o) noexcept {
  if (o.onHeap()) {
    heap_ = o.heap_;
    capacity_ = o.capacity_;
    size_ = o.size_;
    o.capacity_ = held;
    o.size_ = 0;
    return;
  }
  for (Value& v : o) new (data() + size_++) Value(std::move(v));
  o.clear();
}

Coords& Coords::operator=(const Coords& o) {
  if (this != &o) *this = Coords(o);
  return *this;
}

Coords& Coords::operator=(Coords&& o) noexcept {
  if (this != &o) {
    this->~Coords();
    new (this) Coords(std::move(o));
  }
  return *this;
}

Coords::~Coords() {
  clear();
  if (onHeap()) ::operator delete(heap_);
}

void Coords::clear() noexcept {
  for (Value& v : *this) v.~Value();
  size_ = 0;
}

void Coords::moveTo(std::size_t n) {
  if (n > UINT32_MAX) {
    noteOutOfMemory();  // no operator new, so no new-handler, to note it
    throw std::bad_alloc();
  }
  auto* fresh = static_cast<Value*>(::operator new(n * sizeof(Value)));
  Value* old = data();
  for (std::uint32_t i = 0; i < size_; ++i) {
    new (fresh + i) Value(std::move(old[i]));
    old[i].~Value();
  }
  if (onHeap()) ::operator delete(heap_);
  heap_ = fresh;
  capacity_ = static_cast<std::uint32_t>(n);
}

void Coords::reserve(std::size_t n) {
  if (n > capacity_) moveTo(n);
}

void Coords::push_back(const Value& v) {
  if (size_ < capacity_) {
    new (data() + size_++) Value(v);
    return;
  }
  // v may be one of the list's own values, which the move would take from under it.
  Value kept(v);
  moveTo(2 * std::size_t{capacity_});
  new (data() + size_++) Value(std::move(kept));
}

namespace {

// The table and, beside it, an open-addressing index of entry positions by the case-folded
// hash of their names, so that finding a name costs no walk of the table. Equal hashes are
// confirmed with sameText, and every name lands in the slot chain of its folded hash, so the
// index finds exactly the one entry whose name is equal: the first met.
struct Table {
  std::vector<Entry> entries;
  // The hash in the high half, the entry position + 1 in the low one; 0 is a free slot. With
  // the hash in the slot, a probe reads no entry but the one whose name it must compare.
  std::vector<std::uint64_t> slots;
  // The threes of one polyline share one boxed name, so the last name looked up usually
  // comes again. Held as a value, its box cannot be freed and its address reused meanwhile.
  Value lastName;
  std::size_t lastEntry = 0;
  std::size_t nameChars = 0;  // of all entries, for sizing the output without reading them
  // Entries gathered side by side come without an index; it is made at the next lookup.
  bool indexStale = false;
};

#if defined(__SANITIZE_ADDRESS__)
#define DXF2MORVEX_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define DXF2MORVEX_LEAK_CHECKED 1
#endif
#endif

Table& table() {
#if defined(NDEBUG) && !defined(DXF2MORVEX_LEAK_CHECKED)
  // Left to the system at exit, which takes back all memory at once: freed entry by entry, a
  // table of a million entries would cost a tenth of the conversion.
  static Table& t = *new Table;
#else
  // Debug and sanitized builds, which leak checkers watch, free it: they cannot see through
  // the values' tagged pointers, so a table left behind would read as lost memory.
  static Table t;
#endif
  return t;
}

// Any hash of the upper-case forms would do; four characters a step, the products of two
// pairs apart from the chain, keep the chain of dependent multiplies short for the usual
// short name.
std::uint32_t foldedHash(TextView t) {
  auto pair = [&t](std::size_t i) { return std::uint64_t{upperForm(t[i])} << 32 | upperForm(t[i + 1]); };
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ t.size();
  std::size_t i = 0;
  for (; i + 4 <= t.size(); i += 4) {
    const std::uint64_t m = pair(i) * 0xC2B2AE3D27D4EB4Full ^ pair(i + 2) * 0x165667B19E3779F9ull;
    h = std::rotl(h ^ m, 29) * 0x9E3779B97F4A7C15ull;
  }
  for (; i < t.size(); ++i) h = std::rotl(h ^ upperForm(t[i]), 29) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint32_t slotHash(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::size_t slotEntry(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - std::size_t{1}; }

void placeInIndex(std::vector<std::uint64_t>& slots, std::uint64_t slot) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = slotHash(slot) & mask;
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = slot;
}

void growIndex(Table& t) {
  std::vector<std::uint64_t> grown(t.slots.empty() ? 64 : t.slots.size() * 2);
  for (const std::uint64_t slot : t.slots)
    if (slot != 0) placeInIndex(grown, slot);
  t.slots.swap(grown);
}

void rebuildIndex(Table& t) {
  t.indexStale = false;
  std::vector<std::uint64_t>(std::bit_ceil(std::max<std::size_t>(64, 2 * t.entries.size() + 2))).swap(t.slots);
  for (std::size_t e = 0; e < t.entries.size(); ++e)
    placeInIndex(t.slots, std::uint64_t{foldedHash(t.entries[e].name())} << 32 | static_cast<std::uint32_t>(e + 1));
}

// Asks for a cache line that is soon to be read.
void prefetch(const void* at) {
#if defined(__GNUC__)
  __builtin_prefetch(at);
#else
  (void)at;
#endif
}

// The cache line of the hash's first slot, for a lookup to come.
void prefetchSlot(const Table& t, std::uint32_t h) {
  if (!t.slots.empty()) prefetch(&t.slots[h & (t.slots.size() - 1)]);
}

// The position of the entry whose name equals the text value's under case folding; a new
// entry at the end, named by that value, when there is none. h is the name's folded hash.
std::size_t entryOf(Table& t, const Value& nm, std::uint32_t h) {
  if (t.indexStale) rebuildIndex(t);
  const TextView str = nm.chars();
  if (!t.slots.empty()) {
    const std::size_t mask = t.slots.size() - 1;
    for (std::size_t i = h & mask; t.slots[i] != 0; i = (i + 1) & mask) {
      const std::uint64_t slot = t.slots[i];
      if (slotHash(slot) == h && sameText(t.entries[slotEntry(slot)].name(), str)) return slotEntry(slot);
    }
  }
  t.entries.push_back(Entry{nm, {}});
  t.nameChars += str.size();
  const std::uint64_t slot = std::uint64_t{h} << 32 | static_cast<std::uint32_t>(t.entries.size());
  if (2 * t.entries.size() > t.slots.size()) growIndex(t);
  placeInIndex(t.slots, slot);
  return t.entries.size() - 1;
}

// getblk, for a name whose hash the caller may know already.
template <class HashOf>
Coords& coordsOf(Table& t, const Value& str, const HashOf& hashOf) {
  // A name in the last name's box is the last name. Until the first lookup the last name is
  // the missing value, which holds no box.
  if (str.boxAddress() == nullptr || str.boxAddress() != t.lastName.boxAddress()) {
    t.lastEntry = entryOf(t, str, hashOf());
    t.lastName = str;
  }
  return t.entries[t.lastEntry].coords;
}

const Value noneValue;

void appendSpliced(Coords& coords, const Value& v) {
  if (v.boxAddress() && v.kind() == Kind::Block) {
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
  std::vector<std::uint64_t>().swap(t.slots);
  t.lastName = Value();
  t.nameChars = 0;
  t.indexStale = false;
}

const std::vector<Entry>& blocks() { return table().entries; }

Coords& getblk(const Value& str) {
  return coordsOf(table(), str, [&str] { return foldedHash(str.chars()); });
}

Coords& getblk(const Text& str) { return getblk(Value::text(str)); }

namespace {

void appendPair(Coords& coords, const Value& x, const Value& y) {
  appendSpliced(coords, x);
  appendSpliced(coords, y);
}

}  // namespace

void addToString(const Value& nm, const Value& x, const Value& y) { appendPair(getblk(nm), x, y); }

void addToString(const Text& nm, const Value& x, const Value& y) { addToString(Value::text(nm), x, y); }

namespace {

constexpr std::size_t maxParts = 64;
constexpr unsigned char noPart = 0xFF;

// The threes of a large point list gathered side by side: each part takes the names whose
// hash falls to it, so every entry is made and filled by one thread alone, and the entries
// are then put in the order in which their names were first met. Only where no coordinate
// holds a box: a box may sit in several threes (a name shifted among the coordinates), and
// its count must not be raised by two threads at once. False when it does not apply or
// could not be done; then nothing has changed and nothing has been printed.
bool collectSideBySide(const ValueList& k, std::size_t parts) {
  Table& t = table();
  const std::size_t threes = (k.size() + 2) / 3;
  if (parts < 2 || parts > maxParts || !t.entries.empty()) return false;
  const auto nameAt = [&k](std::size_t i) -> const Value& { return k[3 * i]; };
  const auto partOf = [parts](std::uint32_t h) { return static_cast<std::size_t>((std::uint64_t{h} * parts) >> 32); };
  // For each three, its name's hash and the part it falls to, read without the name's box.
  std::unique_ptr<std::uint32_t[]> hashes;
  std::unique_ptr<unsigned char[]> owner;
  // Each part's own, in memory of its own: parts writing side by side into one cache line
  // would take it from each other at every write.
  std::vector<std::unique_ptr<Table>> tables(parts);
  std::vector<std::unique_ptr<std::vector<std::size_t>>> made(parts);  // the threes that made entries
  std::size_t notices = 0;
  std::unique_ptr<unsigned char[]> maker;  // for each three, the part whose entry it made
  try {
    hashes.reset(new std::uint32_t[threes]);
    owner.reset(new unsigned char[threes]);
    for (std::size_t p = 0; p < parts; ++p) {
      tables[p] = std::make_unique<Table>();
      made[p] = std::make_unique<std::vector<std::size_t>>();
    }
    std::vector<std::size_t> noticesIn(parts);
    std::vector<unsigned char> boxed(parts);
    const auto range = [&](std::size_t p) {
      return std::pair{threes * p / parts, threes * (p + 1) / parts};
    };
    // A three makes an entry only where its name's box is not the one before it, so those
    // threes, counted for each part, bound the part's entries.
    std::vector<std::size_t> freshIn(parts * parts);  // for each range, then each part
    if (!runParallel(parts, [&](std::size_t p) {
          std::size_t skipped = 0;
          bool anyBox = false;
          std::size_t fresh[maxParts] = {};
          for (auto [i, end] = range(p); i < end; ++i) {
            const Value& nm = nameAt(i);
            if (!nm.isText()) {
              owner[i] = noPart;
              ++skipped;
              continue;
            }
            for (std::size_t j = 3 * i + 1; j < 3 * i + 3 && j < k.size(); ++j) anyBox |= k[j].boxAddress() != nullptr;
            hashes[i] = foldedHash(nm.chars());
            owner[i] = static_cast<unsigned char>(partOf(hashes[i]));
            fresh[owner[i]] += i == 0 || nameAt(i - 1).boxAddress() != nm.boxAddress();
          }
          noticesIn[p] = skipped;
          boxed[p] = anyBox;
          std::copy(fresh, fresh + parts, freshIn.begin() + static_cast<std::ptrdiff_t>(p * parts));
        }))
      return false;
    for (std::size_t p = 0; p < parts; ++p) {
      if (boxed[p]) return false;
      notices += noticesIn[p];
    }
    const Value none;
    if (!runParallel(parts, [&](std::size_t p) {
          Table& mine = *tables[p];
          std::vector<std::size_t> own;  // the threes that fall to this part
          for (std::size_t i = 0; i < threes; ++i)
            if (owner[i] == p) own.push_back(i);
          std::size_t most = 0;
          for (std::size_t r = 0; r < parts; ++r) most += freshIn[r * parts + p];
          mine.entries.reserve(most);
          made[p]->reserve(most);
          mine.slots.resize(std::bit_ceil(2 * most + 2));
          // The part's threes lie apart in the list: each is fetched some threes ahead, and a
          // new name's box and slot half as far ahead, as in the walk on one thread.
          constexpr std::size_t ahead = 8;
          for (std::size_t j = 0; j < own.size(); ++j) {
            if (j + 2 * ahead < own.size()) prefetch(&nameAt(own[j + 2 * ahead]));
            if (j + ahead < own.size()) {
              const std::size_t later = own[j + ahead];
              const void* box = nameAt(later).boxAddress();
              if (box != nameAt(own[j + ahead - 1]).boxAddress()) {
                prefetch(box);
                prefetchSlot(mine, hashes[later]);
              }
            }
            const std::size_t i = own[j];
            const Value& nm = nameAt(i);
            const std::size_t before = mine.entries.size();
            Coords& coords = coordsOf(mine, nm, [&] { return hashes[i]; });
            if (mine.entries.size() != before) made[p]->push_back(i);
            appendPair(coords, 3 * i + 1 < k.size() ? k[3 * i + 1] : none, 3 * i + 2 < k.size() ? k[3 * i + 2] : none);
          }
          mine.lastName = Value();
        }))
      return false;
    std::size_t total = 0;
    for (const auto& m : tables) total += m->entries.size();
    maker.reset(new unsigned char[threes]);
    // The entries' fresh pages are taken side by side before the entries are made in them.
    t.entries.reserve(total);
    takePages(t.entries.data(), total * sizeof(Entry), parts);
    t.entries.resize(total);
  } catch (const std::bad_alloc&) {
    std::vector<Entry>().swap(t.entries);
    return false;
  }
  // Nothing below asks for memory or throws. Each range of threes puts the entries its threes
  // made into place, in order, after those of the ranges before it.
  const auto begins = [threes, parts](std::size_t r) { return threes * r / parts; };
  runParallel(parts, [&](std::size_t r) {
    const std::size_t from = begins(r), to = begins(r + 1);
    std::fill(maker.get() + from, maker.get() + to, noPart);
    std::size_t next[maxParts];
    std::size_t at = 0;
    for (std::size_t p = 0; p < parts; ++p) {
      const std::vector<std::size_t>& m = *made[p];
      const auto first = std::lower_bound(m.begin(), m.end(), from);
      next[p] = static_cast<std::size_t>(first - m.begin());
      at += next[p];
      for (auto i = first; i != m.end() && *i < to; ++i) maker[*i] = static_cast<unsigned char>(p);
    }
    for (std::size_t i = from; i < to; ++i)
      if (const unsigned char p = maker[i]; p != noPart) t.entries[at++] = std::move(tables[p]->entries[next[p]++]);
  });
  for (const auto& m : tables) t.nameChars += m->nameChars;
  runParallel(parts, [&](std::size_t p) { tables[p].reset(); made[p].reset(); });
  t.indexStale = true;
  for (std::size_t n = 0; n < notices; ++n) printLine(U"Some entities were not converted");
  return true;
}

void collectPoints(const ValueList& k, std::size_t parts) {
  // Below some hundred thousand threes another thread costs more than it saves.
  if (parts == 0) parts = k.size() >= 3 * (std::size_t{1} << 17) ? workerCount() : 1;
  if (collectSideBySide(k, parts)) return;
  // A drawing of new names (layer "0" gives one per vertex) would wait for memory at every
  // lookup: the names some threes ahead are hashed now and their slots fetched meanwhile.
  // Threes of one polyline share the box of their name, and take the last-name shortcut.
  constexpr std::size_t ahead = 8;
  struct Hashed {
    const void* box = nullptr;
    std::uint32_t hash = 0;
  };
  Hashed hashed[ahead];
  std::size_t step = 0;
  const void* lastLater = nullptr;  // the box of the name looked at ahead one three before
  Table& t = table();
  // Every three may start an entry, as on layer "0", where each does: room for that many at
  // once rather than regrowing, which writes every page of the table some twice over. The
  // part never used is never touched.
  try {
    t.entries.reserve(t.entries.size() + k.size() / 3 + 1);
  } catch (const std::bad_alloc&) {
    // Only a saving: without the room the table grows as it goes, as far as memory allows.
  }
  ListCursor c{&k, 0};
  forskip(c, 3, [&](ListCursor& cur) {
    Hashed& pending = hashed[step++ % ahead];
    const Hashed mine = pending;
    const Value& later = cur.at(3 * ahead);
    pending = {};
    if (const void* box = later.boxAddress(); box != lastLater) {
      lastLater = box;
      if (box && later.isText()) {
        pending = {box, foldedHash(later.chars())};
        prefetchSlot(t, pending.hash);
      }
    }
    const Value& nm = cur.at(0);
    if (!nm.isText()) {
      printLine(U"Some entities were not converted");
      return;
    }
    Coords& coords = coordsOf(t, nm, [&nm, &mine] {
      return mine.box == nm.boxAddress() ? mine.hash : foldedHash(nm.chars());
    });
    appendPair(coords, cur.at(1), cur.at(2));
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

bool onlyNumbers(const Coords& coords) {
  // Numbers are the values that hold no box, but for the missing value; this asks no kind.
  for (const Value& v : coords)
    if (v.boxAddress() || v.isNone()) return false;
  return true;
}

// Values from .. to of a list of numbers only, as the bytes of their text line: written
// straight as ASCII, the same bytes the text line would encode to, with no text in between,
// a block of values at a time. The separator goes in front of each value but the list's first.
void appendNumbers(std::string& out, const Coords& coords, std::size_t from, std::size_t to) {
  constexpr std::size_t perBlock = 64;
  char block[perBlock * (maxDoubleChars + 1)];
  for (std::size_t i = from; i < to;) {
    char* o = block;
    for (const std::size_t stop = std::min(to, i + perBlock); i < stop; ++i) {
      if (i) *o++ = ',';
      const Value& v = coords[i];
      o = v.kind() == Kind::Double ? o + doubleChars(v.asDouble(), o)
                                   : std::to_chars(o, o + maxDoubleChars, v.asInteger()).ptr;
    }
    out.append(block, static_cast<std::size_t>(o - block));
  }
}

// A place in the output: an entry, and a value of its list. A piece of the output begins
// inside a line only where the line's list holds numbers only.
struct Mark {
  std::size_t entry;
  std::size_t value;
};

// Room for the usual line (a short name, numbers of some ten digits) saves regrowing.
std::size_t byteGuess(const std::vector<Entry>& entries, Mark from, Mark to) {
  std::size_t guess = 0;
  for (std::size_t e = from.entry; e < to.entry || (e == to.entry && to.value > 0); ++e) {
    const std::size_t first = e == from.entry ? from.value : 0;
    const std::size_t last = e == to.entry ? to.value : entries[e].coords.size();
    if (first == 0) guess += entries[e].name().size() + 4;
    guess += 12 * (last - first);
  }
  return guess;
}

// The bytes of the output from one place to another, appended.
void appendPiece(std::string& out, const std::vector<Entry>& entries, Mark from, Mark to) {
  Text line;
  for (std::size_t e = from.entry; e < to.entry || (e == to.entry && to.value > 0); ++e) {
    const Entry& entry = entries[e];
    const std::size_t size = entry.coords.size();
    const std::size_t first = e == from.entry ? from.value : 0;
    const std::size_t last = e == to.entry ? to.value : size;
    // A line cut into pieces holds numbers only; no need to look again.
    const bool numbers = first != 0 || last != size || onlyNumbers(entry.coords);
    if (!numbers) textLine(line, entry);
    // Encoding belonged to the write; a failure to find memory for it is reported there.
    TraceScope write("write", false);
    if (!numbers) {
      appendForFile(out, line);
      continue;
    }
    if (first == 0) {
      appendForFile(out, entry.name());
      out += " [";
    }
    appendNumbers(out, entry.coords, first, last);
    if (last == size) out += "]\r\n";
  }
}

// Below this many values a piece is not worth a thread of its own.
constexpr std::size_t leastPiece = std::size_t{1} << 15;

// Below this many entries their weights are summed on one thread.
constexpr std::size_t leastRun = std::size_t{1} << 16;

// Where pieces of about even work begin, in order, and the end: each entry weighs its name
// and its values, whose sum is set in total. The given count of pieces, or for 0 a few per
// thread when the table is large enough. Runs of entries are weighed side by side, and each
// run then finds the cuts that fall in it.
std::vector<Mark> pieceBounds(const std::vector<Entry>& entries, std::size_t pieces, std::size_t& total) {
  const std::size_t n = entries.size();
  const std::size_t runs = n >= leastRun ? 2 * workerCount() : 1;
  const auto runStart = [n, runs](std::size_t r) { return n * r / runs; };
  const auto weight = [&entries](std::size_t e) { return 1 + entries[e].coords.size(); };
  std::vector<std::size_t> before(runs + 1, 0);  // the weight of the runs before each
  runParallel(runs, [&](std::size_t r) {
    std::size_t sum = 0;
    for (std::size_t e = runStart(r); e < runStart(r + 1); ++e) sum += weight(e);
    before[r + 1] = sum;
  });
  for (std::size_t r = 0; r < runs; ++r) before[r + 1] += before[r];
  total = before[runs];
  if (pieces == 0) pieces = workerCount() == 1 ? 1 : std::min(2 * workerCount(), total / leastPiece);
  const auto target = [&total, pieces](std::size_t p) { return total / pieces * p + total % pieces * p / pieces; };
  // The cut of each piece but the first; none for a target past the last entry.
  std::vector<std::optional<Mark>> cuts(pieces);
  runParallel(runs, [&](std::size_t r) {
    std::size_t e = runStart(r), weightBefore = before[r];
    std::size_t checked = n;
    bool numbers = false;
    for (std::size_t p = 1; p < pieces; ++p) {
      const std::size_t t = target(p);
      if (t < before[r] || t >= before[r + 1]) continue;
      while (weightBefore + weight(e) <= t) weightBefore += weight(e++);
      Mark cut{e, 0};
      if (t > weightBefore + 1) {
        if (checked != e) numbers = onlyNumbers(entries[checked = e].coords);
        cut = numbers ? Mark{e, t - weightBefore - 1} : Mark{e + 1, 0};
      }
      cuts[p] = cut;
    }
  });
  std::vector<Mark> bounds{{0, 0}};
  for (std::size_t p = 1; p < pieces && cuts[p]; ++p) {
    const Mark& cut = *cuts[p];
    const Mark& last = bounds.back();
    if (cut.entry > last.entry || (cut.entry == last.entry && cut.value > last.value)) bounds.push_back(cut);
  }
  const Mark end{n, 0};
  if (bounds.back().entry < end.entry) bounds.push_back(end);
  else bounds.back() = end;  // a cut at the very end adds no piece
  return bounds;
}

// The pieces side by side, each into a text of its own, then copied into place; false when
// a task failed (out of memory, say). Tasks only read the table: its values share boxes
// whose counts are not atomic.
bool joinedPieces(std::string& out, const std::vector<Entry>& entries, const std::vector<Mark>& bounds,
                  std::size_t weight) {
  std::vector<std::string> parts(bounds.size() - 1);
  const bool done = runParallel(parts.size() + 1, [&](std::size_t t) {
    if (t == 0) {
      // Touching fresh pages costs about as much as filling them again, so the output's
      // room is made on one thread while the others write the pieces. The names' lengths
      // come from the table: reading each name would cost a cache miss per entry here. Each
      // entry's weight is one more than its count of values.
      out.resize(table().nameChars + 4 * entries.size() + 12 * (weight - entries.size()));
      return;
    }
    const std::size_t p = t - 1;
    // Built in a text of the task's own: side by side in the vector, the headers of
    // neighbouring pieces would share a cache line that both threads write at every value.
    std::string part;
    part.reserve(byteGuess(entries, bounds[p], bounds[p + 1]));
    appendPiece(part, entries, bounds[p], bounds[p + 1]);
    parts[p] = std::move(part);
  });
  if (!done) return false;
  std::vector<std::size_t> at(parts.size() + 1, 0);
  for (std::size_t p = 0; p < parts.size(); ++p) at[p + 1] = at[p] + parts[p].size();
  if (at.back() > out.size()) std::string().swap(out);  // more than the guess: room anew, not a copy
  out.resize(at.back());
  return runParallel(parts.size(), [&](std::size_t p) {
    std::copy(parts[p].begin(), parts[p].end(), out.begin() + static_cast<std::ptrdiff_t>(at[p]));
    std::string().swap(parts[p]);
  });
}

}  // namespace

std::string tableBytes(std::size_t pieces) {
  const std::vector<Entry>& entries = table().entries;
  std::size_t weight = 0;
  const std::vector<Mark> bounds = pieceBounds(entries, pieces, weight);
  std::string out;
  if (bounds.size() > 2) {
    try {
      if (joinedPieces(out, entries, bounds, weight)) return out;
    } catch (const std::bad_alloc&) {
      // Not enough memory for the pieces and the output together: done again below.
    }
    std::string().swap(out);
  }
  // One piece, or the pieces failed: all of it on this thread, where a failure (out of
  // memory, say) is reported with the trace it has always had.
  const Mark end{entries.size(), 0};
  out.reserve(byteGuess(entries, {0, 0}, end));
  appendPiece(out, entries, {0, 0}, end);
  return out;
}

Text makeLines(const ValueList& k) {
  collectPoints(k, 0);
  return tableText();
}

Text makeLines(ValueList&& k) {
  collectPoints(k, 0);
  // Nothing reads the point list after the walk; its memory is better spent on the text.
  ValueList().swap(k);
  return tableText();
}

std::string makeLineBytes(ValueList&& k, std::size_t parts) {
  collectPoints(k, parts);
  ValueList().swap(k);
  return tableBytes(0);
}

}  // namespace dxf
