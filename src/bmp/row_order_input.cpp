#include "bmp/row_order_input.h"

#include <algorithm>
#include <cerrno>

namespace quendral {

HeaderVerdict RowOrderInput::AllowAnyOrder(std::int64_t stride, int rows) {
  stride_ = stride;
  const std::int64_t needed = stride * rows;
  const std::int64_t size = input_.SeekableSize();
  const std::int64_t at = input_.Position();
  if (size >= 0 && at >= 0) {
    start_ = at;
    return size - at >= needed ? HeaderVerdict::kAccepted : HeaderVerdict::kTopDownCutShort;
  }
  // A pipe: rows are needed last to first, so they are kept on disk, not
  // in memory.
  const std::int64_t copied = Copy(needed);
  if (error() != 0) return HeaderVerdict::kAccepted;
  active_ = &copy_;
  start_ = 0;
  return copied >= needed ? HeaderVerdict::kAccepted : HeaderVerdict::kTopDownCutShort;
}

std::int64_t RowOrderInput::Copy(std::int64_t bytes) {
  copy_ = File::Temporary();
  if (!copy_.IsOpen()) {
    copyError_ = errno != 0 ? errno : EIO;
    return 0;
  }
  unsigned char buffer[16384];
  std::int64_t copied = 0;
  while (copied < bytes && !input_.AtEnd()) {
    const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(bytes - copied, sizeof buffer));
    const std::size_t got = input_.Read(buffer, 1, piece);
    errno = 0;
    if (copy_.Write(buffer, 1, got) != got) {
      copyError_ = errno != 0 ? errno : EIO;
      return copied;
    }
    copied += static_cast<std::int64_t>(got);
    if (got < piece) break;
  }
  if (!copy_.Flush() || !copy_.SeekTo(0)) copyError_ = errno != 0 ? errno : EIO;
  return copied;
}

// A move that fails would have the next read take another row's bytes:
// it fails the reading as a failed read does.
void RowOrderInput::SeekRow(int row) {
  errno = 0;
  if (!active_->SeekTo(start_ + stride_ * row) && copyError_ == 0) copyError_ = errno != 0 ? errno : EIO;
}

int RowOrderInput::error() const {
  if (input_.Error() != 0) return input_.Error();
  return copyError_ != 0 ? copyError_ : copy_.Error();
}

}  // namespace quendral
