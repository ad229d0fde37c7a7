#pragma once
// The text by which the output file shows a value.
#include "converter/value.h"

namespace dxf {

Text valueText(const Value& v);
// A list written as a bracketed list: "[" items separated by one blank "]".
Text valueText(const ValueList& list);
// Shortest round-trip digits with the positional / exponent thresholds of the output.
Text doubleText(double d);

}  // namespace dxf
