#pragma once
// Names between the converter's code points and the bytes POSIX calls take: U+DC80..U+DCFF
// stand for bytes that are not UTF-8, so any name given on the command line opens.
#include <string>

#include "converter/text.h"

namespace platform {

// Code points back to the bytes the file system knows; U+DC80..U+DCFF stand for raw bytes.
inline std::string nativeBytes(const std::u32string& p) {
  std::string out;
  for (char32_t c : p) {
    if (c >= 0xDC80 && c <= 0xDCFF) {
      out.push_back(static_cast<char>(c - 0xDC00));
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The system's bytes as code points, each byte that is not UTF-8 as U+DC80..U+DCFF: the
// converter's own lossless decoding, the inverse of nativeBytes.
inline std::u32string decodeLossless(const std::string& bytes) { return dxf::fromUtf8Lossless(bytes); }

}  // namespace platform
