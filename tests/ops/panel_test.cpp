// Pictures for panels: the diffusion worked by hand on a small picture, the
// fitting's plan, and the palette table.
#include "ops/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/bitmap_image.h"
#include "ops/diffusion.h"

namespace quendral {
namespace {

const ColorQuad kBlack{0, 0, 0, 0};

// A 3 x 2 picture of grey 100 taken to black and white. Worked by hand:
// the bottom row first, left to right, then the top row right to left.
// Floyd-Steinberg, bottom row: 100 -> black (error 100, 700 on); 100 + 44
// -> white (error -111); 100 - 49 -> black. Top row, its errors 167, -302
// and 144 from below: 100 + 9 -> black (763 on); 100 + 29 = 129 -> white;
// 100 - 45 -> black. Atkinson, bottom row: 100, 113 and 127 -> black;
// top row, errors 213, 340, 240: 130 -> white, then 127 and 127 -> black.
TEST(Panel, DiffusionMatchesTheWorkedExample) {
  const std::vector<ColorQuad> table = {kBlack, kWhite};
  struct Case {
    Dither method;
    const char* top;
    const char* bottom;
  } const cases[] = {{Dither::kFloydSteinberg, "bwb", "bwb"}, {Dither::kAtkinson, "bbw", "bbb"}};
  for (const Case& c : cases) {
    BitmapImage image;
    ASSERT_TRUE(image.Resize(3, 2));
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) image.At(i, j) = ColorQuad{100, 100, 100, 7};
    ASSERT_TRUE(DitherImage(image, c.method, table));
    for (int j = 0; j < 2; ++j) {
      std::string row;
      for (int i = 0; i < 3; ++i) {
        row += image.At(i, j).red == 255 ? 'w' : 'b';
        EXPECT_EQ(image.At(i, j).alpha, 7);  // alpha stays
      }
      EXPECT_EQ(row, j == 0 ? c.top : c.bottom) << static_cast<int>(c.method) << " row " << j;
    }
  }
}

TEST(Panel, FittingPlansTheModeAndThePlace) {
  struct Case {
    int oldWidth, oldHeight, width, height;
    Fit fit;
    bool rescale;
    char mode;
    int newWidth, newHeight, left, top;
  } const cases[] = {
      {6000, 4000, 800, 480, Fit::kContain, true, 'H', 720, 480, 40, 0},
      {6000, 4000, 800, 480, Fit::kCover, true, 'W', 800, 533, 0, -27},
      {800, 480, 800, 480, Fit::kCover, false, 'W', 800, 480, 0, 0},
      {10, 10, 3, 4, Fit::kContain, true, 'W', 3, 3, 0, 0},
  };
  for (const Case& c : cases) {
    FitPlan plan;
    ASSERT_TRUE(PlanFit(c.oldWidth, c.oldHeight, c.width, c.height, c.fit, plan));
    EXPECT_EQ(plan.rescale, c.rescale);
    EXPECT_EQ(plan.mode, c.rescale ? c.mode : plan.mode);
    EXPECT_EQ(plan.width, c.newWidth);
    EXPECT_EQ(plan.height, c.newHeight);
    EXPECT_EQ(plan.left, c.left);
    EXPECT_EQ(plan.top, c.top);
  }
}

TEST(Panel, ThePaletteFillsTheTableAndRepeatsItsFirstColour) {
  BitmapImage image;
  ASSERT_TRUE(image.SetDepth(4));
  const std::vector<ColorQuad> colors = {ColorQuad{1, 2, 3, 0}, kBlack, kWhite};
  ASSERT_TRUE(TakePaletteTable(image, colors));
  EXPECT_EQ(image.Palette()[2].red, 255);
  for (int k = 3; k < 16; ++k) EXPECT_EQ(image.Palette()[k].red, 3) << k;
  ASSERT_TRUE(image.SetDepth(1));
  EXPECT_FALSE(TakePaletteTable(image, colors));  // more colours than entries
}

// The fast loop (errors in registers; the block table, the sums of a grey
// table, or the matcher's own answers) against the plain rules, on
// pictures large enough for each way of matching: the standard 8-bit table
// past a million pixels, a panel's few colours past 2^16, greys, and a
// small picture matched without the block table; and pictures 1 and 2
// columns wide, whose shares mostly fall outside.
TEST(Panel, FastDiffusionGivesThePlainRulesPixels) {
  std::vector<ColorQuad> standard(256);
  ASSERT_TRUE(FillStandardTable(8, standard.data()));
  std::vector<ColorQuad> greys;
  for (int k = 0; k < 16; ++k)
    greys.push_back(ColorQuad{static_cast<std::uint8_t>(17 * k), static_cast<std::uint8_t>(17 * k),
                              static_cast<std::uint8_t>(17 * k), 0});
  const std::vector<ColorQuad> seven = {kBlack,          kWhite,         {0, 255, 0, 0},
                                        {0, 0, 255, 0},  {255, 0, 0, 0}, {0, 255, 255, 0},
                                        {0, 128, 255, 0}};
  struct Case {
    const std::vector<ColorQuad>* table;
    int width, height;
  } const cases[] = {{&standard, 1024, 1024}, {&seven, 300, 220},
                     {&greys, 301, 7},        {&standard, 37, 5},
                     {&seven, 1, 9},          {&standard, 2, 9}};  // every share past an edge
  std::uint32_t seed = 12345;
  for (const Case& c : cases) {
    BitmapImage picture;
    ASSERT_TRUE(picture.Resize(c.width, c.height));
    for (int j = 0; j < c.height; ++j) {
      for (int i = 0; i < c.width; ++i) {
        seed = seed * 1664525u + 1013904223u;  // a photo's gradients, with noise
        const int noise = static_cast<int>(seed >> 27) - 16;
        auto level = [&](int v) {
          return static_cast<std::uint8_t>(std::min(std::max(v + noise, 0), 255));
        };
        picture.At(i, j) = ColorQuad{level(255 * i / c.width), level(255 * j / c.height),
                                     level((i + j) % 256), static_cast<std::uint8_t>(seed)};
      }
    }
    for (const Dither method : {Dither::kFloydSteinberg, Dither::kAtkinson}) {
      BitmapImage plain(picture), fast(picture);
      ASSERT_TRUE(DitherImage(plain, method, *c.table));
      Ditherer ditherer(method, *c.table, c.width);
      ASSERT_TRUE(ditherer.Prepare(std::int64_t{c.width} * c.height));
      for (int j = c.height - 1; j >= 0; --j) ditherer.DitherRow(fast.Row(j));
      for (int j = 0; j < c.height; ++j)
        ASSERT_EQ(0, std::memcmp(plain.Row(j), fast.Row(j), sizeof(ColorQuad) * c.width))
            << c.width << " x " << c.height << " method " << static_cast<int>(method) << " row "
            << j;
    }
  }
}

}  // namespace
}  // namespace quendral
