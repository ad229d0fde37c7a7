// Placeholder: redirected output only; the console road is built with the frame work.
#include "converter/console.h"

#include "platform/platform.h"

namespace dxf {

namespace {
ConsoleSink* testSink = nullptr;
}

void startConsole() {}
void setConsoleSink(ConsoleSink* sink) { testSink = sink; }

static void emit(TextView message, bool lineEnd) {
  std::string bytes = toUtf8(message);
  if (lineEnd) bytes += "\r\n";
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (testSink) testSink->writeBytes(b, bytes.size());
  else platform::writeStdout(b, bytes.size());
}

void printLine(TextView message) { emit(message, true); }
void printRaw(TextView message) { emit(message, false); }

}  // namespace dxf
