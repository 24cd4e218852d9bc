// RLE8 and RLE4 pixel data to the plain rows of their depth (one index a
// byte, or a nibble, first pixel in the high nibble), bottom row first, a
// row or a piece of a row at a time, reading the data as it goes.
//
// A run (n > 0, then a byte) sets n pixels (RLE4: the byte's high and low
// nibble in turn); 0 0 ends the row, 0 1 the picture, 0 2 dx dy moves dx
// right and dy rows up, 0 n (n >= 3) sets n pixels from the n indices that
// follow (RLE4: nibbles), padded to an even count of bytes. Pixels past a
// row's end are dropped; a pixel the data never sets is index 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendral {

class File;

class RleRows {
 public:
  // `file` stands at the first byte of the data and outlives the decoder;
  // `depth` is 8 or 4.
  void Start(File& file, int width, int height, int depth);

  // Pixels [first, first + count) of the current row (first a multiple of
  // 8) into `out`, packed at the depth: each pixel is written.
  void Fill(std::uint8_t* out, int first, int count);
  // Passes to the next row, passing over what the data still sets in this.
  void EndRow();
  // Whether the data went on past row `row` (or filled it): false for the
  // row the data ends inside and the rows above it.
  bool RowComplete(int row) const { return row < completeRows_; }

 private:
  enum class Op { kNone, kRun, kLiteral };

  bool Refill();
  bool NextByte(std::uint8_t& byte);
  // Reads the next run, literal or escape; false at the end of the data.
  bool ReadOp();
  // Sets the pending op's pixels from the cursor up to `end`.
  void Apply(std::uint8_t* out, int first, int end);
  void CopyLiteral8(std::uint8_t* out, int first, int stop);
  // The index of a literal's next pixel at 4 bits.
  int LiteralNibble();
  void FastRow8(std::uint8_t* out, int first);
  void Run4(std::uint8_t* out, int first, int stop);
  void Literal4(std::uint8_t* out, int first, int stop);
  static void PutNibble(std::uint8_t* out, int at, int index);
  void Advance(int pixels);
  // Ends the pending op, passing over the bytes it has left.
  void DropOp();

  File* file_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int depth_ = 8;
  int row_ = 0;        // the row being given, from the bottom
  int cursorRow_ = 0;  // where the data's next pixel goes
  int cursorX_ = 0;    // at most width_: pixels from there on are dropped
  bool done_ = false;  // the picture's end, or the data's
  int completeRows_ = 1 << 30;  // rows below the one the data ends inside
  Op op_ = Op::kNone;
  int left_ = 0;        // pixels of the op still to set
  int opPixel_ = 0;     // pixels of the op set so far
  std::uint8_t value_ = 0;  // a run's byte, or a literal's current byte
  int literalBytes_ = 0;    // a literal's bytes, its padding included
  std::uint8_t buffer_[4096];
  std::size_t buffered_ = 0;
  std::size_t next_ = 0;
};

}  // namespace quendral
