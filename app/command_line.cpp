// Placeholder: built out with the frame work.
#include "app/command_line.h"

namespace dxf {

std::optional<Text> decodeCommandLine(const std::u16string& raw) {
  Text t;
  for (char16_t u : raw) t.push_back(u);
  return t;
}

std::vector<Text> splitCommandLine(const Text& raw) {
  std::vector<Text> pieces;
  Text cur;
  for (char32_t c : raw) {
    if (c == U' ' || c == U'\t') {
      if (!cur.empty()) pieces.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) pieces.push_back(cur);
  if (!pieces.empty()) pieces.erase(pieces.begin());
  return pieces;
}

}  // namespace dxf
