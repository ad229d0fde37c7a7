#include "app/command_line.h"
#include "app/run.h"
#include "converter/console.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::failCriticalErrorsQuietly();
  dxf::startConsole();
  std::vector<dxf::Text> args;
  if (auto raw = platform::rawCommandLine()) {
    auto decoded = dxf::decodeCommandLine(*raw);
    if (!decoded) {
      dxf::printRaw(U"*** Input Error: invalid UTF-16LE codepoint");
      return -2;
    }
    args = dxf::splitCommandLine(*decoded);
  } else {
    args = platform::argvArguments(argc, argv);
  }
  return dxf::runWithArgs(args);
}
