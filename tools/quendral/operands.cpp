#include "operands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "platform/paths.h"

namespace quendral::cli {

std::string InputName(const std::string& operand) {
  return IsStandardStream(operand) ? "standard input" : operand;
}

std::string OutputName(const std::string& operand) {
  return IsStandardStream(operand) ? "standard output" : operand;
}

std::string CheckInputOperand(const std::string& operand) {
  if (IsStandardStream(operand) && IsTerminal(stdin))
    return "will not read a picture from a terminal; redirect standard input";
  return "";
}

std::string CheckOutputOperand(const std::string& operand) {
  if (IsStandardStream(operand) && IsTerminal(stdout))
    return "will not write a picture to a terminal; redirect standard output";
  return "";
}

PictureInput::PictureInput(const std::string& operand) : operand_(operand) {
  errno = 0;
  if (IsStandardStream(operand)) {
    SetBinaryMode(stdin);
    file_ = File::Adopt(stdin);
  } else {
    file_ = File::Open(operand.c_str(), "rb");
  }
  if (!file_.IsOpen()) error_ = errno != 0 ? errno : ENOENT;
}

bool PictureInput::CanRead() {
  unsigned char byte = 0;
  // A directory opens for reading on some systems and fails here.
  if (file_.Read(&byte, 1, 1) == 0 && file_.Error() != 0) error_ = file_.Error();
  return error_ == 0;
}

std::string PictureInput::Explain() const {
  return "cannot read " + InputName(operand_) + ": " + std::strerror(error_ != 0 ? error_ : EIO);
}

File OpenStandardOutput() {
  SetBinaryMode(stdout);
  return File::Adopt(stdout);
}

int FinishStandardOutput(int status) {
  // Output longer than the stream's buffer fails while it is printed, and
  // the reason is in errno from then on: the flush has nothing left to try.
  const int earlier = std::ferror(stdout) != 0 ? errno : 0;
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return status;
  const int error = errno != 0 ? errno : earlier != 0 ? earlier : EIO;
  PrintError(std::string("cannot write standard output: ") + std::strerror(error));
  return kExitOutputNotWritten;
}

std::string DirectoryProblem(const std::string& directory) {
  const int refusal = DirectoryRefusal(directory);
  return refusal == 0 ? "" : std::strerror(refusal);
}

std::string OutputDirectoryProblem(const std::string& path) {
  std::string directory = DirectoryOf(path);
  // A link at OUT is written through: the file it names is replaced in
  // that file's own directory.
  std::string reached;
  if (IsSymbolicLink(path) && ResolvedPath(path, reached)) directory = DirectoryOf(reached);
  const std::string problem = DirectoryProblem(directory);
  return problem.empty() ? problem : "directory " + directory + ": " + problem;
}

int RefuseUnreadableInput(const std::string& in) {
  // Standard input is there to be read; waiting on it here would stall.
  if (IsStandardStream(in)) return -1;
  PictureInput input(in);
  if (input.IsOpen() && input.CanRead()) return -1;
  PrintError(input.Explain());
  return kExitInputNotLoaded;
}

int SettleOutputEarly(const std::string& in, const std::string& out, bool noClobber) {
  if (IsStandardStream(out)) return -1;
  if (noClobber && Exists(out)) {
    const int refused = RefuseUnreadableInput(in);
    if (refused >= 0) return refused;
    PrintError(out + " exists; not replaced");
    return kExitOk;
  }
  const std::string problem = OutputDirectoryProblem(out);
  if (problem.empty()) return -1;
  PrintError("cannot write " + out + ": " + problem);
  return kExitOutputNotWritten;
}

bool StandardErrorIsTerminal() { return IsTerminal(stderr); }

}  // namespace quendral::cli
