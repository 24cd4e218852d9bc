// Bytes in one stored BMP row: width x depth bits, filled up to a multiple of 4.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendral {

// Computed the way the file format's users have always computed it (a
// double estimate corrected upward); exact for every width and depth, in
// 64 bits so that no product can overflow.
inline std::int64_t RowStride(std::int64_t width, std::int64_t depth) {
  const std::int64_t bits = width * depth;
  auto size = static_cast<std::int64_t>(static_cast<double>(bits) * 0.125);
  while (8 * size < bits) ++size;
  while (size % 4 != 0) ++size;
  return size;
}

// Bytes that `count` pixels take at `depth` bits, the last byte part-filled.
// Worked in 64 bits: a row's bits at another depth than its file's (a
// 1-bit row written at 24) can pass 2^32 where a size_t has 32 bits.
inline std::size_t DataBytes(int count, int depth) {
  return static_cast<std::size_t>((static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(depth) + 7) / 8);
}

}  // namespace quendral
