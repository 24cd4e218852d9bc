// Error diffusion: each pixel takes the nearest colour of a table to it
// with the error of the pixels before it added, and passes its own error
// on to the pixels after it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/color_quad.h"
#include "image/palette_matcher.h"

namespace quendral {

class BitmapImage;

enum class Dither { kNone, kFloydSteinberg, kAtkinson };

// Error diffusion over rows in the order a file stores them, bottom row
// first, serpentine: the first row left to right, the next right to left.
// Each pixel takes the red, green and blue of the entry of `table` nearest
// to it with the error so far added (least squared distance, lowest index
// on ties); its alpha stays. Errors are kept per channel in integers for
// the row and the two after it.
//
// The fast loop keeps the errors passed along the row in registers and
// matches through the block table; the plain one is the rules as they
// read, one share at a time, matched by the matcher's own answers (held
// against the plain search on every colour by its own tests), and is what
// the fast loop is held against.
class Ditherer {
 public:
  enum class Loop { kFast, kPlain };
  Ditherer(Dither method, const std::vector<ColorQuad>& table, int width, Loop loop = Loop::kFast);
  // False without memory for the error rows. For `pixels` in all from many
  // on, the matcher's block table is made at once (its parts through `run`
  // when given).
  bool Prepare(std::int64_t pixels, const PaletteMatcher::RunParts& run = {});
  // The next row in file order, in place.
  void DitherRow(ColorQuad* row);

 private:
  template <class Nearest>
  void FastRow(ColorQuad* row, Nearest nearest);
  void PlainRow(ColorQuad* row);

  Dither method_;
  Loop loop_;
  std::vector<ColorQuad> table_;
  PaletteMatcher matcher_;
  int width_;
  int rowsDone_ = 0;
  // Errors of this row and the next two, red, green, blue per column, with
  // two columns more on either side that take the shares falling outside
  // the picture, which nothing reads.
  std::unique_ptr<std::int32_t[]> errors_[3];
};

// The whole picture diffused to `table` (the picture's own colour table at
// 1, 4 and 8 bits, else the palette's colours) by the plain loop.
bool DitherImage(BitmapImage& image, Dither method, const std::vector<ColorQuad>& table);

}  // namespace quendral
