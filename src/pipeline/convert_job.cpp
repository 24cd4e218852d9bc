#include "pipeline/convert_job.h"

#include <algorithm>
#include <optional>

#include "bmp/row_decoder.h"
#include "bmp/row_encoder.h"
#include "image/bitmap_image.h"
#include "pipeline/piece_stream.h"
#include "pipeline/row_job.h"
#include "platform/memory.h"

namespace quendral {
namespace {

// Stored pixels of the input to stored pixels of the output, through the
// reader's row decoder and the writer's row encoder: decoded as loading
// decodes them, then encoded at the new depth as saving encodes them.
class ConvertStage final : public PieceStage {
 public:
  ConvertStage(const BmpRowReader& reader, const BitmapImage& target)
      : decoder_(reader), encoder_(target) {}

  // Room for pieces of up to `pixels` pixels. False without the memory.
  bool Prepare(int pixels, std::int64_t picturePixels) {
    pixels_ = AllocateArray<ColorQuad>(static_cast<std::size_t>(pixels));
    return pixels_ && decoder_.Prepare(picturePixels);
  }
  void Stored(std::uint8_t* in, std::uint8_t* out, int, int, int count) override {
    decoder_.DecodePixels(in, pixels_.get(), count);
    encoder_.Encode(pixels_.get(), out, count);
  }
  void White(std::uint8_t* out, int, int, int count) override {
    std::fill_n(pixels_.get(), count, kWhite);
    encoder_.Encode(pixels_.get(), out, count);
  }

 private:
  StoredRowDecoder decoder_;
  RowEncoder encoder_;
  std::unique_ptr<ColorQuad[]> pixels_;
};

class ConvertJob final : public RowJob {
 public:
  ConvertJob(const BitmapImage& target, std::size_t chunkBytes)
      : target_(target), chunkBytes_(chunkBytes) {}

  bool Plan(RowSource& source, JobResult&, BmpFilePlan& plan, const ColorQuad*& table) override {
    const InfoHeader& info = source.reader().headers().info;
    plan = PlanBmpFile(source.width(), source.height(), target_.Depth(), info.biXPelsPerMeter,
                       info.biYPelsPerMeter);
    table = target_.Palette();
    outStride_ = plan.stride;
    return true;
  }
  bool Prepare(RowSource& source) override {
    stream_.emplace(source, PieceShape{target_.Depth(), outStride_, 32, false}, chunkBytes_);
    stage_.emplace(source.reader(), target_);
    return stream_->Prepare() &&
           stage_->Prepare(stream_->piecePixels(), std::int64_t{source.width()} * source.height());
  }
  bool Run(RowSource&, BmpRowWriter& writer) override { return stream_->Run(*stage_, writer); }

 private:
  const BitmapImage& target_;
  std::size_t chunkBytes_;
  std::size_t outStride_ = 0;
  std::optional<PieceStream> stream_;
  std::optional<ConvertStage> stage_;
};

// The picture that the job's target stands for: its depth and its table.
bool MakeTarget(const ConvertTarget& target, BitmapImage& image) {
  if (!IsValidConvertTarget(target) || !image.SetDepth(target.depth)) return false;
  return !target.grey || image.FillGrayPalette();
}

}  // namespace

bool IsValidConvertTarget(const ConvertTarget& target) {
  const int d = target.depth;
  const bool depthOk = IsIndexedDepth(d) || d == 16 || d == 24 || d == 32;
  return depthOk && (!target.grey || IsIndexedDepth(d));
}

JobResult StreamConvertJob(File& input, PictureOutput& output, const ConvertTarget& target,
                           std::size_t chunkBytes) noexcept {
  try {
    BitmapImage table;
    if (!MakeTarget(target, table)) return JobResult{};
    ConvertJob job(table, chunkBytes);
    return RunRowJob(input, output, job);
  } catch (...) {
    JobResult result;
    RecordOutOfMemory(result);
    return result;
  }
}

}  // namespace quendral
