#include "app/run.h"

#include <new>
#include <stdexcept>

#include "app/command_line.h"
#include "converter/console.h"
#include "converter/convert.h"
#include "converter/failure.h"

namespace dxf {

const Text usageText =
    U"DXF to Morvex converter\n"
    U"Turns the polylines of a DXF drawing into an object list for Morvex.\n"
    U"Free to use, without warranty of any kind.\n"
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

namespace {

// A report that cannot be written is lost; the run still ends as a failure.
void printReport(const Failure* f) {
  try {
    printLine(f ? composeReport(*f) : outOfMemoryReport());
  } catch (...) {
  }
}

}  // namespace

int runCommandLine(std::u16string_view raw) {
  const auto decoded = decodeCommandLine(raw);
  if (!decoded) {
    // Nothing was converted, so a caller must not read this as success.
    printRaw(U"*** Input Error: invalid UTF-16LE codepoint");
    return failureStatus;
  }
  return runWithArgs(splitCommandLine(*decoded));
}

int runWithArgs(const std::vector<Text>& args) {
  if (args.size() != 2) {
    printLine(usageText);
    return successStatus;
  }
  try {
    convert(args[0], args[1]);
    return successStatus;
  } catch (const Failure& f) {
    printReport(&f);
  } catch (const std::bad_alloc&) {
    printReport(nullptr);
  } catch (const std::length_error&) {  // a text or list longer than memory can hold
    printReport(nullptr);
  }
  return failureStatus;
}

}  // namespace dxf
