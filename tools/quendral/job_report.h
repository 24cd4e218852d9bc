// The one table that turns a job's status into what the command says and
// the exit status it gives.
#pragma once

#include <string>

#include "pipeline/job_result.h"

namespace quendral::cli {

// How the job's files are named in messages.
struct JobNames {
  std::string input;   // "standard input" for "-"
  std::string output;  // "standard output" for "-"
  std::string given;   // OUT as given, for "OUT exists; not replaced"
};

// What a job's status comes to: the exit status, and the one line said on
// standard error ("quendral: " before it), empty for none. A picture
// written from a file that ended early is status 0 with a warning line.
struct JobReport {
  int exitCode;
  std::string line;
};
JobReport ReportJob(const JobResult& result, const JobNames& names, bool noClobber);

// Why a picture with these headers did not load, as the tail of "cannot
// read <name>: ..." (or a whole "<name>: not a BMP file").
// `kinds`: the files the job reads, so that mark can name the kinds that
// convert and scale read.
std::string ExplainLoadFailure(const std::string& name, HeaderVerdict verdict,
                               const InfoHeader& info, ReadKinds kinds);

}  // namespace quendral::cli
