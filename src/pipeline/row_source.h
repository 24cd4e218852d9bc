// The rows of a BMP input as a job takes them, bottom row first as stored.
// The reader behind it has read and judged the headers and read the
// colour table; here the end of the input, a read that fails and an input
// whose size is unknown (a pipe) are handled once for every job.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bmp/row_reader.h"
#include "bmp/row_size.h"
#include "pipeline/held_row.h"
#include "platform/file.h"

namespace quendral {

class RowSource {
 public:
  // `reader` has read the headers and tables of its input; it outlives the
  // source.
  explicit RowSource(BmpRowReader& reader) : reader_(reader) {}

  BmpRowReader& reader() { return reader_; }
  const BmpRowReader& reader() const { return reader_; }
  int width() const { return reader_.width(); }
  int height() const { return reader_.height(); }
  int depth() const { return reader_.depth(); }
  std::size_t stride() const { return reader_.stride(); }

  // The next `count` stored rows into `into`; how many the input held in
  // full (the rest load white). 0 also when a read failed (failed()).
  std::size_t ReadRows(std::uint8_t* into, std::size_t count);
  // The next `bytes` bytes of the current row, read in pieces; false when
  // the input did not hold them (the row, and every row after it, load
  // white; at 16 bits and in RLE every row is given) or a read failed.
  bool ReadPiece(std::uint8_t* into, std::size_t bytes);

  // Whether the current row must be taken whole before any of it is passed
  // on: a row the input ends inside loads white, and only a regular file
  // can tell that it holds the row. Never where every row is given.
  bool MustHoldRow() const;
  // Takes the current row whole in `pieces` pieces (each `pieceBytes` but
  // the last); false when the input ended inside it (nothing held).
  bool HoldRow(HeldRow& row, std::size_t pieceBytes, int pieces);
  // Passes over the next `rows` rows from the start of a row.
  void PassOverRows(int rows) {
    rowsTaken_ += rows;
    reader_.PassOverRows(rows);
  }

  // Counts a row the job took in pieces through ReadPiece.
  void CountRow() { ++rowsTaken_; }
  // Rows the job has taken so far, whether the input held them or not.
  int rowsTaken() const { return rowsTaken_; }

  bool ended() const { return ended_; }
  bool failed() const { return reader_.readError() != 0; }

 private:
  BmpRowReader& reader_;
  bool ended_ = false;  // a row was cut short: the rest load white
  int rowsTaken_ = 0;
};

// Stored bytes of a piece of `count` pixels from `first` (a multiple of 8)
// of a row of `width` pixels and `stride` bytes; the piece that ends the
// row holds its padding too.
inline std::size_t PieceBytes(int first, int count, int width, int depth, std::size_t stride) {
  return first + count == width ? stride - DataBytes(first, depth) : DataBytes(count, depth);
}

}  // namespace quendral
