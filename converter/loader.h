#pragma once
// Vertex value loader: splits a text into tokens and loads each as a Value.
#include "converter/value.h"

namespace dxf {

// Raises a "Syntax Error" failure (Where "to") on a malformed token.
ValueList loadValues(const Text& text);

}  // namespace dxf
