/*
 * Tests the LWPOLYLINE rules of the DXF reader by building drawings with the Dxf fixture, which
 * chains group code and value lines. convertText runs a conversion and returns the output lines
 * and a notice count, and fromDxfText returns the raw value list. Table cases pair each built
 * drawing with its expected output. The tests cover names taken from layers and hyperlink data,
 * searches that reach past an entity's own groups, splicing of bracketed vertex values, and loader
 * failures that end the reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/dxf_reader.h"
#include "converter/failure.h"
#include "tests/unit/dxf_fixture.h"

using namespace dxf;
using dxftest::Dxf;
using dxftest::door;
using dxftest::rectangle;

namespace {

// Three vertices given as text pairs, appended to a polyline that shares a layer name in the first
// table.
const std::vector<Dxf::Point> threePoints = {{"20.0", "0.0"}, {"25.0", "0.0"}, {"25.0", "4.0"}};

// Appends bare 10/20 groups without starting an entity, so vertices can follow other groups such
// as a bulge or extended data.
Dxf& pointGroups(Dxf& d, const std::vector<Dxf::Point>& points) {
  for (const auto& [x, y] : points) d.g(10, x).g(20, y);
  return d;
}

struct Case {
  const char* what;
  Dxf dxf;
  std::string lines;
  // Number of notices the conversion should report; it defaults to 0.
  int notices = 0;
};

// Converts each case, then checks the output lines and the notice count separately, each failure
// tagged with the case's description.
void expectLines(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const dxftest::Converted got = dxftest::convertText(c.dxf);
    EXPECT_EQ(got.lines, c.lines) << c.what;
    EXPECT_EQ(got.notices, c.notices) << c.what;
  }
}

}  // namespace

TEST(LwpolylineRules, TableOfEntities) {
  std::vector<Case> cases;
  {
    Dxf d;
    d.beginEntities().lw("Walls", "1", rectangle).lw("Door Frames", "1", door).endFile();
    // Blanks are dropped from a layer name, so "Door Frames" becomes DoorFrames.
    cases.push_back({"two closed polylines; blanks leave the name", d,
                     "Walls [0.0,0.0,10.0,0.0,10.0,5.0,0.0,5.0]\nDoorFrames [2.5,0.0,3.5,0.0,3.5,0.2,2.5,0.2]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("Walls", "1", rectangle);
    d.g(1001, "PE_URL").g(1000, "door-a.pdf").g(1002, "{").g(1000, "Door A").g(1002, "}");
    d.lw("WALLS", "1", door).lw("walls", "1", threePoints).endFile();
    // The joined name follows a tilde after the layer name. The PE_URL, 1000 and brace groups do
    // not appear among Walls' vertices.
    cases.push_back({"a hyperlink name is joined and its data cut; names differ in case", d,
                     "Walls~DoorA [0.0,0.0,10.0,0.0,10.0,5.0,0.0,5.0]\n"
                     "WALLS [2.5,0.0,3.5,0.0,3.5,0.2,2.5,0.2,20.0,0.0,25.0,0.0,25.0,4.0]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("0", "1", rectangle).lw("0", "1", door).endFile();
    // Each polyline on layer 0 is named obj followed by a count that starts at 1, in entity order.
    cases.push_back({"layer 0 numbers each polyline", d,
                     "obj1 [0.0,0.0,10.0,0.0,10.0,5.0,0.0,5.0]\nobj2 [2.5,0.0,3.5,0.0,3.5,0.2,2.5,0.2]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("Fence", "0", {{"0.0", "0.0"}, {"50.0", "0.0"}, {"50.0", "30.0"}});
    d.lw("Walls", "1", rectangle).endFile();
    // The open Fence polyline gives no line, but the closed Walls polyline after it is output
    // under the name Fence.
    cases.push_back({"an open polyline lends its layer to the next closed one", d,
                     "Fence [0.0,0.0,10.0,0.0,10.0,5.0,0.0,5.0]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("Rooms", "1", door).g(1001, "MYAPP").g(1002, "{").g(1000, "Kitchen").g(1002, "}");
    d.endFile();
    // Without the PE_URL marker, the 1000 value inside the braces still names the polyline, but
    // every extended data group stays in the vertex list as a code and value pair.
    cases.push_back({"a name without the hyperlink marker cuts nothing", d,
                     "Rooms~Kitchen [2.5,0.0,3.5,0.0,3.5,0.2,2.5,0.2,1001,MYAPP,1002,\",1000,Kitchen,1002,\"]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("Arcs", "1", {{"0.0", "0.0"}}).g(42, "0.5");
    pointGroups(d, {{"10.0", "0.0"}, {"10.0", "5.0"}}).endFile();
    // The 42 group is kept as two values, its code and its number, between the vertices.
    cases.push_back({"a bulge becomes two values", d, "Arcs [0.0,0.0,42,0.5,10.0,0.0,10.0,5.0]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("Pipe", "1", {{"5", "-3"}, {"12", "4"}}).endFile();
    cases.push_back({"integers stay integers", d, "Pipe [5,-3,12,4]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("0", "1", {{"1.0", "1.0"}}).lw("Post", "1", {{"1.0", "1.0"}}).lw("0", "1", door);
    d.endFile();
    // Single-vertex polylines give no line and take no count, so the door polyline, the third
    // entity, is still obj1.
    cases.push_back({"one vertex gives nothing and uses no number", d,
                     "obj1 [2.5,0.0,3.5,0.0,3.5,0.2,2.5,0.2]\n"});
  }
  expectLines(cases);
}

TEST(LwpolylineRules, SearchesThatRunPastTheirOwnGroups) {
  std::vector<Case> cases;
  {
    Dxf d;
    d.beginEntities().lw("A", "129", rectangle).lw("B", "1", door).endFile();
    cases.push_back({"a flag other than 1 takes the next closed polyline's vertices", d,
                     "A [2.5,0.0,3.5,0.0,3.5,0.2,2.5,0.2]\n"});
  }
  {
    Dxf d;
    // The 70 group here holds 128, not 1. The search finds "70" inside the 370 code and a value 1
    // in the colour group.
    d.beginEntities().g(0, "LWPOLYLINE").g(8, "A").g(90, "2").g(370, "25").g(70, "128");
    d.g(62, "1").g(43, "0.0");
    pointGroups(d, {{"1.0", "2.0"}, {"3.0", "4.0"}}).endFile();
    cases.push_back({"70 inside 370 and a colour 1 stand in for the flag", d, "A [1.0,2.0,3.0,4.0]\n"});
  }
  {
    Dxf d;
    d.beginEntities().g(0, "LWPOLYLINE").g(8, "A").g(90, "2").g(70, "1");
    pointGroups(d, {{"1.0", "2.0"}, {"3.0", "4.0"}});
    d.g(0, "LWPOLYLINE").g(8, "B").g(90, "2").g(70, "1").g(43, "0.0");
    pointGroups(d, {{"5.0", "6.0"}, {"7.0", "8.0"}}).endFile();
    cases.push_back({"no 43 group: the width search runs into the next entity", d, "A [5.0,6.0,7.0,8.0]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("V", "1", {{"0.0", "0.0"}, {"10.0", "0.0"}}).g(91, "0");
    pointGroups(d, {{"10.0", "5.0"}}).lw("W", "1", door).endFile();
    // The search reads the vertex text only up to the 91 group, so the following 10/20 groups are
    // not part of V.
    cases.push_back({"a right-justified 0 ends the vertex text; the odd value pairs with none", d,
                     "V [0.0,0.0,10.0,0.0,91,none]\nW [2.5,0.0,3.5,0.0,3.5,0.2,2.5,0.2]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("W", "1", {{"0.0", "0.0"}}).g(91, "10");
    pointGroups(d, {{"1.0", "1.0"}}).endFile();
    cases.push_back({"a value ending in a blank and 10 loses them with its line feed", d, "W [0.0,0.0,91,1.0,1.0,none]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("E", "1", {{"0.0", "0.0"}, {"1.0", "1.0"}}).g(40, "0.5").g(41, "0.5");
    d.g(210, "0.0").g(220, "0.0").g(230, "1.0").endFile();
    cases.push_back({"widths and extrusion become values", d,
                     "E [0.0,0.0,1.0,1.0,40,0.5,41,0.5,210,0.0,220,0.0,230,1.0]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("H", "1", {{"0.0", "0.0"}, {"1.0", "1.0"}}).g(1001, "MYAPP").g(1005, "1F").endFile();
    cases.push_back({"extended data that is not cut: a handle loads as a word", d,
                     "H [0.0,0.0,1.0,1.0,1001,MYAPP,1005,1F]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("Walls", "1", {{"0.0", "0.0"}, {"1.0", "1.0"}});
    d.g(1001, "pe_url").g(1000, "C:\\docs\\door.pdf").g(1002, "{").g(1000, "  ").g(1002, "}").endFile();
    cases.push_back({"a name of blanks is not empty: the hyperlink is cut, in any letter case", d,
                     "Walls~ [0.0,0.0,1.0,1.0]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("Walls", "1", {{"0.0", "0.0"}, {"1.0", "1.0"}});
    d.g(1001, "OTHER").g(1002, "{").g(1000, "Name").g(1002, "}").g(1001, "PE_URL").g(1000, "x.pdf").endFile();
    cases.push_back({"any brace group that begins with 1000 names it; the cut starts at the marker", d,
                     "Walls~Name [0.0,0.0,1.0,1.0,1001,OTHER,1002,\",1000,Name,1002,\"]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("L", "1", {{"[1]", "(2)"}, {"3", "4"}}).endFile();
    // Values in a one-level block or paren are taken out and added to the point list as separate
    // values.
    cases.push_back({"bracketed and parenthesised values are spliced into the point list", d, "L [1,2,3,4]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("L", "1", {{"[1", "2]"}, {"7", "3"}}).endFile();
    cases.push_back({"a spliced list of two shifts the threes that follow", d, "L [1,2]\n", 2});
  }
  {
    Dxf d;
    d.beginEntities().lw("L", "1", {{"[(1", "2)]"}, {"3", "4"}}).endFile();
    cases.push_back({"only one level is spliced", d, "L [(1,2),3,4,none]\n"});
  }
  {
    Dxf d;
    d.beginEntities().lw("L", "1", {{"[]", "1"}, {"2", "3"}}).endFile();
    cases.push_back({"an empty list adds nothing", d, "L [1,\"L\"]\n", 1});
  }
  // Each of the four marked path forms is spliced as its word segments alone, and each case
  // reports two notices.
  for (const char* path : {"a/b", "'a/b", ":a/b", "a/b:"}) {
    Dxf d;
    d.beginEntities().lw("P", "1", {{path, "1"}, {"2", "3"}}).endFile();
    cases.push_back({"a path is spliced as its segments, whatever its mark", d, "P [a,b]\n", 2});
  }
  {
    Dxf d;
    // The polyline inside the BLOCKS section and the classic POLYLINE with its VERTEX and SEQEND
    // groups are both skipped. Only Walls is output.
    d.g(0, "SECTION").g(2, "BLOCKS").lw("InBlock", "1", door).g(0, "ENDSEC").beginEntities();
    d.g(0, "POLYLINE").g(8, "Classic").g(70, "1").vertex("Classic", "1", "2").g(0, "SEQEND");
    d.lw("Walls", "1", rectangle).endFile();
    cases.push_back({"only LWPOLYLINE entities after the entities line are read", d,
                     "Walls [0.0,0.0,10.0,0.0,10.0,5.0,0.0,5.0]\n"});
  }
  expectLines(cases);
}

TEST(LwpolylineRules, EveryPairOfOnePolylineSharesOneBoxedName) {
  Dxf d;
  d.beginEntities().lw("Door Frames", "1", door).endFile();
  const ValueList plist = fromDxfText(d.text());
  // Four door vertices, each stored as a name followed by two coordinates, give 12 values, so a
  // name sits at every third index starting at 0.
  ASSERT_EQ(plist.size(), 12u);
  for (std::size_t k = 0; k < 12; k += 3) {
    ASSERT_TRUE(plist[k].isText());
    EXPECT_EQ(plist[k].chars(), U"DoorFrames");
    // Every name points to the same box as the first, so the four entries share one boxed name.
    EXPECT_EQ(plist[k].box(), plist[0].box());
  }
}

// A loader failure inside the vertex text escapes fromDxfText as a Failure. Its expected stack
// holds only to-block, because no trace scopes are opened here.
TEST(LwpolylineRules, VertexTextTheLoaderRejectsEndsTheReading) {
  struct Failing {
    const char* what;
    Dxf dxf;
    std::string message;
  };
  std::vector<Failing> cases;
  {
    Dxf d;
    d.beginEntities().lw("H", "1", {{"0.0", "0.0"}, {"1.0", "1.0"}}).g(1001, "MYAPP").g(1005, "2E");
    d.g(10, "5.0").g(20, "1.0").endFile();
    // The handle value 2E is followed in the same vertex text by the next coordinates, so the
    // excerpt runs on through 5.0 and 1.0 and its trailing blanks.
    cases.push_back({"a handle that reads as a broken float", d, "(line 1) invalid float at 2E 5.0 1.0  "});
  }
  {
    Dxf d;
    d.beginEntities().lw("0", "1", {{"0.0", "0.0"}, {"1.0", "1.0"}}).g(1001, "PE_URL");
    d.g(1000, "C:\\docs\\door.pdf").endFile();
    // On layer 0 the PE_URL data is not cut, so the path reaches the loader, and the backslash
    // after "C:" is rejected.
    cases.push_back({"an unnamed polyline keeps its hyperlink path", d,
                     "(line 1) invalid character at \\docs\\door.pdf  "});
  }
  for (const Failing& c : cases) {
    try {
      fromDxfText(c.dxf.text());
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.category, U"Syntax Error") << c.what;
      EXPECT_EQ(toUtf8(f.message), c.message) << c.what;
      EXPECT_EQ(f.where, "to") << c.what;
      EXPECT_EQ(f.stack, (std::vector<std::string>{"to-block"})) << c.what;
    }
  }
}
