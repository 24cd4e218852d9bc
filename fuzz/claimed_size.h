// The picture size a BMP file's header claims, read straight from the
// bytes as the targets' guards need it: the 16-bit sizes of an OS/2 1.x
// header, and a top-down height as its magnitude.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bmp/headers.h"

namespace quendral::fuzz {

struct ClaimedSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t pixels() const { return width * height; }
};

inline ClaimedSize ClaimedSizeOf(const std::uint8_t* data, std::size_t size) {
  ClaimedSize claim;
  if (size >= 22 && LoadLittleEndian32(data + 14) == 12) {
    claim.width = LoadLittleEndian16(data + 18);
    claim.height = LoadLittleEndian16(data + 20);
  } else if (size >= 26) {
    claim.width = static_cast<std::int32_t>(LoadLittleEndian32(data + 18));
    const std::int64_t height = static_cast<std::int32_t>(LoadLittleEndian32(data + 22));
    claim.height = height < 0 ? -height : height;
  }
  return claim;
}

}  // namespace quendral::fuzz
