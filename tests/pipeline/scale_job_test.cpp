// The streamed rescale against the same job through a picture held whole,
// on the shapes a fuzzer rarely reaches: targets of 1 x N, N x 1 and 1 x 1,
// upscales, sources whose rows cross the reader's chunks, files cut short,
// refusals. Outcomes and every output byte must agree, through the plain
// row loop and the processor's fast one alike, on one thread and in
// batches on several, from a file or a pipe. (The scale_stream fuzz target
// does this on every input the fuzzer finds.)
#include "pipeline/scale_job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ops/scale_rows.h"
#include "pipeline/reference_jobs.h"
#include "support/bmp_bytes.h"
#include "support/pipe_feed.h"
#include "support/scratch_dir.h"

namespace quendral {
namespace {

using test::BmpFields;
using test::Bytes;

Bytes RandomPicture(int depth, int width, int height, std::uint32_t seed) {
  test::TestRandom random(seed);
  BmpFields fields;
  fields.biBitCount = static_cast<std::uint16_t>(depth);
  fields.biWidth = width;
  fields.biHeight = height;
  fields.biXPelsPerMeter = seed % 2 == 0 ? 0 : 2835;
  std::vector<ColorQuad> table;
  for (int k = 0; depth <= 8 && k < (1 << depth); ++k)
    table.push_back(ColorQuad{random.Byte(), random.Byte(), random.Byte(), random.Byte()});
  Bytes data(test::StoredRowBytes(width, depth) * static_cast<std::size_t>(height));
  for (std::uint8_t& b : data) b = random.Byte();
  return test::BuildBmp(fields, {}, table, data);
}

class ScaleJob : public ::testing::Test {
 protected:
  ~ScaleJob() override { SetWidestScaleLoop(ScaleLoop::kAvx512); }

  // Runs the held job and the stream on `bytes`: the widest row loop the
  // processor has and the plain one (the loops between are held against
  // the plain one by their own test), on one thread and in batches on
  // several, from a file and (where pipes are made) from a pipe.
  void ExpectSameJob(const Bytes& bytes, char mode, int value, const std::string& what) {
    const std::string in = dir_.File("in.bmp");
    test::WriteFileBytes(in, bytes);
    struct Way {
      ScaleLoop loop;
      int threads;
      bool pipe;
      const char* name;
    } const ways[] = {
      {ScaleLoop::kAvx512, 1, false, "held"},
      {ScaleLoop::kAvx512, 1, false, "widest rows"},
      {ScaleLoop::kPlain, 1, false, "plain rows"},
      {ScaleLoop::kAvx512, 3, false, "widest rows, 3 threads"},
      {ScaleLoop::kPlain, 2, false, "plain rows, 2 threads"},
#if !defined(_WIN32)
      {ScaleLoop::kAvx512, 2, true, "widest rows, 2 threads, pipe"}
#endif
    };
    constexpr int kWays = static_cast<int>(sizeof ways / sizeof ways[0]);
    ScaleJobResult results[kWays];
    Bytes outputs[kWays];
    for (int run = 0; run < kWays; ++run) {
      SetWidestScaleLoop(ways[run].loop);
      const std::string out = dir_.File("out.bmp");
      File opened = File::Open(in.c_str(), "rb");
      std::optional<test::PipeFeed> feed;
      if (ways[run].pipe) feed.emplace(bytes);
      File& input = feed ? feed->file() : opened;
      ReplacingOutput output([&] { return out.c_str(); });
      results[run] = run == 0 ? InMemoryScaleJob(input, output, mode, value)
                              : StreamScaleJob(input, output, mode, value, ways[run].threads);
      feed.reset();
      if (test::FileExists(out)) outputs[run] = test::ReadFileBytes(out);
      std::remove(out.c_str());
    }
    const std::string how = what + ", " + mode + " " + std::to_string(value);
    for (int run = 1; run < kWays; ++run) {
      const std::string way = how + " (" + ways[run].name + ")";
      EXPECT_EQ(results[run].loaded, results[0].loaded) << way;
      EXPECT_EQ(results[run].scaled, results[0].scaled) << way;
      EXPECT_EQ(results[run].written, results[0].written) << way;
      // The streams warn of missing rows alike, with the same count.
      const auto warns = [](const ScaleJobResult& r) { return r.rowsComplete < r.rowsTaken; };
      EXPECT_EQ(warns(results[run]), warns(results[1])) << way;
      if (warns(results[1])) {
        EXPECT_EQ(results[run].rowsComplete, results[1].rowsComplete) << way;
      }
      ASSERT_EQ(outputs[run].size(), outputs[0].size()) << way;
      for (std::size_t k = 0; k < outputs[0].size(); ++k)
        ASSERT_EQ(outputs[run][k], outputs[0][k]) << way << ": first difference at byte " << k;
    }
    held_ = outputs[0];
  }
  Bytes held_;
  test::ScratchDir dir_;
};

TEST_F(ScaleJob, StreamedAndHeldRescalesAgreeOnEveryShape) {
  struct Case {
    int width, height;
    char mode;
    int value;
  } const cases[] = {
      {9, 7, 'W', 1},    {9, 7, 'H', 1},   {9, 7, 'P', 1},    {1, 9, 'P', 300},  {9, 1, 'P', 300},
      {1, 1, 'W', 5},    {2, 2, 'P', 200}, {5, 3, 'W', 49},   {13, 11, 'p', 170}, {13, 11, 'f', 4},
      {17, 3, 'h', 8},   {3, 17, 'w', 2},  {23, 19, 'P', 50}, {23, 19, 'P', 100}, {7, 7, 'F', 61},
      {2, 9, 'W', 11},   {9, 2, 'H', 11},  {6, 5, 'P', -20},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases)
    for (const int depth : {1, 4, 8, 16, 24, 32})
      ExpectSameJob(RandomPicture(depth, c.width, c.height, seed++), c.mode, c.value,
                    std::to_string(depth) + " bits, " + std::to_string(c.width) + " x " +
                        std::to_string(c.height));
}

// The reader fetches rows 256 KiB at a time: rows of 9,000 bytes fill a
// chunk with 29 and a bit, so chunks end between rows the stream keeps,
// rows it drops and rows cut short.
TEST_F(ScaleJob, RowsAcrossChunksAndFilesCutShortAgree) {
  const Bytes whole = RandomPicture(24, 3000, 70, 7);
  for (const std::size_t keep : {whole.size(), whole.size() - 1, whole.size() / 2 + 4500,
                                 std::size_t{54 + 9000 * 29 + 10}, std::size_t{54 + 5}}) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(keep));
    // H 20 and P 10 read under a third of the rows: the rest are passed over.
    for (const auto& [mode, value] : {std::pair<char, int>{'P', 50},
                                      {'P', 37},
                                      {'H', 1},
                                      {'H', 69},
                                      {'H', 140},
                                      {'W', 31},
                                      {'H', 20},
                                      {'P', 10}})
      ExpectSameJob(cut, mode, value, "3000 x 70 cut at " + std::to_string(keep));
  }
}

// Rows wider than the job decodes whole are held as stored and read in
// column pieces; targets wider than a piece are made in pieces too.
TEST_F(ScaleJob, WideRowsInColumnPiecesAgree) {
  const int width = 140000;
  for (const int depth : {1, 4, 8, 16, 24, 32}) {
    const Bytes whole = RandomPicture(depth, width, 3, static_cast<std::uint32_t>(depth));
    const std::size_t stride = test::StoredRowBytes(width, depth);
    const std::size_t start = whole.size() - 3 * stride;
    for (const std::size_t keep : {whole.size(), start + stride + stride / 3 + 1, start + 7}) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(keep));
      for (const auto& [mode, value] : {std::pair<char, int>{'P', 150}, {'W', 7}, {'H', 5}, {'W', 70000}})
        ExpectSameJob(cut, mode, value,
                      std::to_string(depth) + " bits, cut at " + std::to_string(keep));
    }
  }
}

TEST_F(ScaleJob, RefusalsAgreeAndWriteNothing) {
  const Bytes picture = RandomPicture(24, 4, 3, 3);
  struct Case {
    const Bytes* bytes;
    char mode;
    int value;
  } const cases[] = {{&picture, 'x', 50}, {&picture, 'W', 0x7FFFFFFF}, {&picture, 'P', 1 << 30},
                     {&picture, 'h', -0x7FFFFFFF - 1}};
  for (const Case& c : cases) {
    ExpectSameJob(*c.bytes, c.mode, c.value, "a refused rescale");
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"in.bmp"});
  }
}

}  // namespace
}  // namespace quendral
