/*
 * Rewrites 32-bit bit-field pixels in place as blue, green, red and alpha bytes. Set derives each
 * mask's shift and bit count and fills a lookup table for channels of up to 8 bits, so Set must
 * run before Convert.
 */
#include "bmp/bit_fields32.h"

#include "bmp/headers.h"

namespace quendral {
namespace {

// A channel of n bits with value v is (v x 255 + m / 2) / m, m = 2^n - 1:
// the nearest of 0..255, exactly v at 8 bits.
std::uint8_t ScaleValue(std::uint64_t value, int bits) {
  if (bits == 0) return 0;
  const std::uint64_t most = (std::uint64_t{1} << bits) - 1;
  // For 5 bits, most is 31, and value 16 gives (4080 + 15) / 31 = 132.
  return static_cast<std::uint8_t>((value * 255 + most / 2) / most);
}

}  // namespace

std::uint8_t BitFields32::Channel::Scale(std::uint32_t pixel) const {
  const std::uint32_t value = (pixel & mask) >> shift;
  // A channel wider than 8 bits would index past the 256-entry table, so it is scaled directly.
  return bits <= 8 ? table[value] : ScaleValue(value, bits);
}

void BitFields32::Set(const std::uint32_t masks[4], bool alphaMask) {
  for (int c = 0; c < 4; ++c) {
    Channel& channel = channels_[c];
    // Without an alpha mask, alpha gets 0 bits and table[0] = 0, so it converts to 0.
    channel.mask = c < 3 || alphaMask ? masks[c] : 0;
    channel.shift = 0;
    channel.bits = 0;
    if (channel.mask != 0) {
      while (((channel.mask >> channel.shift) & 1) == 0) ++channel.shift;
      // The bound stops a run reaching the top bit: 0xFF000000 gives shift 24, bits 8.
      while (channel.shift + channel.bits < 32 && ((channel.mask >> (channel.shift + channel.bits)) & 1) != 0)
        ++channel.bits;
    }
    if (channel.bits <= 8)
      for (std::uint32_t v = 0; v < (1u << channel.bits); ++v) channel.table[v] = ScaleValue(v, channel.bits);
  }
  plainColors_ = channels_[0].mask == 0x00FF0000 && channels_[1].mask == 0x0000FF00 &&
                 channels_[2].mask == 0x000000FF &&
                 (channels_[3].mask == 0xFF000000 || channels_[3].mask == 0);
}

void BitFields32::Convert(std::uint8_t* bytes, std::size_t pixels) const {
  if (plainColors_) {
    // The plain masks already store blue, green, red, alpha in byte order, so only alpha needs
    // clearing.
    if (channels_[3].mask == 0)
      for (std::size_t i = 0; i < pixels; ++i) bytes[4 * i + 3] = 0;
    return;
  }
  for (std::size_t i = 0; i < pixels; ++i, bytes += 4) {
    // The whole pixel is loaded first because the next four lines overwrite its bytes.
    const std::uint32_t pixel = LoadLittleEndian32(bytes);
    bytes[0] = channels_[2].Scale(pixel);
    bytes[1] = channels_[1].Scale(pixel);
    bytes[2] = channels_[0].Scale(pixel);
    bytes[3] = channels_[3].Scale(pixel);
  }
}

}  // namespace quendral
