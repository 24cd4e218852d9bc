// Pulls a BMP file's pixel rows, bottom row first, after reading and
// judging its headers, colour table and masks. The whole-picture reader
// pulls every row into an image; the streaming jobs pull a few at a time
// and pass them on. Rows come as the file stores them, or, for the kinds
// that only a wide reading accepts, as the plain file of the same picture
// would store them (see StoredLayout).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bmp/bit_fields32.h"
#include "bmp/header_parser.h"
#include "bmp/rle_rows.h"
#include "bmp/row_order_input.h"
#include "image/color_quad.h"

namespace quendral {

class File;

// How a 16-bit file's words become pixels: each channel is its masked bits
// brought down to at most 5 bits, times 8.
struct BitFields {
  std::uint16_t mask[3] = {0x7C00, 0x03E0, 0x001F};  // red, green, blue: 5-5-5
  int shift[3] = {0, 0, 0};

  // Alpha is 0.
  ColorQuad Decode(std::uint16_t word) const {
    return ColorQuad{static_cast<std::uint8_t>(8 * ((word & mask[2]) >> shift[2])),
                     static_cast<std::uint8_t>(8 * ((word & mask[1]) >> shift[1])),
                     static_cast<std::uint8_t>(8 * ((word & mask[0]) >> shift[0])), 0};
  }
};

class BmpRowReader {
 public:
  // The file must be open for reading at its first byte and outlive the
  // reader.
  BmpRowReader(File& file, ReadKinds kinds = ReadKinds::kLibrary)
      : file_(file), kinds_(kinds), input_(file) {}
  BmpRowReader(const BmpRowReader&) = delete;
  BmpRowReader& operator=(const BmpRowReader&) = delete;

  // Reads the sixteen header fields and judges them. Nothing else is read.
  HeaderVerdict ReadHeaders();
  const BmpHeaders& headers() const { return headers_; }

  // For accepted headers only: reads the colour table or the masks and
  // passes over what stands between them and the pixels. A file that ends
  // early leaves what it did not give at its defaults, and the rows then
  // come out as ReadRows says. Only a top-down file is refused here
  // (kTopDownCutShort), when it does not hold all its rows; a read that
  // fails shows in readError().
  HeaderVerdict ReadTables();

  int width() const { return headers_.info.biWidth; }
  int height() const { return height_; }
  // The depth of the rows as given (4 for a 2-bit file).
  int depth() const { return depth_; }
  // Bytes of one row as given, padding included.
  std::size_t stride() const { return stride_; }
  // Whether every row is given whatever the input holds: 16-bit words
  // repeat the last one read, and RLE leaves unset pixels at index 0.
  bool rowsAlwaysGiven() const;
  // Whether the input may end inside the row about to be read: only a
  // regular file can say that it holds the row.
  bool MayEndInsideRow() const;
  // The 2^depth entries at 1, 4 and 8 bits: the file's, then white.
  const ColorQuad* palette() const { return palette_; }
  const BitFields& bitFields() const { return fields_; }
  int rowsLeft() const { return rowsLeft_; }
  // Rows of which every stored byte arrived, so far. Fewer than the height
  // once all are read means the input ended early.
  int rowsComplete() const { return rowsComplete_; }
  // The errno value of a read that failed (not the end of the input): the
  // rows then given are not the file's, and the load has failed. 0 when
  // every read succeeded.
  int readError() const;
  // Whether a read has run into the end of the input; at 16 bits, every
  // word from there on is fillWord().
  bool inputEnded() const;
  std::uint16_t fillWord() const { return word_; }

  // Reads the next `count` stored rows (at most rowsLeft()) into `out`,
  // count x stride() bytes, and gives how many of them the file held in
  // full. At 1, 4, 8, 24 and 32 bits the rows past those, in this call and
  // every later one, are white: a file that ends inside a row gives no more
  // rows. At 16 bits every row is given: where the file has ended, each
  // missing word is the last word read (its low byte replaced by a lone
  // byte that arrived), or 0 before any. Padding bytes are left as read.
  std::size_t ReadRows(std::uint8_t* out, std::size_t count);

  // For rows too wide to take whole: reads the next `bytes` bytes of the
  // current row (at most what is left of it; at 16 bits an even count),
  // and gives how many the file held. At 16 bits that is always `bytes`,
  // missing words made as ReadRows makes them. A row read to its end in
  // pieces counts as read; one the file ends inside is, at the other
  // depths, white, as are all rows after it.
  std::size_t ReadRowBytes(std::uint8_t* out, std::size_t bytes);

  // Passes over the next `rows` rows from the start of a row, as reading
  // them would; plain rows that a regular file is known to hold whole are
  // sought past rather than read.
  void PassOverRows(int rows);

 private:
  std::size_t ReadWordRows(std::uint8_t* out, std::size_t count, int first);
  // Stored rows `first` .. first + count - 1 (from the bottom) as stored,
  // bottom row first; the bytes read.
  std::size_t ReadStoredRows(std::uint8_t* out, std::size_t count, int first);
  std::size_t ReadTwoBitRows(std::uint8_t* out, std::size_t count, int first);
  // Given bytes [from, from + bytes) of the current 2-bit row, expanded to
  // 4 bits; false when the input ended inside them.
  bool ReadTwoBitRange(std::uint8_t* out, std::size_t from, std::size_t bytes);
  std::size_t ReadRlePiece(std::uint8_t* out, std::size_t bytes);
  std::size_t ReadStoredPiece(std::uint8_t* out, std::size_t bytes);
  void ReadColorTable(const PixelDataLayout& layout);
  // Moves a top-down input to the stored row of given row `row`.
  void SeekGivenRow(int row);
  // Makes the words of `out[0, bytes)` that the file did not give, `got`
  // bytes having arrived.
  void FillMissingWords(std::uint8_t* out, std::size_t got, std::size_t bytes);

  File& file_;
  ReadKinds kinds_;
  RowOrderInput input_;
  BmpHeaders headers_;
  int height_ = 0;
  int depth_ = 0;
  std::size_t stride_ = 0;
  std::size_t storedStride_ = 0;  // bytes of a row in the file (not RLE)
  int rowsLeft_ = 0;
  bool ended_ = false;
  bool rowShort_ = false;  // the current row, read in pieces, lacks bytes
  int rowsComplete_ = 0;
  std::size_t rowOffset_ = 0;  // bytes of the current row read in pieces
  std::uint16_t word_ = 0;  // the last 16-bit word read
  ColorQuad palette_[256] = {};
  BitFields fields_;
  BitFields32 fields32_;
  RleRows rle_;
};

}  // namespace quendral
