#include "converter/files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "converter/failure.h"
#include "platform/platform.h"

namespace dxf {

namespace {

bool isSeparator(char32_t c) { return c == U'/' || c == U'\\'; }

void appendWithBackslashes(Text& out, TextView rest) {
  for (char32_t c : rest) out.push_back(c == U'/' ? U'\\' : c);
}

// The path the platform opens: the Windows form there, the normalised path on POSIX.
Text platformPath(TextView normalised) {
  return platform::usesDrivePaths() ? systemPath(normalised) : Text(normalised);
}

[[noreturn]] void cannotOpen(const Text& normalised) {
  raiseFailure(U"Access Error", failureMessage({U"cannot open:", normalised}));
}

// Closes on every way out, failures and exhausted memory included.
class OpenFile {
 public:
  explicit OpenFile(platform::File* f) : f_(f) {}
  ~OpenFile() { close(); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  platform::File* get() const { return f_; }
  void close() {
    if (f_) platform::closeFile(f_);
    f_ = nullptr;
  }

 private:
  platform::File* f_;
};

constexpr std::size_t scratchSize = 65536;

// Kept for the whole process once a zero-sized input has needed it.
unsigned char* scratchBuffer() {
  static std::unique_ptr<unsigned char[]> buffer;
  if (!buffer) buffer = std::make_unique_for_overwrite<unsigned char[]>(scratchSize);
  return buffer.get();
}

ReadResult listDirectory(const Text& normalised) {
  ReadResult r;
  r.isListing = true;
  if (platform::usesDrivePaths() && normalised == U"/") {
    for (const auto& drive : platform::listDrives())
      if (!drive.empty()) r.listing.push_back(Value::word(Kind::File, Text{drive[0], U'/'}));
    return r;
  }
  Text target = normalised;
  if (platform::usesDrivePaths()) target = systemPath(normalised + (normalised.back() == U'.' ? U"/*" : U"*"));
  auto entries = platform::listDirectory(target);
  if (!entries) cannotOpen(normalised);
  for (auto& e : *entries) {
    if (e.name == U"." || e.name == U"..") continue;
    if (e.isDirectory) e.name.push_back(U'/');
    r.listing.push_back(Value::word(Kind::File, std::move(e.name)));
  }
  return r;
}

[[noreturn]] void refuseUtf8(const unsigned char* bytes, std::size_t at, std::size_t n) {
  raiseFailure(U"Access Error", failureMessage({U"invalid UTF-8 encoding:",
                                                byteSequenceText(bytes + at, std::min<std::size_t>(4, n - at))}));
}

}  // namespace

Text normalisePath(TextView argument) {
  Text out;
  out.reserve(argument.size() + 1);
  bool colon = false, separator = false;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char32_t c = argument[i];
    if (c == U':') {
      if (colon || separator) return out;
      colon = true;
      if (i + 1 < argument.size() && isSeparator(argument[i + 1])) ++i;
      out.push_back(U'/');
    } else if (isSeparator(c)) {
      if (separator) continue;
      out.push_back(U'/');
      separator = true;
    } else {
      out.push_back(c);
      separator = false;
    }
  }
  if (colon) out.insert(out.begin(), U'/');
  return out;
}

Text systemPath(TextView normalised) {
  Text out;
  out.reserve(normalised.size() + 2);
  if (normalised.empty() || normalised[0] != U'/') {
    appendWithBackslashes(out, normalised);
    return out;
  }
  const std::size_t second = normalised.find(U'/', 1);
  const std::size_t segment = (second == TextView::npos ? normalised.size() : second) - 1;
  if (segment == 0) {
    out.push_back(U'\\');
    appendWithBackslashes(out, normalised.substr(std::min<std::size_t>(2, normalised.size())));
  } else if (segment == 1) {
    out = {normalised[1], U':', U'\\'};
    if (second != TextView::npos) appendWithBackslashes(out, normalised.substr(second + 1));
  } else {
    out = U"\\\\";
    appendWithBackslashes(out, normalised.substr(1));
  }
  return out;
}

bool isDirectoryForm(TextView p) {
  if (p.empty()) return false;
  if (isSeparator(p.back()) || p == U"." || p == U"..") return true;
  return p.ends_with(U"/.") || p.ends_with(U"/..");
}

Text decodeUtf8(const unsigned char* b, std::size_t n) {
  static_assert(std::endian::native == std::endian::little, "the ASCII run scan reads bytes low first");
  std::size_t i = 0;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) i = 3;
  Text out;
  out.resize(n - i);  // never more characters than bytes
  char32_t* const first = out.data();
  char32_t* o = first;
  bool afterCR = false;  // a CR already went out as LF; a LF right after it is its partner
  while (i < n) {
    if (!afterCR) {
      // Runs of ASCII without CR, eight bytes at a time.
      while (n - i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, b + i, 8);
        const std::uint64_t x = w ^ 0x0D0D0D0D0D0D0D0Dull;
        const std::uint64_t stop = (w | ((x - 0x0101010101010101ull) & ~x)) & 0x8080808080808080ull;
        const std::size_t run = stop ? static_cast<std::size_t>(std::countr_zero(stop)) >> 3 : 8;
        for (std::size_t k = 0; k < run; ++k) o[k] = b[i + k];
        o += run;
        i += run;
        if (run < 8) break;
      }
      if (i >= n) break;
    }
    const unsigned c = b[i];
    char32_t v = c;
    std::size_t len = 1;
    if (c >= 0x80) {
      if (c < 0xC0 || c >= 0xF8) refuseUtf8(b, i, n);
      len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (n - i < len) break;  // cut short by the end of the file: dropped
      v = c & (0x7Fu >> len);
      for (std::size_t k = 1; k < len; ++k) {
        if ((b[i + k] & 0xC0) != 0x80) refuseUtf8(b, i, n);
        v = (v << 6) | (b[i + k] & 0x3Fu);
      }
      if ((len == 3 && v >= 0xDC00 && v <= 0xDCFF) || v > 0x10FFFF || v == 0xFFFE) refuseUtf8(b, i, n);
    }
    i += len;
    if (afterCR) {
      afterCR = false;
      if (v == U'\n') continue;
    }
    if (v == U'\r') {
      *o++ = U'\n';
      afterCR = true;
    } else {
      *o++ = v;
    }
  }
  out.resize(static_cast<std::size_t>(o - first));
  return out;
}

void appendForFile(std::string& out, TextView text) {
  // One pass over the text: the buffer is grown for mostly ASCII between blocks, each block
  // having room for its worst case, and written through a pointer.
  constexpr std::size_t block = 4096;
  std::size_t used = out.size();
  const char32_t* p = text.data();
  const char32_t* const end = p + text.size();
  while (p < end) {
    const std::size_t chunk = std::min<std::size_t>(block, static_cast<std::size_t>(end - p));
    // Grown by what this block may need, not to the capacity: a caller appending many short
    // texts to a large reserved buffer must not pay for clearing the rest of it each time.
    if (out.size() - used < 4 * chunk) {
      const std::size_t wanted = used + 4 * chunk;
      if (out.capacity() < wanted) out.reserve(std::max(wanted, out.capacity() + out.capacity() / 2));
      out.resize(wanted);
    }
    char* const start = out.data() + used;
    char* o = start;
    const char32_t* const blockEnd = p + chunk;
    for (; p < blockEnd; ++p) {
      const char32_t c = *p;
      if (c < 0x80) {
        if (c == U'\n') *o++ = '\r';
        *o++ = static_cast<char>(c);
      } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | (c >> 6));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        *o++ = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    used += static_cast<std::size_t>(o - start);
  }
  out.resize(used);
}

std::string encodeForFile(const Text& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  appendForFile(out, text);
  return out;
}

ReadResult readText(const Text& normalised) {
  TraceScope scope("read", false);
  if (isDirectoryForm(normalised)) return listDirectory(normalised);
  OpenFile file(platform::openRead(platformPath(normalised)));
  if (!file.get()) cannotOpen(normalised);
  auto size = platform::fileSize(file.get());
  if (!size || *size >= inputSizeLimit) cannotOpen(normalised);
  if (*size == 0) {
    // Some files report no size (devices, pipes, virtual files): measure by reading through.
    unsigned char* scratch = scratchBuffer();
    std::uint64_t sum = 0;
    for (;;) {
      const auto got = platform::readFile(file.get(), scratch, scratchSize);
      if (!got || *got == 0) break;
      sum += *got;
      if (sum >= inputSizeLimit) cannotOpen(normalised);
    }
    platform::seekStart(file.get());
    size = sum;
  }
  if (*size == 0) return {};
  const auto count = static_cast<std::size_t>(*size);
  auto bytes = std::make_unique_for_overwrite<unsigned char[]>(count);
  const auto got = platform::readFile(file.get(), bytes.get(), count);
  file.close();
  if (!got) cannotOpen(normalised);
  ReadResult r;
  r.text = decodeUtf8(bytes.get(), *got);
  return r;
}

void writeText(const Text& normalised, const Text& text) { writeBytes(normalised, encodeForFile(text)); }

void writeBytes(const Text& normalised, const std::string& bytes) {
  TraceScope scope("write", false);
  OpenFile file(platform::openWrite(platformPath(normalised)));
  if (!file.get()) cannotOpen(normalised);
  const bool written = platform::writeFile(file.get(), bytes.data(), bytes.size());
  file.close();
  if (!written) cannotOpen(normalised);
}

bool sameExistingFile(const Text& a, const Text& b) {
  return platform::sameExistingFile(platformPath(a), platformPath(b));
}

}  // namespace dxf
