/*
 * Fits a picture onto a canvas of a given size and takes its colours to a given set. PlanFit
 * decides whether to rescale, by width or by height, and where the result's top-left pixel sits.
 * FitToSize carries that plan out: ScaleImage rescales, then each canvas pixel is copied from a
 * saved copy of the rescaled picture or set to the background. TakePaletteTable rewrites the
 * colour table, and MapToColors runs one ColorMapper over every row.
 */
#include "ops/panel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/bitmap_image.h"
#include "ops/rescale.h"
#include "ops/scale_plan.h"
#include "platform/memory.h"

namespace quendral {
namespace {

// Division rounding down, for errors of either sign.
std::int32_t FloorDiv(std::int32_t value, std::int32_t by) {
  const std::int32_t quotient = value / by;
  // C++ division truncates toward zero, so a negative value is stepped down one: -3 / 2 gives -1,
  // and -1 * 2 = -2 > -3, so the result is -2.
  return quotient * by > value ? quotient - 1 : quotient;
}

}  // namespace

bool PlanFit(int oldWidth, int oldHeight, int width, int height, Fit fit, FitPlan& plan) {
  plan = FitPlan{};
  plan.width = oldWidth;
  plan.height = oldHeight;
  if (oldWidth != width || oldHeight != height) {
    // Aspect ratios are compared by cross products in 64 bits. For 400 x 300 onto 200 x 200, 400 *
    // 200 = 80000 >= 200 * 300 = 60000, so the picture is the wider.
    const bool wider = std::int64_t{oldWidth} * height >= std::int64_t{width} * oldHeight;
    // Contain scales by the side that limits, so the whole picture shows. Cover scales by the
    // other side, so the picture fills the canvas and overflows it.
    const bool byWidth = fit == Fit::kContain ? wider : !wider;
    plan.rescale = true;
    plan.mode = byWidth ? 'W' : 'H';
    plan.value = byWidth ? width : height;
    ScaledSize size;
    if (!ComputeScaledSize(plan.mode, plan.value, oldWidth, oldHeight, size)) return false;
    plan.width = size.width;
    plan.height = size.height;
  }
  // A 400 x 300 picture contained in 200 x 200 becomes 200 x 150, with left 0 and top FloorDiv(50,
  // 2) = 25. Under cover, these offsets go negative.
  plan.left = FloorDiv(width - plan.width, 2);
  plan.top = FloorDiv(height - plan.height, 2);
  return true;
}

bool FitToSize(BitmapImage& image, int width, int height, Fit fit, const ColorQuad& background) {
  FitPlan plan;
  if (!PlanFit(image.Width(), image.Height(), width, height, fit, plan)) return false;
  if (!plan.rescale) return true;  // already the size: nothing moves
  if (!ScaleImage(image, plan.mode, plan.value)) return false;
  // The rescaled picture is copied aside, the picture made the canvas's
  // size (its resolution kept), and every canvas pixel set.
  const BitmapImage scaled(image);
  if (!image.Resize(width, height)) return false;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      // (x, y) is the canvas pixel's place in the rescaled picture. Outside it, or where the
      // picture was cropped away, the background shows.
      const int x = i - plan.left, y = j - plan.top;
      const bool inside = x >= 0 && x < plan.width && y >= 0 && y < plan.height;
      image.At(i, j) = inside ? scaled.At(x, y) : background;
    }
  }
  return true;
}

bool TakePaletteTable(BitmapImage& image, const std::vector<ColorQuad>& colors) {
  const int entries = image.ColorCount();
  if (image.Palette() == nullptr || colors.empty() || static_cast<int>(colors.size()) > entries)
    return false;
  for (int k = 0; k < entries; ++k)
    image.SetPaletteEntry(k, colors[static_cast<std::size_t>(k) < colors.size() ? k : 0]);
  return true;
}

void MapToColors(BitmapImage& image, const std::vector<ColorQuad>& colors) {
  ColorMapper mapper(colors);
  for (int j = 0; j < image.Height(); ++j) mapper.Map(image.Row(j), image.Width());
}

}  // namespace quendral
