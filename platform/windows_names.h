#pragma once
// The converter's code points as the UTF-16 the wide calls take; characters above U+FFFF
// become pairs, lone surrogates go through as they are.
#include <string>

namespace platform {

inline std::wstring wide(const std::u32string& p) {
  std::wstring out;
  out.reserve(p.size());
  for (char32_t c : p) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

}  // namespace platform
