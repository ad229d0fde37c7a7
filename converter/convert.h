/*
 * Declares the conversion from a DXF path to an output path.
 */
#pragma once
#include "converter/text.h"

namespace dxf {

void convert(const Text& inf, const Text& out);

}  // namespace dxf
