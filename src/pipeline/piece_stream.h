// Rows through a stage that works stored rows piece by piece, in the order
// the file stores them: many whole rows through one chunk, or rows wider
// than the chunk in pieces of pixels. The mark and convert jobs are such
// stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pipeline/row_source.h"

namespace quendral {

class BmpRowWriter;

class PieceStage {
 public:
  virtual ~PieceStage() = default;
  // Stored pixels first .. first + count - 1 of row j (0 = top) from `in`
  // to the output's stored bytes of the same pixels at `out`; `first` is a
  // multiple of 8, so every piece starts on a byte. A stage that works in
  // place is given `out` == `in`.
  virtual void Stored(std::uint8_t* in, std::uint8_t* out, int j, int first, int count) = 0;
  // The same for pixels the input did not give, which load white.
  virtual void White(std::uint8_t* out, int j, int first, int count) = 0;
  // Whole rows j, j - 1, ... (`rows` of them, `width` pixels each) from
  // `in` to `out`, the first `given` of them given, the rest white: row by
  // row through Stored and White, unless the stage takes them at once.
  virtual void Rows(std::uint8_t* in, std::size_t inStride, std::uint8_t* out,
                    std::size_t outStride, int j, int rows, int given, int width);
};

// How the output's rows are stored, and what room the stage needs.
struct PieceShape {
  int outDepth;
  std::size_t outStride;
  int workBits;  // bits of working room a pixel takes inside the stage
  bool inPlace;  // the stage writes its output over its input (same format)
};

class PieceStream {
 public:
  // Rows of `source` in chunks of about `chunkBytes`.
  PieceStream(RowSource& source, const PieceShape& shape, std::size_t chunkBytes);

  // Whether rows go in pieces, and the most pixels a piece (or a row)
  // holds: the stage's own room is sized by it.
  bool wide() const { return wide_; }
  int piecePixels() const { return wide_ ? piecePixels_ : source_.width(); }
  // Rows of a chunk, given to the stage at once (1 for wide rows).
  int chunkRows() const { return wide_ ? 1 : static_cast<int>(rowsPerChunk_); }
  // Memory for the chunks; false without it. Padding bytes of the output
  // start as 0; a stage that does not work in place never touches them.
  bool Prepare();
  // Every row through `stage` to `writer`; false when a read or a write
  // failed.
  bool Run(PieceStage& stage, BmpRowWriter& writer);

 private:
  bool RunRows(PieceStage& stage, BmpRowWriter& writer);
  bool RunWideRows(PieceStage& stage, BmpRowWriter& writer);

  RowSource& source_;
  PieceShape shape_;
  bool wide_;
  int piecePixels_;
  std::size_t rowsPerChunk_;
  std::size_t inSize_, outSize_;
  std::unique_ptr<std::uint8_t[]> in_, out_;
};

}  // namespace quendral
