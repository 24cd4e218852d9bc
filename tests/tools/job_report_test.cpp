// The command's one table from a job's status to its message and exit
// status, case by case.
#include "job_report.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quendral::cli {
namespace {

// Builds the result of a job that went fully to plan: header accepted, picture loaded and written,
// all 10 claimed rows complete and taken, at 24 bits. Each case starts from it and changes only
// the fields it is about.
JobResult Loaded() {
  JobResult r;
  r.verdict = HeaderVerdict::kAccepted;
  r.loaded = r.written = true;
  r.rowsComplete = r.rowsClaimed = r.rowsTaken = 10;
  r.inputDepth = 24;
  return r;
}

// Exit statuses the table expects: 0 for a finished job, even with a warning or a kept output; 1
// when the input is refused or unreadable; 2 when the new size fails; 3 when the write or flush
// fails.
TEST(JobReport, EveryStatusHasItsMessageAndExitStatus) {
  const JobNames names{"in.bmp", "out.bmp", "out.bmp"};
  struct Case {
    const char* what;
    JobResult result;
    bool noClobber;
    int exitCode;
    const char* line;
  };
  std::vector<Case> cases;
  cases.push_back({"done", Loaded(), false, 0, ""});
  // Cases reuse `r` in turn, so each keeps the previous change. The 16-bit case still has 4 of 10
  // rows, and the depth alone turns "white" into "repeats the last pixel read".
  JobResult r = Loaded();
  r.rowsComplete = 4;
  cases.push_back({"ended early", r, false, 0, "warning: in.bmp ends after 4 of 10 rows; the rest is white"});
  r.inputDepth = 16;
  cases.push_back({"ended early at 16 bits", r, false, 0,
                   "warning: in.bmp ends after 4 of 10 rows; the rest repeats the last pixel read"});
  r = Loaded();
  r.loaded = false;
  r.readError = EIO;
  cases.push_back({"read failed", r, false, 1, "cannot read in.bmp: Input/output error"});
  // Clearing readError makes the report show the memory message instead of the text for EIO.
  r.readError = 0;
  r.outOfMemory = true;
  cases.push_back({"no memory", r, false, 1, "cannot read in.bmp: not enough memory"});
  // A default result with only a verdict set stands for a file refused at its header.
  JobResult refused;
  refused.verdict = HeaderVerdict::kNotBmp;
  cases.push_back({"not a BMP", refused, false, 1, "in.bmp: not a BMP file"});
  refused.verdict = HeaderVerdict::kNotPositive;
  refused.info.biWidth = 5;
  // With kNotPositive, a negative height leads to the top-down message rather than a generic
  // refusal.
  refused.info.biHeight = -2;
  cases.push_back({"top-down", refused, false, 1,
                   "cannot read in.bmp: a top-down BMP is read by convert and scale, not by mark"});
  r = Loaded();
  r.written = false;
  r.scaled = false;
  // An unscaled, unwritten result exits 2.
  cases.push_back({"new size", r, false, 2, "cannot scale in.bmp: the new size is too large"});
  r.scaled = true;
  r.save.outcome = SaveStatus::Outcome::kOpenFailed;
  r.save.systemError = EEXIST;
  // An open refused with EEXIST under noClobber is reported as a kept file with exit status 0.
  cases.push_back({"kept", r, true, 0, "out.bmp exists; not replaced"});
  r.save.systemError = ENOSPC;
  r.save.outcome = SaveStatus::Outcome::kWriteFailed;
  cases.push_back({"disk full", r, false, 3, "cannot write out.bmp: No space left on device"});
  r.save.outcome = SaveStatus::Outcome::kFlushFailed;
  r.save.systemError = EIO;
  cases.push_back({"flush refused", r, false, 3,
                   "cannot write out.bmp: the device would not flush the new picture "
                   "(Input/output error)"});
  for (const Case& c : cases) {
    const JobReport report = ReportJob(c.result, names, c.noClobber);
    EXPECT_EQ(report.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(report.line, c.line) << c.what;
  }
}

TEST(JobReport, KindsNoReaderTakesAreNamed) {
  const JobNames names{"in.bmp", "out.bmp", "out.bmp"};
  struct Case {
    const char* what;
    HeaderVerdict verdict;
    std::uint32_t biSize, compression;
    int bitCount;
    std::int32_t height;
    const char* line;
  };
  // The same compression number names different kinds by header size and depth. Compression 4 with
  // biSize 40 is JPEG, and with 64 is OS/2 RLE24. Compression 3 at 64 and 1 bit is Huffman.
  const Case cases[] = {
      {"top-down cut", HeaderVerdict::kTopDownCutShort, 40, 0, 24, -2,
       "a top-down BMP that ends before its last row is not supported"},
      {"masks", HeaderVerdict::kBadMasks, 40, 3, 32, 2,
       "bit-field masks that overlap or are not contiguous are not supported"},
      {"JPEG", HeaderVerdict::kUnsupportedKind, 40, 4, 24, 2,
       "JPEG inside a BMP (compression 4) is not supported"},
      {"RLE24", HeaderVerdict::kUnsupportedKind, 64, 4, 24, 2, "OS/2 RLE24-compressed BMP is not supported"},
      {"Huffman", HeaderVerdict::kUnsupportedKind, 64, 3, 1, 2, "OS/2 Huffman-compressed BMP is not supported"},
      {"top-down RLE", HeaderVerdict::kUnsupportedKind, 40, 1, 8, -2, "top-down RLE8 BMP is not supported"},
  };
  for (const Case& c : cases) {
    JobResult refused;
    refused.kinds = ReadKinds::kWide;
    refused.verdict = c.verdict;
    refused.info.biSize = c.biSize;
    refused.info.biCompression = c.compression;
    refused.info.biBitCount = static_cast<std::uint16_t>(c.bitCount);
    refused.info.biWidth = 5;
    refused.info.biHeight = c.height;
    const JobReport report = ReportJob(refused, names, false);
    EXPECT_EQ(report.exitCode, 1) << c.what;
    // Every kind shares the "cannot read in.bmp: " prefix and exit status 1.
    EXPECT_EQ(report.line, std::string("cannot read in.bmp: ") + c.line) << c.what;
  }
}

}  // namespace
}  // namespace quendral::cli
