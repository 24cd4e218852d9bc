// The one driver of every streamed job: a source of stored rows (the input
// through the BMP row reader), the job's stages, and a sink (the BMP row
// writer over a PictureOutput). A job says what picture it makes and runs
// its rows; reading the headers, opening and finishing the output,
// failures and running out of memory are handled here, once.
#pragma once

#include "bmp/row_writer.h"
#include "pipeline/job_result.h"
#include "pipeline/picture_output.h"
#include "pipeline/row_source.h"
#include "platform/file.h"

namespace quendral {

class RowJob {
 public:
  virtual ~RowJob() = default;
  // The files the job reads: the library's kinds, or also those other
  // programs write.
  virtual ReadKinds kinds() const { return ReadKinds::kWide; }
  // The picture to write for the input whose headers and tables the
  // source's reader holds: its plan and its colour table (null for none).
  // False when the job refuses the input; `result` then says why.
  virtual bool Plan(RowSource& source, JobResult& result, BmpFilePlan& plan,
                    const ColorQuad*& table) = 0;
  // Memory for the job's rows; false without it.
  virtual bool Prepare(RowSource& source) = 0;
  // Every row from the source through the job to the writer; false when a
  // read or a write failed.
  virtual bool Run(RowSource& source, BmpRowWriter& writer) = 0;
};

// `job` on a file open for reading at its first byte. The output is opened
// only once the input has loaded and the job has planned its picture, and
// finished only when every row was read and written; the input is closed
// first, so that the output may replace it. Never throws.
JobResult RunRowJob(File& input, PictureOutput& output, RowJob& job) noexcept;

}  // namespace quendral
