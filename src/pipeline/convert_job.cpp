#include "pipeline/convert_job.h"

#include <algorithm>
#include <new>
#include <optional>

#include "bmp/row_decoder.h"
#include "bmp/row_encoder.h"
#include "image/bitmap_image.h"
#include "image/palette_matcher.h"
#include "pipeline/panel_job.h"
#include "pipeline/piece_stream.h"
#include "pipeline/row_job.h"
#include "pipeline/work_share.h"
#include "platform/memory.h"

namespace quendral {
namespace {

// Stored pixels of the input to stored pixels of the output, through the
// reader's row decoder and the writer's row encoder: decoded as loading
// decodes them, then encoded at the new depth as saving encodes them.
// Pieces are shared among the job's threads in runs that start on a byte,
// once every part of the work is a pure function of the pixel.
class ConvertStage final : public PieceStage {
 public:
  ConvertStage(const BmpRowReader& reader, const BitmapImage& target,
               const std::vector<ColorQuad>& mapTo, WorkShare& share)
      : decoder_(reader), encoder_(target), share_(share), inDepth_(reader.depth()),
        outDepth_(target.Depth()) {
    if (!mapTo.empty()) mapper_.emplace(mapTo);
  }

  // Room for pieces of up to `pixels` pixels. False without the memory.
  bool Prepare(int pixels, std::int64_t picturePixels) {
    pixels_ = AllocateArray<ColorQuad>(static_cast<std::size_t>(pixels));
    if (share_.threads() > 1 && picturePixels >= kSharedMatchPixels) {
      encoder_.matcher().ExpectManyColours(share_.PartRunner());
      if (mapper_) mapper_->matcher().ExpectManyColours(share_.PartRunner());
    }
    // Only matching is worth handing over: decoding and packing alone cost
    // less than the handing.
    const bool matching = outDepth_ <= 8 || mapper_;
    shared_ = share_.threads() > 1 && matching && encoder_.Shareable() &&
              (!mapper_ || mapper_->matcher().Shareable());
    return pixels_ && decoder_.Prepare(picturePixels);
  }
  void Stored(std::uint8_t* in, std::uint8_t* out, int, int, int count) override {
    Share(count, [&](int begin, int end) {
      decoder_.DecodePixels(in + DataBytes(begin, inDepth_), pixels_.get() + begin, end - begin);
      Encode(out, begin, end);
    });
  }
  void White(std::uint8_t* out, int, int, int count) override {
    Share(count, [&](int begin, int end) {
      std::fill(pixels_.get() + begin, pixels_.get() + end, kWhite);
      Encode(out, begin, end);
    });
  }
  // A chunk's rows shared at once, a run of rows to each thread: one
  // handing for many rows.
  void Rows(std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride, int j,
            int rows, int given, int width) override {
    if (!shared_ || rows < 2) {
      PieceStage::Rows(in, inStride, out, outStride, j, rows, given, width);
      return;
    }
    share_.RunRows(rows, [&](int begin, int end) {
      for (int r = begin; r < end; ++r) {
        const std::size_t at = static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        ColorQuad* pixels = pixels_.get() + at;
        std::uint8_t* stored = out + static_cast<std::size_t>(r) * outStride;
        if (r < given) {
          decoder_.DecodePixels(in + static_cast<std::size_t>(r) * inStride, pixels, width);
        } else {
          std::fill(pixels, pixels + width, kWhite);
        }
        EncodePixels(pixels, stored, width);
      }
    });
  }

 private:
  template <typename Work>
  void Share(int count, Work&& work) {
    if (shared_) {
      share_.Run(count, 8, work);
    } else {
      work(0, count);
    }
  }
  void Encode(std::uint8_t* out, int begin, int end) {
    EncodePixels(pixels_.get() + begin, out + DataBytes(begin, outDepth_), end - begin);
  }
  void EncodePixels(ColorQuad* pixels, std::uint8_t* out, int count) {
    // A panel's colours at 16, 24 and 32 bits.
    if (mapper_) mapper_->Map(pixels, count);
    encoder_.Encode(pixels, out, count);
  }

  StoredRowDecoder decoder_;
  RowEncoder encoder_;
  std::optional<ColorMapper> mapper_;
  WorkShare& share_;
  int inDepth_, outDepth_;
  bool shared_ = false;
  std::unique_ptr<ColorQuad[]> pixels_;
};

class ConvertJob final : public RowJob {
 public:
  ConvertJob(const BitmapImage& target, const std::vector<ColorQuad>& mapTo, std::size_t chunkBytes,
             int threads)
      : target_(target), mapTo_(mapTo), chunkBytes_(chunkBytes), share_(threads) {}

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
    stage_.emplace(source.reader(), target_, mapTo_, share_);
    // Room for a chunk's rows, which a shared stage works at once.
    return stream_->Prepare() &&
           stage_->Prepare(stream_->piecePixels() * stream_->chunkRows(),
                           std::int64_t{source.width()} * source.height());
  }
  bool Run(RowSource&, BmpRowWriter& writer) override { return stream_->Run(*stage_, writer); }

 private:
  const BitmapImage& target_;
  const std::vector<ColorQuad>& mapTo_;
  std::size_t chunkBytes_;
  std::size_t outStride_ = 0;
  WorkShare share_;  // before the stage that uses it, after it in destruction
  std::optional<PieceStream> stream_;
  std::optional<ConvertStage> stage_;
};

// The picture that the job's target stands for: its depth and its table.
bool MakeTarget(const ConvertTarget& target, BitmapImage& image) {
  if (!IsValidConvertTarget(target) || !image.SetDepth(target.depth)) return false;
  if (target.grey) return image.FillGrayPalette();
  return target.palette.empty() || !IsIndexedDepth(target.depth) ||
         TakePaletteTable(image, target.palette);
}

}  // namespace

bool IsValidConvertTarget(const ConvertTarget& target) {
  const int d = target.depth;
  const bool indexed = IsIndexedDepth(d);
  if (!indexed && d != 16 && d != 24 && d != 32) return false;
  const std::size_t colors = target.palette.size();
  if (target.grey && (!indexed || colors > 0)) return false;
  if (colors > 256 || (indexed && colors > static_cast<std::size_t>(IntegerPower(2, d))))
    return false;
  if (target.dither != Dither::kNone && !indexed && colors == 0) return false;
  const bool sized = target.width > 0 || target.height > 0;
  return !sized || (target.width > 0 && target.height > 0);
}

JobResult StreamConvertJob(File& input, PictureOutput& output, const ConvertTarget& target,
                           std::size_t chunkBytes) noexcept {
  try {
    if (!IsValidConvertTarget(target)) return JobResult{};
    BitmapImage table;
    if (!MakeTarget(target, table)) throw std::bad_alloc();
    const std::vector<ColorQuad> none;
    const std::vector<ColorQuad>& mapTo = IsIndexedDepth(target.depth) ? none : target.palette;
    if (target.width > 0 || target.dither != Dither::kNone) {
      PanelJob job(target, table, mapTo);
      return RunRowJob(input, output, job);
    }
    ConvertJob job(table, mapTo, chunkBytes, target.threads);
    return RunRowJob(input, output, job);
  } catch (...) {
    JobResult result;
    RecordOutOfMemory(result);
    return result;
  }
}

}  // namespace quendral
