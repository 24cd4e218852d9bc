#include "bmp/rle_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"

namespace quendral {

void RleRows::Start(File& file, int width, int height, int depth) {
  file_ = &file;
  width_ = width;
  height_ = height;
  depth_ = depth;
}

bool RleRows::Refill() {
  buffered_ = file_->AtEnd() ? 0 : file_->Read(buffer_, 1, sizeof buffer_);
  next_ = 0;
  // Data that ends before the picture's end leaves the rest unset.
  if (buffered_ == 0 && cursorRow_ < completeRows_)
    completeRows_ = cursorX_ >= width_ && op_ == Op::kNone ? cursorRow_ + 1 : cursorRow_;
  return buffered_ > 0;
}

bool RleRows::NextByte(std::uint8_t& byte) {
  if (next_ == buffered_ && !Refill()) return false;
  byte = buffer_[next_++];
  return true;
}

bool RleRows::ReadOp() {
  std::uint8_t count = 0;
  std::uint8_t code = 0;
  if (buffered_ - next_ >= 2) {
    count = buffer_[next_];
    code = buffer_[next_ + 1];
    next_ += 2;
  } else if (!NextByte(count) || !NextByte(code)) {
    return false;
  }
  opPixel_ = 0;
  if (count > 0) {
    op_ = Op::kRun;
    left_ = count;
    value_ = code;
  } else if (code == 0) {
    ++cursorRow_;
    cursorX_ = 0;
  } else if (code == 1) {
    cursorRow_ = height_;
  } else if (code == 2) {
    std::uint8_t dx = 0;
    std::uint8_t dy = 0;
    if (!NextByte(dx) || !NextByte(dy)) return false;
    cursorX_ = std::min(cursorX_ + dx, width_);
    cursorRow_ = std::min(cursorRow_ + dy, height_);
  } else {
    op_ = Op::kLiteral;
    left_ = code;
    literalBytes_ = depth_ == 8 ? code : (code + 1) / 2;
    literalBytes_ += literalBytes_ % 2;
  }
  return true;
}

void RleRows::DropOp() {
  while (op_ == Op::kLiteral && literalBytes_ > 0) {
    if (next_ == buffered_ && !Refill()) {
      done_ = true;
      break;
    }
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(literalBytes_), buffered_ - next_);
    next_ += n;
    literalBytes_ -= static_cast<int>(n);
  }
  op_ = Op::kNone;
}

int RleRows::LiteralNibble() {
  if (opPixel_ % 2 == 0) {
    if (!NextByte(value_)) {
      value_ = 0;
      done_ = true;
    }
    --literalBytes_;
  }
  return opPixel_ % 2 == 0 ? value_ >> 4 : value_ & 0x0F;
}

// A literal cut short by the end of the data leaves the rest at index 0.
void RleRows::CopyLiteral8(std::uint8_t* out, int first, int stop) {
  while (cursorX_ < stop) {
    if (next_ == buffered_ && !Refill()) {
      done_ = true;
      return;
    }
    const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(stop - cursorX_), buffered_ - next_));
    std::memcpy(out + (cursorX_ - first), buffer_ + next_, static_cast<std::size_t>(n));
    next_ += static_cast<std::size_t>(n);
    literalBytes_ -= n;
    cursorX_ += n;
    left_ -= n;
  }
}

void RleRows::PutNibble(std::uint8_t* out, int at, int index) {
  std::uint8_t& byte = out[at / 2];
  byte = static_cast<std::uint8_t>(at % 2 == 0 ? (byte & 0x0F) | (index << 4) : (byte & 0xF0) | index);
}

void RleRows::Advance(int pixels) {
  cursorX_ += pixels;
  opPixel_ += pixels;
  left_ -= pixels;
}

// Whole bytes where the row's pixels and the run's pairs line up, one
// nibble at a time elsewhere.
void RleRows::Run4(std::uint8_t* out, int first, int stop) {
  while (cursorX_ < stop) {
    const int at = cursorX_ - first;
    if (at % 2 == 0 && stop - cursorX_ >= 2) {
      const int pairs = (stop - cursorX_) / 2;
      const auto swapped = static_cast<std::uint8_t>((value_ << 4) | (value_ >> 4));
      std::memset(out + at / 2, opPixel_ % 2 == 0 ? value_ : swapped, static_cast<std::size_t>(pairs));
      Advance(2 * pairs);
    } else {
      PutNibble(out, at, opPixel_ % 2 == 0 ? value_ >> 4 : value_ & 0x0F);
      Advance(1);
    }
  }
}

// Bytes copied where the row's pixels and the literal's nibbles line up,
// shifted by a nibble where they do not (after a run of odd length).
void RleRows::Literal4(std::uint8_t* out, int first, int stop) {
  while (cursorX_ < stop && !done_) {
    const int at = cursorX_ - first;
    if (at % 2 == 0 && stop - cursorX_ >= 2 && (next_ < buffered_ || Refill())) {
      const int pairs = static_cast<int>(
          std::min<std::size_t>(static_cast<std::size_t>(stop - cursorX_) / 2, buffered_ - next_));
      std::uint8_t* to = out + at / 2;
      const std::uint8_t* from = buffer_ + next_;
      if (opPixel_ % 2 == 0) {
        std::memcpy(to, from, static_cast<std::size_t>(pairs));
      } else {
        for (int k = 0; k < pairs; ++k) {
          to[k] = static_cast<std::uint8_t>((value_ << 4) | (from[k] >> 4));
          value_ = from[k];
        }
      }
      if (opPixel_ % 2 == 0) value_ = from[pairs - 1];
      next_ += static_cast<std::size_t>(pairs);
      literalBytes_ -= pairs;
      Advance(2 * pairs);
    } else {
      PutNibble(out, at, LiteralNibble());
      Advance(1);
    }
  }
}

void RleRows::Apply(std::uint8_t* out, int first, int end) {
  const int stop = std::min(cursorX_ + left_, end);
  if (depth_ == 4) {
    if (op_ == Op::kRun) {
      Run4(out, first, stop);
    } else {
      Literal4(out, first, stop);
    }
  } else if (op_ == Op::kRun) {
    std::memset(out + (cursorX_ - first), value_, static_cast<std::size_t>(stop - cursorX_));
    left_ -= stop - cursorX_;
    cursorX_ = stop;
  } else {
    CopyLiteral8(out, first, stop);
  }
}

// The ops of an 8-bit row that lie whole in the buffer, without the state
// that ops crossing pieces or the buffer's end need; stops at anything else.
void RleRows::FastRow8(std::uint8_t* out, int first) {
  if (cursorRow_ != row_ || op_ != Op::kNone) return;
  // Kept in locals: stores through the row's bytes could be to anything.
  const std::uint8_t* buffer = buffer_;
  std::size_t next = next_;
  const std::size_t buffered = buffered_;
  int x = cursorX_;
  const int width = width_;
  while (buffered - next >= 2) {
    const int count = buffer[next];
    const int code = buffer[next + 1];
    const int n = std::min(count > 0 ? count : code, width - x);
    std::uint8_t* to = out + (x - first);
    if (count > 0) {
      // Photos give many short runs and literals: those are stored byte by
      // byte rather than through a call.
      if (n <= 8) {
        for (int k = 0; k < n; ++k) to[k] = static_cast<std::uint8_t>(code);
      } else {
        std::memset(to, code, static_cast<std::size_t>(n));
      }
      next += 2;
    } else if (code >= 3 && buffered - next >= static_cast<std::size_t>(2 + code + code % 2)) {
      const std::uint8_t* from = buffer + next + 2;
      if (n <= 8) {
        for (int k = 0; k < n; ++k) to[k] = from[k];
      } else {
        std::memcpy(to, from, static_cast<std::size_t>(n));
      }
      next += static_cast<std::size_t>(2 + code + code % 2);
    } else {
      break;
    }
    x += n;
  }
  next_ = next;
  cursorX_ = x;
}

void RleRows::Fill(std::uint8_t* out, int first, int count) {
  const int end = first + count;
  std::memset(out, 0, depth_ == 8 ? static_cast<std::size_t>(count) : (static_cast<std::size_t>(count) + 1) / 2);
  while (!done_ && cursorRow_ == row_) {
    if (depth_ == 8 && end == width_) FastRow8(out, first);
    if (done_ || cursorRow_ != row_) break;
    if (op_ == Op::kNone) {
      if (!ReadOp()) done_ = true;
      continue;
    }
    // Pixels past the row's end are dropped; the op's bytes still pass.
    if (cursorX_ >= width_) {
      DropOp();
      continue;
    }
    if (cursorX_ >= end) return;  // the op begins in a later piece
    Apply(out, first, end);
    if (left_ == 0 && (op_ == Op::kRun || literalBytes_ == 0)) {
      op_ = Op::kNone;
    } else if (left_ == 0) {
      DropOp();  // a literal's padding
    }
  }
}

void RleRows::EndRow() {
  while (!done_ && cursorRow_ == row_) {
    if (op_ != Op::kNone) {
      DropOp();
    } else if (!ReadOp()) {
      done_ = true;
    }
  }
  ++row_;
}

}  // namespace quendral
