/*
 * Turns a finished job's status into the exit status and the one line the command reports, and
 * explains why a BMP's headers were refused. ReportJob checks the result in a fixed order: not
 * loaded, rows too wide, not scaled, not written, then rows missing. The first case that holds
 * decides the report. Load failures go through ExplainLoadFailure, which maps the header verdict
 * to a message. For a refused kind it asks DescribeRefusedKind, which under the library's own
 * reading first names kinds that convert and scale would read, and otherwise falls back to
 * DescribeKind. Every unreadable-input message shares the "cannot read <path>: " start built by
 * CannotRead.
 */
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

// OS/2 2.x headers are 16 to 64 bytes long; those lengths that Windows
// headers also have are taken as Windows'.
bool IsOs2v2Header(std::uint32_t size) {
  // Sizes below 16, such as the 12-byte OS/2 1.x header, are not counted. So 64 gives true and 40
  // gives false.
  return size >= 16 && size <= 64 && size != 40 && size != 52 && size != 56;
}

// Kinds that convert and scale read and the library's own reading does not.
std::string WideKindName(const InfoHeader& info) {
  // Any 12-byte header counts as a wider kind, whatever its other fields hold, so this check comes
  // before the width and height checks.
  if (info.biSize == 12) return "an OS/2 1.x BMP (at 1, 4, 8 or 24 bits)";
  const std::uint32_t compression = info.biCompression;
  const int bitCount = info.biBitCount;
  // An empty result means no wider reading would take the file, and the caller falls back to
  // DescribeKind. A picture with no positive width or with zero height is not such a kind either.
  if (info.biWidth <= 0 || info.biHeight == 0) return "";
  // RLE counts only with its own depth (8 bits for compression 1, 4 bits for 2) and only
  // bottom-up. For example, compression 1 at 8 bits with height -10 gives "", because top-down RLE
  // is refused everywhere.
  if ((compression == 1 && bitCount == 8) || (compression == 2 && bitCount == 4))
    return info.biHeight < 0 ? "" : compression == 1 ? "an RLE8 BMP" : "an RLE4 BMP";
  if ((compression == 3 || compression == 6) && bitCount == 32)
    return "a 32-bit bit-field BMP (with masks of one run of bits each)";
  if (compression == 6 && bitCount == 16) return "a bit-field BMP with an alpha mask";
  if (compression == 0 && bitCount == 2) return "a 2-bit BMP";
  return "";
}

std::string DescribeKind(const InfoHeader& info) {
  const std::uint32_t compression = info.biCompression;
  const int bitCount = info.biBitCount;
  // For example, 64 bits at compression 0 ends in "64 bits per pixel is not supported".
  const std::string depth = std::to_string(bitCount) + " bits per pixel";
  if (info.biSize == 12) return "OS/2 1.x BMP at " + depth + " is not supported";
  switch (compression) {
    case 1:
    case 2: {
      const std::string rle = compression == 1 ? "RLE8" : "RLE4";
      // The top-down message is used only when the depth matches the RLE kind. RLE8 at 4 bits
      // instead gets "RLE8 compression at 4 bits per pixel is not supported".
      if (info.biHeight < 0 && bitCount == (compression == 1 ? 8 : 4))
        return "top-down " + rle + " BMP is not supported";
      return rle + " compression at " + depth + " is not supported";
    }
    case 3:
      // Compression 3 at 1 bit is taken as OS/2 Huffman only with an OS/2 2.x header length. With
      // biSize 64 it is Huffman; with biSize 40 it falls through to the bit-field message.
      if (bitCount == 1 && IsOs2v2Header(info.biSize))
        return "OS/2 Huffman-compressed BMP is not supported";
      return "bit-field BMP at " + depth + " is not supported (only at 16 and 32)";
    case 4:
      if (bitCount == 24 && IsOs2v2Header(info.biSize)) return "OS/2 RLE24-compressed BMP is not supported";
      return "JPEG inside a BMP (compression 4) is not supported";
    case 5: return "PNG inside a BMP (compression 5) is not supported";
    case 6: return "bit-field BMP with an alpha mask at " + depth + " is not supported";
    case 0: return depth + " is not supported";
    default: return "BMP compression " + std::to_string(compression) + " is not supported";
  }
}

// Why the library's own reading refused a kind; for a kind that convert
// and scale read, says so.
std::string DescribeRefusedKind(const InfoHeader& info, ReadKinds kinds) {
  // Wider kinds are named only when the job uses the library's own reading (mark). For other
  // reading kinds, `wide` stays empty and DescribeKind answers.
  const std::string wide = kinds == ReadKinds::kLibrary ? WideKindName(info) : "";
  if (!wide.empty()) return wide + " is read by convert and scale, not by mark";
  return DescribeKind(info);
}

std::string DescribeSize(const InfoHeader& info) {
  // The product is taken in 64 bits so that it cannot overflow. For example, a width of 100000000
  // at 32 bits is 3.2e9 bits, which is over INT32_MAX, so the picture is too wide. Otherwise the
  // limit that was hit is the pixel count kMaxPixels.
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
    // Any other outcome gives the system's text for systemError when one was recorded, else a
    // generic "write failed".
    default: return save.systemError != 0 ? std::strerror(save.systemError) : "write failed";
  }
}

std::string MissingRows(const JobResult& r, const std::string& name) {
  // A 12-byte header is never counted as RLE, whatever its compression field holds. The filler
  // named follows from the reading: colour-table entry 0 for RLE, the last pixel for 16-bit input,
  // white otherwise. For example, "ends after 90 of 100 rows; the rest is white".
  const bool rle = r.info.biSize != 12 && (r.info.biCompression == 1 || r.info.biCompression == 2);
  return "warning: " + name + " ends after " + std::to_string(r.rowsComplete) + " of " +
         std::to_string(r.rowsClaimed) + " rows; the rest " +
         (rle ? "is colour-table entry 0" : r.inputDepth == 16 ? "repeats the last pixel read" : "is white");
}

}  // namespace

std::string ExplainLoadFailure(const std::string& path, HeaderVerdict verdict,
                               const InfoHeader& info, ReadKinds kinds) {
  switch (verdict) {
    case HeaderVerdict::kNotBmp: return path + ": not a BMP file";
    case HeaderVerdict::kCutShort:
      // The oldest header is shorter than the fields the library reads.
      if (info.biSize == 12 && kinds == ReadKinds::kLibrary)
        return CannotRead(path, DescribeRefusedKind(info, kinds));
      return CannotRead(path, "the file ends inside the BMP headers");
    case HeaderVerdict::kUnsupportedKind: return CannotRead(path, DescribeRefusedKind(info, kinds));
    case HeaderVerdict::kBadMasks:
      return CannotRead(path, "bit-field masks that overlap or are not contiguous are not supported");
    case HeaderVerdict::kTopDownCutShort:
      return CannotRead(path, "a top-down BMP that ends before its last row is not supported");
    case HeaderVerdict::kNotPositive:
      // Under mark, a top-down picture with a positive width is a kind that convert and scale
      // read. Any other non-positive size is reported with its numbers, such as "0 x 5 pixels".
      if (info.biHeight < 0 && kinds == ReadKinds::kLibrary && info.biWidth > 0)
        return CannotRead(path, "a top-down BMP is read by convert and scale, not by mark");
      return CannotRead(path, "the picture is " + std::to_string(info.biWidth) + " x " +
                                  std::to_string(info.biHeight) + " pixels");
    case HeaderVerdict::kTooLarge: return CannotRead(path, DescribeSize(info));
    // Accepted headers that still did not load leave only a lack of memory, which is what the line
    // after the switch reports.
    case HeaderVerdict::kAccepted: break;
  }
  return CannotRead(path, "not enough memory");
}

JobReport ReportJob(const JobResult& r, const JobNames& names, bool noClobber) {
  if (!r.loaded) {
    // A system read error is reported before lack of memory, and both before the header verdict.
    // All three are status 1, since nothing was written.
    if (r.readError != 0) return {kExitInputNotLoaded, CannotRead(names.input, std::strerror(r.readError))};
    if (r.outOfMemory) return {kExitInputNotLoaded, CannotRead(names.input, "not enough memory")};
    return {kExitInputNotLoaded, ExplainLoadFailure(names.input, r.verdict, r.info, r.kinds)};
  }
  // The input loaded, but this is still status 1, because no output was made.
  if (r.rowsTooWide)
    return {kExitInputNotLoaded, "cannot convert " + names.input + ": rows wider than " +
                                     std::to_string(kWholeRowLimit) +
                                     " pixels cannot be fitted to a size or dithered"};
  // A scale to a size that is too large is status 2, the same as a usage error.
  if (!r.scaled) return {kExitUsage, "cannot scale " + names.input + ": the new size is too large"};
  // With noClobber, EEXIST from the save means OUT appeared while the picture was being written.
  // That is status 0, and OUT is named as the user gave it.
  if (!r.written && noClobber && r.save.systemError == EEXIST)
    return {kExitOk, names.given + " exists; not replaced"};
  if (!r.written) return {kExitOutputNotWritten, "cannot write " + names.output + ": " + ExplainSaveFailure(r.save)};
  // A picture written from a file that ended early is status 0, with a warning line.
  if (r.rowsComplete < r.rowsTaken) return {kExitOk, MissingRows(r, names.input)};
  return {kExitOk, ""};
}

}  // namespace quendral::cli
