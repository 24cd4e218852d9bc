// The driver alone, with a job that does as it is told: the output is
// opened only once the input has loaded and the job has planned a picture
// that fits, and finished only when every row was read and written.
#include "pipeline/row_job.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/bmp_bytes.h"
#include "support/scratch_dir.h"

namespace quendral {
namespace {

using test::Bytes;

// A sink that records what the driver asked of it.
class RecordingOutput final : public PictureOutput {
 public:
  // Writes go to `path`, which is opened afresh on each call to Open.
  explicit RecordingOutput(const std::string& path) : path_(path) {}
  // Counts each call and reopens the path for writing; the pointer returned is to the member
  // `file`, so it stays good as long as this output does.
  File* Open(SaveStatus&) override {
    ++opened;
    file = File::Open(path_.c_str(), "wb");
    return &file;
  }
  // Counts each call and always reports success, so the one case that fails on rows fails before
  // finishing rather than in it.
  bool Finish(SaveStatus&) override {
    ++finished;
    return true;
  }
  File file;
  int opened = 0, finished = 0;

 private:
  std::string path_;
};

// One scripted fault per run, each at a different step of the driver: the plan, the preparation,
// the planned size or the rows.
enum class Fault { kNone, kRefusePlan, kNoMemory, kTooLarge, kFailRows };

class ScriptedJob final : public RowJob {
 public:
  explicit ScriptedJob(Fault fault) : fault_(fault) {}
  // Plans a 24-bit file of the source's size; only kTooLarge marks it as not fitting, only
  // kRefusePlan refuses, and the colour table is left untouched.
  bool Plan(RowSource& source, JobResult&, BmpFilePlan& plan, const ColorQuad*&) override {
    plan = PlanBmpFile(source.width(), source.height(), 24, 0, 0);
    plan.fits = fault_ != Fault::kTooLarge;
    return fault_ != Fault::kRefusePlan;
  }
  bool Prepare(RowSource&) override { return fault_ != Fault::kNoMemory; }
  // Reads every row one at a time and writes none; the 64-byte buffer is larger than any row of
  // the 4-pixel picture this test reads.
  bool Run(RowSource& source, BmpRowWriter&) override {
    std::uint8_t row[64];
    for (int j = 0; j < source.height(); ++j) source.ReadRows(row, 1);
    rowsRun = source.height();
    return fault_ != Fault::kFailRows;
  }
  int rowsRun = 0;

 private:
  Fault fault_;
};

TEST(RowJob, TheOutputIsOpenedAndFinishedOnlyWhenItShouldBe) {
  test::ScratchDir dir;
  const std::string in = dir.File("in.bmp");
  const std::string out = dir.File("out.bmp");
  test::BmpFields fields;
  fields.biWidth = 4;
  fields.biHeight = 3;
  // 4 x 3 at 24 bits: rows of 12 stored bytes, so 36 bytes of data, every one 7.
  const Bytes picture = test::BuildBmp(fields, {}, {}, Bytes(test::StoredRowBytes(4, 24) * 3, 7));
  const struct {
    Fault fault;
    bool loaded, written, outOfMemory;
    int opened, finished;
    SaveStatus::Outcome outcome;
  } cases[] = {
      {Fault::kNone, true, true, false, 1, 1, SaveStatus::Outcome::kWritten},
      {Fault::kRefusePlan, false, false, false, 0, 0, SaveStatus::Outcome::kWritten},
      {Fault::kNoMemory, false, false, true, 0, 0, SaveStatus::Outcome::kWritten},
      {Fault::kTooLarge, true, false, false, 0, 0, SaveStatus::Outcome::kTooLarge},
      {Fault::kFailRows, true, false, false, 1, 0, SaveStatus::Outcome::kWriteFailed},
  };
  // A fresh input, output and job in each case, so the open and finish counts start at zero.
  for (const auto& c : cases) {
    const std::string where = "fault " + std::to_string(static_cast<int>(c.fault));
    test::WriteFileBytes(in, picture);
    File input = File::Open(in.c_str(), "rb");
    RecordingOutput output(out);
    ScriptedJob job(c.fault);
    const JobResult result = RunRowJob(input, output, job);
    // The headers are the same good BMP in every case, so the verdict stays kAccepted even when
    // the job refuses to plan.
    EXPECT_EQ(result.verdict, HeaderVerdict::kAccepted) << where;
    EXPECT_EQ(result.loaded, c.loaded) << where;
    EXPECT_EQ(result.written, c.written) << where;
    EXPECT_EQ(result.outOfMemory, c.outOfMemory) << where;
    EXPECT_EQ(result.save.outcome, c.outcome) << where;
    EXPECT_EQ(output.opened, c.opened) << where;
    EXPECT_EQ(output.finished, c.finished) << where;
    // Only a written run is held to all 3 rows; otherwise rowsComplete is compared with itself.
    EXPECT_EQ(result.rowsComplete, c.written ? 3 : result.rowsComplete) << where;
  }
  // Headers that are not a BMP's: the job is never asked.
  test::WriteFileBytes(in, Bytes{'h', 'e', 'l', 'l', 'o'});
  File input = File::Open(in.c_str(), "rb");
  RecordingOutput output(out);
  ScriptedJob job(Fault::kNone);
  // Five bytes of text are not a BMP's headers: the verdict is kNotBmp, and neither the job's rows
  // nor the output are touched.
  const JobResult result = RunRowJob(input, output, job);
  EXPECT_EQ(result.verdict, HeaderVerdict::kNotBmp);
  EXPECT_FALSE(result.loaded);
  EXPECT_EQ(job.rowsRun, 0);
  EXPECT_EQ(output.opened, 0);
}

}  // namespace
}  // namespace quendral
