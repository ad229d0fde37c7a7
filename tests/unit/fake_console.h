/*
 * Each sink call becomes one Write entry, so tests check how output was cut into writes as well as
 * what it held.
 */
#pragma once
// Records what printLine hands to standard output, call by call.
#include <string>
#include <vector>

#include "converter/console.h"

namespace dxf::test_support {

struct FakeConsole : ConsoleSink {
  struct Write {
    std::string bytes;     // redirected
    std::u16string units;  // console
    bool isControl = false;
    char32_t final = 0;
    std::vector<std::int32_t> params;
    Text raw;
  };

  // Installs itself with setConsoleSink and removes the sink on destruction, so it catches only
  // prints made while it lives.
  explicit FakeConsole(bool console) : console_(console) { setConsoleSink(this); }
  ~FakeConsole() override { setConsoleSink(nullptr); }

  bool isConsole() override { return console_; }
  void writeBytes(const unsigned char* b, std::size_t n) override {
    writes.push_back({std::string(reinterpret_cast<const char*>(b), n), {}});
  }
  void writeUnits(const char16_t* u, std::size_t n) override { writes.push_back({{}, std::u16string(u, n)}); }
  // A control write carries no bytes or units; its parameters are copied out of the caller's
  // array.
  void control(char32_t final, const std::int32_t* params, std::size_t count, TextView raw) override {
    writes.push_back({{}, {}, true, final, std::vector<std::int32_t>(params, params + count), Text(raw)});
  }

  std::string allBytes() const {
    std::string out;
    for (const auto& w : writes) out += w.bytes;
    return out;
  }
  std::u16string allUnits() const {
    std::u16string out;
    for (const auto& w : writes) out += w.units;
    return out;
  }

  std::vector<Write> writes;

 private:
  bool console_;
};

}  // namespace dxf::test_support
