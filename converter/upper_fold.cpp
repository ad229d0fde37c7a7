#include <array>
#include <cstdint>

#include "converter/text.h"
#include "converter/upper_table.h"

namespace dxf {

namespace {

// A two-level table over the range that the pairs cover: blocks of 128 characters, each
// holding the difference to the upper-case form (modulo 2^32); every block without a pair
// shares block 0, all zeros.
constexpr std::size_t blockBits = 7;
constexpr std::size_t blockSize = std::size_t{1} << blockBits;
constexpr std::size_t maxBlocks = 64;             // 40 are in use
constexpr std::size_t coveredBlocks = 0x1F000 >> blockBits;  // the last pair is U+1E943

struct FoldIndex {
  std::array<std::uint8_t, coveredBlocks> blockOf{};
  std::array<std::array<char32_t, blockSize>, maxBlocks> delta{};
  std::array<bool, 0x80> asciiHasOthers{};
  bool complete = true;  // false only if the pairs outgrew the fixed sizes above
};

FoldIndex buildIndex() noexcept {
  FoldIndex ix;
  std::size_t used = 1;
  for (std::size_t i = 0; i < upperTableSize; ++i) {
    const UpperPair& p = upperTable[i];
    const std::size_t b = p.from >> blockBits;
    if (b >= coveredBlocks) { ix.complete = false; continue; }
    if (ix.blockOf[b] == 0) {
      if (used == maxBlocks) { ix.complete = false; continue; }
      ix.blockOf[b] = static_cast<std::uint8_t>(used++);
    }
    ix.delta[ix.blockOf[b]][p.from & (blockSize - 1)] = p.to - p.from;
    if (p.from >= 0x80 && p.to < 0x80) ix.asciiHasOthers[p.to] = true;
  }
  return ix;
}

const FoldIndex& foldIndex() noexcept {
  static const FoldIndex ix = buildIndex();
  return ix;
}

char32_t bisect(char32_t c) noexcept {
  std::size_t lo = 0, hi = upperTableSize;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (upperTable[mid].from < c) lo = mid + 1;
    else hi = mid;
  }
  return (lo < upperTableSize && upperTable[lo].from == c) ? upperTable[lo].to : c;
}

}  // namespace

char32_t upperFormOutsideAscii(char32_t c) noexcept {
  const FoldIndex& ix = foldIndex();
  const std::size_t b = c >> blockBits;
  if (b >= coveredBlocks) return ix.complete ? c : bisect(c);
  if (!ix.complete) return bisect(c);
  return c + ix.delta[ix.blockOf[b]][c & (blockSize - 1)];
}

bool asciiFormHasOtherSources(char32_t form) noexcept {
  return form < 0x80 && foldIndex().asciiHasOthers[form];
}

}  // namespace dxf
