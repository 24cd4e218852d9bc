// The rescale's row loops held against the plain one: every vector loop the
// processor has must give its bytes for every shape of row, piece and
// range of pixels, including the few pixels a vector loop leaves over.
#include "ops/scale_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "support/bmp_bytes.h"

namespace quendral {
namespace {

struct LoopGuard {
  ~LoopGuard() { SetWidestScaleLoop(ScaleLoop::kAvx512); }
};

std::vector<ColorQuad> Row(test::TestRandom& random, int width, int kind) {
  std::vector<ColorQuad> row(static_cast<std::size_t>(width));
  for (ColorQuad& p : row) {
    // Random pixels, and all-white and all-black rows, where the sums lie
    // nearest the ends of the byte.
    const std::uint8_t v = kind == 0 ? random.Byte() : kind == 1 ? 255 : 0;
    p = ColorQuad{v, kind == 0 ? random.Byte() : v, kind == 0 ? random.Byte() : v, random.Byte()};
  }
  return row;
}

TEST(ScaleRows, EveryLoopMakesThePlainLoopsBytes) {
  LoopGuard guard;
  struct Case {
    int oldWidth, newWidth, first, count;
  } const cases[] = {
      {2, 3, 0, 3},
      {2, 40, 0, 40},
      {17, 9, 0, 9},
      {31, 16, 0, 16},
      {6000, 12000, 0, 12000},
      {6000, 3000, 0, 3000},
      {6000, 2213, 0, 2213},
      {5000, 37, 0, 37},
      {300, 1000, 421, 579},
      {1000, 300, 5, 77},
      {40, 640, 600, 40},
      {999, 998, 0, 998},
      // Equal widths: groups that start 16 and 15 pixels (for AVX2, 8 and
      // 7) before the row's end, where a slip of one pixel in choosing one
      // load over gathers would read past the row.
      {24, 24, 0, 24},
      {23, 23, 0, 23},
  };
  int loopsRun = 0;
  test::TestRandom random(11);
  for (const Case& c : cases) {
    ScaleColumns columns;
    ASSERT_TRUE(columns.Prepare(c.oldWidth, c.newWidth, c.first, c.count));
    const int pixels = columns.count() + (columns.hasLast() ? 1 : 0);
    for (int kind = 0; kind < 3; ++kind) {
      const std::vector<ColorQuad> upper = Row(random, columns.span(), kind);
      const std::vector<ColorQuad> lower = Row(random, columns.span(), kind);
      const double fy = kind == 0 ? (random.Next() % 1000) / 1000.0 : 0.999999;
      // The whole piece, and a range that starts and ends off the vectors.
      const int begin = pixels > 20 ? 3 : 0, end = pixels > 20 ? pixels - 5 : pixels;
      for (const auto& [from, to] : {std::pair<int, int>{0, pixels}, {begin, end}}) {
        std::vector<ColorQuad> plain(static_cast<std::size_t>(pixels));
        SetWidestScaleLoop(ScaleLoop::kPlain);
        InterpolateRow(upper.data(), lower.data(), fy, columns, plain.data(), from, to);
        for (const ScaleLoop loop : {ScaleLoop::kAvx2, ScaleLoop::kAvx512}) {
          std::vector<ColorQuad> made(static_cast<std::size_t>(pixels));
          SetWidestScaleLoop(loop);
          if (ScaleLoopInUse() != loop) continue;  // not on this processor
          loopsRun |= 1 << static_cast<int>(loop);
          InterpolateRow(upper.data(), lower.data(), fy, columns, made.data(), from, to);
          // Every pixel, those outside the range (left as zero) included.
          for (int k = 0; k < pixels; ++k)
            ASSERT_EQ(0, std::memcmp(&made[k], &plain[k], sizeof(ColorQuad)))
                << c.oldWidth << " to " << c.newWidth << " from " << c.first << ", kind " << kind
                << ", loop " << static_cast<int>(loop) << ": pixel " << k;
        }
      }
    }
  }
  // Which vector loops this processor ran (1 AVX2, 2 AVX-512).
  RecordProperty("vector_loops_run", loopsRun >> 1);
}

}  // namespace
}  // namespace quendral
