// Placeholder until the generated table lands: ASCII letters only.
#include "converter/upper_table.h"

namespace dxf {

// Kept sorted by from, since the bisect fallback in upper_fold.cpp halves over it; each letter
// here maps 0x20 down to its capital.
const UpperPair upperTable[] = {
    {U'a', U'A'}, {U'b', U'B'}, {U'c', U'C'}, {U'd', U'D'}, {U'e', U'E'}, {U'f', U'F'}, {U'g', U'G'},
    {U'h', U'H'}, {U'i', U'I'}, {U'j', U'J'}, {U'k', U'K'}, {U'l', U'L'}, {U'm', U'M'}, {U'n', U'N'},
    {U'o', U'O'}, {U'p', U'P'}, {U'q', U'Q'}, {U'r', U'R'}, {U's', U'S'}, {U't', U'T'}, {U'u', U'U'},
    {U'v', U'V'}, {U'w', U'W'}, {U'x', U'X'}, {U'y', U'Y'}, {U'z', U'Z'},
};
// Taken from the array's byte size, so added pairs are counted without further change; here 26.
const std::size_t upperTableSize = sizeof(upperTable) / sizeof(upperTable[0]);

}  // namespace dxf
