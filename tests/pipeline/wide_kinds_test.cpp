// The kinds other programs write, each against its plain twin: loaded with
// the wide kinds, a kind gives its twin's picture, and streamed through
// convert and scale its twin's bytes, whole, cut short, in pieces and from
// a pipe. Then the kinds refused by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "bmp/header_parser.h"
#include "image/bitmap_image.h"
#include "pipeline/convert_job.h"
#include "pipeline/reference_jobs.h"
#include "pipeline/scale_job.h"
#include "support/bmp_kinds.h"
#include "support/pipe_feed.h"
#include "support/scratch_dir.h"

namespace quendral {
namespace {

using test::Bytes;
using test::KindPair;

#if defined(_WIN32)
constexpr bool kPipes[] = {false};  // pipes fed by a thread: the POSIX builds
#else
// Elsewhere each streamed job runs once from a file and once from a pipe.
constexpr bool kPipes[] = {false, true};
#endif

// Holds two loaded pictures equal in depth, size, resolution, colour table and every pixel read
// back; the table is compared only at indexed depths, over a's entry count.
bool SamePicture(const BitmapImage& a, const BitmapImage& b) {
  if (a.Depth() != b.Depth() || a.Width() != b.Width() || a.Height() != b.Height() ||
      a.XPelsPerMeter() != b.XPelsPerMeter() || a.YPelsPerMeter() != b.YPelsPerMeter())
    return false;
  for (int k = 0; IsIndexedDepth(a.Depth()) && k < a.ColorCount(); ++k)
    if (!(a.PaletteEntry(k) == b.PaletteEntry(k))) return false;
  for (int j = 0; j < a.Height(); ++j)
    for (int i = 0; i < a.Width(); ++i)
      if (!(a.ReadPixel(i, j) == b.ReadPixel(i, j))) return false;
  return true;
}

// Three loads per pair: the kind with the wide kinds, its twin by default, and the kind again by
// default, which must fail, so each kind loads only through the wide reader.
TEST(WideKinds, EachKindLoadsAsItsTwinAndOnlyWithTheWideKinds) {
  std::uint32_t seed = 1;
  for (const auto& [width, height] : {std::pair{1, 1}, {7, 3}, {33, 5}, {70, 4}}) {
    for (const KindPair& pair : test::MakeKindPairs(seed++, width, height)) {
      const std::string what = pair.name + ", " + std::to_string(width) + " x " + std::to_string(height);
      File kind = File::FromMemory(pair.kind.data(), pair.kind.size());
      File twin = File::FromMemory(pair.twin.data(), pair.twin.size());
      // A second stream over the same bytes, since `kind` has already been read by the first load.
      File again = File::FromMemory(pair.kind.data(), pair.kind.size());
      // Where memory streams do not open, the whole test is skipped.
      if (!kind.IsOpen()) GTEST_SKIP() << "no memory streams here";
      BitmapImage a, b, library;
      ASSERT_TRUE(a.Load(kind, ReadKinds::kWide)) << what;
      ASSERT_TRUE(b.Load(twin)) << what;
      EXPECT_TRUE(SamePicture(a, b)) << what;
      EXPECT_FALSE(library.Load(again)) << what;
    }
  }
}

class WideKindJobs : public ::testing::Test {
 protected:
  // The bytes `job` writes from `input`, read from a file (or, with
  // `pipe`, from a pipe fed by another thread).
  template <typename Job>
  Bytes Run(const Bytes& input, Job job, bool pipe, JobResult* result = nullptr) {
    // The input always goes to in.bmp as well, so the file run and the pipe run start from the
    // same bytes.
    const std::string in = dir_.File("in.bmp"), out = dir_.File("out.bmp");
    test::WriteFileBytes(in, input);
    File opened = File::Open(in.c_str(), "rb");
    std::optional<test::PipeFeed> feed;
    if (pipe) feed.emplace(input);
    File& file = pipe ? feed->file() : opened;
    ReplacingOutput output([&] { return out.c_str(); });
    const JobResult r = job(file, output);
    // The feed is ended before the output is read back, whatever the job did.
    feed.reset();
    if (result != nullptr) *result = r;
    // A job that wrote no file gives empty bytes, and out.bmp is removed so the next run starts
    // without it.
    Bytes written = test::FileExists(out) ? test::ReadFileBytes(out) : Bytes();
    std::remove(out.c_str());
    return written;
  }

  test::ScratchDir dir_;
};

TEST_F(WideKindJobs, ConvertAndScaleGiveTheTwinsBytesFromFilesPiecesAndPipes) {
  // Builds a job converting to `depth` through chunks of `chunk` bytes; the target's other fields
  // keep their defaults.
  const auto convert = [](int depth, std::size_t chunk) {
    return [=](File& in, PictureOutput& out) {
      ConvertTarget target;
      target.depth = depth;
      return StreamConvertJob(in, out, target, chunk);
    };
  };
  const auto scale = [](File& in, PictureOutput& out) { return StreamScaleJob(in, out, 'P', 70); };
  std::uint32_t seed = 100;
  // 3000 pixels: RLE data past its 4096-byte buffer, rows read in pieces.
  for (const int width : {5, 37, 3000}) {
    for (const KindPair& pair : test::MakeKindPairs(seed++, width, 6)) {
      for (const bool pipe : kPipes) {
        const std::string what = pair.name + ", width " + std::to_string(width) + (pipe ? ", pipe" : "");
        for (const std::size_t chunk : {kConvertChunkBytes, std::size_t{7}}) {
          // The twin is always read from a file, so any difference comes from the kind or the
          // pipe; a non-empty twin output keeps the comparison from passing on two empty results.
          const Bytes twin = Run(pair.twin, convert(24, chunk), false);
          ASSERT_FALSE(twin.empty()) << what;
          EXPECT_EQ(Run(pair.kind, convert(24, chunk), pipe), twin) << what << ", chunk " << chunk;
        }
        // 8 bits as well as 24, at the job's own chunk only.
        EXPECT_EQ(Run(pair.kind, convert(8, kConvertChunkBytes), pipe),
                  Run(pair.twin, convert(8, kConvertChunkBytes), false))
            << what;
        // The rescale of each kind, through a pipe when `pipe` is set, must give the twin's bytes
        // read from a file.
        EXPECT_EQ(Run(pair.kind, scale, pipe), Run(pair.twin, scale, false)) << what;
      }
    }
  }
}

TEST_F(WideKindJobs, KindsCutShortStreamAsTheyLoad) {
  ConvertTarget target;
  target.depth = 24;
  // Chunks of 7 bytes, smaller than the 13-pixel rows, so rows reach the stream in pieces.
  const auto streamed = [&](File& in, PictureOutput& out) { return StreamConvertJob(in, out, target, 7); };
  const auto held = [&](File& in, PictureOutput& out) { return InMemoryConvertJob(in, out, target); };
  for (const KindPair& pair : test::MakeKindPairs(7, 13, 5)) {
    // Cuts at 40, 49, 58 and so on every 9 bytes, up to one byte short of the whole kind.
    for (std::size_t keep = 40; keep < pair.kind.size(); keep += 9) {
      const Bytes cut(pair.kind.begin(), pair.kind.begin() + static_cast<long>(keep));
      JobResult a, b;
      const Bytes fromStream = Run(cut, streamed, false, &a);
      const Bytes fromHeld = Run(cut, held, false, &b);
      const std::string what = pair.name + ", cut at " + std::to_string(keep);
      EXPECT_EQ(a.loaded, b.loaded) << what;
      EXPECT_EQ(fromStream, fromHeld) << what;
      // rfind at position 0 tests for the prefix: for pairs named "top-down…", cuts past byte 60
      // must be reported as a top-down file cut short.
      if (pair.name.rfind("top-down", 0) == 0 && keep > 60) {
        EXPECT_EQ(a.verdict, HeaderVerdict::kTopDownCutShort) << what;
      }
    }
  }
}

TEST_F(WideKindJobs, RleDataThatEndsEarlyCountsTheRowsItFilled) {
  // 4 x 3 at 8 bits: the bottom row whole, the next half, then nothing.
  test::BmpFields fields;
  fields.biWidth = 4;
  fields.biHeight = 3;
  fields.biBitCount = 8;
  fields.biCompression = 1;
  // Read as RLE8: 4 then 7 is a run of four pixels of index 7 filling the bottom row, 0 0 ends
  // that line, and 2 then 5 gives two pixels, half of the next row, where the data stops.
  const Bytes rle = test::BuildBmp(fields, {}, std::vector<ColorQuad>(256), {4, 7, 0, 0, 2, 5});
  for (const bool pipe : kPipes) {
    JobResult result;
    ConvertTarget target;
    const Bytes written = Run(rle, [&](File& in, PictureOutput& out) { return StreamConvertJob(in, out, target, 7); },
                              pipe, &result);
    EXPECT_FALSE(written.empty());
    // Only the bottom row counts as complete; the half row does not, while the header still claims
    // 3.
    EXPECT_EQ(result.rowsComplete, 1);
    EXPECT_EQ(result.rowsClaimed, 3);
  }
}

TEST(WideKinds, KindsNoReaderTakesAreRefusedByName) {
  struct Case {
    const char* what;
    std::uint32_t biSize;
    int bitCount;
    std::uint32_t compression;
    std::int32_t height;
    std::vector<std::uint32_t> masks;
    HeaderVerdict verdict;
  };
  // Mask numbers: 0xFF0000 and 0x1FF00 share bit 16; 0xF0F0 has four zero bits between its set
  // bits; the alpha mask 0x800000FF shares 0xFF with blue; the last set is four disjoint runs and
  // is accepted.
  const Case cases[] = {
      {"JPEG inside", 40, 24, 4, 2, {}, HeaderVerdict::kUnsupportedKind},
      {"PNG inside", 40, 24, 5, 2, {}, HeaderVerdict::kUnsupportedKind},
      {"64 bits", 40, 64, 0, 2, {}, HeaderVerdict::kUnsupportedKind},
      {"OS/2 Huffman", 64, 1, 3, 2, {}, HeaderVerdict::kUnsupportedKind},
      {"OS/2 RLE24", 64, 24, 4, 2, {}, HeaderVerdict::kUnsupportedKind},
      {"top-down RLE8", 40, 8, 1, -2, {}, HeaderVerdict::kUnsupportedKind},
      {"bit fields at 24", 40, 24, 3, 2, {}, HeaderVerdict::kUnsupportedKind},
      {"masks overlap", 40, 32, 3, 2, {0xFF0000, 0x1FF00, 0xFF}, HeaderVerdict::kBadMasks},
      {"mask not a run", 40, 32, 3, 2, {0xFF0000, 0xF0F0, 0xFF}, HeaderVerdict::kBadMasks},
      {"alpha overlaps", 40, 32, 6, 2, {0xFF0000, 0xFF00, 0xFF, 0x80000000u | 0xFF}, HeaderVerdict::kBadMasks},
      {"masks sound", 40, 32, 6, 2, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, HeaderVerdict::kAccepted},
  };
  for (const Case& c : cases) {
    test::BmpFields fields;
    fields.biSize = c.biSize;
    fields.biBitCount = static_cast<std::uint16_t>(c.bitCount);
    fields.biCompression = c.compression;
    fields.biWidth = 2;
    fields.biHeight = c.height;
    // Each file is 2 pixels wide with 64 zero data bytes; only the headers are judged.
    const Bytes bytes = test::BuildBmp(fields, c.masks, {}, Bytes(64, 0));
    File file = File::FromMemory(bytes.data(), bytes.size());
    if (!file.IsOpen()) GTEST_SKIP() << "no memory streams here";
    BmpHeaders headers;
    // What ReadHeaders returns is not checked: the verdict comes from JudgeHeaders on whatever it
    // filled in.
    ReadHeaders(file, headers, ReadKinds::kWide);
    EXPECT_EQ(JudgeHeaders(headers, ReadKinds::kWide), c.verdict) << c.what;
  }
}

}  // namespace
}  // namespace quendral
