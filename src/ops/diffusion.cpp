#include "ops/diffusion.h"

#include <algorithm>
#include <cstddef>

#include "image/bitmap_image.h"
#include "platform/memory.h"

namespace quendral {
namespace {

// Division by 2^shift rounding down, for errors of either sign: a shift to
// the right, which keeps the sign and rounds down on every compiler here.
static_assert((-9 >> 3) == -2, "right shifts of negative numbers round down");

std::int32_t Clamped(std::int32_t value) {
  return std::min(std::max(value, 0), 255);
}

// Pictures from this many pixels on have the matcher's block table made
// before the first row: diffusion's colours are as many as the pixels, and
// the table repays its making within the picture. Its making grows with
// the number of entries, so for a panel's few colours it is made from a
// sixteenth of that on.
constexpr std::int64_t kManyPixels = std::int64_t{1} << 20;
constexpr int kFewEntries = 16;
// The error rows' columns beyond the picture on either side.
constexpr int kMargin = 2;

// The nearest entry to a colour, three ways: the block table, a table of
// greys answered by the sum of channels, and the matcher's own.
struct BlockNearest {
  PaletteMatcher::BlockTable blocks;
  std::uint8_t operator()(std::int32_t red, std::int32_t green, std::int32_t blue) const {
    const std::uint32_t r = static_cast<std::uint32_t>(red), g = static_cast<std::uint32_t>(green),
                        b = static_cast<std::uint32_t>(blue);
    const std::uint32_t code = blocks.codes[((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2)];
    if (code < 256) return static_cast<std::uint8_t>(code);
    return blocks.Match(r, g, b);
  }
};
struct GreyNearest {
  const std::uint8_t* bySum;
  std::uint8_t operator()(std::int32_t red, std::int32_t green, std::int32_t blue) const {
    return bySum[red + green + blue];
  }
};
struct MatcherNearest {
  PaletteMatcher* matcher;
  std::uint8_t operator()(std::int32_t red, std::int32_t green, std::int32_t blue) const {
    return matcher->Match(ColorQuad{static_cast<std::uint8_t>(blue),
                                    static_cast<std::uint8_t>(green),
                                    static_cast<std::uint8_t>(red), 0});
  }
};

// One row's walk: `count` pixels from `pixel` on, `step` (1 or -1) apart,
// the error rows at the first pixel's column.
struct Walk {
  ColorQuad* pixel;
  int count;
  std::ptrdiff_t step;
  std::int32_t* now;
  std::int32_t* next;
  std::int32_t* after;
};

// After a row's last pixel: the next row's sums still held, for the last
// column and the one past it.
inline void PassHeldShares(std::int32_t* next, std::ptrdiff_t s3, const std::int32_t* behind,
                           const std::int32_t* here) {
  for (int c = 0; c < 3; ++c) {
    next[c - s3] += behind[c];
    next[c] += here[c];
  }
}

// The two methods' first lines (the pixel with its errors, its nearest
// colour, the error left) differ only in their shift; written out in each
// loop, as a shared function measured 10 to 25 % slower.
//
// The shares to the next row are summed in registers: a column's sum is
// complete once the pixel ahead of it is done (`behind`), the column's own
// (`here`) still waits for that pixel. So are the shares to the pixels
// ahead in this row.
template <class Nearest>
void FloydSteinbergWalk(Walk w, const ColorQuad* table, Nearest nearest) {
  const std::ptrdiff_t s3 = 3 * w.step;
  std::int32_t carry[3] = {0, 0, 0}, behind[3] = {0, 0, 0}, here[3] = {0, 0, 0};
  for (int n = 0; n < w.count; ++n, w.pixel += w.step, w.now += s3, w.next += s3) {
    const std::int32_t adjusted[3] = {Clamped(w.pixel->red + ((w.now[0] + carry[0] + 8) >> 4)),
                                      Clamped(w.pixel->green + ((w.now[1] + carry[1] + 8) >> 4)),
                                      Clamped(w.pixel->blue + ((w.now[2] + carry[2] + 8) >> 4))};
    const ColorQuad chosen = table[nearest(adjusted[0], adjusted[1], adjusted[2])];
    const std::int32_t err[3] = {adjusted[0] - chosen.red, adjusted[1] - chosen.green,
                                 adjusted[2] - chosen.blue};
    for (int c = 0; c < 3; ++c) {
      w.next[c - s3] += behind[c] + 3 * err[c];
      behind[c] = here[c] + 5 * err[c];
      here[c] = err[c];
      carry[c] = 7 * err[c];
    }
    *w.pixel = ColorQuad{chosen.blue, chosen.green, chosen.red, w.pixel->alpha};
  }
  PassHeldShares(w.next, s3, behind, here);
}

template <class Nearest>
void AtkinsonWalk(Walk w, const ColorQuad* table, Nearest nearest) {
  const std::ptrdiff_t s3 = 3 * w.step;
  std::int32_t ahead[3] = {0, 0, 0}, further[3] = {0, 0, 0};
  std::int32_t behind[3] = {0, 0, 0}, here[3] = {0, 0, 0};
  for (int n = 0; n < w.count; ++n, w.pixel += w.step, w.now += s3, w.next += s3, w.after += s3) {
    const std::int32_t adjusted[3] = {Clamped(w.pixel->red + ((w.now[0] + ahead[0] + 4) >> 3)),
                                      Clamped(w.pixel->green + ((w.now[1] + ahead[1] + 4) >> 3)),
                                      Clamped(w.pixel->blue + ((w.now[2] + ahead[2] + 4) >> 3))};
    const ColorQuad chosen = table[nearest(adjusted[0], adjusted[1], adjusted[2])];
    const std::int32_t err[3] = {adjusted[0] - chosen.red, adjusted[1] - chosen.green,
                                 adjusted[2] - chosen.blue};
    for (int c = 0; c < 3; ++c) {
      ahead[c] = further[c] + err[c];
      further[c] = err[c];
      w.next[c - s3] += behind[c] + err[c];
      behind[c] = here[c] + err[c];
      here[c] = err[c];
      w.after[c] += err[c];
    }
    *w.pixel = ColorQuad{chosen.blue, chosen.green, chosen.red, w.pixel->alpha};
  }
  PassHeldShares(w.next, s3, behind, here);
}

}  // namespace

Ditherer::Ditherer(Dither method, const std::vector<ColorQuad>& table, int width, Loop loop)
    : method_(method),
      loop_(loop),
      table_(table),
      matcher_(table_.data(), static_cast<int>(table_.size())),
      width_(width) {}

bool Ditherer::Prepare(std::int64_t pixels, const PaletteMatcher::RunParts& run) {
  const std::size_t values = 3 * (static_cast<std::size_t>(width_) + 2 * kMargin);
  for (auto& row : errors_) {
    row = AllocateArray<std::int32_t>(values);
    if (!row) return false;
    std::fill_n(row.get(), values, 0);
  }
  const bool few = table_.size() <= kFewEntries;
  if (loop_ == Loop::kFast && pixels >= (few ? kManyPixels / 16 : kManyPixels))
    matcher_.ExpectManyColours(run);
  return true;
}

void Ditherer::DitherRow(ColorQuad* row) {
  if (loop_ == Loop::kPlain) {
    PlainRow(row);
  } else if (const std::uint8_t* bySum = matcher_.GreyAnswers()) {
    FastRow(row, GreyNearest{bySum});
  } else if (matcher_.HasBlocks()) {
    FastRow(row, BlockNearest{matcher_.Blocks()});
  } else {
    FastRow(row, MatcherNearest{&matcher_});
  }
  // The rows move up one: this row's errors are spent.
  std::fill_n(errors_[0].get(), 3 * (static_cast<std::size_t>(width_) + 2 * kMargin), 0);
  std::rotate(std::begin(errors_), std::begin(errors_) + 1, std::end(errors_));
  ++rowsDone_;
}

template <class Nearest>
void Ditherer::FastRow(ColorQuad* row, Nearest nearest) {
  const bool forward = rowsDone_ % 2 == 0;
  const int first = forward ? 0 : width_ - 1;
  const std::ptrdiff_t at = 3 * (std::ptrdiff_t{kMargin} + first);
  const Walk walk{row + first,           width_,
                  forward ? 1 : -1,      errors_[0].get() + at,
                  errors_[1].get() + at, errors_[2].get() + at};
  if (method_ == Dither::kFloydSteinberg)
    FloydSteinbergWalk(walk, table_.data(), nearest);
  else
    AtkinsonWalk(walk, table_.data(), nearest);
}

void Ditherer::PlainRow(ColorQuad* row) {
  const int step = rowsDone_ % 2 == 0 ? 1 : -1;
  const bool fs = method_ == Dither::kFloydSteinberg;
  std::int32_t* now = errors_[0].get() + 3 * kMargin;
  std::int32_t* next = errors_[1].get() + 3 * kMargin;
  std::int32_t* after = errors_[2].get() + 3 * kMargin;
  auto add = [this](std::int32_t* errors, int i, const std::int32_t* err, int times) {
    if (i < 0 || i >= width_) return;  // shares outside the picture are dropped
    for (int c = 0; c < 3; ++c) errors[3 * i + c] += err[c] * times;
  };
  for (int n = 0; n < width_; ++n) {
    const int i = step > 0 ? n : width_ - 1 - n;
    ColorQuad& pixel = row[i];
    const std::int32_t value[3] = {pixel.red, pixel.green, pixel.blue};
    std::uint8_t adjusted[3];
    for (int c = 0; c < 3; ++c) {
      const std::int32_t e = now[3 * i + c];
      adjusted[c] =
          static_cast<std::uint8_t>(Clamped(value[c] + (fs ? (e + 8) >> 4 : (e + 4) >> 3)));
    }
    const ColorQuad& chosen =
        table_[matcher_.Match(ColorQuad{adjusted[2], adjusted[1], adjusted[0], 0})];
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
    pixel = ColorQuad{chosen.blue, chosen.green, chosen.red, pixel.alpha};
  }
}

bool DitherImage(BitmapImage& image, Dither method, const std::vector<ColorQuad>& table) {
  Ditherer ditherer(method, table, image.Width(), Ditherer::Loop::kPlain);
  if (!ditherer.Prepare(std::int64_t{image.Width()} * image.Height())) return false;
  for (int j = image.Height() - 1; j >= 0; --j) ditherer.DitherRow(image.Row(j));
  return true;
}

}  // namespace quendral
