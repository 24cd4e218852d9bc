// Stages that take rows of pixels, bottom row first as a file stores them,
// and pass them on: the rescale's rows, placed on a canvas, mapped to a
// panel's colours or diffused, and at the end encoded and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "bmp/row_encoder.h"
#include "image/color_quad.h"
#include "pipeline/write_behind.h"

namespace quendral {

class BitmapImage;
class BmpRowWriter;
class WorkShare;

class PixelStage {
 public:
  virtual ~PixelStage() = default;
  // Pixels first .. first + count - 1 of row j (0 = top) of the stage's
  // input; a row's pieces come in order, each starting at a multiple of 8.
  // The stage may change the pixels. False when writing failed.
  virtual bool Take(ColorQuad* pixels, int j, int first, int count) = 0;
  // Whole rows j, j - 1, ..., j - count + 1 of `width` pixels (rows[k] is
  // row j - k) at once, as Take would take them one after another; a stage
  // that can work on them on `share`'s threads does.
  virtual bool TakeRows(ColorQuad* const* rows, int j, int count, int width, WorkShare& share) {
    (void)share;
    for (int k = 0; k < count; ++k)
      if (!Take(rows[k], j - k, 0, width)) return false;
    return true;
  }
  // After the last row.
  virtual bool Finish() { return true; }
};

// The last stage: pixels encoded at a picture's depth (matched to its
// colour table at 1, 4 and 8 bits) and written, each row's padding 0.
// With a share of more than one thread, pieces are encoded on them all
// where encoding is a pure function of the pixel.
class EncodeStage final : public PixelStage {
 public:
  // `picture` gives the depth and table and, like `share` (null: none),
  // must outlive the stage.
  EncodeStage(const BitmapImage& picture, int width, std::size_t stride, BmpRowWriter& writer,
              WorkShare* share = nullptr);
  // Room for pieces of up to `pixels` pixels, of a picture of about
  // `picturePixels`; false without it.
  bool Prepare(int pixels, std::int64_t picturePixels = 0);
  bool Take(ColorQuad* pixels, int j, int first, int count) override;
  // Rows encoded on the share's threads where encoding is a pure function
  // of the pixel, then written together on a thread of their own while the
  // next rows are made.
  bool TakeRows(ColorQuad* const* rows, int j, int count, int width, WorkShare& share) override;
  // Waits for the rows being written.
  bool Finish() override;

 private:
  RowEncoder encoder_;
  int depth_;
  int width_;
  std::size_t stride_;
  BmpRowWriter& writer_;
  WorkShare* share_;
  bool shared_ = false;
  std::unique_ptr<std::uint8_t[]> stored_;
  // For TakeRows: two batches' stored rows, one made while the other is
  // written.
  std::unique_ptr<std::uint8_t[]> storedRows_[2];
  int storedRowsRoom_ = 0;
  int nextRows_ = 0;
  std::optional<WriteBehind> behind_;
};

}  // namespace quendral
