// The rows of a rescaled picture made one at a time from two source rows:
// the inner loops of the streamed rescale. Each target pixel comes out
// exactly as the in-memory rescale makes it, every product and sum in the
// same order and in double precision.
#pragma once

#include <cstdint>
#include <memory>

#include "image/color_quad.h"

namespace quendral {

// Where each target column of a piece of the target row reads the source,
// computed once for every row: the source columns to its left and right
// (clamped into the source) and the fraction between them. Source columns
// are counted from the piece's first source column, sourceFirst(), so that
// a piece needs only the source pixels from there to sourceFirst() +
// span() - 1. The target's last column, which lies on the source's last,
// takes no place in the table.
class ScaleColumns {
 public:
  // The whole target row. False when the table's memory cannot be had.
  bool Prepare(int oldWidth, int newWidth) { return Prepare(oldWidth, newWidth, 0, newWidth); }
  // Target columns first .. first + count - 1. A table made before is
  // reused when it has room.
  bool Prepare(int oldWidth, int newWidth, int first, int count);

  int oldWidth() const { return oldWidth_; }
  int newWidth() const { return newWidth_; }
  int first() const { return first_; }  // the piece's first target column
  int count() const { return count_; }  // the columns in the table
  // Whether the piece ends with the target's last column, which then
  // follows the table's columns in the piece.
  bool hasLast() const { return hasLast_; }
  int sourceFirst() const { return sourceFirst_; }
  int span() const { return span_; }
  const std::int32_t* left() const { return left_.get(); }
  const std::int32_t* right() const { return right_.get(); }
  const double* fx() const { return fx_.get(); }
  const double* oneMinusFx() const { return oneMinusFx_.get(); }

 private:
  int oldWidth_ = 0;
  int newWidth_ = 0;
  int first_ = -1;
  int count_ = 0;
  bool hasLast_ = false;
  int sourceFirst_ = 0;
  int span_ = 0;
  std::size_t room_ = 0;
  std::unique_ptr<std::int32_t[]> left_, right_;
  std::unique_ptr<double[]> fx_, oneMinusFx_;
};

// A piece of a target row above the last: every pixel between the four
// neighbours in `upper` and `lower` (source rows sy and sy + 1, clamped,
// from the piece's first source column) with row fraction `fy`; the
// target's last pixel between the two rows' last pixels. Alpha is 0.
void InterpolateRow(const ColorQuad* upper, const ColorQuad* lower, double fy,
                    const ScaleColumns& columns, ColorQuad* out);
// The same for the piece's pixels begin .. end - 1 alone (the last pixel,
// when the piece has it, is pixel count()): each pixel comes out as above,
// whatever the range, so that pieces may be shared among threads.
void InterpolateRow(const ColorQuad* upper, const ColorQuad* lower, double fy,
                    const ScaleColumns& columns, ColorQuad* out, int begin, int end);

// A piece of the target's last row: along the source's last row `bottom`
// (from the piece's first source column), and the target's last pixel the
// source's last pixel whole, alpha included.
void InterpolateLastRow(const ColorQuad* bottom, const ScaleColumns& columns, ColorQuad* out);
void InterpolateLastRow(const ColorQuad* bottom, const ScaleColumns& columns, ColorQuad* out,
                        int begin, int end);

// The widest loop InterpolateRow may take where the processor has it: the
// same bytes whichever it takes. By default the widest there is; tests and
// benchmarks narrow it (kPlain forces the plain loop) to hold the loops
// against each other. The one in use is the widest allowed that the
// processor runs.
enum class ScaleLoop { kPlain, kAvx2, kAvx512 };
void SetWidestScaleLoop(ScaleLoop widest);
ScaleLoop ScaleLoopInUse();

}  // namespace quendral
