// The one reading of a BMP file's headers that the reader, the streaming
// job, the probes' users and the command's explanations all share: the
// sixteen fields, the verdict on them, and where the colour table, the
// masks and the pixels stand.
#pragma once

#include <cstdint>

#include "bmp/headers.h"

namespace quendral {

class File;

// Which files a reading accepts: the library's own kinds (Load, and the
// jobs that must load exactly as it does), or also the kinds other programs
// write (bit fields at 32 bits, top-down rows, RLE, OS/2 1.x headers and
// 2-bit pictures), which the converting jobs read.
enum class ReadKinds { kLibrary, kWide };

// How an accepted file stores its pixels. Every kind but kRows is handed
// on as the rows of its plain twin: 32-bit bit fields as plain 32-bit
// pixels, RLE as plain 8- or 4-bit rows, 2-bit pixels as 4-bit ones.
enum class StoredLayout { kRows, kBitFields32, kRle8, kRle4, kTwoBit };

struct StoredForm {
  StoredLayout layout = StoredLayout::kRows;
  bool topDown = false;     // a negative height: the top row stored first
  bool coreHeader = false;  // OS/2 1.x: a 12-byte header, 3-byte table entries
};

struct BmpHeaders {
  FileHeader file;
  InfoHeader info;
  bool complete = false;  // all sixteen fields (and any 32-bit masks) arrived
  StoredForm form;
  // 32-bit bit fields: red, green, blue and alpha masks, as read from byte
  // 54 (inside a long info header, or after a 40-byte one); alphaMask says
  // whether the file has an alpha mask at all.
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool alphaMask = false;
  int maskBytes = 0;  // bytes of masks read after the 40-byte fields
  // Wide kinds: an OS/2 2.x header shorter than 40 bytes (16 on), read as
  // far as it goes.
  bool shortHeader = false;
};

// The reader's verdict, in the order it judges.
enum class HeaderVerdict {
  kAccepted,
  kNotBmp,          // the signature is not "BM"
  kCutShort,        // the file ends inside the headers
  kUnsupportedKind, // compression, bit count, or a header layout not read
  kNotPositive,     // width or height 0 or negative (negative: top-down)
  kTooLarge,        // more pixels than an image holds, or a row of 2^31 bits
  kBadMasks,        // bit-field masks that overlap or are not one run of bits
  kTopDownCutShort, // a top-down file that ends before its last row
};

// Reads bfType and, when it is the signature, the fifteen other fields,
// each with its own read, all of them even after one failed. With wide
// kinds, a 12-byte OS/2 header is read as its own four fields (the rest
// of `info` keeps its defaults), and the masks of a 32-bit bit-field file
// are read too.
void ReadHeaders(File& file, BmpHeaders& headers, ReadKinds kinds = ReadKinds::kLibrary);

// Judges headers as the reader does, and sets headers.form for accepted
// ones. The resolution of a file refused for its kind or size is still
// the file's; that of one cut short is not.
HeaderVerdict JudgeHeaders(BmpHeaders& headers, ReadKinds kinds = ReadKinds::kLibrary);

// The depth at which a file's rows are handed on: 4 for 2-bit pictures,
// else the file's.
inline int HandedDepth(const BmpHeaders& h) {
  return h.form.layout == StoredLayout::kTwoBit ? 4 : h.info.biBitCount;
}

// What lies between the 54 bytes of headers and the pixel rows.
struct PixelDataLayout {
  // Bytes of a longer info header to pass over before the colour table
  // (0 when the table is taken to follow the 54 bytes directly).
  std::uint32_t headerRest = 0;
  // Colour-table entries the file gives (1, 4 and 8 bits only).
  int tableEntries = 0;
  // Bytes to pass over after the table or the masks, before the rows.
  std::int64_t gap = 0;
};

// Where the colour table stands: after the info header as long as biSize
// says, when that header ends at or before the pixels; else straight after
// the 40 bytes every file has. Its length comes from bfOffBits, at most
// 2^depth entries.
PixelDataLayout ComputePixelDataLayout(const FileHeader& file, const InfoHeader& info);

// The same for any accepted file. The library's kinds keep the rule
// above; the others find their pixels at bfOffBits, past the table that
// the bytes before it hold (3-byte entries after an OS/2 1.x header) or
// past the masks.
PixelDataLayout ComputePixelDataLayout(const BmpHeaders& headers);

}  // namespace quendral
