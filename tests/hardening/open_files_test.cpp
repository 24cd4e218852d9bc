// Every file that loading, saving or probing opens is closed again, on the
// paths that succeed and on every path that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "bmp/probes.h"
#include "pipeline/mark_job.h"
#include "hardening/child_process.h"
#include "image/bitmap_image.h"
#include "platform/file.h"
#include "support/bmp_bytes.h"
#include "support/scratch_dir.h"

namespace quendral {
namespace {

using test::BmpFields;
using test::Bytes;

// Writes one good bitmap and a set of broken, truncated or oversized ones into a scratch
// directory, then runs loading, header probing, saving and the mark job on them and on odd paths.
// After each call it checks File::OpenCount() against the count taken before, so a leak on any
// path shows up. Saves that must run out of room run in a child process, so the file size limit
// applies only there.
constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};

class OpenFiles : public ::testing::Test {
 protected:
  // The same fields are changed step by step, so each broken file differs from the good one in one
  // field. Each field is set back before the next file is written.
  void SetUp() override {
    BmpFields fields;
    fields.biWidth = 3;
    fields.biHeight = 2;
    valid_ = dir_.File("valid.bmp");
    test::WriteFileBytes(valid_, test::BuildBmp(fields, {}, {}, Bytes(16, 0x40)));
    test::WriteFileBytes(dir_.File("empty.bmp"), {});
    test::WriteFileBytes(dir_.File("text.bmp"), Bytes(80, 'x'));
    test::WriteFileBytes(dir_.File("short.bmp"), Bytes{'B', 'M', 1, 2, 3});
    fields.biCompression = 1;
    test::WriteFileBytes(dir_.File("rle.bmp"), test::BuildBmp(fields, {}, {}, {}));
    fields.biCompression = 0;
    fields.biHeight = -2;
    test::WriteFileBytes(dir_.File("top-down.bmp"), test::BuildBmp(fields, {}, {}, {}));
    fields.biHeight = 2;
    // The width is as large as a signed 32-bit value allows, and the file holds no pixel data.
    fields.biWidth = 0x7FFFFFFF;
    test::WriteFileBytes(dir_.File("too-wide.bmp"), test::BuildBmp(fields, {}, {}, {}));
    for (const int depth : kDepths) {
      BitmapImage image;
      ASSERT_TRUE(image.SetDepth(depth));
      ASSERT_TRUE(image.Resize(5, 4));
      const std::string path = dir_.File(std::to_string(depth) + ".bmp");
      ASSERT_TRUE(image.Save(path.c_str()));
      const Bytes whole = test::ReadFileBytes(path);
      // Each "-cut" file is a whole saved picture less its last 7 bytes, so the headers read fine
      // and the read fails inside the rows.
      test::WriteFileBytes(
          dir_.File(std::to_string(depth) + "-cut.bmp"),
          Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() - 7)));
    }
  }

  // Every input this fixture offers, and some it does not.
  std::vector<std::string> Inputs() const {
    // The directory itself and a missing file are added to every file that SetUp wrote.
    std::vector<std::string> inputs{dir_.path(), dir_.File("missing.bmp")};
    for (const std::string& name : dir_.Entries()) inputs.push_back(dir_.File(name));
    return inputs;
  }

  test::ScratchDir dir_;
  std::string valid_;
};

TEST_F(OpenFiles, LoadingClosesWhatItOpenedWhateverTheInput) {
  // The count is taken once, so a leak on one input also fails every later input; the message
  // names each input that fails.
  const int before = File::OpenCount();
  for (const std::string& input : Inputs()) {
    BitmapImage image;
    image.Load(input.c_str());
    EXPECT_EQ(File::OpenCount(), before) << input;
  }
  BitmapImage image;
  // A null path must fail and must open nothing.
  EXPECT_FALSE(image.Load(nullptr));
  EXPECT_EQ(File::OpenCount(), before);
}

TEST_F(OpenFiles, ProbingClosesWhatItOpenedWhateverTheInput) {
  const int before = File::OpenCount();
  for (const std::string& input : Inputs()) {
    ReadFileHeader(input.c_str());
    ReadInfoHeader(input.c_str());
    ShowHeaders(input.c_str());
    FileBitDepth(input.c_str());
    EXPECT_EQ(File::OpenCount(), before) << input;
  }
}

TEST_F(OpenFiles, SavingClosesWhatItOpenedWhereverItWrites) {
  const int before = File::OpenCount();
  // The outputs are a new file, the good picture saved over, a directory, a path under a missing
  // directory, a device that refuses writes for want of space, a sink, and an empty path.
  const std::vector<std::string> outputs{
      dir_.File("out.bmp"), valid_,      dir_.path(), dir_.File("missing/out.bmp"),
      "/dev/full",          "/dev/null", ""};
  for (const int depth : kDepths) {
    for (const std::string& output : outputs) {
      BitmapImage image;
      ASSERT_TRUE(image.SetDepth(depth));
      ASSERT_TRUE(image.Resize(4, 4));
      image.Save(output.c_str());
      EXPECT_EQ(File::OpenCount(), before) << depth << " bits to " << output;
    }
  }
  BitmapImage image;
  EXPECT_FALSE(image.Save(nullptr));
  EXPECT_EQ(File::OpenCount(), before);
}

TEST_F(OpenFiles, ASaveCutShortByTheMediumClosesWhatItOpened) {
  for (const int depth : kDepths) {
    // Each limit is smaller than a 300 x 200 picture at any depth, since 1-bit rows alone take 40
    // x 200 = 8000 bytes, so every save must fail.
    for (const unsigned long long limit : {1ull, 60ull, 2000ull}) {
      test::ChildLimits limits;
      limits.fileSizeBytes = limit;
      const test::ChildOutcome outcome = test::RunInChild(
          [&]() -> std::string {
            // The count is read inside the child, because the child keeps a count of its own.
            const int before = File::OpenCount();
            BitmapImage image;
            if (!image.SetDepth(depth) || !image.Resize(300, 200)) return "no picture";
            if (image.Save(dir_.File("limited.bmp").c_str())) return "saved past the limit";
            return File::OpenCount() == before ? "" : "a file was left open";
          },
          limits);
      EXPECT_TRUE(outcome.exited && outcome.failure.empty())
          << depth << " bits, room for " << limit << ": " << outcome.Describe();
    }
  }
}

TEST_F(OpenFiles, TheMarkJobClosesWhatItOpenedOnEveryPath) {
  const int before = File::OpenCount();
  for (const std::string& input : Inputs()) {
    // Writing to the input saves over the file being marked, and /dev/full makes the write fail
    // after a good load.
    for (const std::string& output : {dir_.File("marked.bmp"), input, std::string("/dev/full")}) {
      RunMarkJob(input.c_str(), [&] { return output.c_str(); });
      EXPECT_EQ(File::OpenCount(), before) << input << " to " << output;
    }
  }
}

}  // namespace
}  // namespace quendral
