// The stages of a picture made for a panel: placed on the panel's canvas,
// its colours taken to the panel's, or diffused to them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ops/diffusion.h"
#include "ops/panel.h"
#include "pipeline/pixel_stage.h"
#include "pipeline/work_share.h"

namespace quendral {

// A picture of plan.width x plan.height on a width x height canvas, its
// top-left pixel at (plan.left, plan.top); canvas pixels it does not cover
// are `background`. Passes on whole canvas rows.
class PlaceStage final : public PixelStage {
 public:
  PlaceStage(const FitPlan& plan, int width, int height, const ColorQuad& background,
             PixelStage& next);
  bool Prepare();
  bool Take(ColorQuad* pixels, int j, int first, int count) override;
  bool Finish() override;

 private:
  // Canvas rows from the next one down to `stop` (exclusive), background.
  bool PassBackgroundTo(int stop);

  FitPlan plan_;
  int width_, height_;
  ColorQuad background_;
  PixelStage& next_;
  std::unique_ptr<ColorQuad[]> row_;
  int nextRow_;  // the next canvas row to pass on, bottom up
};

// Each pixel's red, green and blue become those of its nearest colour.
class MapStage final : public PixelStage {
 public:
  MapStage(const std::vector<ColorQuad>& colors, PixelStage& next) : mapper_(colors), next_(next) {}
  bool Take(ColorQuad* pixels, int j, int first, int count) override {
    mapper_.Map(pixels, count);
    return next_.Take(pixels, j, first, count);
  }
  bool Finish() override { return next_.Finish(); }

 private:
  ColorMapper mapper_;
  PixelStage& next_;
};

// Error diffusion of whole rows in file order. With a share of threads,
// rows are passed on in batches (as copies), so that the next stage can
// work on a batch at once on the threads rather than on every row.
class DitherStage final : public PixelStage {
 public:
  DitherStage(Dither method, const std::vector<ColorQuad>& table, int width, PixelStage& next,
              WorkShare& share);
  bool Prepare(std::int64_t picturePixels);
  bool Take(ColorQuad* pixels, int j, int first, int count) override;
  bool Finish() override;

 private:
  bool PassBatch();

  Ditherer ditherer_;
  int width_;
  PixelStage& next_;
  WorkShare& share_;
  std::vector<std::unique_ptr<ColorQuad[]>> batch_;  // empty: rows pass one by one
  std::vector<ColorQuad*> rows_;
  int batchRows_ = 0;
  int held_ = 0;   // rows of the batch so far
  int firstJ_ = 0;  // the batch's first row
};

}  // namespace quendral
