#pragma once
#include <vector>

#include "converter/text.h"

namespace dxf {

extern const Text usageText;

// One run from the argument list to the exit status; every failure is caught here.
int runWithArgs(const std::vector<Text>& args);

}  // namespace dxf
