#include "pipeline/panel_stages.h"

#include <algorithm>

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

}  // namespace quendral
