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
  if (!NextByte(count) || !NextByte(code)) return false;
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

void RleRows::Apply(std::uint8_t* out, int first, int end) {
  const int stop = std::min(cursorX_ + left_, end);
  if (depth_ == 8) {
    if (op_ == Op::kRun) {
      std::memset(out + (cursorX_ - first), value_, static_cast<std::size_t>(stop - cursorX_));
      left_ -= stop - cursorX_;
      cursorX_ = stop;
    } else {
      CopyLiteral8(out, first, stop);
    }
    return;
  }
  for (; cursorX_ < stop && !done_; ++cursorX_, ++opPixel_, --left_) {
    const int index = op_ == Op::kLiteral ? LiteralNibble()
                                          : (opPixel_ % 2 == 0 ? value_ >> 4 : value_ & 0x0F);
    std::uint8_t& byte = out[(cursorX_ - first) / 2];
    byte = static_cast<std::uint8_t>((cursorX_ - first) % 2 == 0 ? (byte & 0x0F) | (index << 4)
                                                                  : (byte & 0xF0) | index);
  }
}

void RleRows::Fill(std::uint8_t* out, int first, int count) {
  const int end = first + count;
  std::memset(out, 0, depth_ == 8 ? static_cast<std::size_t>(count) : (static_cast<std::size_t>(count) + 1) / 2);
  while (!done_ && cursorRow_ == row_) {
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
    if (left_ == 0) DropOp();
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
