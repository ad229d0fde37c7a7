#pragma once
#include <optional>
#include <string>
#include <vector>

#include "converter/text.h"

namespace dxf {

// nullopt when a high surrogate is not followed by a low one.
std::optional<Text> decodeCommandLine(const std::u16string& raw);
std::vector<Text> splitCommandLine(const Text& raw);

}  // namespace dxf
