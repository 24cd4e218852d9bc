// The streamed jobs as plain compositions over a picture held whole in
// memory (Load, the operation, Save): the statement of what each stream
// must give, byte for byte, which tests, fuzz targets and benchmarks hold
// the streams against. Not part of the shipped library.
#pragma once

#include "pipeline/convert_job.h"
#include "pipeline/job_result.h"
#include "pipeline/picture_output.h"
#include "platform/file.h"

namespace quendral {

// Load, MarkTriangles, Save.
JobResult InMemoryMarkJob(File& input, PictureOutput& output) noexcept;
// Load (with the wide kinds, as the next two), SetDepth(target.depth), FillGrayPalette() when target.grey, Save.
JobResult InMemoryConvertJob(File& input, PictureOutput& output,
                             const ConvertTarget& target) noexcept;
// Load, ScaleImage, Save.
ScaleJobResult InMemoryScaleJob(File& input, PictureOutput& output, char mode, int value) noexcept;

}  // namespace quendral
