/*
 * Checks the convert command's operands and options, gathers them into one ConvertTarget, and only
 * then streams IN to OUT through the conversion job. Refusals come as usage errors in a fixed
 * order: options of other commands, the thread count, the operand count, DEPTH, the panel options,
 * whether the target holds together, and the input and output operands. SettleOutputEarly can end
 * the command before any picture is read.
 */
#include <string>

#include "commands.h"
#include "operands.h"
#include "streamed_job.h"
#include "threads.h"
#include "image/bitmap_image.h"
#include "palette_file.h"
#include "pipeline/convert_job.h"

namespace quendral::cli {
namespace {

// The DEPTH operand: exactly one of the depths a picture is saved at.
bool ParseDepth(const std::string& text, int& depth) {
  // Only the exact decimal text is accepted, so "08" or "+8" fail the comparison.
  for (const int d : {1, 4, 8, 16, 24, 32}) {
    if (text == std::to_string(d)) {
      depth = d;
      return true;
    }
  }
  return false;
}

// "WxH" (or "WXH"), each a whole number from 1 up.
bool ParseSize(const std::string& text, int& width, int& height) {
  // The first x in either case splits the text: "640x480" gives 640 by 480, while "640x" fails on
  // its empty height.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  const auto number = [](const std::string& digits, int& value) {
    // At most nine digits keeps std::stoi within int, and the check below refuses "0".
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stoi(digits);
    return value >= 1;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

// The panel's options into `target`; "" when they are fine, else what is
// wrong. The palette file is read here, before IN is opened.
std::string TakePanelOptions(const Options& options, ConvertTarget& target) {
  if (!options.dither.empty()) {
    if (options.dither == "fs") {
      target.dither = Dither::kFloydSteinberg;
    } else if (options.dither == "atkinson") {
      target.dither = Dither::kAtkinson;
    } else {
      return "unknown --dither '" + options.dither + "': use fs or atkinson";
    }
  }
  // --fit and --background are refused unless --size is given.
  if (options.size.empty() && (!options.fit.empty() || !options.background.empty()))
    return "--fit and --background apply with --size only";
  if (!options.size.empty() && !ParseSize(options.size, target.width, target.height))
    return "--size must be WxH, two whole numbers from 1 up, not '" + options.size + "'";
  if (!options.fit.empty() && options.fit != "contain" && options.fit != "cover")
    return "unknown --fit '" + options.fit + "': use contain or cover";
  // Without --fit the target fits by contain.
  target.fit = options.fit == "cover" ? Fit::kCover : Fit::kContain;
  if (!options.background.empty() && !ParseHexColor(options.background, target.background))
    return "--background must be a colour #RRGGBB, not '" + options.background + "'";
  if (options.grey && !options.palette.empty()) return "--grey and --palette exclude each other";
  std::string problem;
  if (!options.palette.empty() && !ReadPaletteFile(options.palette, target.palette, problem))
    return problem;
  return "";
}

// Why the target cannot be made, in a user's words.
std::string TargetProblem(const ConvertTarget& target, const std::string& depth) {
  const bool indexed = IsIndexedDepth(target.depth);
  if (target.grey && !indexed) return "--grey applies to DEPTH 1, 4 and 8 only, not " + depth;
  // An indexed picture holds at most 2 to the power DEPTH colours: a 300-colour palette at DEPTH 8
  // (256) is refused.
  if (indexed && target.palette.size() > static_cast<std::size_t>(IntegerPower(2, target.depth)))
    return "the palette has " + std::to_string(target.palette.size()) + " colours, more than " +
           std::to_string(IntegerPower(2, target.depth)) + " at DEPTH " + depth;
  // Dithering needs a colour table, which an indexed DEPTH or a palette supplies.
  if (target.dither != Dither::kNone && !indexed && target.palette.empty())
    return "--dither needs a colour table: DEPTH 1, 4 or 8, or --palette";
  return IsValidConvertTarget(target) ? "" : "these options do not go together";
}

}  // namespace

int RunConvert(const Arguments& args, const Options& options) {
  if (options.json) return UsageError("--json applies to info only");
  if (options.quiet) return UsageError("-q applies to mark only");
  std::string threadProblem;
  const int threads = PictureThreads(options, threadProblem);
  if (threads == 0) return UsageError(threadProblem);
  if (args.size() != 3) return UsageError("convert takes three operands: IN OUT DEPTH");
  const std::string& in = args[0];
  const std::string& out = args[1];
  ConvertTarget target;
  target.grey = options.grey;
  target.threads = threads;
  if (!ParseDepth(args[2], target.depth))
    return UsageError("unknown DEPTH '" + args[2] + "': use 1, 4, 8, 16, 24 or 32");
  // All four checks run before the loop, so the palette file is read even when a later check
  // fails; the first non-empty refusal in this order is the one reported.
  for (const std::string& refusal : {TakePanelOptions(options, target), TargetProblem(target, args[2]),
                                     CheckInputOperand(in), CheckOutputOperand(out)})
    if (!refusal.empty()) return UsageError(refusal);
  // A status of zero or more ends the command with it before the picture is read.
  const int settled = SettleOutputEarly(in, out, options.noClobber);
  if (settled >= 0) return settled;

  Publishing publishing;
  publishing.noClobber = options.noClobber;
  // The lambda holds `target` by reference, and it is only called during this call.
  return RunStreamedJob(in, out, publishing, [&](File& input, PictureOutput& output) {
    return StreamConvertJob(input, output, target);
  });
}

}  // namespace quendral::cli
