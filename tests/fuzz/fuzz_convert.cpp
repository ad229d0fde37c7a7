// The whole conversion in memory through both rule sets: an object list or a defined failure.
#include "converter/dxf_reader.h"
#include "converter/files.h"
#include "converter/object_table.h"
#include "converter/parallel.h"
#include "tests/fuzz/fuzz_common.h"

// The stretches run one after another on this thread, through the same code as side by side:
// threads started for every input would cost far more than the reading.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dxf::setThreadLimit(1);
  return 0;
}

namespace {

// Read in stretches side by side, the text must give the same point list or the same report
// as read in one piece. Called with the trace of that reading.
void checkStretches(const dxf::Text& text, std::size_t pieces, const dxf::ValueList* whole, const dxf::Failure* failed) {
  try {
    const dxf::ValueList split = dxf::fromDxfText(text, pieces);
    fuzz::check(whole != nullptr, "the same failure in stretches");
    fuzz::check(split.size() == whole->size(), "the same point list in stretches");
    for (std::size_t i = 0; i < split.size(); ++i)
      fuzz::check(dxf::identical(split[i], (*whole)[i]), "the same point list in stretches");
  } catch (const dxf::Failure& f) {
    fuzz::check(failed != nullptr && dxf::composeReport(f) == dxf::composeReport(*failed),
                "the same failure in stretches");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::NullSink sink;
  dxf::setConsoleSink(&sink);
  try {
    dxf::Text text;
    {
      dxf::TraceScope c("convert", true);
      dxf::TraceScope r("fromDxf", true);
      text = dxf::decodeUtf8(data, size);
    }
    dxf::resetBlocks();
    dxf::TraceScope c("convert", true);
    dxf::ValueList plist;
    {
      dxf::TraceScope r("fromDxf", true);
      try {
        plist = dxf::fromDxfText(text, 1);
      } catch (const dxf::Failure& f) {
        checkStretches(text, 2 + size % 9, nullptr, &f);
        throw;
      }
      checkStretches(text, 2 + size % 9, &plist, nullptr);
    }
    const dxf::Text out = dxf::makeLines(plist);
    // One line per object; a name may carry line feeds of its own (a text value that a
    // misaligned point list brings to the head of a three is a name like any other).
    std::size_t lines = 0, inNames = 0;
    for (char32_t ch : out) lines += ch == U'\n';
    for (const auto& e : dxf::blocks())
      for (char32_t ch : e.name()) inNames += ch == U'\n';
    fuzz::check(lines == dxf::blocks().size() + inNames, "one line per object");
    const std::string bytes = dxf::encodeForFile(out);
    fuzz::check(dxf::fromUtf8Lossless(bytes) == [&] {
      dxf::Text crlf;
      for (char32_t ch : out) {
        if (ch == U'\n') crlf.push_back(U'\r');
        crlf.push_back(ch);
      }
      return crlf;
    }(), "output is valid UTF-8");
  } catch (const dxf::Failure& f) {
    fuzz::checkFailure(f);
  }
  return 0;
}
