// Pictures made ready for a small display: fitted to the panel's size,
// their colours taken to the panel's few, with or without error diffusion.
// Each operation here works on a picture held whole, as the plain statement
// of what the streamed convert gives.
#pragma once

#include <cstdint>
#include <vector>

#include "image/color_quad.h"
#include "image/palette_matcher.h"

namespace quendral {

class BitmapImage;

enum class Fit { kContain, kCover };

// Where a W0 x H0 picture goes on a W x H canvas: rescaled (mode 'W' or 'H'
// with `value`) unless it is already that size, to W1 x H1, its top-left
// pixel at (left, top), negative where it is cropped.
struct FitPlan {
  bool rescale = false;
  char mode = 'W';
  int value = 0;
  int width = 0, height = 0;  // W1 x H1
  int left = 0, top = 0;
};
// False when the rescaled picture would pass the pixel limit.
bool PlanFit(int oldWidth, int oldHeight, int width, int height, Fit fit, FitPlan& plan);

// The picture fitted to width x height by `fit`, the canvas around it in
// `background` (alpha 0); it keeps its resolution. False without memory
// or when the plan fails.
bool FitToSize(BitmapImage& image, int width, int height, Fit fit, const ColorQuad& background);

// The picture's colour table (1, 4 or 8 bits) becomes `colours` in order,
// entries past them the first colour. False for more colours than entries.
bool TakePaletteTable(BitmapImage& image, const std::vector<ColorQuad>& colors);

// A pixel takes `color`'s red, green and blue; its alpha stays.
inline void TakeColor(ColorQuad& pixel, const ColorQuad& color) {
  pixel = ColorQuad{color.blue, color.green, color.red, pixel.alpha};
}

// Pixels to the nearest of a panel's colours (least squared distance,
// lowest index on ties), as TakeColor takes them.
class ColorMapper {
 public:
  explicit ColorMapper(const std::vector<ColorQuad>& colors)
      : colors_(colors), matcher_(colors_.data(), static_cast<int>(colors_.size())) {}
  void Map(ColorQuad* pixels, int count) {
    for (int i = 0; i < count; ++i) TakeColor(pixels[i], colors_[matcher_.Match(pixels[i])]);
  }
  PaletteMatcher& matcher() { return matcher_; }

 private:
  std::vector<ColorQuad> colors_;
  PaletteMatcher matcher_;
};

// Every pixel of the picture mapped by a ColorMapper of `colors`.
void MapToColors(BitmapImage& image, const std::vector<ColorQuad>& colors);

}  // namespace quendral
