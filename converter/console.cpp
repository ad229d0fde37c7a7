/*
 * Sends every message to standard output through one sink. On a console, messages go out as UTF-16
 * units, with ESC "[" sequences parsed out and handed to the sink. When output is redirected, they
 * go out as UTF-8 bytes with CR LF line ends. startConsole fixes the mode once, and setConsoleSink
 * swaps in a test sink. When the console does not take raw sequences, carryOutControl acts them
 * out through ConsoleScreen, mapping ANSI colours to console attribute bits and keeping the start
 * attributes and saved cursor in ScreenMemory. Both print paths share one static buffer.
 */
#include "converter/console.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace dxf {

namespace {

// One buffer for every message: 1,024 bytes when redirected, 512 units on a console.
union OutputBuffer {
  unsigned char bytes[1024];
  char16_t units[512];
};
OutputBuffer outputBuffer;

// After each check the buffer holds at most 1,020 bytes. The next character adds at most 4,
// reaching 1,024, and CR LF after the loop reaches at most 1,022.
constexpr std::size_t flushAboveBytes = 1020;
// The loop flushes at exactly 510 units, so at most 509 remain and CR LF still fits in 512.
constexpr std::size_t unitsPerWrite = 510;

class PlatformScreen final : public ConsoleScreen {
 public:
  bool info(ScreenInfo& out) override {
    platform::ConsoleInfo i;
    if (!platform::consoleInfo(i)) return false;
    out = {i.width, i.height, i.cursorX, i.cursorY, i.attributes};
    return true;
  }
  void setAttributes(std::uint16_t a) override { platform::setConsoleAttributes(a); }
  void setCursor(std::int16_t x, std::int16_t y) override { platform::setConsoleCursor(x, y); }
  void fillCharacter(char16_t c, std::uint32_t n, std::int16_t x, std::int16_t y) override {
    platform::fillConsoleCharacter(c, n, x, y);
  }
  void fillAttribute(std::uint16_t a, std::uint32_t n, std::int16_t x, std::int16_t y) override {
    platform::fillConsoleAttribute(a, n, x, y);
  }
};

class PlatformSink final : public ConsoleSink {
 public:
  // Only the first call decides the mode. The start attributes are read only on a console; "m"
  // with parameter 0, or with none, restores them.
  void start() {
    if (started_) return;
    started_ = true;
    console_ = platform::stdoutIsConsole();
    ScreenInfo s;
    if (console_ && screen_.info(s)) memory_.startAttributes = s.attributes;
  }
  bool isConsole() override {
    start();
    return console_;
  }
  void writeBytes(const unsigned char* b, std::size_t n) override { platform::writeStdout(b, n); }
  void writeUnits(const char16_t* u, std::size_t n) override { platform::writeConsole(u, n); }
  // Sequences reach here only from messages without characters above U+FFFF, so each raw character
  // fits one unit. Chunks of 64 units keep the local array from overflowing.
  void control(char32_t final, const std::int32_t* params, std::size_t count, TextView raw) override {
    if (!platform::consoleTakesRawSequences()) {
      carryOutControl(final, params, count, screen_, memory_);
      return;
    }
    char16_t units[64];
    std::size_t n = 0;
    for (char32_t c : raw) {
      units[n++] = static_cast<char16_t>(c);
      if (n == std::size(units)) {
        platform::writeConsole(units, n);
        n = 0;
      }
    }
    if (n) platform::writeConsole(units, n);
  }

 private:
  bool started_ = false;
  bool console_ = false;
  PlatformScreen screen_;
  ScreenMemory memory_;
};

PlatformSink platformSink;
ConsoleSink* testSink = nullptr;

// A test sink, when set, takes the place of the platform's.
ConsoleSink& sink() { return testSink ? *testSink : platformSink; }

// Kept between messages: sequences are rare, and a message holding many needs no allocation each.
std::vector<std::int32_t>& controlParams() {
  static std::vector<std::int32_t> params;
  return params;
}

// Writes 1 to 4 bytes and returns the count; for example U+00E9 gives C3 A9.
std::size_t putUtf8(char32_t c, unsigned char* o) {
  if (c < 0x80) {
    o[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  o[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
  o[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  o[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  o[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

void printRedirected(ConsoleSink& out, TextView message, bool lineEnd) {
  unsigned char* const buffer = outputBuffer.bytes;
  std::size_t used = 0;
  for (char32_t c : message) {
    used += putUtf8(c, buffer + used);
    if (used > flushAboveBytes) {
      out.writeBytes(buffer, used);
      used = 0;
    }
  }
  if (lineEnd) {
    buffer[used++] = 0x0D;
    buffer[used++] = 0x0A;
  }
  if (used) out.writeBytes(buffer, used);
}

// Characters above U+FFFF go out one unit per call, and no sequence is recognised.
void printUnitByUnit(ConsoleSink& out, TextView message, bool lineEnd) {
  for (char32_t c : message) {
    if (c >= 0x10000) {
      // For example U+1F600: 0xF600 >> 10 is 0x3D, giving D83D, and 0xF600 & 0x3FF is 0x200,
      // giving DE00.
      const char16_t high = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      const char16_t low = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      out.writeUnits(&high, 1);
      out.writeUnits(&low, 1);
    } else {
      const char16_t unit = static_cast<char16_t>(c);
      out.writeUnits(&unit, 1);
    }
  }
  // This path ends a line with a lone line feed, not the CR LF of the buffered paths.
  if (lineEnd) {
    const char16_t lf = u'\n';
    out.writeUnits(&lf, 1);
  }
}

void printOnConsole(ConsoleSink& out, TextView message, bool lineEnd) {
  // One character above U+FFFF sends the whole message unit by unit, so any sequence in it is
  // written as plain characters.
  if (std::any_of(message.begin(), message.end(), [](char32_t c) { return c >= 0x10000; })) {
    printUnitByUnit(out, message, lineEnd);
    return;
  }
  char16_t* const buffer = outputBuffer.units;
  std::size_t used = 0;
  const std::size_t n = message.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t c = message[i];
    // The text gathered so far is written first, so it reaches the screen before the sequence
    // takes effect.
    if (c == 0x1B && i + 1 < n && message[i + 1] == U'[') {
      if (used) out.writeUnits(buffer, used);
      used = 0;
      std::vector<std::int32_t>& params = controlParams();
      params.clear();
      // -1 marks a parameter left out; for example ESC "[;5H" gives {-1, 5}.
      std::int32_t param = -1;
      std::size_t j = i + 2;
      for (; j < n; ++j) {
        const char32_t d = message[j];
        if (d >= U'0' && d <= U'9') {
          // Digits accumulate but are capped at 99999, so a long run of digits cannot overflow.
          param = std::min<std::int32_t>((param < 0 ? 0 : param) * 10 + static_cast<std::int32_t>(d - U'0'), 99999);
        } else if (d == U';') {
          params.push_back(param);
          param = -1;
        } else {
          break;
        }
      }
      if (j >= n) break;  // cut short by the end of the message: dropped
      // ESC "[m" leaves the list empty, so count is 0. ESC "[1;m" gives {1, -1}.
      if (param >= 0 || !params.empty()) params.push_back(param);
      // Raw spans ESC through the final character. Setting i to j skips the whole sequence in the
      // output.
      out.control(message[j], params.data(), params.size(), message.substr(i, j - i + 1));
      i = j;
      continue;
    }
    buffer[used++] = static_cast<char16_t>(c);
    if (used == unitsPerWrite) {
      out.writeUnits(buffer, used);
      used = 0;
    }
  }
  if (lineEnd) {
    buffer[used++] = u'\r';
    buffer[used++] = u'\n';
  }
  if (used) out.writeUnits(buffer, used);
}

void emit(TextView message, bool lineEnd) {
  ConsoleSink& out = sink();
  if (out.isConsole()) printOnConsole(out, message, lineEnd);
  else printRedirected(out, message, lineEnd);
}

// Windows console attribute bits.
constexpr std::uint16_t blue = 1, green = 2, red = 4, bright = 8;
constexpr std::uint16_t foreground = 0x0F, background = 0xF0;

// ANSI colour numbers run red, green, blue from the low bit; the console's run blue, green, red.
std::uint16_t colourBits(std::int32_t ansi) {
  // For example ANSI 1 (red) gives 4, and ANSI 3 (red plus green) gives 6.
  return static_cast<std::uint16_t>((ansi & 1 ? red : 0) | (ansi & 2 ? green : 0) | (ansi & 4 ? blue : 0));
}

// Applies one graphics parameter to attributes a; start holds the attributes found at start-up. 5
// and 25 set and clear the background's bright bit, 7 swaps the foreground and background nibbles,
// and 8 sets the foreground to the background. Unknown parameters leave a unchanged.
std::uint16_t applyGraphics(std::uint16_t a, std::int32_t p, std::uint16_t start) {
  const auto keep = [&](std::uint16_t mask, std::uint16_t bits) {
    return static_cast<std::uint16_t>((a & ~mask) | (bits & mask));
  };
  if (p == 0) return start;
  if (p == 1) return static_cast<std::uint16_t>(a | bright);
  if (p == 2 || p == 22) return static_cast<std::uint16_t>(a & ~bright);
  if (p == 5) return static_cast<std::uint16_t>(a | (bright << 4));
  if (p == 25) return static_cast<std::uint16_t>(a & ~(bright << 4));
  // For example 0x1E becomes 0xE1; bits above the low byte are kept.
  if (p == 7) return static_cast<std::uint16_t>((a & ~0xFF) | ((a & 0x0F) << 4) | ((a & 0xF0) >> 4));
  if (p == 8) return keep(foreground, static_cast<std::uint16_t>((a & background) >> 4));
  // 30 to 37 replace only the three colour bits and keep foreground brightness. 90 to 97 set all
  // four foreground bits, brightness included.
  if (p >= 30 && p <= 37) return keep(0x07, colourBits(p - 30));
  if (p == 39) return keep(foreground, start);
  if (p >= 40 && p <= 47) return keep(0x70, static_cast<std::uint16_t>(colourBits(p - 40) << 4));
  if (p == 49) return keep(background, start);
  if (p >= 90 && p <= 97) return keep(foreground, static_cast<std::uint16_t>(colourBits(p - 90) | bright));
  if (p >= 100 && p <= 107) return keep(background, static_cast<std::uint16_t>((colourBits(p - 100) | bright) << 4));
  return a;
}

// Clamps to 0 through size - 1; a size of 0 or less gives 0. For example, with size 80, -3 gives 0
// and 100 gives 79.
std::int16_t clampTo(std::int32_t v, std::int16_t size) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, 0, std::max<std::int32_t>(size - 1, 0)));
}

}  // namespace

void startConsole() { platformSink.start(); }
void setConsoleSink(ConsoleSink* s) { testSink = s; }

void printLine(TextView message) { emit(message, true); }
void printRaw(TextView message) { emit(message, false); }

// Does nothing when the screen cannot be read or has no cells. Positions count cells in reading
// order, so on a width of 80 the cursor at (5, 2) is cell 165.
void carryOutControl(char32_t final, const std::int32_t* params, std::size_t count, ConsoleScreen& screen,
                     ScreenMemory& memory) {
  ScreenInfo s;
  if (!screen.info(s) || s.width <= 0 || s.height <= 0) return;
  // A parameter left out (-1) or beyond count takes the fallback.
  const auto param = [&](std::size_t k, std::int32_t fallback) {
    return k < count && params[k] >= 0 ? params[k] : fallback;
  };
  const auto moveBy = [&](std::int32_t dx, std::int32_t dy) {
    screen.setCursor(clampTo(s.cursorX + dx, s.width), clampTo(s.cursorY + dy, s.height));
  };
  const auto erase = [&](std::int32_t from, std::int32_t to) {  // cells in reading order, to excluded
    if (to <= from) return;
    const auto x = static_cast<std::int16_t>(from % s.width);
    const auto y = static_cast<std::int16_t>(from / s.width);
    screen.fillCharacter(u' ', static_cast<std::uint32_t>(to - from), x, y);
    screen.fillAttribute(s.attributes, static_cast<std::uint32_t>(to - from), x, y);
  };
  const std::int32_t cursor = s.cursorY * s.width + s.cursorX;
  const std::int32_t lineStart = s.cursorY * s.width;
  switch (final) {
    case U'm': {
      std::uint16_t a = s.attributes;
      // A negative parameter counts as 0, which also resets to the start attributes.
      if (count == 0) a = memory.startAttributes;
      for (std::size_t k = 0; k < count; ++k) a = applyGraphics(a, params[k] < 0 ? 0 : params[k], memory.startAttributes);
      screen.setAttributes(a);
      break;
    }
    case U'A': moveBy(0, -param(0, 1)); break;
    case U'B': moveBy(0, param(0, 1)); break;
    case U'C': moveBy(param(0, 1), 0); break;
    case U'D': moveBy(-param(0, 1), 0); break;
    case U'H':
    // Parameters come as row, then column, both counted from 1; ESC "[3;10H" puts the cursor at x
    // 9, y 2.
    case U'f': screen.setCursor(clampTo(param(1, 1) - 1, s.width), clampTo(param(0, 1) - 1, s.height)); break;
    case U'J':
      switch (param(0, 0)) {
        case 0: erase(cursor, s.width * s.height); break;
        // The + 1 erases through the cursor's own cell.
        case 1: erase(0, cursor + 1); break;
        case 2:
          erase(0, s.width * s.height);
          screen.setCursor(0, 0);
          break;
        default: break;
      }
      break;
    case U'K':
      switch (param(0, 0)) {
        case 0: erase(cursor, lineStart + s.width); break;
        case 1: erase(lineStart, cursor + 1); break;
        case 2: erase(lineStart, lineStart + s.width); break;
        default: break;
      }
      break;
    case U's':
      memory.saved = true;
      memory.savedX = s.cursorX;
      memory.savedY = s.cursorY;
      break;
    case U'u':
      // Before any "s", "u" leaves the cursor where it is.
      if (memory.saved) screen.setCursor(memory.savedX, memory.savedY);
      break;
    default: break;
  }
}

}  // namespace dxf
