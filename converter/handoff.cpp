#include "converter/handoff.h"

#include "app/command_line.h"
#include "platform/platform.h"

namespace dxf {

std::int32_t docallMorvexIPC(Text& e) {
  // "%" goes first: the address is percent-encoded as a whole, and on the retry through the
  // command interpreter a bare "%NAME%" from the drawing would be expanded there.
  replaceAll(e, U"%", U"%25");
  replaceAll(e, U" ", U"%20");
  replaceAll(e, U"\"", U"%22");
  return startProcess(joinTexts({U"\"", U"MorvexIPC.exe", U"\" \"vq://poly=", e, U"\""}));
}

std::int32_t startProcess(const Text& commandLine) {
  if (commandLine.empty()) return 0;
  // Where programs take an argument list, the line is split as our own command line is;
  // the splitter drops its first piece, the program path, hence the stand-in in front.
  const std::vector<Text> argv = splitCommandLine(joinTexts({U"x ", commandLine}));
  return platform::startDetached(commandLine, argv);
}

}  // namespace dxf
