// Inputs whose reads fail part way (a failing device, a vanished disk) or
// are interrupted: a failed read is never taken for the end of the file.
// The load fails, and an existing output, however the job runs, is left as
// it was; a read interrupted by a signal is simply taken up again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "pipeline/reference_jobs.h"
#include "pipeline/picture_output.h"
#include "pipeline/mark_job.h"
#include "pipeline/convert_job.h"
#include "pipeline/scale_job.h"
#include "support/bmp_bytes.h"
#include "support/scratch_dir.h"

namespace quendral {
namespace {

using test::Bytes;

// A stream over `bytes` whose reads fail with `error` from byte `failAt`
// on; EINTR fails one read only.
struct FaultyStream {
  const Bytes* bytes;
  std::size_t at = 0;
  std::size_t failAt;
  int error;

  static ssize_t Read(void* cookie, char* buffer, std::size_t size) {
    auto& s = *static_cast<FaultyStream*>(cookie);
    if (s.at >= s.failAt && s.error != 0) {
      errno = s.error;
      if (s.error == EINTR) s.error = 0;
      return -1;
    }
    std::size_t n = std::min(size, s.bytes->size() - s.at);
    if (s.error != 0) n = std::min(n, s.failAt - s.at);
    std::copy_n(s.bytes->data() + s.at, n, buffer);
    s.at += n;
    return static_cast<ssize_t>(n);
  }
  File Open() { return File::Adopt(fopencookie(this, "rb", {Read, nullptr, nullptr, nullptr})); }
};

using Job = std::function<JobResult(File&, PictureOutput&)>;

TEST(ReadFaults, AFailedReadFailsTheJobAndLeavesTheOutput) {
  test::ScratchDir dir;
  test::BmpFields fields;
  fields.biWidth = 300;
  fields.biHeight = 200;
  Bytes pixels(test::StoredRowBytes(300, 24) * 200, 0x5A);
  const Bytes picture = test::BuildBmp(fields, {}, {}, pixels);
  const struct {
    const char* name;
    Job job;
  } jobs[] = {
      {"mark", [](File& in, PictureOutput& out) { return StreamMarkJob(in, out); }},
      {"mark held", [](File& in, PictureOutput& out) { return InMemoryMarkJob(in, out); }},
      {"convert", [](File& in, PictureOutput& out) { return StreamConvertJob(in, out, {8, false}); }},
      {"scale", [](File& in, PictureOutput& out) -> JobResult { return StreamScaleJob(in, out, 'P', 50); }},
  };
  const std::string out = dir.File("out.bmp");
  for (const auto& job : jobs) {
    for (const std::size_t failAt : {std::size_t{10}, std::size_t{54}, picture.size() / 2,
                                     picture.size() - 1}) {
      const std::string where = std::string(job.name) + ", failing at " + std::to_string(failAt);
      test::WriteFileBytes(out, Bytes{'o', 'l', 'd'});
      FaultyStream stream{&picture, 0, failAt, EIO};
      File input = stream.Open();
      ReplacingOutput output([&] { return out.c_str(); });
      const JobResult result = job.job(input, output);
      EXPECT_FALSE(result.loaded) << where;
      EXPECT_EQ(result.readError, EIO) << where;
      EXPECT_EQ(test::ReadFileBytes(out), (Bytes{'o', 'l', 'd'})) << where;
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.bmp"}) << where;
    }
    // Interrupted once, in the middle: the whole picture all the same.
    FaultyStream whole{&picture, 0, picture.size(), 0};
    File plain = whole.Open();
    ReplacingOutput reference([&] { return out.c_str(); });
    ASSERT_TRUE(job.job(plain, reference).written) << job.name;
    const Bytes expected = test::ReadFileBytes(out);
    FaultyStream interrupted{&picture, 0, picture.size() / 3, EINTR};
    File input = interrupted.Open();
    ReplacingOutput output([&] { return out.c_str(); });
    const JobResult result = job.job(input, output);
    EXPECT_TRUE(result.written) << job.name;
    if (std::string(job.name) != "mark held") {
      EXPECT_EQ(result.rowsComplete, 200) << job.name;
    }
    EXPECT_EQ(test::ReadFileBytes(out), expected) << job.name;
  }
}

}  // namespace
}  // namespace quendral
