#include "streamed_job.h"

#include <cerrno>
#include <cstring>

#include "commands.h"
#include "operands.h"

namespace quendral::cli {

int ReportInput(PictureInput& input, const JobResult& result) {
  const std::string name = InputName(input.operand());
  if (!result.loaded) {
    if (result.readError != 0) {
      PrintError("cannot read " + name + ": " + std::strerror(result.readError));
    } else if (result.outOfMemory) {
      PrintError("cannot read " + name + ": not enough memory");
    } else {
      PrintError(input.Explain());
    }
    return kExitInputNotLoaded;
  }
  if (result.written && result.rowsComplete < result.rowsClaimed)
    PrintError("warning: " + name + " ends after " + std::to_string(result.rowsComplete) + " of " +
               std::to_string(result.rowsClaimed) + " rows; the rest " +
               (result.inputDepth == 16 ? "repeats the last pixel read" : "is white"));
  return -1;
}

int RunStreamedJob(const std::string& in, const std::string& out, const Publishing& publishing,
                   const StreamedJob& job) {
  PictureInput input(in);
  if (!input.IsOpen()) {
    PrintError(input.Explain());
    return kExitInputNotLoaded;
  }
  JobResult result;
  if (IsStandardStream(out)) {
    File standardOutput = OpenStandardOutput();
    DirectOutput output(standardOutput);
    result = job(input.file(), output);
  } else {
    ReplacingOutput output(
        [&] { return out.c_str(); },
        publishing.noClobber ? OutputFile::Publish::kNoReplace : OutputFile::Publish::kReplace,
        publishing.ledger);
    result = job(input.file(), output);
  }
  const int status = ReportInput(input, result);
  if (status >= 0) return status;
  if (!result.written && result.save.systemError == EEXIST) {
    if (publishing.reportedAsTaken && publishing.reportedAsTaken()) return kExitOutputNotWritten;
    if (publishing.noClobber) {
      PrintError(out + " exists; not replaced");
      return kExitOk;
    }
  }
  if (!result.written) {
    PrintError("cannot write " + OutputName(out) + ": " +
               ExplainSaveFailure(static_cast<int>(result.save.outcome), result.save.systemError));
    return kExitOutputNotWritten;
  }
  return kExitOk;
}

}  // namespace quendral::cli
