#include "pipeline/row_job.h"

#include <cerrno>

namespace quendral {
namespace {

// Records how many rows the input held, and when a read failed, that the
// input did not load. True when it did.
bool RecordInputOutcome(const BmpRowReader& reader, JobResult& result) {
  result.rowsComplete = reader.rowsComplete();
  result.rowsClaimed = reader.height();
  result.inputDepth = reader.depth();
  result.readError = reader.readError();
  if (result.readError != 0) result.loaded = false;
  return result.readError == 0;
}

// The last step: when a read failed, the input did not load and the output
// is not finished, so nothing takes OUT's place.
bool Finish(bool rowsWritten, const RowSource& source, File& input, PictureOutput& output,
            JobResult& result) {
  const int writeError = errno;
  result.rowsTaken = source.rowsTaken();
  if (!RecordInputOutcome(source.reader(), result)) return false;
  if (!rowsWritten) {
    RecordWriteFailure(result.save, writeError);
    return false;
  }
  input.Close();
  return output.Finish(result.save);
}

void RunRows(File& input, PictureOutput& output, RowJob& job, JobResult& result) {
  result.kinds = job.kinds();
  BmpRowReader reader(input, result.kinds);
  result.verdict = reader.ReadHeaders();
  result.info = reader.headers().info;
  if (!RecordInputOutcome(reader, result) || result.verdict != HeaderVerdict::kAccepted) return;
  result.verdict = reader.ReadTables();
  if (!RecordInputOutcome(reader, result) || result.verdict != HeaderVerdict::kAccepted) return;
  RowSource source(reader);
  BmpFilePlan plan;
  const ColorQuad* table = nullptr;
  if (!job.Plan(source, result, plan, table)) return;
  // Memory for a few rows is all a job needs; without it the picture
  // cannot be read, as a picture held whole could not be.
  if (!job.Prepare(source)) {
    RecordOutOfMemory(result);
    return;
  }
  result.loaded = true;
  if (!plan.fits) {
    result.save.outcome = SaveStatus::Outcome::kTooLarge;
    return;
  }
  File* file = output.Open(result.save);
  if (file == nullptr) return;
  BmpRowWriter writer(*file, plan);
  errno = 0;
  const bool rowsWritten = writer.WriteHead(table) && job.Run(source, writer);
  result.written = Finish(rowsWritten, source, input, output, result);
}

}  // namespace

JobResult RunRowJob(File& input, PictureOutput& output, RowJob& job) noexcept {
  JobResult result;
  try {
    if (CheckTypeSizes()) RunRows(input, output, job, result);
  } catch (...) {
    RecordOutOfMemory(result);
  }
  return result;
}

}  // namespace quendral
