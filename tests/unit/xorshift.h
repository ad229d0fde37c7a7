#pragma once
// A small generator with a fixed seed, so that random cases are the same on every build.
#include <cstdint>

namespace dxftest {

struct XorShift {
  std::uint64_t state;
  std::uint64_t operator()() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

}  // namespace dxftest
