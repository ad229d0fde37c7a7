#pragma once
// Vertex value loader: splits a text into tokens and loads each as a Value.
#include "converter/value.h"

namespace dxf {

// Raises a "Syntax Error" failure (Where "to") on a malformed token.
ValueList loadValues(const Text& text);
// The same into a list of the caller's, emptied first: a list kept from one text to the next
// keeps its room, where a new one would regrow for every text.
void loadValues(const Text& text, ValueList& into);

}  // namespace dxf
