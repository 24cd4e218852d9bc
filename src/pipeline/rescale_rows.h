// The rows of a picture rescaled by the library's bilinear rule, made as
// the source's rows arrive, bottom row first: two source rows and a piece
// of one target row are held, never the picture. Source rows wider than
// the job decodes whole are held as stored, in pieces as the input gives
// them; rows the input does not give are white and take no memory.
#pragma once

#include <memory>

#include "pipeline/pixel_stage.h"
#include "pipeline/row_source.h"
#include "pipeline/work_share.h"

namespace quendral {

// Target columns made at once: the most a piece passed on holds.
inline constexpr int kRescalePiece = 1 << 15;

class RescaleRows {
 public:
  // The pixels of a target row are made on the share's threads; `share`
  // outlives the rows.
  RescaleRows(RowSource& source, int newWidth, int newHeight, WorkShare& share);
  ~RescaleRows();
  // Memory for the rows; false without it.
  bool Prepare();
  // Every target row, bottom row first, to `next` in pieces of at most
  // kRescalePiece columns, then next.Finish(); false when a read failed or
  // `next` did.
  bool Run(PixelStage& next);

 private:
  struct Parts;
  bool RunBatches(PixelStage& next);
  RowSource& source_;
  int newWidth_, newHeight_;
  WorkShare& share_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quendral
