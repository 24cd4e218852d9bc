// Every rescale row loop the processor has, held against the plain one.
#include "ops/scale_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "support/bmp_bytes.h"

namespace quendral {
namespace {

TEST(ScaleRows, EveryLoopMakesThePlainLoopsBytes) {
  // The last cases, equal widths, put last groups at the bound between one
  // load and gathers.
  struct Case {
    int oldWidth, newWidth, first, count;
  } const cases[] = {
      {2, 3, 0, 3},          {2, 40, 0, 40},          {17, 9, 0, 9},
      {31, 16, 0, 16},       {6000, 12000, 0, 12000}, {6000, 3000, 0, 3000},
      {6000, 2213, 0, 2213}, {5000, 37, 0, 37},       {300, 1000, 421, 579},
      {1000, 300, 5, 77},    {40, 640, 600, 40},      {999, 998, 0, 998},
      {24, 24, 0, 24},       {23, 23, 0, 23},
  };
  test::TestRandom random(11);
  for (const Case& c : cases) {
    ScaleColumns columns;
    ASSERT_TRUE(columns.Prepare(c.oldWidth, c.newWidth, c.first, c.count));
    const int pixels = columns.count() + (columns.hasLast() ? 1 : 0);
    // Random rows, and white and black ones: sums nearest the byte's ends.
    for (const int kind : {-1, 255, 0}) {
      std::vector<ColorQuad> rows(2 * static_cast<std::size_t>(columns.span()));
      for (ColorQuad& p : rows) {
        const auto v = [&] { return kind < 0 ? random.Byte() : static_cast<std::uint8_t>(kind); };
        p = ColorQuad{v(), v(), v(), random.Byte()};
      }
      const double fy = kind < 0 ? (random.Next() % 1000) / 1000.0 : 0.999999;
      const bool cut = pixels > 20;
      for (const auto& [from, to] :
           {std::pair<int, int>{0, pixels}, {cut ? 3 : 0, pixels - (cut ? 5 : 0)}}) {
        std::vector<ColorQuad> made[3];
        for (const ScaleLoop loop : {ScaleLoop::kPlain, ScaleLoop::kAvx2, ScaleLoop::kAvx512}) {
          SetWidestScaleLoop(loop);
          if (ScaleLoopInUse() != loop) continue;  // not on this processor
          std::vector<ColorQuad>& out = made[static_cast<int>(loop)];
          out.resize(static_cast<std::size_t>(pixels));  // zero outside the range
          InterpolateRow(rows.data(), rows.data() + columns.span(), fy, columns, out.data(), from,
                         to);
          for (int k = 0; k < pixels; ++k)
            ASSERT_EQ(0, std::memcmp(&out[k], &made[0][k], sizeof(ColorQuad)))
                << c.oldWidth << " to " << c.newWidth << " from " << c.first << ", kind " << kind
                << ", loop " << static_cast<int>(loop) << ": pixel " << k;
        }
      }
    }
  }
  SetWidestScaleLoop(ScaleLoop::kAvx512);
}

}  // namespace
}  // namespace quendral
