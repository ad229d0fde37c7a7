/*
 * Runs one conversion from the raw UTF-16 command line when the platform gives one, and from argv
 * otherwise.
 */
#include "app/run.h"
#include "converter/console.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::failCriticalErrorsQuietly();
  dxf::startConsole();
  if (const auto raw = platform::rawCommandLine()) return dxf::runCommandLine(*raw);
  return dxf::runWithArgs(platform::argvArguments(argc, argv));
}
