// A stored row taken whole from an input whose size is unknown (a pipe)
// before any of it is passed on, because a row that the input ends inside
// loads white. It is held in pieces as they arrive, so that its memory
// follows what the input gave, never what the header claims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quendral {

class BmpRowReader;

class HeldRow {
 public:
  // Reads the reader's current row in `pieces` pieces: each of
  // `pieceBytes` but the last, which takes the rest of the row. True when
  // every byte arrived; otherwise (the input ended or failed) nothing is
  // held. At 16 bits, where every row is given, always true: the pieces
  // from the input's end on are not held (null), their words all being
  // the reader's fillWord(). Throws std::bad_alloc when a piece's memory
  // cannot be had.
  bool Take(BmpRowReader& reader, std::size_t pieceBytes, int pieces);
  // Piece `k` of a row taken.
  std::uint8_t* Piece(int k) { return pieces_[static_cast<std::size_t>(k)].get(); }
  const std::uint8_t* Piece(int k) const { return pieces_[static_cast<std::size_t>(k)].get(); }
  void Clear() { std::vector<std::unique_ptr<std::uint8_t[]>>().swap(pieces_); }
  // Reads `bytes` bytes of the reader's current row and drops them.
  static void PassOver(BmpRowReader& reader, std::size_t bytes);

 private:
  std::vector<std::unique_ptr<std::uint8_t[]>> pieces_;
};

}  // namespace quendral
