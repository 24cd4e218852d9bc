#include "pipeline/pixel_stage.h"

#include <cstring>

#include "bmp/row_writer.h"
#include "image/bitmap_image.h"
#include "pipeline/row_source.h"
#include "pipeline/work_share.h"
#include "platform/memory.h"

namespace quendral {

EncodeStage::EncodeStage(const BitmapImage& picture, int width, std::size_t stride,
                         BmpRowWriter& writer, WorkShare* share)
    : encoder_(picture), depth_(picture.Depth()), width_(width), stride_(stride), writer_(writer),
      share_(share) {}

bool EncodeStage::Prepare(int pixels, std::int64_t picturePixels) {
  stored_ = AllocateArray<std::uint8_t>(DataBytes(pixels, depth_) + 4);
  const bool threads = share_ != nullptr && share_->threads() > 1;
  if (threads && picturePixels >= kSharedMatchPixels)
    encoder_.matcher().ExpectManyColours(share_->PartRunner());
  // Only matching is worth handing over: packing alone costs less.
  shared_ = threads && depth_ <= 8 && encoder_.Shareable();
  return stored_ != nullptr;
}

bool EncodeStage::Take(ColorQuad* pixels, int, int first, int count) {
  const auto encode = [&](int begin, int end) {
    encoder_.Encode(pixels + begin, stored_.get() + DataBytes(begin, depth_), end - begin);
  };
  if (shared_) {
    share_->Run(count, 8, encode);
  } else {
    encode(0, count);
  }
  std::size_t bytes = DataBytes(count, depth_);
  if (first + count == width_) {
    // The row's padding, after the last piece's pixels, is 0.
    const std::size_t end = stride_ - DataBytes(first, depth_);
    std::memset(stored_.get() + bytes, 0, end - bytes);
    bytes = end;
  }
  return writer_.WriteBytes(stored_.get(), bytes);
}

bool EncodeStage::TakeRows(ColorQuad* const* rows, int j, int count, int width, WorkShare& share) {
  if (!encoder_.Shareable() || width != width_) return PixelStage::TakeRows(rows, j, count, width, share);
  if (storedRowsRoom_ < count) {
    storedRows_ = AllocateArray<std::uint8_t>(static_cast<std::size_t>(count) * stride_ + 4);
    storedRowsRoom_ = storedRows_ ? count : 0;
    if (!storedRows_) return PixelStage::TakeRows(rows, j, count, width, share);
  }
  share.RunRows(count, [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      std::uint8_t* stored = storedRows_.get() + static_cast<std::size_t>(k) * stride_;
      encoder_.Encode(rows[k], stored, width_);
      const std::size_t bytes = DataBytes(width_, depth_);
      std::memset(stored + bytes, 0, stride_ - bytes);
    }
  });
  return writer_.WriteRows(storedRows_.get(), static_cast<std::size_t>(count));
}

}  // namespace quendral
