// The interpolation loops behind InterpolateRow: the plain statement and,
// on x86-64, the same products and sums made several pixels at once with
// AVX2 or AVX-512 (scale_rows_x86.cpp), chosen when the program runs.
#pragma once

#include <cstdint>

#include "image/color_quad.h"
#include "ops/scale_rows.h"
#include "platform/cpu_dispatch.h"

#if defined(QUENDRAL_X86_DISPATCH)
#define QUENDRAL_SCALE_VECTORS 1
#endif

namespace quendral::scale_loops {

// Table columns first .. end - 1 of a piece, as InterpolateRow makes them.
void InterpolatePlain(const ColorQuad* upper, const ColorQuad* lower, double fy,
                      const ScaleColumns& columns, ColorQuad* out, int first, int end);

#if defined(QUENDRAL_SCALE_VECTORS)
// The same pixels, four or eight at a time; the few left over go to the
// narrower loops. Each needs a source at least 2 pixels wide and its
// processor.
void InterpolateAvx2(const ColorQuad* upper, const ColorQuad* lower, double fy,
                     const ScaleColumns& columns, ColorQuad* out, int first, int end);
void InterpolateAvx512(const ColorQuad* upper, const ColorQuad* lower, double fy,
                       const ScaleColumns& columns, ColorQuad* out, int first, int end);
bool HasAvx2();
bool HasAvx512();
#endif

}  // namespace quendral::scale_loops
