/*
 * Shared helpers for the fuzz targets. NullSink swallows console output. check aborts on a broken
 * invariant so the fuzzer records a crash. checkFailure accepts a caught Failure only when its
 * category and message prefix match one of three report forms; the Script and Syntax forms must
 * also come from "to". bytesToText turns raw fuzz input into converter text.
 */
#pragma once
// Shared checks of the fuzz targets.
#include <cstdlib>
#include <cstdio>

#include "converter/console.h"
#include "converter/failure.h"
#include "converter/text.h"

namespace fuzz {

// Reports no console, and every write and control call does nothing.
struct NullSink : dxf::ConsoleSink {
  bool isConsole() override { return false; }
  void writeBytes(const unsigned char*, std::size_t) override {}
  void writeUnits(const char16_t*, std::size_t) override {}
  void control(char32_t, const std::int32_t*, std::size_t, dxf::TextView) override {}
};

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// compare limits the length to the text's size, so a text shorter than prefix compares unequal and
// gives false.
inline bool startsWith(const dxf::Text& t, dxf::TextView prefix) { return t.compare(0, prefix.size(), prefix) == 0; }

// A failure must be one of the report forms the converter defines.
inline void checkFailure(const dxf::Failure& f) {
  const dxf::Text& c = f.category;
  const dxf::Text& m = f.message;
  if (c == U"Access Error") {
    check(startsWith(m, U"cannot open: ") || startsWith(m, U"invalid UTF-8 encoding: #{"), "access message");
  } else if (c == U"Script Error") {
    check(startsWith(m, U"cannot MAKE/TO float from: "), "script message");
    check(f.where == "to", "script where");
  } else if (c == U"Syntax Error") {
    check(startsWith(m, U"(line "), "syntax message");
    check(f.where == "to", "syntax where");
  } else {
    // Any other category, including an empty one, fails the run.
    check(false, "unknown category");
  }
}

inline dxf::Text bytesToText(const std::uint8_t* data, std::size_t size) {
  return dxf::fromUtf8Lossless(std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace fuzz
