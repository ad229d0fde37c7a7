// Path normalisation: total, and its result never holds a colon or a backslash.
#include "converter/files.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dxf::Text arg = fuzz::bytesToText(data, size);
  const dxf::Text n = dxf::normalisePath(arg);
  for (char32_t c : n) fuzz::check(c != U':' && c != U'\\', "normalised path characters");
  const dxf::Text s = dxf::systemPath(n);
  for (char32_t c : s) fuzz::check(c != U'/', "system path separators");
  (void)dxf::isDirectoryForm(n);
  return 0;
}
