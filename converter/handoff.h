#pragma once
// Hand-off of a coordinate text to the host's launcher. No conversion run calls it.
#include <cstdint>

#include "converter/text.h"

namespace dxf {

std::int32_t docallMorvexIPC(Text& e);
std::int32_t startProcess(const Text& commandLine);

}  // namespace dxf
