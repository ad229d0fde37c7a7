#include "app/run.h"

#include <new>

#include "converter/console.h"
#include "converter/convert.h"
#include "converter/failure.h"

namespace dxf {

const Text usageText =
    U"DXF to Morvex converter\n"
    U"Turns the polylines of a DXF drawing into an object list for Morvex.\n"
    U"Free to use; no warranty.\n"
    U"\n"
    U"Usage:\n"
    U"Two arguments needed:\n"
    U"\n"
    U"      DXF_FILENAME OUTPUT_FILENAME\n"
    U"\n"
    U"The objects found in the DXF will be created inside the opened model\n"
    U"within Morvex. The data is saved to OUTPUT_FILENAME\n"
    U"\n"
    U"\n"
    U"Read more documentation at README.md\n";

int runWithArgs(const std::vector<Text>& args) {
  if (args.size() != 2) {
    printLine(usageText);
    return 0;
  }
  clearUnwoundTrace();
  try {
    convert(args[0], args[1]);
  } catch (const Failure& f) {
    printLine(composeReport(f));
    return -2;
  } catch (const std::bad_alloc&) {
    printLine(outOfMemoryReport());
    return -2;
  }
  return 0;
}

}  // namespace dxf
