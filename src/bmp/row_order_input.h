// The input of a reader, from which the rows of a top-down file are taken
// bottom row first: by seeking in a file that can seek, or, for a pipe,
// in a private copy of its bytes that the system removes when it closes.
#pragma once

#include <cstdint>

#include "bmp/header_parser.h"
#include "platform/file.h"

namespace quendral {

class RowOrderInput {
 public:
  // `input` stands where it is to be read and outlives this.
  explicit RowOrderInput(File& input) : input_(input) {}
  RowOrderInput(const RowOrderInput&) = delete;
  RowOrderInput& operator=(const RowOrderInput&) = delete;

  // Where rows are read from: the input, or its copy.
  File& file() { return *active_; }
  const File& file() const { return *active_; }

  // Readies rows of `stride` bytes, `rows` of them from the input's place,
  // to be read in any order. kTopDownCutShort when the input does not hold
  // them all; kAccepted otherwise, also when a read or the copy failed
  // (error()).
  HeaderVerdict AllowAnyOrder(std::int64_t stride, int rows);
  // Moves to stored row `row` (0: the first stored).
  void SeekRow(int row);

  // The errno value of a read of the input, or of its copy, or of a move
  // to a row, that failed.
  int error() const;

 private:
  // Copies the next `bytes` of the input (or what it has) to a private
  // file; the bytes copied.
  std::int64_t Copy(std::int64_t bytes);

  File& input_;
  File copy_;
  File* active_ = &input_;
  std::int64_t start_ = 0;
  std::int64_t stride_ = 0;
  int copyError_ = 0;  // of the copy, or of a move to a row
};

}  // namespace quendral
