/*
 * Tests how the DXF reader names the objects it puts in its point list and which parts of a DXF
 * text it reads. The ObjectName tests drive formObjectName, appendName and numberNames directly on
 * a DxfState, one round per vertex, and check the final name and the object counter. The reading
 * tests build texts with Dxf whose vertices carry a BYBLOCK group, so each vertex adds only its
 * name, and compare the resulting list of names.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "converter/dxf_reader.h"
#include "converter/failure.h"
#include "tests/unit/dxf_fixture.h"

using namespace dxf;
using dxftest::Dxf;

namespace {

// Anything in the point list that is not text shows as a marker, so a stray coordinate or other
// value makes the comparison fail visibly.
std::vector<Text> names(const ValueList& plist) {
  std::vector<Text> out;
  for (const Value& v : plist) out.push_back(v.isText() ? v.chars() : U"<not a text>");
  return out;
}

// The name as the point list finally holds it: formed, appended (by the LWPOLYLINE rule set
// with all white space removed, by the classic one as formed) and numbered.
Text appendedName(DxfState& s, bool lw) {
  formObjectName(s);
  if (lw) trimAll(s.objname);
  appendName(s, s.objname);
  numberNames(s);
  return s.plist.back().chars();
}

}  // namespace

TEST(ObjectName, TableOfExamples) {
  struct Row {
    bool lw;
    Text layer;
    Text newname;
    std::int32_t before;
    Text appended;
    std::int32_t after;
  };
  // Worked rows: layer 0 with no new name becomes obj plus the counter, which then rises by one,
  // while any other layer leaves the counter alone. A new name follows a ~ with its white space
  // removed. The LWPOLYLINE rules also strip white space from the whole name, so Door Frames gives
  // DoorFrames and a layer of blanks gives an empty name; the classic rules keep the layer as
  // written, and only the exact text 0 counts as layer 0.
  const Row rows[] = {
      {true, U"Walls", U"", 1, U"Walls", 1},
      {true, U"Door Frames", U"", 1, U"DoorFrames", 1},
      {true, U"0", U"", 1, U"obj1", 2},
      {true, U"0", U"Door A", 2, U"obj2~DoorA", 3},
      {true, U"Door Frames", U"Door A", 3, U"DoorFrames~DoorA", 3},
      {true, U" 0", U"", 3, U"0", 3},
      {true, U"Walls", U"Door\n1000\nA", 3, U"Walls~Door1000A", 3},
      {true, U"Walls", U"  ", 3, U"Walls~", 3},
      {true, U"   ", U"", 3, U"", 3},
      {false, U"Wall Outline", U"North Wall", 1, U"Wall Outline~NorthWall", 1},
      {false, U" 0", U"", 1, U" 0", 1},
      {false, U"00", U"", 1, U"00", 1},
      {false, U"0 ", U"", 1, U"0 ", 1},
      {false, U"Walls", U"\t\r\n", 1, U"Walls~", 1},
  };
  for (const Row& r : rows) {
    DxfState s;
    s.layername = r.layer;
    s.newname = r.newname;
    s.countObj = r.before;
    const Text got = appendedName(s, r.lw);
    EXPECT_EQ(got, r.appended) << toUtf8(r.layer) << " / " << toUtf8(r.newname);
    EXPECT_EQ(s.countObj, r.after) << toUtf8(r.layer);
    EXPECT_EQ(s.layername, r.layer) << "the layer text is copied, not changed";
  }
}

TEST(ObjectName, ClassicVerticesShareOneNewnameThatTheFirstTrims) {
  DxfState s;
  // The new name is shared by all vertices: the first call trims it in place to empty, so only the
  // first vertex carries the trailing ~.
  s.newname = U"  ";
  s.layername = U"Walls";
  std::vector<Text> got;
  for (int i = 0; i < 3; ++i) got.push_back(appendedName(s, false));
  EXPECT_EQ(got, (std::vector<Text>{U"Walls~", U"Walls", U"Walls"}));

  DxfState z;
  z.layername = U"0";
  z.newname = U"North Wall";
  // Three vertices on layer 0 each take the next counter value, with numberNames run once after
  // all three, leaving the counter at 4 and the shared new name trimmed.
  for (int i = 0; i < 3; ++i) {
    formObjectName(z);
    appendName(z, z.objname);
  }
  numberNames(z);
  EXPECT_EQ(names(z.plist), (std::vector<Text>{U"obj1~NorthWall", U"obj2~NorthWall", U"obj3~NorthWall"}));
  EXPECT_EQ(z.countObj, 4);
  EXPECT_EQ(z.newname, U"NorthWall");
}

TEST(ObjectName, EqualNamesShareOneBoxAndOthersDoNot) {
  DxfState s;
  // Appending equal texts reuses one stored box; WALLS differs in case and gets its own.
  appendName(s, U"Walls");
  appendName(s, U"Walls");
  appendName(s, U"WALLS");  // equal under case folding but not the same characters
  appendName(s, U"Walls");
  ASSERT_EQ(s.plist.size(), 4u);
  EXPECT_EQ(s.plist[0].box(), s.plist[1].box());
  EXPECT_NE(s.plist[1].box(), s.plist[2].box());
  EXPECT_EQ(names(s.plist), (std::vector<Text>{U"Walls", U"Walls", U"WALLS", U"Walls"}));
}

// A classic vertex whose text before the 10 group holds "BYBL" appends only its name, so
// these drawings show which polylines a reading reached without any coordinate.
namespace {

Dxf& skippedPolyline(Dxf& d, std::string_view layer, int vertices) {
  d.g(0, "POLYLINE").g(8, layer).g(66, "1").g(70, "1");
  for (int i = 0; i < vertices; ++i) d.g(0, "VERTEX").g(8, layer).g(6, "BYBLOCK").g(10, "1.0").g(20, "2.0");
  return d.g(0, "SEQEND").g(8, layer);
}

}  // namespace

TEST(FromDxfText, TopRuleStartsAfterTheFirstEntitiesLine) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Text> expected;
  };
  // The expected lists hold one name per vertex of each polyline the reading reached and finished.
  std::vector<Case> cases;
  {
    Dxf d;
    d.g(0, "SECTION").g(2, "BLOCKS");
    skippedPolyline(d, "InBlock", 1);
    d.g(0, "ENDSEC").beginEntities();
    skippedPolyline(d, "A", 2);
    skippedPolyline(d, "B", 1);
    d.endFile();
    cases.push_back({"blocks before the entities are not read", d.bytes(), {U"A", U"A", U"B"}});
  }
  {
    Dxf d;
    d.g(0, "SECTION").g(2, "entities");
    skippedPolyline(d, "A", 1);
    cases.push_back({"section name in lower case", d.bytes(), {U"A"}});
  }
  {
    Dxf d;
    d.g(0, "SECTION").line("  2").line("ENTITIES ");
    skippedPolyline(d, "A", 1);
    cases.push_back({"ENTITIES not followed by a line feed", d.bytes(), {}});
  }
  {
    Dxf d;
    d.g(0, "TABLE").g(2, "LAYER").g(2, "Old entities").g(0, "ENDTAB").g(0, "SECTION").g(2, "BLOCKS");
    skippedPolyline(d, "InBlock", 1);
    d.g(0, "ENDSEC").beginEntities();
    skippedPolyline(d, "A", 1);
    cases.push_back({"a layer line ending in entities starts the reading early", d.bytes(), {U"InBlock", U"A"}});
  }
  {
    Dxf d;
    d.g(0, "SECTION").g(2, "HEADER").g(1, "made with lwpolyline support").g(0, "ENDSEC").beginEntities();
    skippedPolyline(d, "A", 1);
    cases.push_back({"LWPOLYLINE anywhere chooses the LWPOLYLINE rules", d.bytes(), {}});
  }
  {
    Dxf d;
    d.beginEntities();
    skippedPolyline(d, "A", 1);
    d.g(0, "POLYLINE").g(8, "NoEnd").g(70, "1").g(0, "VERTEX").g(8, "NoEnd").g(6, "BYBLOCK").g(10, "1").g(20, "2");
    d.endFile();
    cases.push_back({"a polyline without SEQEND appends nothing", d.bytes(), {U"A"}});
  }
  cases.push_back({"empty text", "", {}});
  // The texts go through fromUtf8Lossless and fromDxfText, so no file is involved.
  for (const Case& c : cases) EXPECT_EQ(names(fromDxfText(fromUtf8Lossless(c.text))), c.expected) << c.what;
}

TEST(FromDxf, EveryLineEndReadsLikeALineFeed) {
  Dxf d;
  d.beginEntities();
  skippedPolyline(d, "A", 2);
  skippedPolyline(d, "B", 1);
  const std::string lf = d.bytes();
  const auto path = std::filesystem::temp_directory_path() / "dxf_reader_test_line_ends.dxf";
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string bytes;
    // Every line feed of the LF text becomes the chosen end; binary mode keeps the bytes exactly
    // as written.
    for (char c : lf) bytes += c == '\n' ? std::string(end) : std::string(1, c);
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(names(fromDxf(fromUtf8Lossless(path.string()))), (std::vector<Text>{U"A", U"A", U"B"}))
        << (end[0] == '\r' && end[1] ? "CR LF" : end[0] == '\r' ? "CR" : "LF");
  }
  std::filesystem::remove(path);
}

TEST(FromDxf, FileThatCannotBeOpenedFailsInRead) {
  // The test expects fromDxf to report the opening failure itself, with fromDxf as the only stack
  // entry and read as the place.
  try {
    fromDxf(U"/no/such/dir/drawing.dxf");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.category, U"Access Error");
    EXPECT_EQ(f.where, "read");
    EXPECT_EQ(f.stack, (std::vector<std::string>{"fromDxf"}));
  }
}
