/*
 * Adapts a rescale to the row-job runner: Plan settles the target size and a 24-bit file plan that
 * keeps the source's pixels-per-metre, Prepare builds the row rescaler over the source, and Run
 * pushes its rows through an encode stage into the writer. The code needs them in that order,
 * since Prepare reads the size Plan settled and Run uses the rescaler Prepare made; share_ serves
 * both the rescaler and the encoder.
 */
#include "pipeline/scale_job.h"

#include <algorithm>
#include <optional>

#include "image/bitmap_image.h"
#include "ops/scale_plan.h"
#include "pipeline/pixel_stage.h"
#include "pipeline/rescale_rows.h"
#include "pipeline/row_job.h"

namespace quendral {
namespace {

class ScaleJob final : public RowJob {
 public:
  ScaleJob(char mode, int value, int threads) : mode_(mode), value_(value), share_(threads) {}

  bool Plan(RowSource& source, JobResult& result, BmpFilePlan& plan, const ColorQuad*&) override {
    result.loaded = true;
    const char m = CheckScaleMode(mode_);
    // An unknown mode (CheckScaleMode gives 0) or a size that cannot be computed fails the job
    // with loaded set but scaled not.
    if (m == 0 || !ComputeScaledSize(m, value_, source.width(), source.height(), size_)) {
      result.scaled = false;
      return false;
    }
    const InfoHeader& info = source.reader().headers().info;
    plan = PlanBmpFile(size_.width, size_.height, 24, info.biXPelsPerMeter, info.biYPelsPerMeter);
    plan_ = plan;
    return true;
  }
  bool Prepare(RowSource& source) override {
    rows_.emplace(source, size_.width, size_.height, share_);
    return rows_->Prepare();
  }
  bool Run(RowSource&, BmpRowWriter& writer) override {
    // The rescaled picture is saved at 24 bits.
    const BitmapImage picture;
    EncodeStage encode(picture, size_.width, plan_.stride, writer, &share_);
    return encode.Prepare(std::min(size_.width, kRescalePiece)) && rows_->Run(encode);
  }

 private:
  char mode_;
  int value_;
  ScaledSize size_;
  BmpFilePlan plan_;
  WorkShare share_;
  std::optional<RescaleRows> rows_;
};

}  // namespace

ScaleJobResult StreamScaleJob(File& input, PictureOutput& output, char mode, int value,
                              int threads) noexcept {
  ScaleJob job(mode, value, threads);
  return RunRowJob(input, output, job);
}

}  // namespace quendral
