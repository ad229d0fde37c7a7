#pragma once
// Every message reaches standard output through printLine.
#include <cstddef>
#include <cstdint>

#include "converter/text.h"

namespace dxf {

// Where printLine's pieces go; the platform's standard output by default, a fake in tests.
struct ConsoleSink {
  virtual ~ConsoleSink() = default;
  virtual bool isConsole() = 0;
  virtual void writeBytes(const unsigned char* bytes, std::size_t n) = 0;   // redirected
  virtual void writeUnits(const char16_t* units, std::size_t n) = 0;        // console
  // A control sequence ESC "[" p1 ";" p2 ... final, already parsed; raw holds its characters.
  virtual void control(char32_t final, const std::int32_t* params, std::size_t count, TextView raw) = 0;
};

// Decides the output mode once; later calls keep the first decision.
void startConsole();
// Replaces the sink (tests); nullptr restores the platform's.
void setConsoleSink(ConsoleSink* sink);

void printLine(TextView message);
// The command-line decoding message: same output road, no line end.
void printRaw(TextView message);

}  // namespace dxf
