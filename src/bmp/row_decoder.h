// Stored rows of one file to pixels: the one decoder of each depth, which
// the whole-picture reader and the streaming jobs share.
#pragma once

#include <cstdint>
#include <memory>

#include "bmp/row_reader.h"
#include "image/color_quad.h"

namespace quendral {

// From this many pixels on, a table of all 65,536 answers for 16-bit words
// repays its making many times over.
inline constexpr std::int64_t kWordTableMinPixels = std::int64_t{1} << 18;

class StoredRowDecoder {
 public:
  // For a reader whose headers were accepted and whose tables are read; the
  // reader must outlive the decoder.
  explicit StoredRowDecoder(const BmpRowReader& reader) : reader_(reader) {}

  // Readies the decoder for about `pixels` pixels: from
  // kWordTableMinPixels on, 16-bit words are decoded through a table. False
  // when its memory cannot be had.
  bool Prepare(std::int64_t pixels);

  // One stored row (reader.stride() bytes) to reader.width() pixels; every
  // byte of every pixel is written.
  void Decode(const std::uint8_t* in, ColorQuad* out) const { DecodePixels(in, out, reader_.width()); }

  // The same for the first `count` pixels of stored bytes starting on a
  // byte (a piece of a row).
  void DecodePixels(const std::uint8_t* in, ColorQuad* out, int count) const;

 private:
  const BmpRowReader& reader_;
  std::unique_ptr<ColorQuad[]> wordTable_;
};

}  // namespace quendral
