// The convert job for a panel, when rows must be worked whole: fitted to
// the panel's size (rescaled, then placed on its canvas), and the colours
// diffused. Source rows, rescaled or not, go down a chain of pixel stages
// to the encoder.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "bmp/row_decoder.h"
#include "image/bitmap_image.h"
#include "ops/panel.h"
#include "pipeline/convert_job.h"
#include "pipeline/rescale_rows.h"
#include "pipeline/row_job.h"
#include "pipeline/work_share.h"

namespace quendral {

class PanelJob final : public RowJob {
 public:
  // `table` is the picture at the target's depth with its table; `mapTo`
  // the colours pixels are taken to at 16, 24 and 32 bits (empty: none).
  // All outlive the job.
  PanelJob(const ConvertTarget& target, const BitmapImage& table, const std::vector<ColorQuad>& mapTo)
      : target_(target), table_(table), mapTo_(mapTo), share_(target.threads) {}

  bool Plan(RowSource& source, JobResult& result, BmpFilePlan& plan, const ColorQuad*& table) override;
  bool Prepare(RowSource& source) override;
  bool Run(RowSource& source, BmpRowWriter& writer) override;

 private:
  // The source's own rows, decoded whole, to `first`.
  bool RunSourceRows(RowSource& source, PixelStage& first);
  // The colours diffusion chooses from.
  std::vector<ColorQuad> DitherTable() const;

  const ConvertTarget& target_;
  const BitmapImage& table_;
  const std::vector<ColorQuad>& mapTo_;
  FitPlan fit_;  // rescale: the picture is rescaled and placed on the canvas
  int width_ = 0, height_ = 0;
  std::size_t stride_ = 0;
  // The rescale's and the encoder's pixels on the target's threads;
  // diffusion, which carries errors from pixel to pixel, stays on one.
  WorkShare share_;
  std::optional<RescaleRows> rescale_;
  std::optional<StoredRowDecoder> decoder_;
  std::unique_ptr<std::uint8_t[]> stored_;
  std::unique_ptr<ColorQuad[]> pixels_;
};

}  // namespace quendral
