// Load, mark and save: the export's whole job, streamed from input to
// output a few rows at a time: the rows through one stage, the triangle
// marking worked on the stored bytes.
#pragma once

#include <cstddef>

#include "pipeline/job_result.h"
#include "pipeline/picture_output.h"
#include "platform/file.h"

namespace quendral {

// Rows pass through a chunk of about this many bytes, reused from the
// first row to the last: the job's memory does not grow with the picture.
inline constexpr std::size_t kMarkChunkBytes = std::size_t{1} << 20;

// The job on a file open for reading at its first byte: what Load, then
// MarkTriangles, then Save at the picture's depth give. The input is closed
// once its rows are read, before the output takes its place, so that the
// output may replace the input. Nothing is written when the input does not
// load. Never throws.
JobResult StreamMarkJob(File& input, PictureOutput& output,
                        std::size_t chunkBytes = kMarkChunkBytes) noexcept;

// The job from a path to the path that `outputPath()` gives.
template <typename OutputPath>
JobResult RunMarkJob(const char* inputPath, OutputPath&& outputPath) noexcept {
  try {
    File input = File::Open(inputPath, "rb");
    if (!input.IsOpen()) return JobResult{};
    ReplacingOutput output([&]() -> const char* { return outputPath(); });
    return StreamMarkJob(input, output);
  } catch (...) {
    // Only running out of memory can land here, before anything was read.
    return JobResult{};
  }
}

}  // namespace quendral
