// The floor the converter is measured against: read the whole file and make one
// case-blind count of "LWPOLYLINE\n", nothing else.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const char pattern[] = "LWPOLYLINE\n";
  const std::size_t m = sizeof pattern - 1;
  std::size_t count = 0;
  for (std::size_t p = 0; p + m <= bytes.size(); ++p) {
    std::size_t i = 0;
    while (i < m) {
      char c = bytes[p + i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (c != pattern[i]) break;
      ++i;
    }
    if (i == m) ++count;
  }
  std::printf("%zu\n", count);
  return 0;
}
