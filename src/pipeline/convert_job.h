// Load, change the depth, save: the convert command's job, streamed from
// input to output a few rows at a time through one stage that decodes each
// row as loading does and encodes it as saving at the new depth does.
#pragma once

#include <cstddef>
#include <vector>

#include "ops/diffusion.h"
#include "ops/panel.h"
#include "pipeline/job_result.h"
#include "pipeline/picture_output.h"
#include "platform/file.h"

namespace quendral {

// What a picture is converted to: a depth (1, 4, 8, 16, 24 or 32); at 1, 4
// and 8 bits the grey table instead of the standard one, or a panel's
// colours (1 to 256 of them) as the table; at the other depths, the panel's
// colours that every pixel is taken to. Optionally the picture is first
// fitted to a width x height canvas, and its colours diffused.
struct ConvertTarget {
  ConvertTarget(int toDepth = 24, bool grayTable = false) : depth(toDepth), grey(grayTable) {}
  int depth;
  bool grey;
  std::vector<ColorQuad> palette;  // empty: none
  Dither dither = Dither::kNone;
  int width = 0, height = 0;  // 0 x 0: the picture's own size
  Fit fit = Fit::kContain;
  ColorQuad background = kWhite;
  // Threads that may work on the picture's rows; the bytes written are the
  // same for any number.
  int threads = 1;
};

// Whether the target is one a picture can be converted to: a depth an
// image takes; the grey table or a palette only where it can be, not both;
// diffusion only onto a table or a palette; a size of at least 1 x 1.
bool IsValidConvertTarget(const ConvertTarget& target);

// Rows worked whole (fitted to a size or diffused) are at most this wide.
inline constexpr int kWholeRowLimit = 1 << 17;

// Rows pass through chunks of about this many bytes, reused from the first
// row to the last: the job's memory does not grow with the picture.
inline constexpr std::size_t kConvertChunkBytes = std::size_t{256} << 10;

// The job on a file open for reading at its first byte: what Load, then
// SetDepth(target.depth), then FillGrayPalette() when target.grey, then Save
// give, with FitToSize first for a size, TakePaletteTable or
// MapToColors for a palette, DitherImage for diffusion. The input is
// closed once its rows are read, before the output takes
// its place, so that the output may replace the input. Nothing is read or
// written for an invalid target, and nothing is written when the input
// does not load. Never throws.
JobResult StreamConvertJob(File& input, PictureOutput& output, const ConvertTarget& target,
                           std::size_t chunkBytes = kConvertChunkBytes) noexcept;

}  // namespace quendral
