#include "job_report.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "commands.h"
#include "image/bitmap_image.h"
#include "pipeline/convert_job.h"

namespace quendral::cli {
namespace {

std::string CannotRead(const std::string& path, const std::string& why) {
  return "cannot read " + path + ": " + why;
}

std::string DescribeKind(const InfoHeader& info) {
  if (info.biSize == 12) return "OS/2 BMP (12-byte header) is not supported";
  const std::uint32_t compression = info.biCompression;
  const int bitCount = info.biBitCount;
  switch (compression) {
    case 1:
    case 2:
      return "RLE-compressed BMP (compression " + std::to_string(compression) +
             ") is not supported";
    case 3:
      return "bit-field BMP at " + std::to_string(bitCount) +
             " bits per pixel is not supported (only at 16)";
    case 4:
      return "JPEG-compressed BMP (compression 4) is not supported";
    case 5:
      return "PNG-compressed BMP (compression 5) is not supported";
    case 6:
      return "bit-field BMP with an alpha mask (compression 6) is not supported";
    case 0:
      return std::to_string(bitCount) + " bits per pixel is not supported";
    default:
      return "BMP compression " + std::to_string(compression) + " is not supported";
  }
}

std::string DescribeSize(const InfoHeader& info) {
  if (std::int64_t{info.biWidth} * info.biBitCount > INT32_MAX)
    return "the picture is too wide (" + std::to_string(info.biWidth) + " pixels at " +
           std::to_string(info.biBitCount) + " bits per pixel; at most 2^31 - 1 bits a row)";
  return "the picture is too large (" + std::to_string(info.biWidth) + " x " +
         std::to_string(info.biHeight) + " pixels; at most " + std::to_string(kMaxPixels) +
         " pixels)";
}

std::string ExplainSaveFailure(const SaveStatus& save) {
  switch (save.outcome) {
    case SaveStatus::Outcome::kTooLarge: return "the picture is too large for a BMP file";
    case SaveStatus::Outcome::kFlushFailed:
      return std::string("the device would not flush the new picture (") +
             std::strerror(save.systemError) + ")";
    default: return save.systemError != 0 ? std::strerror(save.systemError) : "write failed";
  }
}

std::string MissingRows(const JobResult& r, const std::string& name) {
  return "warning: " + name + " ends after " + std::to_string(r.rowsComplete) + " of " +
         std::to_string(r.rowsClaimed) + " rows; the rest " +
         (r.inputDepth == 16 ? "repeats the last pixel read" : "is white");
}

}  // namespace

std::string ExplainLoadFailure(const std::string& path, HeaderVerdict verdict,
                               const InfoHeader& info) {
  switch (verdict) {
    case HeaderVerdict::kNotBmp: return path + ": not a BMP file";
    case HeaderVerdict::kCutShort:
      // The oldest header is shorter than the fields read.
      if (info.biSize == 12) return CannotRead(path, DescribeKind(info));
      return CannotRead(path, "the file ends inside the BMP headers");
    case HeaderVerdict::kUnsupportedKind: return CannotRead(path, DescribeKind(info));
    case HeaderVerdict::kNotPositive:
      if (info.biHeight < 0)
        return CannotRead(path, "top-down BMP (negative height) is not supported");
      return CannotRead(path, "the picture is " + std::to_string(info.biWidth) + " x " +
                                  std::to_string(info.biHeight) + " pixels");
    case HeaderVerdict::kTooLarge: return CannotRead(path, DescribeSize(info));
    case HeaderVerdict::kAccepted: break;
  }
  return CannotRead(path, "not enough memory");
}

JobReport ReportJob(const JobResult& r, const JobNames& names, bool noClobber) {
  if (!r.loaded) {
    if (r.readError != 0) return {kExitInputNotLoaded, CannotRead(names.input, std::strerror(r.readError))};
    if (r.outOfMemory) return {kExitInputNotLoaded, CannotRead(names.input, "not enough memory")};
    return {kExitInputNotLoaded, ExplainLoadFailure(names.input, r.verdict, r.info)};
  }
  if (r.rowsTooWide)
    return {kExitInputNotLoaded, "cannot convert " + names.input + ": rows wider than " +
                                     std::to_string(kWholeRowLimit) +
                                     " pixels cannot be fitted to a size or dithered"};
  if (!r.scaled) return {kExitUsage, "cannot scale " + names.input + ": the new size is too large"};
  if (!r.written && noClobber && r.save.systemError == EEXIST)
    return {kExitOk, names.given + " exists; not replaced"};
  if (!r.written) return {kExitOutputNotWritten, "cannot write " + names.output + ": " + ExplainSaveFailure(r.save)};
  if (r.rowsComplete < r.rowsTaken) return {kExitOk, MissingRows(r, names.input)};
  return {kExitOk, ""};
}

}  // namespace quendral::cli
