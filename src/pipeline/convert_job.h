// Load, change the depth, save: the convert command's job, streamed from
// input to output a few rows at a time through one stage that decodes each
// row as loading does and encodes it as saving at the new depth does.
#pragma once

#include <cstddef>

#include "pipeline/job_result.h"
#include "pipeline/picture_output.h"
#include "platform/file.h"

namespace quendral {

// What a picture is converted to: a depth (1, 4, 8, 16, 24 or 32) and, at
// 1, 4 and 8 bits, the grey table instead of the standard one.
struct ConvertTarget {
  int depth = 24;
  bool grey = false;
};

// Whether the target is one a picture can be converted to: a depth an
// image takes, and the grey table only at depths that have a table.
bool IsValidConvertTarget(const ConvertTarget& target);

// Rows pass through chunks of about this many bytes, reused from the first
// row to the last: the job's memory does not grow with the picture.
inline constexpr std::size_t kConvertChunkBytes = std::size_t{256} << 10;

// The job on a file open for reading at its first byte: what Load, then
// SetDepth(target.depth), then FillGrayPalette() when target.grey, then Save
// give. The input is closed once its rows are read, before the output takes
// its place, so that the output may replace the input. Nothing is read or
// written for an invalid target, and nothing is written when the input
// does not load. Never throws.
JobResult StreamConvertJob(File& input, PictureOutput& output, const ConvertTarget& target,
                           std::size_t chunkBytes = kConvertChunkBytes) noexcept;

}  // namespace quendral
