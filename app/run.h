#pragma once
#include <string>
#include <vector>

#include "converter/text.h"

namespace dxf {

extern const Text usageText;

inline constexpr int successStatus = 0;
inline constexpr int failureStatus = -2;  // 0xFFFFFFFE on Windows; 254 in a POSIX shell

// One run from the raw UTF-16 command line (program path first) to the exit status.
int runCommandLine(std::u16string_view raw);
// One run from the argument list to the exit status; every failure is caught here.
int runWithArgs(const std::vector<Text>& args);

}  // namespace dxf
