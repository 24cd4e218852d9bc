#include "pipeline/piece_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bmp/row_writer.h"
#include "platform/memory.h"

namespace quendral {

void PieceStage::Rows(std::uint8_t* in, std::size_t inStride, std::uint8_t* out,
                      std::size_t outStride, int j, int rows, int given, int width) {
  for (int r = 0; r < rows; ++r) {
    if (r < given) {
      Stored(in + static_cast<std::size_t>(r) * inStride, out + static_cast<std::size_t>(r) * outStride,
             j - r, 0, width);
    } else {
      White(out + static_cast<std::size_t>(r) * outStride, j - r, 0, width);
    }
  }
}

PieceStream::PieceStream(RowSource& source, const PieceShape& shape, std::size_t chunkBytes)
    : source_(source), shape_(shape) {
  // A row is wide when its stored bytes in or out, or the stage's room for
  // its pixels, would not fit a chunk. Wide rows go in pieces of whole
  // bytes, each with room for the row's padding (at most 3 bytes) when it
  // is the last.
  const std::size_t width = static_cast<std::size_t>(source.width());
  // The stage's room in 64 bits, as a 32-bit size_t could not hold it for
  // the widest rows; past the chunk it only says "wide".
  const std::uint64_t workBytes = std::uint64_t{width} * static_cast<std::uint64_t>(shape.workBits) / 8;
  const std::size_t rowBytes =
      std::max({static_cast<std::size_t>(std::min<std::uint64_t>(workBytes, SIZE_MAX)), source.stride(),
                shape.outStride});
  const int bits = std::max({source.depth(), shape.outDepth, shape.workBits});
  wide_ = rowBytes > chunkBytes;
  piecePixels_ = static_cast<int>(
      std::max<std::size_t>(chunkBytes * 8 / static_cast<std::size_t>(bits) / 8 * 8, 8));
  rowsPerChunk_ = wide_ ? 1 : std::min(chunkBytes / rowBytes, static_cast<std::size_t>(source.height()));
  inSize_ = wide_ ? DataBytes(piecePixels_, source.depth()) + 4 : rowsPerChunk_ * source.stride();
  outSize_ = wide_ ? DataBytes(piecePixels_, shape.outDepth) + 4 : rowsPerChunk_ * shape.outStride;
}

bool PieceStream::Prepare() {
  in_ = AllocateArray<std::uint8_t>(inSize_);
  if (!shape_.inPlace) {
    out_ = AllocateArray<std::uint8_t>(outSize_);
    if (out_) std::memset(out_.get(), 0, outSize_);
  }
  return in_ && (shape_.inPlace || out_);
}

bool PieceStream::Run(PieceStage& stage, BmpRowWriter& writer) {
  return wide_ ? RunWideRows(stage, writer) : RunRows(stage, writer);
}

bool PieceStream::RunRows(PieceStage& stage, BmpRowWriter& writer) {
  const int width = source_.width();
  std::uint8_t* out = shape_.inPlace ? in_.get() : out_.get();
  int j = source_.height() - 1;
  while (j >= 0) {
    const std::size_t count = std::min(rowsPerChunk_, static_cast<std::size_t>(j) + 1);
    const std::size_t given = source_.ReadRows(in_.get(), count);
    if (source_.failed()) return false;
    stage.Rows(in_.get(), source_.stride(), out, shape_.outStride, j, static_cast<int>(count),
               static_cast<int>(given), width);
    j -= static_cast<int>(count);
    if (!writer.WriteRows(out, count)) return false;
  }
  return true;
}

// From a pipe a row is held whole first, in pieces as they arrive; from a
// regular file known to hold it, it passes piece by piece. Should a file
// shrink while it is read, the rest is white, as it is for any file that
// ends early.
bool PieceStream::RunWideRows(PieceStage& stage, BmpRowWriter& writer) {
  const int width = source_.width();
  const int inDepth = source_.depth();
  const int pieces = (width - 1) / piecePixels_ + 1;
  HeldRow held;
  for (int j = source_.height() - 1; j >= 0; --j) {
    const bool heldWhole =
        source_.MustHoldRow() && source_.HoldRow(held, DataBytes(piecePixels_, inDepth), pieces);
    if (source_.failed()) return false;
    for (int k = 0; k < pieces; ++k) {
      const int first = k * piecePixels_;
      const int count = std::min(piecePixels_, width - first);
      std::uint8_t* in = heldWhole ? held.Piece(k) : in_.get();
      const bool given =
          heldWhole || source_.ReadPiece(in, PieceBytes(first, count, width, inDepth, source_.stride()));
      if (source_.failed()) return false;
      std::uint8_t* out = shape_.inPlace ? in : out_.get();
      if (given) {
        stage.Stored(in, out, j, first, count);
      } else {
        stage.White(out, j, first, count);
      }
      const std::size_t outBytes = PieceBytes(first, count, width, shape_.outDepth, shape_.outStride);
      if (!shape_.inPlace)
        std::fill(out + DataBytes(count, shape_.outDepth), out + outBytes, std::uint8_t{0});
      if (!writer.WriteBytes(out, outBytes)) return false;
    }
    if (!heldWhole) source_.CountRow();
  }
  return true;
}

}  // namespace quendral
