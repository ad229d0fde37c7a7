#pragma once
// Paths, and the whole-file read and write of texts.
#include <string>
#include <vector>

#include "converter/value.h"

namespace dxf {

Text normalisePath(TextView argument);
Text systemPath(TextView normalised);
bool isDirectoryForm(TextView normalised);

// The text, or (for a path in directory form) the directory listing as path values.
struct ReadResult {
  bool isListing = false;
  Text text;
  ValueList listing;
};
ReadResult readText(const Text& normalised);
void writeText(const Text& normalised, const Text& text);

// Pure halves, for tests and fuzzing. decodeUtf8 raises the "invalid UTF-8 encoding" failure.
Text decodeUtf8(const unsigned char* bytes, std::size_t n);
std::string encodeForFile(const Text& text);  // UTF-8, CR before every LF

// True when both normalised paths name one existing file (identity, not spelling).
bool sameExistingFile(const Text& a, const Text& b);

}  // namespace dxf
