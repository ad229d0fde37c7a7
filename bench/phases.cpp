// Wall time of each stage of one conversion, for finding where the time goes:
// phases DRAWING.dxf
#include <chrono>
#include <cstdio>

#include "converter/dxf_reader.h"
#include "converter/files.h"
#include "converter/object_table.h"

namespace {

// Seconds since the given point. The steady clock keeps changes to the system clock out of the
// result.
double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using clock = std::chrono::steady_clock;
  // The argument is read as UTF-8 and normalised before it is read as a file.
  const dxf::Text path = dxf::normalisePath(dxf::fromUtf8Lossless(argv[1]));
  auto t = clock::now();
  dxf::ReadResult r = dxf::readText(path);
  std::printf("read+decode %7.3f s\n", seconds(t));
  t = clock::now();
  dxf::ValueList plist = dxf::fromDxfText(r.text);
  std::printf("match       %7.3f s  (%zu values)\n", seconds(t), plist.size());
  t = clock::now();
  // Assigning an empty text releases the decoded drawing, so the cost of freeing it is timed on
  // its own.
  r.text = {};
  std::printf("free text   %7.3f s\n", seconds(t));
  t = clock::now();
  // Resetting first means blocks().size() counts only the entries made for this drawing.
  dxf::resetBlocks();
  const std::string bytes = dxf::makeLineBytes(std::move(plist));
  std::printf("lines       %7.3f s  (%zu entries, %zu bytes)\n", seconds(t), dxf::blocks().size(), bytes.size());
  return 0;
}
