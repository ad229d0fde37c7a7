#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "converter/console.h"
#include "converter/files.h"
#include "converter/object_table.h"
#include "tests/unit/dxf_fixture.h"

using namespace dxf;

namespace {

Value t(const char32_t* s) { return Value::text(s); }
Value d(double v) { return Value::real(v); }
Value i(std::int32_t v) { return Value::integer(v); }
Value block(ValueList items) { return Value::list(Kind::Block, std::move(items)); }

using dxftest::CapturedOutput;
using dxftest::sameValues;

}  // namespace

TEST(Forskip, VisitsEveryStrideAndReadsNoneBeyondTheEnd) {
  const ValueList five = {i(1), i(2), i(3), i(4), i(5)};
  ListCursor c{&five, 0};
  ValueList seen;
  forskip(c, 2, [&](ListCursor& cur) {
    seen.push_back(cur.at(0));
    seen.push_back(cur.at(1));
  });
  EXPECT_TRUE(sameValues(seen, {i(1), i(2), i(3), i(4), i(5), Value::none()}));
  EXPECT_EQ(c.pos, 0u) << "the cursor is back at its start";

  const ValueList empty;
  ListCursor e{&empty, 0};
  int runs = 0;
  forskip(e, 3, [&](ListCursor&) { ++runs; });
  EXPECT_EQ(runs, 0);

  ListCursor late{&five, 1};
  std::vector<std::size_t> at;
  forskip(late, 3, [&](ListCursor& cur) { at.push_back(cur.pos); });
  EXPECT_EQ(at, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(late.pos, 1u);

  // The cursor is read anew at every step, so a body that moves it moves the walk.
  ListCursor moved{&five, 0};
  at.clear();
  forskip(moved, 1, [&](ListCursor& cur) {
    at.push_back(cur.pos);
    if (cur.pos == 0) cur.pos = 3;
  });
  EXPECT_EQ(at, (std::vector<std::size_t>{0, 4}));
}

TEST(Coords, HoldAPairInPlaceAndMoreOnTheHeapThroughCopiesMovesAndClears) {
  // Boxed values among them: a count raised or dropped once too often shows under the
  // sanitizers and valgrind.
  const ValueList pool = {t(U"Walls"), d(1.5), block({i(1), t(U"x")}), i(-7), t(U"\u00e9"), d(-0.0), i(9)};
  for (std::size_t n = 0; n <= pool.size(); ++n) {
    SCOPED_TRACE(n);
    const ValueList want(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
    Coords c;
    for (std::size_t k = 0; k < n; ++k) c.push_back(pool[k]);
    ASSERT_TRUE(sameValues(c, want));
    EXPECT_GE(c.capacity(), n);

    Coords copy(c);
    EXPECT_TRUE(sameValues(copy, want));
    Coords moved(std::move(copy));
    EXPECT_TRUE(sameValues(moved, want));
    EXPECT_TRUE(copy.empty()) << "a list moved from is empty";
    copy.push_back(d(3.0));
    EXPECT_TRUE(sameValues(copy, {d(3.0)})) << "and takes values again";

    Coords assigned;
    assigned.push_back(t(U"old"));
    for (int k = 0; k < 3; ++k) assigned.push_back(i(k));  // on the heap before
    assigned = c;
    EXPECT_TRUE(sameValues(assigned, want));
    Coords small;
    small.push_back(i(5));
    small = std::move(assigned);
    EXPECT_TRUE(sameValues(small, want));
    small = small;
    EXPECT_TRUE(sameValues(small, want)) << "assigned to itself";

    if (n > 0) {
      // A value of the list's own, pushed when it is full, survives the move to more room.
      while (c.size() < c.capacity()) c.push_back(i(0));
      const std::size_t before = c.size();
      c.push_back(c[0]);
      EXPECT_TRUE(identical(c[before], pool[0]));
    }
    const std::size_t room = c.capacity();
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(c.capacity(), room) << "clearing keeps the room";
  }
  for (const Value& v : pool)
    if (v.isText()) EXPECT_FALSE(v.chars().empty()) << "the values pushed are still whole";
}

TEST(ObjectTable, NamesEqualUnderCaseFoldingShareTheEntryFirstMet) {
  resetBlocks();
  addToString(U"Walls", d(0), d(1));
  addToString(U"Walls2", d(2), d(3));
  addToString(U"WALLS", d(4), d(5));
  addToString(U"walls ", d(6), d(7));
  addToString(U"", d(8), d(9));
  addToString(U"", d(10), d(11));
  ASSERT_EQ(blocks().size(), 4u);
  EXPECT_EQ(blocks()[0].name(), U"Walls");
  EXPECT_TRUE(sameValues(blocks()[0].coords, {d(0), d(1), d(4), d(5)}));
  EXPECT_EQ(blocks()[1].name(), U"Walls2");
  EXPECT_EQ(blocks()[2].name(), U"walls ");
  EXPECT_EQ(blocks()[3].name(), U"");
  EXPECT_TRUE(sameValues(blocks()[3].coords, {d(8), d(9), d(10), d(11)}));

  Coords& walls = getblk(U"wAlLs");
  walls.push_back(i(7));
  EXPECT_EQ(blocks()[0].coords.size(), 5u) << "getblk hands out the entry's own list";
  EXPECT_EQ(blocks().size(), 4u);

  resetBlocks();
  EXPECT_TRUE(blocks().empty());
  EXPECT_TRUE(getblk(U"Walls").empty()) << "a new table forgets the old entries";
}

TEST(ObjectTable, BracketedListsAreSplicedOneLevelOtherValuesStayWhole) {
  struct Case {
    const char* what;
    Value x, y;
    ValueList coords;
  };
  const Value paren = Value::list(Kind::Paren, {i(1), i(2)});
  const Value inner = block({i(1), i(2)});
  const Case cases[] = {
      {"a list of two", block({i(1), i(2)}), i(3), {i(1), i(2), i(3)}},
      {"the empty list", block({}), i(3), {i(3)}},
      {"a list inside a list", block({inner, i(5)}), i(3), {inner, i(5), i(3)}},
      {"a value list in parentheses", paren, i(3), {paren, i(3)}},
      {"the missing value and a text", Value::none(), t(U"Walls"), {Value::none(), t(U"Walls")}},
  };
  for (const Case& c : cases) {
    resetBlocks();
    addToString(U"A", c.x, c.y);
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_TRUE(sameValues(blocks()[0].coords, c.coords)) << c.what;
  }
}

TEST(ObjectTable, ManyDistinctNamesEachFindTheirOwnEntry) {
  resetBlocks();
  constexpr int n = 100000;
  ValueList k;
  k.reserve(3 * n + 6);
  for (int j = 1; j <= n; ++j) {
    k.push_back(Value::text(U"obj" + fromAscii(std::to_string(j))));
    k.push_back(i(j));
    k.push_back(i(-j));
  }
  k.push_back(t(U"OBJ77"));
  k.push_back(i(0));
  k.push_back(i(0));
  for (int j = 0; j < 3 * n; j += 3) addToString(k[j].chars(), k[j + 1], k[j + 2]);
  addToString(U"OBJ77", i(0), i(0));
  ASSERT_EQ(blocks().size(), static_cast<std::size_t>(n));
  for (int j : {1, 2, 77, 4242, n}) {
    const Entry& e = blocks()[j - 1];
    EXPECT_EQ(e.name(), U"obj" + fromAscii(std::to_string(j)));
    ASSERT_GE(e.coords.size(), 2u);
    EXPECT_EQ(e.coords[0].asInteger(), j);
  }
  EXPECT_EQ(blocks()[76].coords.size(), 4u);
}

TEST(MakeLines, WritesOneLinePerEntryInFirstMetOrder) {
  CapturedOutput out;
  resetBlocks();
  const ValueList k = {t(U"Walls"),      d(0.0), d(0.0),  t(U"Walls"), d(10.0),   d(0.0),
                       t(U"DoorFrames"), d(2.5), i(0),    t(U"walls"), d(10.0),   d(5.0),
                       t(U"obj1"),       d(1e17), d(0.00001)};
  const Text text = makeLines(k);
  EXPECT_EQ(text, U"Walls [0.0,0.0,10.0,0.0,10.0,5.0]\nDoorFrames [2.5,0]\nobj1 [1.0e17,0.00001]\n");
  EXPECT_EQ(encodeForFile(text).size(), 78u);
  EXPECT_EQ(out.bytes, "");
  EXPECT_EQ(k.size(), 15u) << "the point list is read, not changed";
}

TEST(MakeLines, ThreesThatDoNotBeginWithANameGiveOneNoticeEach) {
  struct Case {
    const char* what;
    ValueList k;
    Text text;
    int notices;
  };
  const Case cases[] = {
      {"a skipped classic vertex shifts the threes",
       {t(U"Walls"), d(0.0), d(0.0), t(U"Walls"), t(U"Walls"), d(10.0), d(5.0), t(U"Walls"), d(0.0), d(5.0)},
       U"Walls [0.0,0.0,\"Walls\",10.0]\n", 2},
      {"a name without its values", {t(U"A"), d(1.0), d(2.0), t(U"B")}, U"A [1.0,2.0]\nB [none,none]\n", 0},
      {"a name with one value", {t(U"A"), d(1.0), d(2.0), t(U"B"), d(3.0)}, U"A [1.0,2.0]\nB [3.0,none]\n", 0},
      {"a list begins with a number", {d(1.0), t(U"A"), d(2.0), d(3.0)}, U"", 2},
      {"words and the missing value are not names",
       {Value::word(Kind::Word, U"A"), i(1), i(2), Value::none(), i(1), i(2), t(U"A"), i(1), i(2)}, U"A [1,2]\n", 2},
      {"blanks inside a text value become commas too",
       {t(U"Rooms~Kitchen"), i(1002), t(U" 1000 Kitchen 1002 ")}, U"Rooms~Kitchen [1002,\",1000,Kitchen,1002,\"]\n", 0},
      {"a name's own blanks stay", {t(U"Wall Outline"), d(1.0), d(2.0)}, U"Wall Outline [1.0,2.0]\n", 0},
      {"lists among the coordinates", {t(U"A"), block({i(1), i(2)}), i(3), t(U"B"), block({}), i(3),
                                       t(U"C"), block({block({i(1), i(2)}), i(5)}), i(3)},
       U"A [1,2,3]\nB [3]\nC [[1,2],5,3]\n", 0},
      {"the empty point list", {}, U"", 0},
  };
  for (const Case& c : cases) {
    CapturedOutput out;
    resetBlocks();
    EXPECT_EQ(makeLines(c.k), c.text) << c.what;
    std::string want;
    for (int n = 0; n < c.notices; ++n) want += "Some entities were not converted\r\n";
    EXPECT_EQ(out.bytes, want) << c.what;
  }
}

TEST(MakeLines, HandedOverListGivesTheSameTextAndIsFreed) {
  CapturedOutput out;
  ValueList k = {t(U"Walls"), d(0.0), d(1.0), t(U"WALLS"), i(3), i(4), d(9.0)};
  resetBlocks();
  const Text kept = makeLines(k);
  resetBlocks();
  const Text moved = makeLines(std::move(k));
  EXPECT_EQ(kept, moved);
  EXPECT_EQ(moved, U"Walls [0.0,1.0,3,4]\n");
  EXPECT_TRUE(k.empty());  // NOLINT(bugprone-use-after-move): the list is emptied on purpose
  EXPECT_EQ(out.bytes, "Some entities were not converted\r\nSome entities were not converted\r\n");
}

TEST(MakeLines, FileBytesAreTheEncodedText) {
  // Names and texts that need escapes, wide characters and line feeds, a long line, notices.
  ValueList k = {t(U"Walls"), d(0.5), d(-1e-7), t(U"\u00C9tage~K\u00FCche"), i(1), t(U"a\nb\nc\nd"),
                 i(7), t(U"walls"), d(3.0), t(U"\U0001F600"), block({i(1), t(U"\u20AC x")}), d(2.0)};
  for (int n = 0; n < 3000; ++n) {
    k.push_back(t(U"Long"));
    k.push_back(d(n * 0.25));
    k.push_back(i(n));
  }
  CapturedOutput out;
  resetBlocks();
  const std::string want = encodeForFile(makeLines(k));
  const std::string notices = out.bytes;
  out.bytes.clear();
  resetBlocks();
  EXPECT_EQ(makeLineBytes(std::move(k)), want);
  EXPECT_EQ(out.bytes, notices);
  EXPECT_TRUE(k.empty());  // NOLINT(bugprone-use-after-move): the list is emptied on purpose
}

TEST(MakeLines, NumberOnlyLinesGiveTheEncodedTextBytes) {
  // Lines of numbers only are written straight as bytes; every form a number can take, and
  // names that need encoding, must come out as the text line encoded.
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -0.0, 1.0, -2.5, 0.1 + 0.2, 1e-7, 123456789012345678.0, 1e300, -1e-300,
                           inf, -inf, std::nan(""), 5e-324, 4503599627370496.5, 0.000123, 1e22};
  ValueList k;
  for (const double v : values) {
    k.push_back(t(U"N\u00e9\nx"));
    k.push_back(d(v));
    k.push_back(i(-2147483647 - 1));
    k.push_back(t(U"\U0001F600"));
    k.push_back(i(2147483647));
    k.push_back(d(-v));
  }
  k.push_back(t(U"Empty"));
  k.push_back(block({}));
  k.push_back(block({}));
  resetBlocks();
  const std::string want = encodeForFile(makeLines(k));
  resetBlocks();
  EXPECT_EQ(makeLineBytes(std::move(k)), want);
}

TEST(MakeLines, NamesMetAheadFindTheEntriesThatOneLookupAtATimeFinds) {
  // The walk hashes names some threes before their turn. Whatever stands in the way (new
  // names, the same name in another case or another box, threes of one box, wide letters
  // that fold, heads that are no names, the end of the list) it must give the table that
  // looking up each name on its own gives.
  ValueList k;
  Value shared = t(U"Walls");
  for (int j = 0; j < 4000; ++j) {
    const Text digits = fromAscii(std::to_string(j % 700));
    switch (j % 6) {
      case 0: k.push_back(Value::text(U"obj" + digits)); break;
      case 1: k.push_back(Value::text(U"OBJ" + digits)); break;
      case 2: k.push_back(shared); break;
      case 3: k.push_back(Value::text((j % 4 ? U"\u00e9tage" : U"\u00c9TAGE") + digits)); break;
      case 4: k.push_back(j % 4 ? i(j) : Value::word(Kind::Word, U"obj1")); break;
      default: shared = Value::text(j % 4 ? U"Walls" : U"wALLS" + digits); k.push_back(shared); break;
    }
    k.push_back(d(j * 0.5));
    k.push_back(i(-j));
  }
  k.push_back(t(U"obj3"));
  k.push_back(d(1.0));
  CapturedOutput out;
  resetBlocks();
  makeLines(k);
  const std::vector<Entry> walked = blocks();
  resetBlocks();
  auto at = [&k](std::size_t p) { return p < k.size() ? k[p] : Value::none(); };
  for (std::size_t p = 0; p < k.size(); p += 3)
    if (k[p].isText()) addToString(k[p], at(p + 1), at(p + 2));
  ASSERT_EQ(walked.size(), blocks().size());
  for (std::size_t e = 0; e < walked.size(); ++e) {
    ASSERT_EQ(walked[e].name(), blocks()[e].name()) << e;
    ASSERT_TRUE(sameValues(walked[e].coords, blocks()[e].coords)) << toUtf8(walked[e].name());
  }
  EXPECT_GT(walked.size(), 1000u) << "enough names for the index to grow on the way";
}

namespace {

// A point list whose table mixes every kind of line: numbers only (doubles of every form and
// the integer extremes), texts, words, lists, parentheses and the missing value among the
// numbers, names with wide characters and a line feed, the empty name, and an entry holding
// no values at all (its only pair is an empty list twice). The same boxes stand in several
// entries, as shifted names do: a formatting thread that copied a value would race on them.
ValueList mixedPointList() {
  const double inf = std::numeric_limits<double>::infinity();
  const double numbers[] = {0.0, -0.0, 2.5, 0.1 + 0.2, 1e-7, 1e-8, 1e17, 123456789012345678.0, inf, -inf,
                            std::nan(""), 5e-324, 63042.2421, -98359.9057, 1e22};
  const Value odd[] = {t(U"a b"), t(U"say \"x\" {y}"), Value::word(Kind::Word, U"AcDbEntity"), Value::none(),
                       block({i(1), block({i(2), t(U"\u00e9 \U0001F600")})}), Value::list(Kind::Paren, {i(3)})};
  const Value names[] = {t(U"Walls"), t(U"\u00c9tage~K\u00fcche"), t(U""), t(U"\u58c1 \U0001F600"), t(U"N\u00e9\nx"),
                         t(U"Holes")};
  ValueList k;
  for (int n = 0; n < 240; ++n) {
    const Value& name = names[n % 6];
    // Holes holds other values all along, Etage~Kuche now and then; the rest numbers only.
    const bool text = n % 6 == 5 || (n % 6 == 1 && n % 5 == 0);
    k.push_back(name);
    k.push_back(text ? odd[n / 6 % 6] : d(numbers[n % 15]));
    k.push_back(n % 4 ? i(n * 1000003 - 2147483647) : d(numbers[(n + 7) % 15]));
  }
  k.push_back(t(U"Empty"));
  k.push_back(block({}));
  k.push_back(block({}));
  return k;
}

}  // namespace

TEST(TableBytes, AnyNumberOfPiecesGivesTheOneThreadBytes) {
  // Pieces begin inside lines of numbers, at line starts, and (for lines holding other
  // values) move to the line's end; counts beyond the table's values give empty pieces.
  CapturedOutput out;
  resetBlocks();
  const std::string want = encodeForFile(makeLines(mixedPointList()));
  ASSERT_EQ(blocks().size(), 7u);
  std::size_t weight = 0;  // what the split counts: each name and each value
  for (const Entry& e : blocks()) weight += 1 + e.coords.size();
  std::vector<std::size_t> counts;
  for (std::size_t pieces = 0; pieces <= 64; ++pieces) counts.push_back(pieces);
  for (std::size_t pieces : {weight / 3, weight - 1, weight, weight + 1, weight + 7, std::size_t{100000}})
    counts.push_back(pieces);
  for (std::size_t pieces : counts) ASSERT_EQ(tableBytes(pieces), want) << pieces << " pieces";

  resetBlocks();
  EXPECT_EQ(tableBytes(1), "");
  EXPECT_EQ(tableBytes(8), "") << "the empty table";
  getblk(U"Alone");
  EXPECT_EQ(tableBytes(5), "Alone []\r\n") << "one entry with no values";
}

TEST(TableBytes, LargeTablesSplitOnTheirOwnAndGiveTheSameBytes) {
  struct Case {
    const char* what;
    int lines;  // entries of numbers
    int pairsPerLine;
    int textValues;  // of a line holding texts after every tenth line of numbers; 0: none
  };
  const Case cases[] = {
      {"one line of many numbers, cut inside itself", 1, 150000, 0},
      {"many short lines, as on layer \"0\"", 120000, 1, 0},
      {"long lines of numbers among lines of texts", 40, 4000, 500},
      {"so many lines that they are weighed in runs, lines of texts among them", 90000, 3, 40},
  };
  for (const Case& c : cases) {
    resetBlocks();
    for (int line = 0; line < c.lines; ++line) {
      const Value name = Value::text(U"L" + fromAscii(std::to_string(line)));
      Coords& coords = getblk(name);
      for (int p = 0; p < c.pairsPerLine; ++p) {
        coords.push_back(d((line * 7919 + p) * 0.0625 - 5000.0));
        coords.push_back(p % 3 ? i(p - line) : d(1.0 / (p + 1)));
      }
      if (c.textValues && line % 10 == 0) {
        Coords& other = getblk(Value::text(U"T" + fromAscii(std::to_string(line))));
        for (int p = 0; p < c.textValues; ++p) other.push_back(p % 2 ? t(U"a \u00e9") : d(p));
      }
    }
    const std::string want = tableBytes(1);
    for (const std::size_t pieces : {0, 7, 64, 1000})
      EXPECT_EQ(tableBytes(pieces), want) << c.what << ", " << pieces << " pieces";
  }
}

namespace {

// Threes for gathering side by side: new names as on layer "0", names equal under case
// folding in other boxes and cases, one box over many threes, wide letters that fold, heads
// that are no names, and a short last three. Coordinates are numbers, or (withText) now and
// then a text, for which the gathering stays on one thread.
ValueList manyNames(bool withText) {
  ValueList k;
  Value shared = t(U"Walls");
  for (int j = 0; j < 6000; ++j) {
    const Text digits = fromAscii(std::to_string(j % 1500));
    switch (j % 7) {
      case 0: k.push_back(Value::text(U"obj" + digits)); break;
      case 1: k.push_back(Value::text(U"OBJ" + digits)); break;
      case 2: k.push_back(shared); break;
      case 3: k.push_back(Value::text((j % 4 ? U"\u00e9tage" : U"\u00c9TAGE") + digits)); break;
      case 4: k.push_back(j % 3 ? i(j) : d(0.5)); break;
      case 5: shared = Value::text(j % 4 ? U"Walls" : U"wALLS"); k.push_back(shared); break;
      default: k.push_back(Value::text(U"")); break;
    }
    k.push_back(withText && j == 4321 ? t(U"x y") : d(j * 0.25));
    k.push_back(i(-j));
  }
  k.push_back(t(U"obj3"));
  k.push_back(d(1.0));
  return k;
}

struct Gathered {
  std::string bytes;
  std::string printed;
  std::vector<Entry> table;
};

Gathered gatherIn(const ValueList& k, std::size_t parts) {
  CapturedOutput out;
  resetBlocks();
  Gathered g;
  g.bytes = makeLineBytes(ValueList(k), parts);
  g.printed = out.bytes;
  g.table = blocks();
  return g;
}

}  // namespace

TEST(MakeLines, ThreesGatheredInPartsGiveTheOneThreadTableBytesAndNotices) {
  for (const bool withText : {false, true}) {
    const ValueList k = manyNames(withText);
    const Gathered one = gatherIn(k, 1);
    EXPECT_GT(one.table.size(), 2000u);
    EXPECT_NE(one.printed.find("Some entities were not converted"), std::string::npos);
    for (const std::size_t parts : {2u, 3u, 5u, 8u, 13u}) {
      const Gathered split = gatherIn(k, parts);
      EXPECT_EQ(split.bytes, one.bytes) << parts << " parts";
      EXPECT_EQ(split.printed, one.printed) << parts << " parts";
      ASSERT_EQ(split.table.size(), one.table.size()) << parts << " parts";
      for (std::size_t e = 0; e < one.table.size(); ++e) {
        ASSERT_EQ(split.table[e].name(), one.table[e].name()) << e;
        ASSERT_TRUE(sameValues(split.table[e].coords, one.table[e].coords)) << toUtf8(one.table[e].name());
      }
    }
  }
  // A table gathered in parts still finds its names, in any case, and adds new ones once.
  gatherIn(manyNames(false), 4);
  const std::size_t size = blocks().size();
  addToString(t(U"WALLS"), d(7.0), d(8.0));
  addToString(t(U"\u00c9tage17"), d(9.0), d(10.0));
  addToString(t(U"brand new"), d(1.0), d(2.0));
  addToString(t(U"BRAND NEW"), d(3.0), d(4.0));
  ASSERT_EQ(blocks().size(), size + 1);
  EXPECT_EQ(blocks().back().name(), U"brand new");
  EXPECT_TRUE(sameValues(blocks().back().coords, {d(1.0), d(2.0), d(3.0), d(4.0)}));
  for (const Entry& e : blocks()) {
    if (e.name() == U"Walls") EXPECT_TRUE(sameValues({e.coords.end() - 2, e.coords.end()}, {d(7.0), d(8.0)}));
    if (e.name() == U"\u00e9tage17") EXPECT_TRUE(sameValues({e.coords.end() - 2, e.coords.end()}, {d(9.0), d(10.0)}));
  }
}
