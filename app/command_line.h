#pragma once
#include <optional>
#include <string>
#include <vector>

#include "converter/text.h"

namespace dxf {

// UTF-16 units to code points; a lone low surrogate stays as it is. nullopt when a high
// surrogate is not followed by a low one.
std::optional<Text> decodeCommandLine(std::u16string_view raw);

// The arguments after the program path: blanks and tabs separate outside double quotes, one
// leading and one trailing quote of a piece are dropped, no escapes.
std::vector<Text> splitCommandLine(TextView raw);

}  // namespace dxf
