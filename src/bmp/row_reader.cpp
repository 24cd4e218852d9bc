#include "bmp/row_reader.h"

#include <algorithm>
#include <cstdint>

#include "bmp/headers.h"
#include "bmp/row_size.h"
#include "image/bitmap_image.h"
#include "platform/file.h"

namespace quendral {
namespace {

int ShiftToFiveBits(std::uint16_t mask) {
  int shift = 0;
  while ((mask >> shift) > 31) ++shift;
  return shift;
}

bool IsRle(StoredLayout layout) {
  return layout == StoredLayout::kRle8 || layout == StoredLayout::kRle4;
}

// Four 2-bit pixels, first in the highest bits, to two 4-bit bytes.
void ExpandTwoBitByte(std::uint8_t in, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(((in >> 2) & 0x30) | ((in >> 4) & 0x03));
  out[1] = static_cast<std::uint8_t>(((in << 2) & 0x30) | (in & 0x03));
}

}  // namespace

HeaderVerdict BmpRowReader::ReadHeaders() {
  quendral::ReadHeaders(file_, headers_, kinds_);
  const HeaderVerdict verdict = JudgeHeaders(headers_, kinds_);
  if (verdict == HeaderVerdict::kAccepted) {
    const std::int32_t height = headers_.info.biHeight;
    height_ = headers_.form.topDown ? -height : height;
    depth_ = HandedDepth(headers_);
    stride_ = static_cast<std::size_t>(RowStride(width(), depth_));
    storedStride_ = static_cast<std::size_t>(RowStride(width(), headers_.info.biBitCount));
    rowsLeft_ = height_;
  }
  return verdict;
}

void BmpRowReader::ReadColorTable(const PixelDataLayout& layout) {
  // Each entry is read straight into the table (blue, green, red, then the
  // reserved byte as alpha; OS/2 1.x entries have no reserved byte); an
  // entry the file ends inside keeps the standard colour's bytes that did
  // not arrive.
  const int entrySize = headers_.form.coreHeader ? 3 : 4;
  FillStandardTable(depth_, palette_);
  for (int k = 0; k < layout.tableEntries; ++k) {
    ReadExact(&palette_[k], 1, static_cast<std::size_t>(entrySize), file_);
    if (entrySize == 3) palette_[k].alpha = 0;
  }
  std::fill(palette_ + layout.tableEntries, palette_ + IntegerPower(2, depth_), kWhite);
}

HeaderVerdict BmpRowReader::ReadTables() {
  const PixelDataLayout layout = ComputePixelDataLayout(headers_);
  // Passed over by reading, so that pipes serve as well as files; a file
  // that ends inside is no error here.
  auto passOver = [this](std::int64_t bytes) {
    if (bytes > 0 && !file_.AtEnd()) file_.Skip(static_cast<std::size_t>(bytes));
  };
  const StoredLayout stored = headers_.form.layout;
  if (IsIndexedDepth(depth_)) {
    passOver(layout.headerRest);
    ReadColorTable(layout);
  } else if (depth_ == 16 && headers_.info.biCompression != kCompressionNone) {
    // Each mask is 32 bits on disk; only its low half takes effect.
    std::uint16_t scratch = 0;
    for (std::uint16_t& mask : fields_.mask) {
      ReadField(file_, mask);
      ReadField(file_, scratch);
    }
  }
  passOver(layout.gap);
  for (int c = 0; c < 3; ++c) fields_.shift[c] = ShiftToFiveBits(fields_.mask[c]);
  if (stored == StoredLayout::kBitFields32) fields32_.Set(headers_.masks, headers_.alphaMask);
  if (IsRle(stored)) rle_.Start(file_, width(), height_, depth_);
  if (headers_.form.topDown)
    return input_.AllowAnyOrder(static_cast<std::int64_t>(storedStride_), height_);
  return HeaderVerdict::kAccepted;
}

int BmpRowReader::readError() const { return input_.error(); }
bool BmpRowReader::inputEnded() const { return ended_ || input_.file().AtEnd(); }

bool BmpRowReader::rowsAlwaysGiven() const { return depth_ == 16 || IsRle(headers_.form.layout); }

bool BmpRowReader::MayEndInsideRow() const {
  // A top-down file was found to hold every row before any was read.
  if (rowsAlwaysGiven() || ended_ || headers_.form.topDown) return false;
  return file_.BytesLeft() < static_cast<std::int64_t>(storedStride_);
}

void BmpRowReader::SeekGivenRow(int row) { input_.SeekRow(height_ - 1 - row); }

std::size_t BmpRowReader::ReadStoredRows(std::uint8_t* out, std::size_t count, int first) {
  const std::size_t bytes = count * storedStride_;
  if (!headers_.form.topDown) return input_.file().Read(out, 1, bytes);
  // The block of stored rows that holds these, read at once and turned
  // over; a file that shrank since it was found whole gives none of them.
  SeekGivenRow(first + static_cast<int>(count) - 1);
  if (input_.file().Read(out, 1, bytes) < bytes) return 0;
  for (std::size_t a = 0, b = count - 1; a < b; ++a, --b)
    std::swap_ranges(out + a * storedStride_, out + (a + 1) * storedStride_, out + b * storedStride_);
  return bytes;
}

std::size_t BmpRowReader::ReadRows(std::uint8_t* out, std::size_t count) {
  count = std::min(count, static_cast<std::size_t>(rowsLeft_));
  const int first = height_ - rowsLeft_;
  rowsLeft_ -= static_cast<int>(count);
  if (count == 0) return 0;
  const StoredLayout stored = headers_.form.layout;
  if (IsRle(stored)) {
    for (std::size_t r = 0; r < count; ++r) {
      std::uint8_t* row = out + r * stride_;
      rle_.Fill(row, 0, width());
      std::fill(row + DataBytes(width(), depth_), row + stride_, 0);
      rle_.EndRow();
      if (rle_.RowComplete(first + static_cast<int>(r))) ++rowsComplete_;
    }
    return count;
  }
  if (depth_ == 16) return ReadWordRows(out, count, first);
  if (ended_) return 0;
  const std::size_t complete = stored == StoredLayout::kTwoBit
                                   ? ReadTwoBitRows(out, count, first)
                                   : ReadStoredRows(out, count, first) / stride_;
  if (stored == StoredLayout::kBitFields32) fields32_.Convert(out, complete * static_cast<std::size_t>(width()));
  if (complete < count) ended_ = true;
  rowsComplete_ += static_cast<int>(complete);
  return complete;
}

// The stored rows are read at the front of `out` and widened in place,
// last byte first: each given row is at least as long as its stored row,
// so no stored byte is overwritten before it is read.
std::size_t BmpRowReader::ReadTwoBitRows(std::uint8_t* out, std::size_t count, int first) {
  const std::size_t complete = ReadStoredRows(out, count, first) / storedStride_;
  const std::size_t storedData = DataBytes(width(), 2);
  for (std::size_t r = complete; r-- > 0;) {
    const std::uint8_t* stored = out + r * storedStride_;
    std::uint8_t* row = out + r * stride_;
    std::fill(row + 2 * storedData, row + stride_, 0);
    for (std::size_t k = storedData; k-- > 0;) ExpandTwoBitByte(stored[k], row + 2 * k);
  }
  return complete;
}

bool BmpRowReader::ReadTwoBitRange(std::uint8_t* out, std::size_t from, std::size_t bytes) {
  std::fill_n(out, bytes, 0);
  // Given offsets in the data are even, and stand for half as many stored
  // bytes; the piece that ends the row ends the stored row too.
  const std::size_t storedData = DataBytes(width(), 2);
  const std::size_t storedEnd = from + bytes == stride_ ? storedStride_ : (from + bytes) / 2;
  std::uint8_t stored[4096];
  for (std::size_t at = from / 2; at < storedEnd;) {
    const std::size_t n = std::min(sizeof stored, storedEnd - at);
    const std::size_t got = input_.file().Read(stored, 1, n);
    for (std::size_t k = 0; k < got && at + k < storedData; ++k)
      ExpandTwoBitByte(stored[k], out + 2 * (at + k) - from);
    if (got < n) return false;
    at += n;
  }
  return true;
}

// The words are taken from the rows as if read one at a time: once the
// file ends, the word last read (or the part of a word that arrived)
// stands for every word the file does not give.
std::size_t BmpRowReader::ReadWordRows(std::uint8_t* out, std::size_t count, int first) {
  const std::size_t got = input_.file().AtEnd() ? 0 : ReadStoredRows(out, count, first);
  const std::size_t dataBytes = 2 * static_cast<std::size_t>(width());
  for (std::size_t r = 0; r < count; ++r) {
    std::uint8_t* row = out + r * stride_;
    const std::size_t before = r * stride_;
    const std::size_t rowGot = got <= before ? 0 : std::min(got - before, stride_);
    // A row whose every word arrived is whole; its padding is no pixel.
    if (rowGot >= dataBytes) {
      ++rowsComplete_;
      word_ = LoadLittleEndian16(row + dataBytes - 2);
    } else {
      FillMissingWords(row, rowGot, dataBytes);
    }
  }
  return count;
}

void BmpRowReader::FillMissingWords(std::uint8_t* out, std::size_t got, std::size_t bytes) {
  if (got >= 2) word_ = LoadLittleEndian16(out + (got & ~std::size_t{1}) - 2);
  for (std::size_t at = got & ~std::size_t{1}; at < bytes; at += 2) {
    if (at + 1 == got) word_ = static_cast<std::uint16_t>((word_ & 0xFF00) | out[at]);
    StoreLittleEndian16(out + at, word_);
  }
}

std::size_t BmpRowReader::ReadRlePiece(std::uint8_t* out, std::size_t bytes) {
  const auto first = static_cast<int>(rowOffset_ * 8 / static_cast<std::size_t>(depth_));
  const int count = std::max(0, std::min(static_cast<int>(bytes * 8 / static_cast<std::size_t>(depth_)),
                                         width() - first));
  rle_.Fill(out, first, count);
  const std::size_t filled = DataBytes(count, depth_);
  std::fill(out + filled, out + bytes, 0);
  if (rowOffset_ + bytes == stride_) {
    rle_.EndRow();
    rowShort_ = !rle_.RowComplete(height_ - rowsLeft_);
  }
  return bytes;
}

std::size_t BmpRowReader::ReadStoredPiece(std::uint8_t* out, std::size_t bytes) {
  const std::size_t given = input_.file().Read(out, 1, bytes);
  if (headers_.form.layout == StoredLayout::kBitFields32) fields32_.Convert(out, given / 4);
  return given;
}

std::size_t BmpRowReader::ReadRowBytes(std::uint8_t* out, std::size_t bytes) {
  if (rowsLeft_ == 0 || (ended_ && !rowsAlwaysGiven())) return 0;
  bytes = std::min(bytes, stride_ - rowOffset_);
  // A top-down row's pieces follow each other once its start is found.
  if (headers_.form.topDown && rowOffset_ == 0) SeekGivenRow(height_ - rowsLeft_);
  std::size_t given = 0;
  if (IsRle(headers_.form.layout)) {
    given = ReadRlePiece(out, bytes);
  } else if (depth_ == 16) {
    // Padding is read as it comes but never stands for a word.
    const std::size_t dataBytes = 2 * static_cast<std::size_t>(width());
    const std::size_t words = rowOffset_ >= dataBytes ? 0 : std::min(bytes, dataBytes - rowOffset_);
    const std::size_t got = input_.file().AtEnd() ? 0 : input_.file().Read(out, 1, bytes);
    if (got < words) rowShort_ = true;
    if (got < words) {
      FillMissingWords(out, got, words);
    } else if (words >= 2) {
      word_ = LoadLittleEndian16(out + words - 2);
    }
    given = bytes;
  } else {
    if (headers_.form.layout == StoredLayout::kTwoBit) {
      given = ReadTwoBitRange(out, rowOffset_, bytes) ? bytes : 0;
    } else {
      given = ReadStoredPiece(out, bytes);
    }
    if (given < bytes) ended_ = rowShort_ = true;
  }
  rowOffset_ += bytes;
  if (rowOffset_ == stride_ || ended_) {
    if (!rowShort_) ++rowsComplete_;
    rowShort_ = false;
    rowOffset_ = 0;
    --rowsLeft_;
  }
  return given;
}

void BmpRowReader::PassOverRows(int rows) {
  rows = std::min(rows, rowsLeft_);
  if (rows <= 0) return;
  const StoredForm& form = headers_.form;
  // Only rows whose bytes stand for nothing until read: not words (the
  // last one stands in for missing ones), runs or rows found by seeking.
  const bool plain =
      (form.layout == StoredLayout::kRows || form.layout == StoredLayout::kBitFields32) &&
      !form.topDown && depth_ != 16 && rowOffset_ == 0 && !ended_;
  if (plain) {
    File& file = input_.file();
    const std::int64_t size = file.SeekableSize();
    const std::int64_t at = file.Position();
    const std::int64_t bytes = static_cast<std::int64_t>(storedStride_) * rows;
    if (size >= 0 && at >= 0 && bytes <= size - at && file.SeekTo(at + bytes)) {
      rowsComplete_ += rows;
      rowsLeft_ -= rows;
      return;
    }
  }
  std::uint8_t scratch[4096];
  for (int row = 0; row < rows; ++row) {
    // Past the end, rows that are not given cost nothing to pass over.
    if (ended_ && !rowsAlwaysGiven()) return;
    for (std::size_t left = stride_; left > 0;) {
      const std::size_t piece = std::min(left, sizeof scratch);
      ReadRowBytes(scratch, piece);
      left -= piece;
    }
  }
}

}  // namespace quendral
