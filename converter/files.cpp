// Placeholder: built out with the frame work.
#include "converter/files.h"

#include <stdexcept>

#include "converter/failure.h"
#include "platform/platform.h"

namespace dxf {

Text normalisePath(TextView argument) { return Text(argument); }
Text systemPath(TextView normalised) { return Text(normalised); }
bool isDirectoryForm(TextView) { return false; }

Text decodeUtf8(const unsigned char* bytes, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(bytes), n);
  Text t = fromUtf8Lossless(s);
  Text out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == U'\r') {
      if (i + 1 < t.size() && t[i + 1] == U'\n') continue;
      out.push_back(U'\n');
    } else {
      out.push_back(t[i]);
    }
  }
  return out;
}

std::string encodeForFile(const Text& text) {
  std::string out;
  for (char32_t c : text) {
    if (c == U'\n') out += "\r\n";
    else out += toUtf8(TextView(&c, 1));
  }
  return out;
}

ReadResult readText(const Text& normalised) {
  TraceScope scope("read", false);
  platform::File* f = platform::openRead(normalised);
  if (!f) raiseFailure(U"Access Error", failureMessage({U"cannot open:", normalised}));
  auto size = platform::fileSize(f);
  std::string buf(size ? *size : 0, '\0');
  auto got = platform::readFile(f, buf.data(), buf.size());
  platform::closeFile(f);
  if (!got) raiseFailure(U"Access Error", failureMessage({U"cannot open:", normalised}));
  ReadResult r;
  r.text = decodeUtf8(reinterpret_cast<const unsigned char*>(buf.data()), *got);
  return r;
}

void writeText(const Text& normalised, const Text& text) {
  TraceScope scope("write", false);
  const std::string bytes = encodeForFile(text);
  platform::File* f = platform::openWrite(normalised);
  if (!f) raiseFailure(U"Access Error", failureMessage({U"cannot open:", normalised}));
  const bool ok = platform::writeFile(f, bytes.data(), bytes.size());
  platform::closeFile(f);
  if (!ok) raiseFailure(U"Access Error", failureMessage({U"cannot open:", normalised}));
}

bool sameExistingFile(const Text& a, const Text& b) { return platform::sameExistingFile(a, b); }

}  // namespace dxf
