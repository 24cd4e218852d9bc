/*
 * Records how a job's input read and output write ended, and drives the two output sinks.
 * SaveThrough checks the planned file size, opens the output, saves the image and finishes it;
 * FinishStreamedJob does the same last step for a streamed job. ReplacingOutput creates its
 * OutputFile in Open and commits it in Finish, so Open must come first; DirectOutput only flushes
 * the stream it was given.
 */
#include "bmp/picture_output.h"

#include <cerrno>

#include "bmp/row_reader.h"
#include "bmp/row_writer.h"

namespace quendral {

void RecordWriteFailure(SaveStatus& status, int error) {
  status.outcome = SaveStatus::Outcome::kWriteFailed;
  // A failed write that set no errno records EIO; a nonzero systemError from an earlier step is
  // kept.
  if (status.systemError == 0) status.systemError = error != 0 ? error : EIO;
}

void RecordOutOfMemory(JobResult& result) {
  result.loaded = false;
  result.outOfMemory = true;
}

bool RecordInputOutcome(const BmpRowReader& reader, JobResult& result) {
  result.rowsComplete = reader.rowsComplete();
  result.rowsClaimed = reader.height();
  result.inputDepth = reader.depth();
  result.readError = reader.readError();
  if (result.readError != 0) result.loaded = false;
  return result.readError == 0;
}

bool FinishStreamedJob(bool rowsWritten, const BmpRowReader& reader, File& input,
                       PictureOutput& output, JobResult& result) {
  // errno is taken before RecordInputOutcome or Close can change it, so a failed row write keeps
  // its own error.
  const int writeError = errno;
  if (!RecordInputOutcome(reader, result)) return false;
  if (!rowsWritten) {
    RecordWriteFailure(result.save, writeError);
    return false;
  }
  input.Close();
  return output.Finish(result.save);
}

bool SaveThrough(BitmapImage& image, PictureOutput& output, SaveStatus& status) {
  if (!PlanBmpFile(image.Width(), image.Height(), image.Depth(), image.XPelsPerMeter(),
                   image.YPelsPerMeter())
           .fits) {
    status.outcome = SaveStatus::Outcome::kTooLarge;
    return false;
  }
  File* file = output.Open(status);
  if (file == nullptr) return false;
  status = image.SaveWithStatus(*file);
  return status.ok() && output.Finish(status);
}

File* ReplacingOutput::Open(SaveStatus& status) {
  output_.emplace(OutputFile::Begin(path_(), status.systemError, publish_, ledger_));
  if (output_->IsOpen()) return &output_->file();
  status.outcome = SaveStatus::Outcome::kOpenFailed;
  return nullptr;
}

bool ReplacingOutput::Finish(SaveStatus& status) {
  // A Finish with no Open before it finds output_ empty and reports kWriteFailed.
  if (output_ && output_->Commit(status.systemError)) return true;
  status.outcome = output_ && output_->FlushFailed() ? SaveStatus::Outcome::kFlushFailed
                                                     : SaveStatus::Outcome::kWriteFailed;
  return false;
}

bool DirectOutput::Finish(SaveStatus& status) {
  // Cleared so that a flush failing without setting errno records EIO.
  errno = 0;
  if (file_.Flush()) return true;
  RecordWriteFailure(status, errno);
  return false;
}

}  // namespace quendral
