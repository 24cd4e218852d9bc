// Rows written on a thread of their own: every batch lands in order while
// the caller fills the other buffer, and a write that fails is reported to
// the caller with the writing thread's errno.
#include "pipeline/write_behind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "bmp/row_writer.h"
#include "platform/file.h"
#include "support/bmp_bytes.h"
#include "support/scratch_dir.h"

namespace quendral {
namespace {

BmpFilePlan RowsOf(int width, int height) {
  return PlanBmpFile(width, height, 24, 0, 0);
}

TEST(WriteBehind, BatchesLandInOrderFromTwoAlternatingBuffers) {
  test::ScratchDir dir;
  const std::string path = dir.File("rows.bin");
  const BmpFilePlan plan = RowsOf(1000, 60);
  const std::size_t batchBytes = 5 * plan.stride;
  std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(batchBytes),
                                          std::vector<std::uint8_t>(batchBytes)};
  test::Bytes expected;
  {
    File file = File::Open(path.c_str(), "wb");
    ASSERT_TRUE(file.IsOpen());
    BmpRowWriter writer(file, plan);
    WriteBehind behind(writer);
    for (int batch = 0; batch < 12; ++batch) {
      // The buffer handed two batches ago is free once the last hand returned.
      std::vector<std::uint8_t>& rows = buffers[batch % 2];
      for (std::size_t k = 0; k < rows.size(); ++k)
        rows[k] = static_cast<std::uint8_t>(k * 7 + static_cast<std::size_t>(batch) * 13);
      expected.insert(expected.end(), rows.begin(), rows.end());
      ASSERT_TRUE(behind.Hand(rows.data(), 5)) << batch;
    }
    ASSERT_TRUE(behind.Await());
    ASSERT_TRUE(file.Close());
  }
  EXPECT_EQ(test::ReadFileBytes(path), expected);
}

#if !defined(_WIN32)
TEST(WriteBehind, AFailedWriteIsReportedWithItsErrno) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  File file = File::Open("/dev/full", "wb");
  ASSERT_TRUE(file.IsOpen());
  const BmpFilePlan plan = RowsOf(4000, 10);
  // Larger than the stream's buffer, so the write itself fails.
  const std::vector<std::uint8_t> rows(4 * plan.stride, 1);
  BmpRowWriter writer(file, plan);
  WriteBehind behind(writer);
  behind.Hand(rows.data(), 4);  // may already see the failure, or not yet
  errno = 0;
  EXPECT_FALSE(behind.Await());
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_FALSE(behind.Hand(rows.data(), 4));  // nothing more is handed
}
#endif

}  // namespace
}  // namespace quendral
