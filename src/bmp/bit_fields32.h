// 32-bit bit-field pixels to the plain 32-bit form (blue, green, red,
// alpha bytes): each channel's bits scaled to 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendral {

class BitFields32 {
 public:
  // Masks red, green, blue and alpha; without an alpha mask alpha is 0.
  // Each mask is one run of bits or 0.
  void Set(const std::uint32_t masks[4], bool alphaMask);

  // Rewrites `pixels` stored pixels in place.
  void Convert(std::uint8_t* bytes, std::size_t pixels) const;

 private:
  struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    std::uint8_t table[256] = {};  // for up to 8 bits
    std::uint8_t Scale(std::uint32_t pixel) const;
  };
  Channel channels_[4];  // red, green, blue, alpha
  // The masks of the plain form: bytes unchanged but, without alpha,
  // the fourth.
  bool plainColors_ = false;
};

}  // namespace quendral
