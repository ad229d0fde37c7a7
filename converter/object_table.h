#pragma once
// The object table and the output text.
#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "converter/value.h"

namespace dxf {

// Stride loop over a list: body sees the cursor position; values past the end read as none.
struct ListCursor {
  const ValueList* list;
  std::size_t pos;
  const Value& at(std::size_t offset) const;  // none beyond the end
};
void forskip(ListCursor& cursor, std::int32_t skipNum, const std::function<void(ListCursor&)>& body);

// An entry's coordinate list. One pair is held in the list itself: most entries of a drawing
// on layer "0" hold just that, and a million lists with memory of their own cost a million
// allocations, which threads making them at once can spend waiting on each other.
class Coords {
 public:
  Coords() noexcept {}
  Coords(const Coords& o);
  Coords(Coords&& o) noexcept;
  Coords& operator=(const Coords& o);
  Coords& operator=(Coords&& o) noexcept;
  ~Coords();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::size_t capacity() const { return capacity_; }
  Value* data() { return onHeap() ? heap_ : std::launder(reinterpret_cast<Value*>(room_)); }
  const Value* data() const { return onHeap() ? heap_ : std::launder(reinterpret_cast<const Value*>(room_)); }
  Value* begin() { return data(); }
  Value* end() { return data() + size_; }
  const Value* begin() const { return data(); }
  const Value* end() const { return data() + size_; }
  Value& operator[](std::size_t i) { return data()[i]; }
  const Value& operator[](std::size_t i) const { return data()[i]; }

  void reserve(std::size_t n);  // throws std::bad_alloc
  void push_back(const Value& v);
  void clear() noexcept;

 private:
  static constexpr std::uint32_t held = 2;
  bool onHeap() const { return capacity_ > held; }
  void moveTo(std::size_t n);  // to memory of its own for n values
  union {
    Value* heap_;
    alignas(Value) unsigned char room_[held * sizeof(Value)];
  };
  std::uint32_t size_ = 0, capacity_ = held;
};

struct Entry {
  Value nameText;  // a text value; shares its box with the point list it came from
  Coords coords;
  Chars name() const { return nameText.chars(); }
};

// The global table; convert empties it at its start.
void resetBlocks();
const std::vector<Entry>& blocks();

// The coordinate list of the name's entry, a new entry when the name is new. The name given
// as a text value keeps sharing its box with the point list it came from.
Coords& getblk(const Value& str);
Coords& getblk(const Text& str);
void addToString(const Value& nm, const Value& x, const Value& y);
void addToString(const Text& nm, const Value& x, const Value& y);
// Fills the table from the point list, printing the notice for every three that does not
// begin with a name, and returns the output text. The second form frees the list it is
// handed as soon as the table holds its values.
Text makeLines(const ValueList& k);
Text makeLines(ValueList&& k);
// encodeForFile(makeLines(k)) made a line at a time, without the whole text in between. The
// threes are gathered in `parts` parts side by side (0: as many as the list's length is
// worth); any count gives the same table, bytes and notices.
std::string makeLineBytes(ValueList&& k, std::size_t parts = 0);
// The bytes of the output lines of the table as it stands, made in that many pieces side by
// side (0: as many as the table's size is worth), then joined; any count gives the same bytes.
std::string tableBytes(std::size_t pieces);

}  // namespace dxf
