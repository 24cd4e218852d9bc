/*
 * Passes the reader's rows on while counting rows taken and latching `ended_` once the input falls
 * short; after that, pieces and held rows read nothing.
 */
#include "pipeline/row_source.h"

namespace quendral {

std::size_t RowSource::ReadRows(std::uint8_t* into, std::size_t count) {
  rowsTaken_ += static_cast<int>(count);
  const std::size_t given = reader_.ReadRows(into, count);
  // A short read ends the input unless the reader always gives every row.
  if (given < count) ended_ = !reader_.rowsAlwaysGiven();
  return failed() ? 0 : given;
}

bool RowSource::ReadPiece(std::uint8_t* into, std::size_t bytes) {
  if (!ended_ && reader_.ReadRowBytes(into, bytes) < bytes) ended_ = true;
  return !ended_ && !failed();
}

bool RowSource::MustHoldRow() const {
  return !ended_ && reader_.MayEndInsideRow();
}

bool RowSource::HoldRow(HeldRow& row, std::size_t pieceBytes, int pieces) {
  ++rowsTaken_;
  const bool held = !ended_ && row.Take(reader_, pieceBytes, pieces);
  if (!held) ended_ = true;
  return held && !failed();
}

}  // namespace quendral
