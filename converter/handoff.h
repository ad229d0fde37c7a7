#pragma once
// Hand-off of a coordinate text to the host's launcher. No conversion run calls it.
#include <cstdint>

#include "converter/text.h"

namespace dxf {

// Starts "MorvexIPC.exe" with the hand-off address built from e, without waiting. The
// escapes are made in e itself. The process id, or -1 when nothing could be started.
std::int32_t docallMorvexIPC(Text& e);

// The process id, -1 when the start failed, 0 for an empty command line. Never raises.
std::int32_t startProcess(const Text& commandLine);

}  // namespace dxf
