// Load, rescale and save as one job, streamed: it holds two source rows
// and a piece of one target row, never the picture, and reads the source
// bottom row first as it is stored, since the source rows a target row
// needs only move up as the target rows do.
#pragma once

#include "pipeline/job_result.h"
#include "pipeline/picture_output.h"
#include "platform/file.h"

namespace quendral {

// The job on a file open for reading at its first byte, with ScaleImage's
// `mode` and `value`: what Load, ScaleImage and Save give. The output is
// opened only once the input has loaded and its new size is settled;
// nothing is written otherwise. The input is closed once the rows needed
// are read, before the output takes its place, so that the output may
// replace the input. Each target row's pixels are made on up to `threads`
// threads, the bytes alike for any number. Never throws.
ScaleJobResult StreamScaleJob(File& input, PictureOutput& output, char mode, int value,
                              int threads = 1) noexcept;

}  // namespace quendral
