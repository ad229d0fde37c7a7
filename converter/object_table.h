#pragma once
// The object table and the output text.
#include <cstdint>
#include <functional>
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

struct Entry {
  Value nameText;  // a text value; shares its box with the point list it came from
  ValueList coords;
  Chars name() const { return nameText.chars(); }
};

// The global table; convert empties it at its start.
void resetBlocks();
const std::vector<Entry>& blocks();

// The coordinate list of the name's entry, a new entry when the name is new. The name given
// as a text value keeps sharing its box with the point list it came from.
ValueList& getblk(const Value& str);
ValueList& getblk(const Text& str);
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
