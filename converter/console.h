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
  // A control sequence ESC "[" p1 ";" p2 ... final, already parsed: -1 stands for a parameter
  // left out; raw holds its characters from ESC through the final one.
  virtual void control(char32_t final, const std::int32_t* params, std::size_t count, TextView raw) = 0;
};

// Decides the output mode and reads the start attributes; later calls keep the first decision.
void startConsole();
// Replaces the sink (tests); nullptr restores the platform's.
void setConsoleSink(ConsoleSink* sink);

void printLine(TextView message);
// The command-line decoding message: same output road, no line end.
void printRaw(TextView message);

// The console calls a control sequence is carried out with; the platform's, or a fake in tests.
struct ScreenInfo {
  std::int16_t width = 80, height = 25;
  std::int16_t cursorX = 0, cursorY = 0;
  std::uint16_t attributes = 7;
};
struct ConsoleScreen {
  virtual ~ConsoleScreen() = default;
  virtual bool info(ScreenInfo& out) = 0;
  virtual void setAttributes(std::uint16_t attributes) = 0;
  virtual void setCursor(std::int16_t x, std::int16_t y) = 0;
  virtual void fillCharacter(char16_t c, std::uint32_t count, std::int16_t x, std::int16_t y) = 0;
  virtual void fillAttribute(std::uint16_t attributes, std::uint32_t count, std::int16_t x, std::int16_t y) = 0;
};
// What the sequences remember between messages.
struct ScreenMemory {
  std::uint16_t startAttributes = 7;
  bool saved = false;
  std::int16_t savedX = 0, savedY = 0;
};
// "m" colours, "A"-"D" moves, "H"/"f" places, "J"/"K" erases, "s"/"u" save and restore the
// cursor; any other final does nothing.
void carryOutControl(char32_t final, const std::int32_t* params, std::size_t count, ConsoleScreen& screen,
                     ScreenMemory& memory);

}  // namespace dxf
