#pragma once
// Paths, and the whole-file read and write of texts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "converter/value.h"

namespace dxf {

Text normalisePath(TextView argument);
// True when normalisation made a drive or network name of what stood before the first colon.
// Such a path is opened in its Windows form, which has no local file on POSIX.
bool namesDriveOrNetwork(TextView argument);
Text systemPath(TextView normalised);
bool isDirectoryForm(TextView normalised);

// Memory straight from the system, for the buffers of a drawing's size that live for one
// stage. Freed, a block from the allocator would make it keep blocks up to that size for
// itself from then on, which later stages would pay for in memory never given back.
class PageBlock {
 public:
  PageBlock() = default;
  explicit PageBlock(std::size_t bytes);  // throws std::bad_alloc
  PageBlock(PageBlock&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  PageBlock& operator=(PageBlock&& o) noexcept {
    PageBlock old(std::move(*this));
    p_ = std::exchange(o.p_, nullptr);
    n_ = std::exchange(o.n_, 0);
    return *this;
  }
  ~PageBlock();
  void* data() const { return p_; }

 private:
  void* p_ = nullptr;
  std::size_t n_ = 0;
};

// A text in a buffer that is not cleared before it is written: for a drawing's hundreds of
// megabytes of characters the clearing alone would cost more than the decoding.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(PageBlock chars, TextView text) : chars_(std::move(chars)), text_(text) {}
  TextBuffer(TextBuffer&& o) noexcept : chars_(std::move(o.chars_)), text_(std::exchange(o.text_, {})) {}
  TextBuffer& operator=(TextBuffer&& o) noexcept {
    chars_ = std::move(o.chars_);
    text_ = std::exchange(o.text_, {});
    return *this;
  }
  TextView view() const { return text_; }
  operator TextView() const { return text_; }

 private:
  PageBlock chars_;
  TextView text_;  // within chars_
};

// The text, or (for a path in directory form) the directory listing: one Kind::File value
// per entry, a sub-directory's name ending in "/".
struct ReadResult {
  bool isListing = false;
  TextBuffer text;
  ValueList listing;
};
// driveOrNetwork: namesDriveOrNetwork of the argument the path was normalised from.
ReadResult readText(const Text& normalised, bool driveOrNetwork = false);
void writeText(const Text& normalised, const Text& text, bool driveOrNetwork = false);
// The same with the text already encoded by encodeForFile.
void writeBytes(const Text& normalised, const std::string& bytes, bool driveOrNetwork = false);

// Inputs this large are refused as "cannot open" rather than read short.
inline constexpr std::uint64_t inputSizeLimit = std::uint64_t{1} << 31;

// Pure halves, for tests and fuzzing. decodeUtf8 raises the "invalid UTF-8 encoding" failure;
// line ends come out as single line feeds.
Text decodeUtf8(const unsigned char* bytes, std::size_t n);
// The same, the bytes split into up to `pieces` ranges decoded side by side: the same text,
// or the same failure, for any count. readText uses it with a piece for each core.
TextBuffer decodeUtf8InPieces(const unsigned char* bytes, std::size_t n, std::size_t pieces);
std::string encodeForFile(const Text& text);  // UTF-8, CR before every LF
void appendForFile(std::string& out, TextView text);  // encodeForFile's bytes, appended

// True when both normalised paths name one existing file (identity, not spelling).
bool sameExistingFile(const Text& a, const Text& b);

}  // namespace dxf
