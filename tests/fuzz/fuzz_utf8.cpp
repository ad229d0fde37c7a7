// UTF-8 decoding with line ends: never crashes; success leaves no CR, failure names the bytes;
// decoding in pieces gives exactly what decoding whole gives.
#include "converter/files.h"
#include "converter/parallel.h"
#include "tests/fuzz/fuzz_common.h"

// The pieces run one after another on this thread, through the same code as side by side:
// threads started for every input would cost far more than the decoding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dxf::setThreadLimit(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dxf::Text whole;
  const dxf::Failure* refused = nullptr;
  dxf::Failure failure;
  try {
    whole = dxf::decodeUtf8(data, size);
    for (char32_t c : whole) fuzz::check(c != U'\r' && c <= 0x10FFFF, "decoded text");
    // Whatever decodes writes back as CR LF lines that decode to the same text.
    const std::string bytes = dxf::encodeForFile(whole);
    const dxf::Text again = dxf::decodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    fuzz::check(again == whole || (!whole.empty() && whole[0] == 0xFEFF), "round trip");
  } catch (const dxf::Failure& f) {
    fuzz::checkFailure(f);
    fuzz::check(fuzz::startsWith(f.message, U"invalid UTF-8 encoding: #{"), "utf8 failure");
    failure = f;
    refused = &failure;
  }
  // Two seams, and one at nearly every place a seam may go.
  for (const std::size_t pieces : {std::size_t{3}, size}) {
    try {
      const dxf::TextBuffer t = dxf::decodeUtf8InPieces(data, size, pieces);
      fuzz::check(!refused && t.view() == whole, "text in pieces");
    } catch (const dxf::Failure& f) {
      fuzz::check(refused && f.message == refused->message && f.category == refused->category, "failure in pieces");
    }
  }
  return 0;
}
