// Loader: values or a syntax failure; the text of what loads loads back to the same text.
#include "converter/loader.h"
#include "converter/value_text.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dxf::Text t = fuzz::bytesToText(data, size);
  dxf::ValueList values;
  try {
    values = dxf::loadValues(t);
  } catch (const dxf::Failure& f) {
    fuzz::checkFailure(f);
    return 0;
  }
  const dxf::Text written = dxf::valueText(values);
  for (char32_t c : written) fuzz::check(c != U'\n', "no line feed in value text");
  // The written list is "[...]": its inside loads back to values with the same text.
  const dxf::Text inner = written.substr(1, written.size() - 2);
  dxf::ValueList again;
  try {
    again = dxf::loadValues(inner);
  } catch (const dxf::Failure&) {
    fuzz::check(false, "value text does not load back");
  }
  fuzz::check(dxf::valueText(again) == written, "value text round trip");
  return 0;
}
