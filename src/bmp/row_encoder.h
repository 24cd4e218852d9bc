// Pixels to stored bytes at one depth: the one encoder of each depth, and
// the only switch on the depth when writing, which the whole-picture writer
// and the streaming jobs share.
#pragma once

#include <cstdint>

#include "bmp/row_loops.h"
#include "image/bitmap_image.h"
#include "image/palette_matcher.h"

namespace quendral {

class RowEncoder {
 public:
  // Encodes at `picture`'s depth; at 1, 4 and 8 bits each pixel becomes
  // the index of its nearest entry of the picture's colour table, which
  // must not change while the encoder is used.
  explicit RowEncoder(const BitmapImage& picture) : depth_(picture.Depth()), matcher_(picture) {}

  // `count` pixels to stored bytes from `out` on (a row, or a piece of one
  // starting on a byte). Only the data bytes are written, never padding.
  void Encode(const ColorQuad* in, std::uint8_t* out, int count) {
    switch (depth_) {
      case 32: rows::Pack32(in, out, count); break;
      case 24: rows::Pack24(in, out, count); break;
      case 16: rows::Pack565(in, out, count); break;
      default: rows::PackIndices(in, out, count, depth_, matcher_); break;
    }
  }

  PaletteMatcher& matcher() { return matcher_; }
  // Whether Encode may run on many threads at once, on pieces that start
  // on a byte: at 16 bits and more always; at 1, 4 and 8 bits once the
  // matcher's answers are lookups alone.
  bool Shareable() const { return depth_ >= 16 || matcher_.Shareable(); }

 private:
  int depth_;
  PaletteMatcher matcher_;
};

}  // namespace quendral
