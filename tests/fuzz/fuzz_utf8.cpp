// UTF-8 decoding with line ends: never crashes; success leaves no CR, failure names the bytes.
#include "converter/files.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const dxf::Text t = dxf::decodeUtf8(data, size);
    for (char32_t c : t) fuzz::check(c != U'\r' && c <= 0x10FFFF, "decoded text");
    // Whatever decodes writes back as CR LF lines that decode to the same text.
    const std::string bytes = dxf::encodeForFile(t);
    const dxf::Text again = dxf::decodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    fuzz::check(again == t || (!t.empty() && t[0] == 0xFEFF), "round trip");
  } catch (const dxf::Failure& f) {
    fuzz::checkFailure(f);
    fuzz::check(fuzz::startsWith(f.message, U"invalid UTF-8 encoding: #{"), "utf8 failure");
  }
  return 0;
}
