// Number reading: a result or the one script failure; a written double reads back to itself.
#include <cstring>

#include "converter/number.h"
#include "converter/value_text.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dxf::Text t = fuzz::bytesToText(data, size);
  try {
    const double d = dxf::readNumber(t);
    const dxf::Text written = dxf::doubleText(d);
    const double back = dxf::readNumber(written);
    fuzz::check(std::memcmp(&d, &back, sizeof d) == 0 || (d != d && back != back), "double text round trip");
  } catch (const dxf::Failure& f) {
    fuzz::checkFailure(f);
    fuzz::check(f.message == U"cannot MAKE/TO float from: " + t, "message quotes the text");
  }
  for (auto token : {dxf::integerToken(t), dxf::floatToken(t)}) (void)token;
  return 0;
}
