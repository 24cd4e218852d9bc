// Files of the kinds other programs write (top-down rows, 32-bit bit
// fields, RLE8 and RLE4, OS/2 1.x headers, 2-bit pixels), each made with
// its plain twin: a bottom-up, uncompressed file of the same picture by
// the rules those kinds are read by, built independently of the codec.
#pragma once

#include <string>
#include <vector>

#include "support/bmp_bytes.h"

namespace quendral::test {

struct KindPair {
  std::string name;
  Bytes kind;
  Bytes twin;
};

// One pair of each kind, with random content of the given size.
std::vector<KindPair> MakeKindPairs(std::uint32_t seed, int width, int height);

}  // namespace quendral::test
