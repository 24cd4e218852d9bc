/*
 * Reads the reader's current stored row into separately allocated pieces, and drains any bytes
 * that are not kept through one fixed stack buffer.
 */
#include "pipeline/held_row.h"

#include <algorithm>
#include <new>

#include "bmp/row_reader.h"
#include "platform/memory.h"

namespace quendral {

void HeldRow::PassOver(BmpRowReader& reader, std::size_t bytes) {
  std::uint8_t scratch[4096];
  while (bytes > 0) {
    const std::size_t piece = std::min(bytes, sizeof scratch);
    reader.ReadRowBytes(scratch, piece);
    bytes -= piece;
  }
}

bool HeldRow::Take(BmpRowReader& reader, std::size_t pieceBytes, int pieces) {
  Clear();
  pieces_.reserve(static_cast<std::size_t>(pieces));
  std::size_t left = reader.stride();
  const bool wordRows = reader.depth() == 16;
  for (int k = 0; k < pieces; ++k) {
    // The last piece takes whatever of the stride is left.
    const std::size_t bytes = k + 1 < pieces ? pieceBytes : left;
    // At 16 bits, once the input has ended, a piece stays null, but its bytes still pass through
    // the reader.
    if (wordRows && reader.inputEnded()) {
      pieces_.emplace_back();
      left -= bytes;
      PassOver(reader, bytes);
      continue;
    }
    pieces_.push_back(AllocateArray<std::uint8_t>(bytes));
    if (!pieces_.back()) throw std::bad_alloc();
    left -= bytes;
    if (reader.ReadRowBytes(pieces_.back().get(), bytes) < bytes) {
      Clear();
      return false;
    }
  }
  return true;
}

}  // namespace quendral
