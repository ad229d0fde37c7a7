#pragma once
// Small DXF texts for the reading tests, written the way CAD programs write them: group codes
// right-justified in three columns (four-digit codes as they are), 16-bit integer values in
// six columns and 32-bit ones in nine.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "converter/console.h"
#include "converter/dxf_reader.h"
#include "converter/object_table.h"
#include "converter/text.h"
#include "converter/value.h"

namespace dxftest {

inline std::string justify(std::string_view s, std::size_t width) {
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

inline std::size_t valueWidth(int code) {
  if ((code >= 60 && code <= 79) || code == 1070) return 6;
  if (code >= 90 && code <= 99) return 9;
  return 0;
}

class Dxf {
 public:
  // One group; integer-valued codes get their value right-justified.
  Dxf& g(int code, std::string_view value) {
    s_ += justify(std::to_string(code), 3) + "\n" + justify(value, valueWidth(code)) + "\n";
    return *this;
  }
  // One line exactly as given.
  Dxf& line(std::string_view raw) {
    s_ += std::string(raw) + "\n";
    return *this;
  }
  Dxf& raw(std::string_view text) {
    s_ += text;
    return *this;
  }
  Dxf& beginEntities() { return g(0, "SECTION").g(2, "ENTITIES"); }
  Dxf& endFile() { return g(0, "ENDSEC").g(0, "EOF"); }

  // A classic polyline: header on the layer with the flag, vertices on the same layer.
  using Point = std::pair<std::string, std::string>;
  Dxf& polyline(std::string_view layer, std::string_view flag, const std::vector<Point>& points) {
    g(0, "POLYLINE").g(8, layer).g(66, "1").g(10, "0.0").g(20, "0.0").g(30, "0.0").g(70, flag);
    for (const auto& [x, y] : points) vertex(layer, x, y);
    return g(0, "SEQEND").g(8, layer);
  }
  Dxf& vertex(std::string_view layer, std::string_view x, std::string_view y) {
    return g(0, "VERTEX").g(8, layer).g(10, x).g(20, y).g(30, "0.0");
  }

  // LW(layer, flag): the entity lines up to the constant width, then 10/20 per vertex.
  Dxf& lw(std::string_view layer, std::string_view flag, const std::vector<Point>& points) {
    g(0, "LWPOLYLINE").g(5, "2A").g(330, "1F").g(100, "AcDbEntity").g(8, layer).g(100, "AcDbPolyline");
    g(90, std::to_string(points.size())).g(70, flag).g(43, "0.0");
    for (const auto& [x, y] : points) g(10, x).g(20, y);
    return *this;
  }

  std::string bytes() const { return s_; }
  dxf::Text text() const { return dxf::fromUtf8Lossless(s_); }

 private:
  std::string s_;
};

inline const std::vector<Dxf::Point> rectangle = {{"0.0", "0.0"}, {"10.0", "0.0"}, {"10.0", "5.0"}, {"0.0", "5.0"}};
inline const std::vector<Dxf::Point> door = {{"2.5", "0.0"}, {"3.5", "0.0"}, {"3.5", "0.2"}, {"2.5", "0.2"}};

// Collects what printLine writes while it lives.
struct CapturedOutput : dxf::ConsoleSink {
  std::string bytes;
  CapturedOutput() { dxf::setConsoleSink(this); }
  ~CapturedOutput() override { dxf::setConsoleSink(nullptr); }
  bool isConsole() override { return false; }
  void writeBytes(const unsigned char* b, std::size_t n) override { bytes.append(reinterpret_cast<const char*>(b), n); }
  void writeUnits(const char16_t*, std::size_t) override {}
  void control(char32_t, const std::int32_t*, std::size_t, dxf::TextView) override {}
};

// The reading and the output stage on a text in memory: the output lines, and the notices.
struct Converted {
  std::string lines;
  int notices = 0;
};
inline Converted convertText(const Dxf& d) {
  CapturedOutput out;
  dxf::resetBlocks();
  Converted c;
  c.lines = dxf::toUtf8(dxf::makeLines(dxf::fromDxfText(d.text())));
  for (std::size_t p = out.bytes.find("Some entities"); p != std::string::npos; p = out.bytes.find("Some entities", p + 1))
    ++c.notices;
  return c;
}

// Same kinds and contents, value by value; doubles by bit pattern.
inline ::testing::AssertionResult sameValues(std::span<const dxf::Value> got, std::span<const dxf::Value> want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " values, wanted " << want.size();
  for (std::size_t k = 0; k < got.size(); ++k)
    if (!dxf::identical(got[k], want[k])) return ::testing::AssertionFailure() << "value " << k << " differs";
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult sameValues(std::span<const dxf::Value> got, const dxf::ValueList& want) {
  return sameValues(got, std::span<const dxf::Value>(want));
}

}  // namespace dxftest
