/*
 * Unit tests of the classic reading rules in fromDxfText and of the output lines, run on DXF text
 * built with the Dxf fixture. Each table of cases is gathered into a vector and then checked in
 * one loop, so a failure names its case by the what text. The tests cover exact value lists,
 * expected lines and notice counts, the Script Error raised by non-numeric coordinate text, and
 * object numbering on layer 0 at scale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/dxf_reader.h"
#include "converter/failure.h"
#include "tests/unit/dxf_fixture.h"

using namespace dxf;
using dxftest::Dxf;

namespace {

using dxftest::sameValues;

// Coordinates are kept as texts, so the cases feed the reader exact DXF spellings.
const std::vector<Dxf::Point> threePoints = {{"0.0", "0.0"}, {"10.0", "0.0"}, {"10.0", "5.0"}};

Value t(const char32_t* s) { return Value::text(s); }
Value d(double v) { return Value::real(v); }

// Returns the Failure that fromDxfText throws. If none is thrown, it records a non-fatal test
// failure and returns an empty Failure, so the caller's checks fail too.
Failure failureOf(const Dxf& d) {
  try {
    fromDxfText(d.text());
  } catch (const Failure& f) {
    return f;
  }
  ADD_FAILURE() << "no failure";
  return {};
}

}  // namespace

TEST(ClassicRules, PlainPolylineGivesNameAndDoublesPerVertex) {
  Dxf dx;
  dx.beginEntities().polyline("Wall Outline", "1", threePoints).endFile();
  const ValueList plist = fromDxfText(dx.text());
  // Each vertex gives three values: the name, then x, then y.
  EXPECT_TRUE(sameValues(plist, {t(U"Wall Outline"), d(0), d(0), t(U"Wall Outline"), d(10), d(0),
                                 t(U"Wall Outline"), d(10), d(5)}));
  EXPECT_EQ(plist[0].box(), plist[6].box()) << "one boxed name for a polyline on one layer";
  EXPECT_EQ(dxftest::convertText(dx).lines, "Wall Outline [0.0,0.0,10.0,0.0,10.0,5.0]\n");
}

TEST(ClassicRules, OutputLinesOfTheTypicalDrawings) {
  struct Case {
    const char* what;
    Dxf dxf;
    std::string lines;
    // notices is the count that convertText reports along with the lines.
    int notices;
  };
  std::vector<Case> cases;
  {
    Dxf dx;
    dx.beginEntities().polyline("0", "1", threePoints).polyline("0", "1", {{"1", "2"}}).endFile();
    // On layer 0 every vertex becomes its own objN, and the count carries across polylines, so the
    // single vertex of the second polyline is obj4.
    cases.push_back({"layer 0 numbers every vertex, across polylines", dx,
                     "obj1 [0.0,0.0]\nobj2 [10.0,0.0]\nobj3 [10.0,5.0]\nobj4 [1.0,2.0]\n", 0});
  }
  for (const char* skip : {"BYBLOCK", "SEQLINE", "byblock", "seqline"}) {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(8, "Walls").g(66, "1").g(70, "1");
    dx.vertex("Walls", "0", "0");
    dx.g(0, "VERTEX").g(8, "Walls").g(6, skip).g(10, "10").g(20, "0").g(30, "0");
    dx.vertex("Walls", "10", "5").vertex("Walls", "0", "5").g(0, "SEQEND").g(8, "Walls").endFile();
    // After the first vertex's 0.0,0.0, the skipped vertex's name stands where an x belongs and
    // the next vertex's x stands where a y belongs. Two notices come with this.
    cases.push_back({"a vertex with BYBL or SEQ before its 10 keeps only its name", dx,
                     "Walls [0.0,0.0,\"Walls\",10.0]\n", 2});
  }
  // The rule tests the flag text for a digit 1, not a bit. 9 is odd yet lacks a 1, while 16 and
  // 128 hold one.
  for (const char* flag : {"0", "8", "9", "64"}) {
    Dxf dx;
    dx.beginEntities().polyline("Pipes", flag, threePoints).endFile();
    cases.push_back({"a flag without a 1 loses the first vertex", dx, "Pipes [10.0,0.0,10.0,5.0]\n", 0});
  }
  for (const char* flag : {"1", "16", "17", "128"}) {
    Dxf dx;
    dx.beginEntities().polyline("Pipes", flag, threePoints).endFile();
    cases.push_back({"a flag holding a 1 keeps every vertex", dx, "Pipes [0.0,0.0,10.0,0.0,10.0,5.0]\n", 0});
  }
  for (const char* flag : {"1", "0"}) {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(8, "Walls").g(66, "1").g(70, flag);
    dx.g(1001, "PE_URL").g(1000, "door-a.pdf").g(1002, "{").g(1000, "Door A").g(1002, "}");
    for (const auto& [x, y] : threePoints) dx.vertex("Walls", x, y);
    dx.g(0, "SEQEND").g(8, "Walls").endFile();
    // The name is the layer, a tilde, and the 1000 text inside the braces with its blank removed,
    // so "Door A" gives DoorA.
    cases.push_back({"the extended-data name of the header names every vertex (the 1 of 1001 serves a flag 0)",
                     dx, "Walls~DoorA [0.0,0.0,10.0,0.0,10.0,5.0]\n", 0});
  }
  {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(8, "Walls").g(66, "1").g(70, "1");
    dx.vertex("Walls", "0.0", "0.0");
    dx.g(0, "VERTEX").g(8, "Walls").g(62, "10").g(10, "10.0").g(20, "0.0").g(30, "0.0");
    dx.vertex("Walls", "10.0", "5.0").g(0, "SEQEND").endFile();
    // The colour value "10" is taken as the x code, so x is the code line "10" joined to "10.0",
    // which gives 1010.0.
    cases.push_back({"a 10 inside a colour value makes the code line part of x", dx,
                     "Walls [0.0,0.0,1010.0,0.0,10.0,5.0]\n", 0});
  }
  {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(8, "Walls").g(66, "1").g(70, "1");
    for (const auto& [x, y] : threePoints) dx.vertex("Doors", x, y);
    dx.g(0, "SEQEND").g(8, "Walls").endFile();
    cases.push_back({"each vertex is named by its own layer", dx, "Doors [0.0,0.0,10.0,0.0,10.0,5.0]\n", 0});
  }
  {
    // The first spelling, Walls, is kept for the merged object.
    Dxf dx;
    dx.beginEntities().polyline("Walls", "1", {{"0", "0"}}).polyline("WALLS", "1", {{"1", "1"}}).endFile();
    cases.push_back({"names that differ in letter case share one object", dx, "Walls [0.0,0.0,1.0,1.0]\n", 0});
  }
  {
    Dxf dx;
    dx.beginEntities().polyline("N", "1", {{"5", "-0.0"}, {"1e3", "-0"}, {"+1'000,5", " 2.5 "}}).endFile();
    // Blanks are trimmed. "+1'000,5" reads as 1000.5, with an apostrophe between digit groups and
    // a comma before the decimals. "-0.0" stays -0.0 while "-0" gives 0.0.
    cases.push_back({"coordinate texts in every number form", dx, "N [5.0,-0.0,1000.0,0.0,1000.5,2.5]\n", 0});
  }
  {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(8, "Walls").g(66, "1").g(70, "1");
    dx.g(1001, "PE_URL").g(1002, "{").g(1000, "  ").g(1002, "}");
    for (const auto& [x, y] : threePoints) dx.vertex("Walls", x, y);
    dx.g(0, "SEQEND").endFile();
    cases.push_back({"a name of blanks marks the first vertex only", dx,
                     "Walls~ [0.0,0.0]\nWalls [10.0,0.0,10.0,5.0]\n", 0});
  }
  {
    Dxf dx;
    dx.line("0").line("SECTION").line("2").line("ENTITIES").line("0").line("POLYLINE").line("8").line("Walls");
    dx.line("70").line("1").line("0").line("VERTEX").line("8").line("Walls").line("10").line("1.0").line("20");
    dx.line("2.0").line("0").line("SEQEND").line("0").line("EOF");
    // Raw lines without the fixture's padding of codes find no group, so no object is made.
    cases.push_back({"codes without leading blanks convert nothing", dx, "", 0});
  }
  {
    Dxf dx;
    dx.beginEntities().polyline("A", "1", {{"1", "2"}});
    dx.g(0, "POLYLINE").g(8, "B").g(70, "1").vertex("B", "3", "4").endFile();
    cases.push_back({"a last polyline without SEQEND adds nothing", dx, "A [1.0,2.0]\n", 0});
  }
  {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(8, "A").g(70, "1").vertex("A", "1", "2");
    dx.g(0, "VERTEX").g(8, "A").g(10, "3").g(30, "0").g(0, "SEQEND").endFile();
    // The unfinished vertex adds none for both of its coordinates.
    cases.push_back({"a last vertex without a 20 leaves its name alone", dx, "A [1.0,2.0,none,none]\n", 0});
  }
  {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(8, "A").g(70, "1").vertex("A", "1", "2");
    dx.g(0, "VERTEX").g(8, "B").g(6, "BYBLOCK").g(10, "3").g(20, "4");
    dx.vertex("A", "5", "6").g(0, "SEQEND").endFile();
    // Vertex B's three is cut short, so B gets A's name followed by the next vertex's y of 5.0,
    // and one notice is counted.
    cases.push_back({"a skipped vertex shifts every later three", dx, "A [1.0,2.0]\nB [\"A\",5.0]\n", 1});
  }
  for (const Case& c : cases) {
    const dxftest::Converted got = dxftest::convertText(c.dxf);
    EXPECT_EQ(got.lines, c.lines) << c.what;
    EXPECT_EQ(got.notices, c.notices) << c.what;
  }
}

TEST(ClassicRules, CoordinateTextThatIsNotANumberEndsTheReading) {
  struct Case {
    const char* what;
    Dxf dxf;
    std::u32string message;
  };
  std::vector<Case> cases;
  {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(5, "2A").g(330, "1F").g(100, "AcDbEntity").g(8, "Walls");
    dx.g(100, "AcDb2dPolyline").g(66, "1").g(70, "1");
    for (const auto& [x, y] : threePoints) {
      dx.g(0, "VERTEX").g(5, "2B").g(330, "2A").g(100, "AcDbEntity").g(8, "Walls");
      dx.g(100, "AcDbVertex").g(100, "AcDb2dVertex").g(10, x).g(20, y).g(30, "0.0");
    }
    dx.g(0, "SEQEND").endFile();
    // The message quotes, without separators, the lines that were joined as one coordinate text.
    cases.push_back({"subclass markers", dx, U"cannot MAKE/TO float from: AcDbVertex100AcDb2dVertex100.0"});
  }
  {
    Dxf dx;
    dx.beginEntities().g(0, "POLYLINE").g(8, "A").g(70, "1");
    dx.g(0, "VERTEX").g(8, "A").g(10, "1.5").g(30, "0.0");
    dx.vertex("A", "3", "4").g(0, "SEQEND").endFile();
    cases.push_back({"a vertex without a 20 runs into the next one", dx,
                     U"cannot MAKE/TO float from: 1.5300.00VERTEX8A103"});
  }
  {
    Dxf dx;
    dx.beginEntities().polyline("A", "1", {{"1.5x", "2"}}).endFile();
    cases.push_back({"a letter after the digits", dx, U"cannot MAKE/TO float from: 1.5x"});
  }
  for (const Case& c : cases) {
    const Failure f = failureOf(c.dxf);
    EXPECT_EQ(f.category, U"Script Error") << c.what;
    EXPECT_EQ(toUtf8(f.message), toUtf8(c.message)) << c.what;
    EXPECT_EQ(f.where, "to") << c.what;
    // The failure must come from "to", with the to-dec and to-float calls on its stack.
    EXPECT_EQ(f.stack, (std::vector<std::string>{"to-dec", "to-float"})) << c.what;
  }
}

TEST(ClassicRules, ManyVerticesOnLayerZeroEachGetTheirOwnObject) {
  Dxf dx;
  dx.beginEntities().g(0, "POLYLINE").g(8, "0").g(66, "1").g(70, "1");
  // This is large enough to show that numbering and output hold beyond small counts.
  constexpr int n = 20000;
  for (int k = 0; k < n; ++k) dx.vertex("0", std::to_string(k), "0");
  dx.g(0, "SEQEND").endFile();
  const dxftest::Converted got = dxftest::convertText(dx);
  EXPECT_EQ(blocks().size(), static_cast<std::size_t>(n));
  // The first 30 characters are exactly two lines of 15, obj1 and obj2.
  EXPECT_EQ(got.lines.substr(0, 30), "obj1 [0.0,0.0]\nobj2 [1.0,0.0]\n");
  // The last object is obj20000, holding x 19999 because k starts at 0.
  EXPECT_NE(got.lines.find("\nobj20000 [19999.0,0.0]\n"), std::string::npos);
}
