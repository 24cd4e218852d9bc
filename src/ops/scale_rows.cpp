/*
 * Builds, once per piece of a target row, the table of where each target column reads the source,
 * and makes target rows from two source rows with it. ScaleColumns::Prepare must run first: it
 * fills the left and right source indices (counted from sourceFirst), fx and 1 - fx.
 * InterpolateRow and InterpolateLastRow then read that table for every row, and the source rows
 * passed to them must start at sourceFirst. InterpolateRow runs the AVX-512, AVX2 or plain loop,
 * the widest that ScaleLoopInUse allows; the limit is a process-wide atomic set by
 * SetWidestScaleLoop.
 */
#include "ops/scale_rows.h"

#include <algorithm>
#include <atomic>

#include "ops/scale_plan.h"
#include "ops/scale_row_loops.h"
#include "platform/memory.h"

namespace quendral {

bool ScaleColumns::Prepare(int oldWidth, int newWidth, int first, int count) {
  oldWidth_ = oldWidth;
  newWidth_ = newWidth;
  first_ = first;
  // The target's last column takes no table entry, so a piece that reaches it holds one column
  // fewer in the table.
  hasLast_ = first + count == newWidth;
  count_ = hasLast_ ? count - 1 : count;
  const std::size_t n = static_cast<std::size_t>(count_) + 1;
  // room_ is zeroed before reallocating, so a failed allocation leaves no room claimed and the
  // next Prepare tries again.
  if (n > room_) {
    room_ = 0;
    left_ = AllocateArray<std::int32_t>(n);
    right_ = AllocateArray<std::int32_t>(n);
    fx_ = AllocateArray<double>(n);
    oneMinusFx_ = AllocateArray<double>(n);
    if (!left_ || !right_ || !fx_ || !oneMinusFx_) return false;
    room_ = n;
  }
  // Columns only move right along the row, so the piece's first source
  // column is its first column's left neighbour.
  sourceFirst_ = count_ > 0 ? ClampIndex(MapPosition(first, oldWidth, newWidth).whole, oldWidth)
                            : oldWidth - 1;
  // When the piece holds only the target's last column, count_ is 0, sourceFirst_ is oldWidth - 1
  // and end is oldWidth, so span_ is 1: that one source pixel.
  int end = hasLast_ ? oldWidth : sourceFirst_ + 1;
  for (int k = 0; k < count_; ++k) {
    const SourcePosition x = MapPosition(first + k, oldWidth, newWidth);
    left_[k] = ClampIndex(x.whole, oldWidth) - sourceFirst_;
    right_[k] = ClampIndex(x.whole + 1, oldWidth) - sourceFirst_;
    fx_[k] = x.fraction;
    oneMinusFx_[k] = 1.0 - x.fraction;
    // end grows to one past the rightmost source column any entry reads.
    if (sourceFirst_ + right_[k] + 1 > end) end = sourceFirst_ + right_[k] + 1;
  }
  span_ = end - sourceFirst_;
  return true;
}

namespace scale_loops {

// The plain statement: with p00, p10 the left and right neighbours in the
// upper row and p01, p11 in the lower,
//   w00 = ((1 - fx) - fy) + fx fy, w01 = fy - fx fy, w10 = fx - fx fy,
//   w11 = fx fy,
//   red and green = ((p10 w10 + p01 w01) + p11 w11) + p00 w00,
//   blue          = ((p11 w11 + p00 w00) + p10 w10) + p01 w01,
// each truncated to a byte.
// Table columns first .. end - 1.
void InterpolatePlain(const ColorQuad* upper, const ColorQuad* lower, double fy,
                      const ScaleColumns& columns, ColorQuad* out, int first, int end) {
  const std::int32_t* left = columns.left();
  const std::int32_t* right = columns.right();
  const double* fx = columns.fx();
  const double* oneMinusFx = columns.oneMinusFx();
  for (int k = first; k < end; ++k) {
    const ColorQuad p00 = upper[left[k]];
    const ColorQuad p10 = upper[right[k]];
    const ColorQuad p01 = lower[left[k]];
    const ColorQuad p11 = lower[right[k]];
    const double fxy = fx[k] * fy;
    const double w00 = (oneMinusFx[k] - fy) + fxy;
    const double w01 = fy - fxy;
    const double w10 = fx[k] - fxy;
    const double w11 = fxy;
    out[k].red = ToByte(((p10.red * w10 + p01.red * w01) + p11.red * w11) + p00.red * w00);
    out[k].green =
        ToByte(((p10.green * w10 + p01.green * w01) + p11.green * w11) + p00.green * w00);
    out[k].blue = ToByte(((p11.blue * w11 + p00.blue * w00) + p10.blue * w10) + p01.blue * w01);
    // Alpha is always set to 0 here; only the corner pixel keeps the source's alpha.
    out[k].alpha = 0;
  }
}

}  // namespace scale_loops

namespace {

// By default the widest loop allowed is AVX-512, so the widest loop the processor runs is taken.
// The value is atomic, so it may be narrowed while other threads read it.
std::atomic<ScaleLoop> widestLoop{ScaleLoop::kAvx512};

}  // namespace

void SetWidestScaleLoop(ScaleLoop widest) {
  widestLoop = widest;
}

ScaleLoop ScaleLoopInUse() {
#if defined(QUENDRAL_SCALE_VECTORS)
  // The value is read once, so both tests see the same limit. Because of the enum's order, >=
  // means that loop is allowed.
  const ScaleLoop widest = widestLoop;
  if (widest >= ScaleLoop::kAvx512 && scale_loops::HasAvx512()) return ScaleLoop::kAvx512;
  if (widest >= ScaleLoop::kAvx2 && scale_loops::HasAvx2()) return ScaleLoop::kAvx2;
#endif
  return ScaleLoop::kPlain;
}

void InterpolateRow(const ColorQuad* upper, const ColorQuad* lower, double fy,
                    const ScaleColumns& columns, ColorQuad* out) {
  // The range includes pixel count(), the target's last column, when the piece has it.
  InterpolateRow(upper, lower, fy, columns, out, 0, columns.count() + (columns.hasLast() ? 1 : 0));
}

void InterpolateRow(const ColorQuad* upper, const ColorQuad* lower, double fy,
                    const ScaleColumns& columns, ColorQuad* out, int begin, int end) {
  // The table covers pixels 0 .. count() - 1 only. The last column is made separately below.
  const int tableEnd = std::min(end, columns.count());
  // The vector loops take each right neighbour as the pixel after the left one, which needs a
  // source at least 2 pixels wide.
  const ScaleLoop loop = columns.oldWidth() >= 2 ? ScaleLoopInUse() : ScaleLoop::kPlain;
#if defined(QUENDRAL_SCALE_VECTORS)
  if (loop == ScaleLoop::kAvx512) {
    scale_loops::InterpolateAvx512(upper, lower, fy, columns, out, begin, tableEnd);
  } else if (loop == ScaleLoop::kAvx2) {
    scale_loops::InterpolateAvx2(upper, lower, fy, columns, out, begin, tableEnd);
  } else {
    scale_loops::InterpolatePlain(upper, lower, fy, columns, out, begin, tableEnd);
  }
#else
  (void)loop;
  scale_loops::InterpolatePlain(upper, lower, fy, columns, out, begin, tableEnd);
#endif
  // The last column lies on the source's last column: between two rows only.
  if (!columns.hasLast() || end <= columns.count()) return;
  // Because end started at oldWidth for such a piece, span() - 1 is the source's last column
  // counted from sourceFirst.
  const int last = columns.span() - 1;
  const ColorQuad q0 = upper[last];
  const ColorQuad q1 = lower[last];
  ColorQuad& pixel = out[columns.count()];
  pixel.red = ToByte(q1.red * fy + q0.red * (1.0 - fy));
  pixel.green = ToByte(q1.green * fy + q0.green * (1.0 - fy));
  pixel.blue = ToByte(q1.blue * fy + q0.blue * (1.0 - fy));
  pixel.alpha = 0;
}

void InterpolateLastRow(const ColorQuad* bottom, const ScaleColumns& columns, ColorQuad* out) {
  InterpolateLastRow(bottom, columns, out, 0, columns.count() + (columns.hasLast() ? 1 : 0));
}

void InterpolateLastRow(const ColorQuad* bottom, const ScaleColumns& columns, ColorQuad* out,
                        int begin, int end) {
  const std::int32_t* left = columns.left();
  const std::int32_t* right = columns.right();
  const double* fx = columns.fx();
  const double* oneMinusFx = columns.oneMinusFx();
  for (int k = begin; k < std::min(end, columns.count()); ++k) {
    const ColorQuad r0 = bottom[left[k]];
    const ColorQuad r1 = bottom[right[k]];
    out[k].red = ToByte(r1.red * fx[k] + r0.red * oneMinusFx[k]);
    out[k].green = ToByte(r1.green * fx[k] + r0.green * oneMinusFx[k]);
    out[k].blue = ToByte(r1.blue * fx[k] + r0.blue * oneMinusFx[k]);
    out[k].alpha = 0;
  }
  // The corner pixel is the source's bottom-right pixel, copied whole.
  if (columns.hasLast() && end > columns.count()) out[columns.count()] = bottom[columns.span() - 1];
}

}  // namespace quendral
