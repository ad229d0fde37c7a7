#include "converter/files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "converter/failure.h"
#include "converter/parallel.h"
#include "platform/platform.h"

namespace dxf {

namespace {

bool isSeparator(char32_t c) { return c == U'/' || c == U'\\'; }

void appendWithBackslashes(Text& out, TextView rest) {
  for (char32_t c : rest) out.push_back(c == U'/' ? U'\\' : c);
}

// The path the platform opens: the Windows form there, the normalised path on POSIX, except
// for a drive or network name, which goes in its Windows form for the stand-in to refuse.
Text platformPath(TextView normalised, bool driveOrNetwork) {
  return platform::usesDrivePaths() || driveOrNetwork ? systemPath(normalised) : Text(normalised);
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
  // False when the system reports the close as failed.
  bool close() {
    const bool closed = !f_ || platform::closeFile(f_);
    f_ = nullptr;
    return closed;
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

ReadResult listDirectory(const Text& normalised, bool driveOrNetwork) {
  ReadResult r;
  r.isListing = true;
  if (platform::usesDrivePaths() && normalised == U"/") {
    for (const auto& drive : platform::listDrives())
      if (!drive.empty()) r.listing.push_back(Value::word(Kind::File, Text{drive[0], U'/'}));
    return r;
  }
  const Text target = platform::usesDrivePaths()
                          ? systemPath(normalised + (normalised.back() == U'.' ? U"/*" : U"*"))
                          : platformPath(normalised, driveOrNetwork);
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

constexpr std::size_t notRefused = static_cast<std::size_t>(-1);
constexpr std::size_t pageChars = 4096 / sizeof(char32_t);

std::size_t byteOrderMarkSize(const unsigned char* b, std::size_t n) {
  return n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
}

// Decodes bytes [from, to) of a file of n bytes into out and returns the count of characters
// written; on a refused sequence it stops there and sets refusedAt to its offset. `from` must
// start a sequence with no CR just before it. Running out of bytes is judged against the end
// of the file, so a range that ends on an ASCII byte decodes as the whole file's decoding
// decodes it: a sequence cut by the range end is cut by that byte, and refused.
std::size_t decodeRange(const unsigned char* b, std::size_t n, std::size_t from, std::size_t to, char32_t* out,
                        std::size_t& refusedAt) {
  static_assert(std::endian::native == std::endian::little, "the ASCII run scan reads bytes low first");
  std::size_t i = from;
  char32_t* o = out;
  bool afterCR = false;  // a CR already went out as LF; a LF right after it is its partner
  while (i < to) {
    if (!afterCR) {
      // Runs of ASCII without CR, eight bytes at a time.
      while (to - i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, b + i, 8);
        const std::uint64_t x = w ^ 0x0D0D0D0D0D0D0D0Dull;
        const std::uint64_t stop = (w | ((x - 0x0101010101010101ull) & ~x)) & 0x8080808080808080ull;
        if (!stop) {
          for (std::size_t k = 0; k < 8; ++k) o[k] = b[i + k];
          o += 8;
          i += 8;
          continue;
        }
        const std::size_t run = static_cast<std::size_t>(std::countr_zero(stop)) >> 3;
        for (std::size_t k = 0; k < run; ++k) o[k] = b[i + k];
        o += run;
        i += run;
        break;
      }
      if (i >= to) break;
    }
    const unsigned c = b[i];
    char32_t v = c;
    std::size_t len = 1;
    if (c >= 0x80) {
      len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (c < 0xC0 || c >= 0xF8) {
        refusedAt = i;
        break;
      }
      if (n - i < len) break;  // cut short by the end of the file: dropped
      v = c & (0x7Fu >> len);
      std::size_t k = 1;
      for (; k < len && (b[i + k] & 0xC0) == 0x80; ++k) v = (v << 6) | (b[i + k] & 0x3Fu);
      if (k < len || (len == 3 && v >= 0xDC00 && v <= 0xDCFF) || v > 0x10FFFF || v == 0xFFFE) {
        refusedAt = i;
        break;
      }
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
  return static_cast<std::size_t>(o - out);
}

// Flags, in the high bit of each byte of w, the bytes equal to c.
std::uint64_t bytesEqual(std::uint64_t w, unsigned char c) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t x = w ^ (0x0101010101010101ull * c);
  return ~(((x & low7) + low7) | x | low7);
}

// The characters that bytes [from, to) decode to when no sequence in them is refused, cut
// short or an overlong CR or LF: one for each byte that is not a continuation byte, none for
// the LF of a CR LF pair. Any of those gives fewer, never more. `from` has no CR just before it.
std::size_t cleanChars(const unsigned char* b, std::size_t from, std::size_t to) {
  constexpr std::uint64_t high = 0x8080808080808080ull;
  std::size_t skipped = 0;  // continuation bytes and paired LFs
  std::uint64_t crBefore = 0;  // the previous word's last byte was CR: its flag, moved to byte 0
  std::size_t i = from;
  for (; to - i >= 8; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, b + i, 8);
    const std::uint64_t continuation = w & ~(w << 1) & high;  // 10xxxxxx
    const std::uint64_t cr = bytesEqual(w, '\r');
    const std::uint64_t pairedLf = bytesEqual(w, '\n') & (cr << 8 | crBefore);
    crBefore = cr >> 56;
    skipped += static_cast<std::size_t>(std::popcount(continuation) + std::popcount(pairedLf));
  }
  bool afterCR = crBefore != 0;
  for (; i < to; ++i) {
    skipped += (b[i] & 0xC0) == 0x80 || (afterCR && b[i] == '\n');
    afterCR = b[i] == '\r';
  }
  return to - from - skipped;
}

struct Piece {
  std::size_t from, to;
  std::size_t at = 0;  // where its characters go
  std::size_t written = 0;
  std::size_t refusedAt = notRefused;
};

// Up to `pieces` ranges covering [start, n), split only after an ASCII byte other than CR, so
// that no sequence and no CR LF pair is cut and the whole decoding starts a character there
// with no CR pending; and not within the last four bytes, where running out of bytes is
// judged. A stretch with no such byte joins its neighbour.
std::vector<Piece> splitIntoPieces(const unsigned char* b, std::size_t start, std::size_t n, std::size_t pieces) {
  std::vector<Piece> out;
  const std::size_t limit = n >= 4 ? n - 4 : 0;
  const auto target = [&](std::size_t k) {
    return start + static_cast<std::size_t>(std::uint64_t{n - start} * k / pieces);
  };
  std::size_t from = start;
  for (std::size_t k = 1; k < pieces; ++k) {
    const std::size_t next = target(k + 1);
    std::size_t at = std::max(from + 1, target(k));
    while (at < next && at <= limit && (b[at - 1] >= 0x80 || b[at - 1] == '\r')) ++at;
    if (at > limit) break;
    if (at >= next) continue;
    out.push_back({from, at});
    from = at;
  }
  out.push_back({from, n});
  return out;
}

}  // namespace

namespace {

// The walk of normalisePath; `driveOrNetwork` tells whether what stood before the first colon
// became the first segment.
Text normaliseWalk(TextView argument, bool& driveOrNetwork) {
  driveOrNetwork = false;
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
  driveOrNetwork = colon;
  return out;
}

}  // namespace

Text normalisePath(TextView argument) {
  bool driveOrNetwork;
  return normaliseWalk(argument, driveOrNetwork);
}

bool namesDriveOrNetwork(TextView argument) {
  bool driveOrNetwork;
  normaliseWalk(argument, driveOrNetwork);
  return driveOrNetwork;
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
  const std::size_t start = byteOrderMarkSize(b, n);
  Text out;
  out.resize(n - start);
  std::size_t refusedAt = notRefused;
  out.resize(decodeRange(b, n, start, n, out.data(), refusedAt));
  if (refusedAt != notRefused) refuseUtf8(b, refusedAt, n);
  return out;
}

TextBuffer decodeUtf8InPieces(const unsigned char* b, std::size_t n, std::size_t pieces) {
  const std::size_t start = byteOrderMarkSize(b, n);
  // Each piece goes where the pieces before it end if they decode cleanly, counted first side
  // by side. A piece decodes to no more characters than that count, so it never reaches the
  // next one; the gaps left by pieces that decode to fewer are closed afterwards.
  std::vector<Piece> parts = splitIntoPieces(b, start, n, pieces);
  runParallel(parts.size() - 1, [&](std::size_t k) { parts[k + 1].at = cleanChars(b, parts[k].from, parts[k].to); });
  for (std::size_t k = 1; k < parts.size(); ++k) parts[k].at += parts[k - 1].at;
  PageBlock chars((parts.back().at + (n - parts.back().from)) * sizeof(char32_t));
  char32_t* const out = static_cast<char32_t*>(chars.data());
  const auto place = [&](const Piece& p) { return out + p.at; };
  const auto decodePart = [&](std::size_t k) {
    Piece& p = parts[k];
    p.written = decodeRange(b, n, p.from, p.to, place(p), p.refusedAt);
    // The gap's pages are taken here, side by side, rather than by the moves one after another;
    // the last gap stays past the end of the text.
    if (k + 1 == parts.size()) return;
    char32_t* const gapEnd = place(parts[k + 1]);
    for (char32_t* c = place(p) + p.written; c < gapEnd; c += pageChars) *c = 0;
  };
  if (!runParallel(parts.size(), decodePart))
    for (std::size_t k = 0; k < parts.size(); ++k) decodePart(k);
  // The pieces before it decoded cleanly, so this is the file's first refused sequence.
  for (const Piece& p : parts)
    if (p.refusedAt != notRefused) refuseUtf8(b, p.refusedAt, n);
  // The middle piece stays; those before it move up to it and those after it down, in two
  // chains of moves over disjoint ranges that run side by side.
  const std::size_t middle = parts.size() / 2;
  char32_t* first = place(parts[middle]);
  char32_t* last = first + parts[middle].written;
  const auto move = [](char32_t* to, const char32_t* from, std::size_t count) {
    if (to != from) std::memmove(to, from, count * sizeof(char32_t));
  };
  const auto moveChain = [&](std::size_t up) {
    if (up) {
      for (std::size_t k = middle; k-- > 0;) {
        first -= parts[k].written;
        move(first, place(parts[k]), parts[k].written);
      }
    } else {
      for (std::size_t k = middle + 1; k < parts.size(); ++k) {
        move(last, place(parts[k]), parts[k].written);
        last += parts[k].written;
      }
    }
  };
  if (parts.size() > 2) {
    runParallel(2, moveChain);  // nothing in it throws
  } else {
    moveChain(0);
    moveChain(1);
  }
  return TextBuffer(std::move(chars), TextView(first, static_cast<std::size_t>(last - first)));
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

PageBlock::PageBlock(std::size_t bytes) : n_(bytes) {
  if (bytes == 0) return;
  p_ = platform::allocatePages(bytes);
  if (!p_) {
    // Not operator new: the new-handler that notes where the run was is not called here.
    noteOutOfMemory();
    throw std::bad_alloc();
  }
}

PageBlock::~PageBlock() {
  if (p_) platform::freePages(p_, n_);
}

ReadResult readText(const Text& normalised, bool driveOrNetwork) {
  TraceScope scope("read", false);
  if (isDirectoryForm(normalised)) return listDirectory(normalised, driveOrNetwork);
  OpenFile file(platform::openRead(platformPath(normalised, driveOrNetwork)));
  if (!file.get()) cannotOpen(normalised);
  // A serial port or a terminal would keep the measuring read below waiting for ever.
  if (platform::characterDevice(file.get()) == platform::CharDevice::other) cannotOpen(normalised);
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
    // A pipe cannot go back: what the measuring took is gone, and the drawing with it.
    if (!platform::seekStart(file.get())) cannotOpen(normalised);
    size = sum;
  }
  if (*size == 0) return {};
  const auto count = static_cast<std::size_t>(*size);
  // Smaller pieces would cost more in starting threads than they save.
  constexpr std::size_t smallestPiece = std::size_t{1} << 20;
  const std::size_t pieces = std::clamp<std::size_t>(count / smallestPiece, 1, workerCount());
  const PageBlock block(count);
  auto* const bytes = static_cast<unsigned char*>(block.data());
  if (pieces > 1) takePages(bytes, count, pieces);
  const auto got = platform::readFile(file.get(), bytes, count);
  file.close();  // whatever the close reports, the bytes are read
  if (!got) cannotOpen(normalised);
  ReadResult r;
  r.text = decodeUtf8InPieces(bytes, *got, pieces);
  return r;
}

void writeText(const Text& normalised, const Text& text, bool driveOrNetwork) {
  writeBytes(normalised, encodeForFile(text), driveOrNetwork);
}

void writeBytes(const Text& normalised, const std::string& bytes, bool driveOrNetwork) {
  TraceScope scope("write", false);
  OpenFile file(platform::openWrite(platformPath(normalised, driveOrNetwork)));
  if (!file.get()) cannotOpen(normalised);
  // The end is set after the writes: the file is truncated at the open, but another writer
  // that truncated before it may have written a longer list since.
  const bool written = platform::writeFile(file.get(), bytes.data(), bytes.size()) &&
                       platform::endFileAfterWrites(file.get(), bytes.size());
  // A close can report a write-back refused (network, quota).
  const bool closed = file.close();
  if (!written || !closed) cannotOpen(normalised);
}

bool sameExistingFile(const Text& a, const Text& b) {
  return platform::sameExistingFile(platformPath(a, false), platformPath(b, false));
}

}  // namespace dxf
