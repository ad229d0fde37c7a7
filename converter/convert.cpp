#include "converter/convert.h"

#include "converter/dxf_reader.h"
#include "converter/failure.h"
#include "converter/files.h"
#include "converter/object_table.h"

namespace dxf {

void convert(const Text& inf, const Text& out) {
  TraceScope scope("convert", true);
  resetBlocks();
  // The point list moves instead of being copied: nothing else holds it.
  ValueList plist = fromDxf(inf);
  const Text outPath = normalisePath(out);
  const std::string bytes = makeLineBytes(std::move(plist));
  if (sameExistingFile(normalisePath(inf), outPath)) {
    // Replacing the drawing by its own object list would destroy it.
    TraceScope write("write", false);
    raiseFailure(U"Access Error", failureMessage({U"cannot open:", outPath}));
  }
  writeBytes(outPath, bytes, namesDriveOrNetwork(out));
}

}  // namespace dxf
