/*
 * Decodes a raw UTF-16 command line into code points and splits it into the arguments after the
 * program path. The decoder rejects a high surrogate without a following low one. The splitter
 * treats each double quote as a toggle that keeps blanks inside a piece.
 */
#include "app/command_line.h"

namespace dxf {

std::optional<Text> decodeCommandLine(std::u16string_view raw) {
  Text out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char16_t u = raw[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= raw.size() || raw[i + 1] < 0xDC00 || raw[i + 1] > 0xDFFF) return std::nullopt;
      // The pair carries 20 bits, the high unit's 10 first; for example D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = U+1F600.
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (raw[i + 1] - 0xDC00u));
      ++i;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

std::vector<Text> splitCommandLine(TextView raw) {
  std::vector<Text> pieces;
  Text piece;
  bool quoting = false;
  const auto endPiece = [&] {
    if (!piece.empty()) pieces.push_back(std::move(piece));
    piece.clear();
  };
  for (char32_t c : raw) {
    if (c == U'"') quoting = !quoting;
    if (!quoting && (c == U' ' || c == U'\t')) endPiece();
    else piece.push_back(c);
  }
  endPiece();
  std::vector<Text> args;
  // Starting at 1 drops the program path. endPiece never stores an empty piece, which front()
  // relies on.
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    TextView p = pieces[k];
    if (p.front() == U'"') p.remove_prefix(1);
    if (!p.empty() && p.back() == U'"') p.remove_suffix(1);
    args.emplace_back(p);
  }
  return args;
}

}  // namespace dxf
