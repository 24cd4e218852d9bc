/*
 * Encodes pixels to stored bytes and writes them. Take works piece by piece through the buffer
 * Prepare makes, so Prepare comes first. TakeRows fills one of two row buffers in turn and hands
 * it to a WriteBehind, which writes it while the next batch is made. Every direct write first
 * awaits that pending one, so bytes reach the writer in row order.
 */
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
  if (behind_ && !behind_->Await()) return false;
  const auto encode = [&](int begin, int end) {
    encoder_.Encode(pixels + begin, stored_.get() + DataBytes(begin, depth_), end - begin);
  };
  if (shared_) {
    share_->Run(count, 8, encode);
  } else {
    encode(0, count);
  }
  std::size_t bytes = DataBytes(count, depth_);
  // Only the last piece pads the row: at 24 bits, width 10 and stride 32, a last piece from 8 has
  // 6 data bytes and end 32 - 24 = 8, so 2 zero bytes follow.
  if (first + count == width_) {
    // The row's padding, after the last piece's pixels, is 0.
    const std::size_t end = stride_ - DataBytes(first, depth_);
    std::memset(stored_.get() + bytes, 0, end - bytes);
    bytes = end;
  }
  return writer_.WriteBytes(stored_.get(), bytes);
}

bool EncodeStage::TakeRows(ColorQuad* const* rows, int j, int count, int width, WorkShare& share) {
  const bool batched = encoder_.Shareable() && width == width_;
  if (batched && storedRowsRoom_ < count) {
    if (behind_ && !behind_->Await()) return false;
    // Room is remade only when a batch needs more rows, and only after the pending write finishes,
    // since that write may still read a buffer; if either allocation fails, room is 0 and rows go
    // through Take.
    for (auto& buffer : storedRows_)
      buffer = AllocateArray<std::uint8_t>(static_cast<std::size_t>(count) * stride_ + 4);
    storedRowsRoom_ = storedRows_[0] && storedRows_[1] ? count : 0;
  }
  if (!batched || storedRowsRoom_ < count) {
    if (behind_ && !behind_->Await()) return false;
    return PixelStage::TakeRows(rows, j, count, width, share);
  }
  std::uint8_t* stored = storedRows_[nextRows_].get();
  nextRows_ ^= 1;
  share.RunRows(count, [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      std::uint8_t* row = stored + static_cast<std::size_t>(k) * stride_;
      encoder_.Encode(rows[k], row, width_);
      const std::size_t bytes = DataBytes(width_, depth_);
      std::memset(row + bytes, 0, stride_ - bytes);
    }
  });
  if (!behind_) behind_.emplace(writer_);
  return behind_->Hand(stored, static_cast<std::size_t>(count));
}

bool EncodeStage::Finish() {
  return !behind_ || behind_->Await();
}

}  // namespace quendral
