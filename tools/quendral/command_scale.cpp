/*
 * Parses the scale command's operands, turning MODE into one of four rescale letters and VALUE
 * into an int, and then streams IN to OUT through the scale job with the picture thread count.
 * Refusals come as usage errors, in order: options of other commands, the thread count, the
 * operand count, empty operands, MODE, VALUE, and the input and output operands. SettleOutputEarly
 * can end the command before any picture is read.
 */
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "commands.h"
#include "operands.h"
#include "streamed_job.h"
#include "threads.h"
#include "pipeline/scale_job.h"

namespace quendral::cli {
namespace {

std::string Lowered(std::string text) {
  // The cast to unsigned char keeps std::tolower away from negative values, which it does not
  // take.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The rescale letter for a MODE operand: a letter in either case or its
// word; 0 for anything else.
char ParseMode(const std::string& text) {
  static const struct {
    const char* word;
    char letter;
  } kModes[] = {{"percent", 'P'}, {"width", 'W'}, {"height", 'H'}, {"fit", 'F'}};
  const std::string lowered = Lowered(text);
  for (const auto& mode : kModes) {
    if (lowered == mode.word) return mode.letter;
    // A single letter matches in either case: "w", "W" and "Width" all give 'W', while "wi" gives
    // 0.
    if (lowered.size() == 1 && lowered[0] == std::tolower(mode.letter)) return mode.letter;
  }
  return 0;
}

enum class Parsed { kOk, kNotANumber, kOutOfRange };

Parsed ParseInt(const std::string& text, int& value) {
  // The last character must be a digit, so "12 " and "12." are refused; a leading "+" or "-" is
  // kept.
  const bool digits = !text.empty() && std::isdigit(static_cast<unsigned char>(text.back()));
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // std::strtoll skips leading white space, so a leading space is refused here.
  if (!digits || *end != '\0' || std::isspace(static_cast<unsigned char>(text[0])))
    return Parsed::kNotANumber;
  // ERANGE covers values past long long; the bounds then refuse values past int, as "3000000000"
  // is with a 32-bit int.
  if (errno == ERANGE || parsed < std::numeric_limits<int>::min() ||
      parsed > std::numeric_limits<int>::max())
    return Parsed::kOutOfRange;
  value = static_cast<int>(parsed);
  return Parsed::kOk;
}

}  // namespace

int RunScale(const Arguments& args, const Options& options) {
  if (options.json) return UsageError("--json applies to info only");
  if (options.quiet) return UsageError("-q applies to mark only");
  std::string threadProblem;
  const int threads = PictureThreads(options, threadProblem);
  if (threads == 0) return UsageError(threadProblem);
  if (args.size() != 4) return UsageError("scale takes four operands: IN OUT MODE VALUE");
  const std::string& in = args[0];
  const std::string& out = args[1];
  // Empty operands are refused before MODE and VALUE are looked at.
  if (in.empty() || out.empty()) return EmptyOperandError();
  const char mode = ParseMode(args[2]);
  if (mode == 0)
    return UsageError("unknown scale mode '" + args[2] +
                      "': use P, W, H or F (either case), or percent, width, height or fit");
  int value = 0;
  switch (ParseInt(args[3], value)) {
    case Parsed::kOk: break;
    case Parsed::kNotANumber:
      return UsageError("VALUE must be a whole number, not '" + args[3] + "'");
    case Parsed::kOutOfRange:
      return UsageError("VALUE " + args[3] + " is out of range (" +
                        std::to_string(std::numeric_limits<int>::min()) + " to " +
                        std::to_string(std::numeric_limits<int>::max()) + ")");
  }
  for (const std::string& refusal : {CheckInputOperand(in), CheckOutputOperand(out)})
    if (!refusal.empty()) return UsageError(refusal);
  // A status of zero or more ends the command with it before the picture is read.
  const int settled = SettleOutputEarly(in, out, options.noClobber);
  if (settled >= 0) return settled;

  Publishing publishing;
  publishing.noClobber = options.noClobber;
  return RunStreamedJob(in, out, publishing, [&](File& input, PictureOutput& output) {
    return StreamScaleJob(input, output, mode, value, threads);
  });
}

}  // namespace quendral::cli
