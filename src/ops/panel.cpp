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
  return quotient * by > value ? quotient - 1 : quotient;
}

// The same for a power of two, 2^shift: a shift to the right, which keeps
// the sign and rounds down on every compiler here.
static_assert((-9 >> 3) == -2, "right shifts of negative numbers round down");
std::int32_t FloorShift(std::int32_t value, int shift) { return value >> shift; }

std::uint8_t Clamped(std::int32_t value) {
  return static_cast<std::uint8_t>(std::min(std::max(value, 0), 255));
}

}  // namespace

bool PlanFit(int oldWidth, int oldHeight, int width, int height, Fit fit, FitPlan& plan) {
  plan = FitPlan{};
  plan.width = oldWidth;
  plan.height = oldHeight;
  if (oldWidth != width || oldHeight != height) {
    const bool wider = std::int64_t{oldWidth} * height >= std::int64_t{width} * oldHeight;
    const bool byWidth = fit == Fit::kContain ? wider : !wider;
    plan.rescale = true;
    plan.mode = byWidth ? 'W' : 'H';
    plan.value = byWidth ? width : height;
    ScaledSize size;
    if (!ComputeScaledSize(plan.mode, plan.value, oldWidth, oldHeight, size)) return false;
    plan.width = size.width;
    plan.height = size.height;
  }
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

Ditherer::Ditherer(Dither method, const std::vector<ColorQuad>& table, int width)
    : method_(method), table_(table), matcher_(table_.data(), static_cast<int>(table_.size())),
      width_(width) {}

bool Ditherer::Prepare() {
  for (auto& row : errors_) {
    row = AllocateArray<std::int32_t>(3 * static_cast<std::size_t>(width_));
    if (!row) return false;
    std::fill_n(row.get(), 3 * static_cast<std::size_t>(width_), 0);
  }
  return true;
}

void Ditherer::DitherRow(ColorQuad* row) {
  const bool forward = rowsDone_++ % 2 == 0;
  const int step = forward ? 1 : -1;
  const bool fs = method_ == Dither::kFloydSteinberg;
  std::int32_t* now = errors_[0].get();
  std::int32_t* next = errors_[1].get();
  std::int32_t* after = errors_[2].get();
  auto add = [this](std::int32_t* errors, int i, const std::int32_t* err, int times) {
    if (i < 0 || i >= width_) return;  // shares outside the picture are dropped
    for (int c = 0; c < 3; ++c) errors[3 * i + c] += err[c] * times;
  };
  for (int n = 0; n < width_; ++n) {
    const int i = forward ? n : width_ - 1 - n;
    ColorQuad& pixel = row[i];
    const std::int32_t value[3] = {pixel.red, pixel.green, pixel.blue};
    std::uint8_t adjusted[3];
    for (int c = 0; c < 3; ++c)
      adjusted[c] = Clamped(value[c] + (fs ? FloorShift(now[3 * i + c] + 8, 4) : FloorShift(now[3 * i + c] + 4, 3)));
    const ColorQuad& chosen = table_[matcher_.Match(ColorQuad{adjusted[2], adjusted[1], adjusted[0], 0})];
    const std::int32_t err[3] = {adjusted[0] - chosen.red, adjusted[1] - chosen.green,
                                 adjusted[2] - chosen.blue};
    if (fs) {
      add(now, i + step, err, 7);
      add(next, i - step, err, 3);
      add(next, i, err, 5);
      add(next, i + step, err, 1);
    } else {
      add(now, i + step, err, 1);
      add(now, i + 2 * step, err, 1);
      add(next, i - step, err, 1);
      add(next, i, err, 1);
      add(next, i + step, err, 1);
      add(after, i, err, 1);
    }
    TakeColor(pixel, chosen);
  }
  // The rows move up one: this row's errors are spent.
  std::fill_n(now, 3 * static_cast<std::size_t>(width_), 0);
  std::rotate(std::begin(errors_), std::begin(errors_) + 1, std::end(errors_));
}

bool DitherImage(BitmapImage& image, Dither method, const std::vector<ColorQuad>& table) {
  Ditherer ditherer(method, table, image.Width());
  if (!ditherer.Prepare()) return false;
  for (int j = image.Height() - 1; j >= 0; --j) ditherer.DitherRow(image.Row(j));
  return true;
}

}  // namespace quendral
