/*
 * Opens IN, runs the job into either standard output or a replacing file output that honours
 * no-clobber and the batch ledger, then turns the JobResult into the exit status and report line.
 */
#include "streamed_job.h"

#include <cerrno>

#include "commands.h"
#include "job_report.h"
#include "operands.h"

namespace quendral::cli {

int RunStreamedJob(const std::string& in, const std::string& out, const Publishing& publishing,
                   const StreamedJob& job) {
  PictureInput input(in);
  // An unreadable IN returns before any output is made, so OUT is left untouched.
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
  // A name clash that the batch has already reported as another of its outputs returns at once,
  // skipping the one-line report.
  if (!result.written && result.save.systemError == EEXIST && publishing.reportedAsTaken &&
      publishing.reportedAsTaken())
    return kExitOutputNotWritten;
  const JobReport report =
      ReportJob(result, {InputName(in), OutputName(out), out}, publishing.noClobber);
  if (!report.line.empty()) PrintError(report.line);
  return report.exitCode;
}

}  // namespace quendral::cli
