// Reading the text in stretches side by side must give exactly the point list, or the
// failure, of reading it in one piece, wherever the stretches are cut.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converter/dxf_reader.h"
#include "converter/failure.h"
#include "tests/unit/dxf_fixture.h"

using namespace dxf;
using dxftest::Dxf;

namespace {

struct Outcome {
  ValueList plist;
  Text report;  // empty when the reading did not fail
};

Outcome readIn(const Text& text, std::size_t pieces) {
  Outcome o;
  try {
    o.plist = fromDxfText(text, pieces);
  } catch (const Failure& f) {
    o.report = composeReport(f);
  }
  return o;
}

// Every count of pieces from 2 up to `most` against one piece.
void expectSameInPieces(const Text& text, std::size_t most, const std::string& what) {
  const Outcome whole = readIn(text, 1);
  for (std::size_t pieces = 2; pieces <= most; ++pieces) {
    const Outcome split = readIn(text, pieces);
    EXPECT_EQ(toUtf8(split.report), toUtf8(whole.report)) << what << ", " << pieces << " pieces";
    EXPECT_TRUE(dxftest::sameValues(split.plist, whole.plist)) << what << ", " << pieces << " pieces";
  }
}

// Lines that the rule sets search for, in well-formed and broken company.
const char* const vocabulary[] = {
    "  0", "LWPOLYLINE", "POLYLINE", "VERTEX", "SEQEND", "ENTITIES", "  8", "0", "Walls", "walls",
    " 0", " 70", "     1", "     0", "70", " 43", "43", "0.0", " 10", " 20", "10", "1.5", "-2",
    "{", "1000", "Door A", "1002", "}", "1001", "PE_URL", "BYBLOCK", "x", "1F", "2E", "[", "]",
    "1e3", "obj", "VIEWPORT", "  1",
};

Text soup(std::mt19937& rng, std::size_t lines) {
  std::string s = "  0\nSECTION\n  2\nENTITIES\n";
  std::uniform_int_distribution<std::size_t> pick(0, std::size(vocabulary) - 1);
  for (std::size_t i = 0; i < lines; ++i) s += std::string(vocabulary[pick(rng)]) + "\n";
  return fromUtf8Lossless(s);
}

}  // namespace

TEST(StretchReading, WellFormedDrawingsOfBothKinds) {
  Dxf lw, classic;
  lw.beginEntities();
  classic.beginEntities();
  const char* layers[] = {"0", "Walls", "Door Frames", "0", "WALLS", "Rooms"};
  for (int i = 0; i < 60; ++i) {
    const char* layer = layers[i % 6];
    lw.lw(layer, i % 7 == 3 ? "     0" : "1", i % 5 == 0 ? dxftest::door : dxftest::rectangle);
    if (i % 9 == 4) lw.g(1001, "PE_URL").g(1000, "door-a.pdf").g(1002, "{").g(1000, "Door A").g(1002, "}");
    classic.polyline(layer, "1", i % 4 == 0 ? dxftest::door : dxftest::rectangle);
  }
  lw.g(0, "VIEWPORT").endFile();
  classic.endFile();
  expectSameInPieces(lw.text(), 40, "LWPOLYLINE");
  expectSameInPieces(classic.text(), 40, "classic");
}

TEST(StretchReading, FailuresAreThoseOfTheWholeReading) {
  // A syntax failure in a late polyline, a number failure in a classic vertex: the report is
  // the same, however the stretches fall, and so is the point list when nothing fails.
  Dxf lw;
  lw.beginEntities();
  for (int i = 0; i < 30; ++i) lw.lw(i % 3 ? "Walls" : "0", "1", dxftest::rectangle);
  lw.lw("Walls", "1", {{"1.0", "2E"}, {"3.0", "4.0"}});
  for (int i = 0; i < 30; ++i) lw.lw("0", "1", dxftest::door);
  lw.endFile();
  expectSameInPieces(lw.text(), 30, "LWPOLYLINE syntax failure");

  Dxf classic;
  classic.beginEntities();
  for (int i = 0; i < 20; ++i) classic.polyline("0", "1", dxftest::rectangle);
  classic.polyline("Walls", "1", {{"1.0", "x1"}, {"2.0", "2.0"}});
  for (int i = 0; i < 20; ++i) classic.polyline("0", "1", dxftest::door);
  classic.endFile();
  expectSameInPieces(classic.text(), 30, "classic number failure");

  // A vertex without its 20 group: the search for it runs into the next vertex.
  Dxf no20;
  no20.beginEntities().g(0, "POLYLINE").g(8, "A").g(70, "1");
  no20.g(0, "VERTEX").g(8, "A").g(10, "1.5").g(30, "0.0");
  no20.g(0, "VERTEX").g(8, "A").g(10, "3").g(20, "4").g(30, "0.0");
  no20.g(0, "SEQEND").endFile();
  expectSameInPieces(no20.text(), 30, "vertex without 20");
}

TEST(StretchReading, RandomLinesOfTheSearchedWords) {
  std::mt19937 rng(20261215);
  for (int round = 0; round < 300; ++round) {
    const Text text = soup(rng, 20 + round * 2);
    expectSameInPieces(text, 12, "round " + std::to_string(round));
    if (HasFailure()) break;
  }
}
