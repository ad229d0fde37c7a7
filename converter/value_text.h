#pragma once
// The text by which the output file shows a value.
#include <span>

#include "converter/value.h"

namespace dxf {

// Appends the text of one value to out: the output line of a list of millions of
// coordinates grows in one text, with no temporary text per value.
void appendValueText(Text& out, const Value& v);
// A list written as a bracketed list: "[" items separated by one blank "]".
void appendValueText(Text& out, std::span<const Value> list);

Text valueText(const Value& v);
Text valueText(const ValueList& list);

// The shortest digits that read back as a positive finite double d, no trailing zeros, and the
// decimal exponent of the first: d is about d1.d2d3... times ten to `exponent`. The second
// form asks the library for every value; the first has a quicker way for most.
struct ShortestDigits {
  char digits[20] = {};
  int count = 0;
  int exponent = 0;
};
ShortestDigits shortestDigits(double d);
ShortestDigits shortestDigitsByLibrary(double d);

// Shortest round-trip digits with the positional / exponent thresholds of the output.
void appendDoubleText(Text& out, double d);
// The same text as ASCII into text, which has room for maxDoubleChars; returns its length.
inline constexpr std::size_t maxDoubleChars = 48;
std::size_t doubleChars(double d, char* text);
Text doubleText(double d);

}  // namespace dxf
