#include "pipeline/panel_stages.h"

#include <algorithm>
#include <cstdint>

#include "platform/memory.h"

namespace quendral {

PlaceStage::PlaceStage(const FitPlan& plan, int width, int height, const ColorQuad& background,
                       PixelStage& next)
    : plan_(plan), width_(width), height_(height), background_(background), next_(next),
      nextRow_(height - 1) {}

bool PlaceStage::Prepare() {
  row_ = AllocateArray<ColorQuad>(static_cast<std::size_t>(width_));
  return row_ != nullptr;
}

bool PlaceStage::PassBackgroundTo(int stop) {
  for (; nextRow_ > stop && nextRow_ >= 0; --nextRow_) {
    std::fill_n(row_.get(), width_, background_);
    if (!next_.Take(row_.get(), nextRow_, 0, width_)) return false;
  }
  return true;
}

bool PlaceStage::Take(ColorQuad* pixels, int j, int first, int count) {
  const int canvasRow = plan_.top + j;
  if (first == 0) {
    // The rows below the picture come first, as the file stores them.
    if (!PassBackgroundTo(std::min(canvasRow, height_))) return false;
    std::fill_n(row_.get(), width_, background_);
  }
  for (int i = 0; i < count; ++i) {
    const int column = plan_.left + first + i;
    if (column >= 0 && column < width_) row_[column] = pixels[i];
  }
  if (first + count < plan_.width || canvasRow < 0 || canvasRow >= height_) return true;
  nextRow_ = canvasRow - 1;
  return next_.Take(row_.get(), canvasRow, 0, width_);
}

bool PlaceStage::Finish() { return PassBackgroundTo(-1) && next_.Finish(); }

namespace {

// Rows diffused between two hands to the next stage: enough that the
// hand costs little beside the encoding it shares, at most as many as
// about 1 MiB holds with the encoder's two batches of stored rows (at most
// 4 bytes a pixel each, as the copies).
constexpr int kMostDitherBatchRows = 16;
constexpr std::int64_t kDitherBatchBytes = std::int64_t{1} << 20;

}  // namespace

DitherStage::DitherStage(Dither method, const std::vector<ColorQuad>& table, int width,
                         PixelStage& next, WorkShare& share)
    : ditherer_(method, table, width), width_(width), next_(next), share_(share) {}

bool DitherStage::Prepare(std::int64_t picturePixels) {
  if (!ditherer_.Prepare(picturePixels, share_.PartRunner())) return false;
  const std::int64_t rows = kDitherBatchBytes / (12 * std::int64_t{width_});
  if (share_.threads() < 2 || rows < 2) return true;  // rows pass one by one
  batchRows_ = static_cast<int>(std::min<std::int64_t>(kMostDitherBatchRows, rows));
  for (int k = 0; k < batchRows_; ++k) {
    batch_.push_back(AllocateArray<ColorQuad>(static_cast<std::size_t>(width_)));
    if (!batch_.back()) return false;
    rows_.push_back(batch_.back().get());
  }
  return true;
}

bool DitherStage::Take(ColorQuad* pixels, int j, int first, int count) {
  ditherer_.DitherRow(pixels);
  if (batch_.empty()) return next_.Take(pixels, j, first, count);
  if (held_ == 0) firstJ_ = j;
  std::copy_n(pixels, width_, batch_[static_cast<std::size_t>(held_)].get());
  return ++held_ < batchRows_ || PassBatch();
}

bool DitherStage::PassBatch() {
  const int rows = held_;
  held_ = 0;
  return rows == 0 || next_.TakeRows(rows_.data(), firstJ_, rows, width_, share_);
}

bool DitherStage::Finish() { return PassBatch() && next_.Finish(); }

}  // namespace quendral
