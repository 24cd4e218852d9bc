// What the command's file operands name, and the checks made on them
// before any picture is read: "-" for the standard streams, output
// directories, files that must not be replaced.
#pragma once

#include <string>

#include "platform/file.h"
#include "platform/paths.h"

namespace quendral::cli {

inline bool IsStandardStream(const std::string& operand) { return operand == "-"; }

// How a file operand is named in messages.
std::string InputName(const std::string& operand);
std::string OutputName(const std::string& operand);

// Refusals of the standard streams, found before anything is read: a
// terminal, where no picture is typed and none should be shown. Empty when
// the operand is fine.
std::string CheckInputOperand(const std::string& operand);
std::string CheckOutputOperand(const std::string& operand);

// A picture's input: the named file, or standard input (in binary mode)
// for "-". Why a picture did not load once it opened is the job's to say.
class PictureInput {
 public:
  explicit PictureInput(const std::string& operand);
  // False when the file cannot be opened; Explain() then says why.
  bool IsOpen() const { return file_.IsOpen(); }
  // Reads a byte to learn whether the input can be read at all (not a
  // directory, not a failing device); false, with Explain() saying why,
  // when it cannot. The byte is not given back: for an input left unread.
  bool CanRead();
  File& file() { return file_; }
  // Why the input cannot be opened or read, as one line for PrintError.
  std::string Explain() const;

 private:
  std::string operand_;
  File file_;
  int error_ = 0;  // why the file did not open or read
};

// Standard output in binary mode, written straight.
File OpenStandardOutput();
// Hands on what was printed on standard output: `status` when every byte
// went out, else the failure is reported and the status is 3.
int FinishStandardOutput(int status);

// Why no file can be made in `directory` (missing, not a directory, not
// writable), in the system's words; empty when one can.
std::string DirectoryProblem(const std::string& directory);
// Why nothing can be written at `path`, found without writing: its
// directory is missing, is not a directory or is not writable. Empty when
// none of that is so.
std::string OutputDirectoryProblem(const std::string& path);
// With -n and OUT taken, IN is still opened, as `cp -n` does, so that a
// mistyped IN is not passed over in silence: -1 when it opens and reads,
// else status 1, reported.
int RefuseUnreadableInput(const std::string& in);
// What is settled about OUT before the picture is read: with `noClobber`
// an existing OUT is left alone (said on standard error, status 0) once IN
// is known to open, and a directory that cannot take OUT is status 3,
// reported. -1 when the command goes on. Standard output always goes on.
int SettleOutputEarly(const std::string& in, const std::string& out, bool noClobber);
// Whether standard error is a terminal.
bool StandardErrorIsTerminal();

}  // namespace quendral::cli
