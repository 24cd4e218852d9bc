#include "bmp/header_parser.h"

#include <algorithm>
#include <limits>

#include "image/bitmap_image.h"
#include "platform/file.h"

namespace quendral {
namespace {

// The 12-byte header of the oldest BMP files holds 16-bit sizes; read with
// the 40-byte layout its fields would be pixel bytes.
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kShortestOs2Header = 16;
constexpr int kFileHeaderSize = 14;

bool IsAcceptedKind(std::uint32_t compression, int bitCount) {
  if (compression == kCompressionNone) {
    switch (bitCount) {
      case 1: case 4: case 8: case 16: case 24: case 32:
        return true;
      default:
        return false;
    }
  }
  return compression == kCompressionBitFields && bitCount == 16;
}

// The four 16-bit fields of an OS/2 1.x header after its size; the rest
// of the info header keeps its defaults (no compression, the library's
// resolution).
bool ReadCoreHeaderFields(File& file, InfoHeader& info) {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool ok = ReadField(file, width);
  ok &= ReadField(file, height);
  ok &= ReadField(file, info.biPlanes);
  ok &= ReadField(file, info.biBitCount);
  info.biWidth = width;
  info.biHeight = height;
  return ok;
}

// The masks of a 32-bit bit-field file, from byte 54: red, green and blue,
// and alpha when the header is long enough to hold one or the compression
// says that one follows.
bool ReadMasks(File& file, BmpHeaders& h) {
  h.alphaMask = h.info.biSize >= 56 || h.info.biCompression == kCompressionAlphaBitFields;
  const int count = h.alphaMask ? 4 : 3;
  bool ok = true;
  for (int c = 0; c < count; ++c) ok &= ReadField(file, h.masks[c]);
  h.maskBytes = 4 * count;
  return ok;
}

bool ReadWideInfoHeader(File& file, BmpHeaders& h) {
  InfoHeader& info = h.info;
  bool ok = ReadField(file, info.biSize);
  if (info.biSize == kCoreHeaderSize) return ReadCoreHeaderFields(file, info) && ok;
  // An OS/2 2.x header may stop after any field from the bit count on; the
  // fields it leaves out keep their defaults, and its table follows it.
  h.shortHeader = info.biSize >= kShortestOs2Header && info.biSize < kInfoHeaderSize;
  std::uint32_t end = 0;
  std::uint32_t read = 0;  // bytes of the info header read
  ForEachInfoHeaderField(info, [&](const char*, auto& field) {
    end += sizeof field;
    if (h.shortHeader && end > info.biSize) return;
    read = end;
    if (static_cast<const void*>(&field) != &info.biSize) ok &= ReadField(file, field);
  });
  if (h.shortHeader && read < info.biSize) ok &= file.Skip(info.biSize - read);
  const bool bitFields = info.biCompression == kCompressionBitFields ||
                         info.biCompression == kCompressionAlphaBitFields;
  if (ok && info.biBitCount == 32 && bitFields) ok &= ReadMasks(file, h);
  return ok;
}

// Each mask one run of set bits (or none), and no two sharing a bit.
bool MasksSound(const BmpHeaders& h) {
  std::uint32_t seen = 0;
  for (int c = 0; c < (h.alphaMask ? 4 : 3); ++c) {
    const std::uint32_t mask = h.masks[c];
    const std::uint32_t low = mask & (~mask + 1);  // the lowest set bit
    if ((mask & (mask + low)) != 0 || (mask & seen) != 0) return false;
    seen |= mask;
  }
  return true;
}

HeaderVerdict JudgeLibraryKind(const InfoHeader& i) {
  if (i.biSize == kCoreHeaderSize || !IsAcceptedKind(i.biCompression, i.biBitCount))
    return HeaderVerdict::kUnsupportedKind;
  if (i.biWidth <= 0 || i.biHeight <= 0) return HeaderVerdict::kNotPositive;
  // Rows whose bit count leaves 32 bits, and pictures beyond the pixel
  // limit, are refused rather than misread.
  if (std::int64_t{i.biWidth} * i.biBitCount > std::numeric_limits<std::int32_t>::max() ||
      std::int64_t{i.biWidth} * i.biHeight > kMaxPixels)
    return HeaderVerdict::kTooLarge;
  return HeaderVerdict::kAccepted;
}

bool WideLayout(const InfoHeader& i, bool coreHeader, StoredLayout& layout) {
  const int bits = i.biBitCount;
  if (coreHeader) return bits == 1 || bits == 4 || bits == 8 || bits == 24;
  switch (i.biCompression) {
    case kCompressionNone:
      if (bits == 2) layout = StoredLayout::kTwoBit;
      return bits == 2 || IsAcceptedKind(kCompressionNone, bits);
    case kCompressionRle8: layout = StoredLayout::kRle8; return bits == 8;
    case kCompressionRle4: layout = StoredLayout::kRle4; return bits == 4;
    case kCompressionBitFields:
    case kCompressionAlphaBitFields:
      if (bits == 32) layout = StoredLayout::kBitFields32;
      return bits == 32 || bits == 16;
    default: return false;
  }
}

HeaderVerdict JudgeWideKind(BmpHeaders& h) {
  const InfoHeader& i = h.info;
  StoredForm& form = h.form;
  form.coreHeader = i.biSize == kCoreHeaderSize;
  if (!WideLayout(i, form.coreHeader, form.layout)) return HeaderVerdict::kUnsupportedKind;
  if (i.biWidth <= 0 || i.biHeight == 0) return HeaderVerdict::kNotPositive;
  const bool rle = form.layout == StoredLayout::kRle8 || form.layout == StoredLayout::kRle4;
  // RLE's moves go up the picture; a top-down stream of them is not read.
  if (i.biHeight < 0 && rle) return HeaderVerdict::kUnsupportedKind;
  form.topDown = i.biHeight < 0;
  const std::int64_t height = form.topDown ? -std::int64_t{i.biHeight} : i.biHeight;
  if (std::int64_t{i.biWidth} * HandedDepth(h) > std::numeric_limits<std::int32_t>::max() ||
      std::int64_t{i.biWidth} * height > kMaxPixels)
    return HeaderVerdict::kTooLarge;
  if (form.layout == StoredLayout::kBitFields32 && !MasksSound(h)) return HeaderVerdict::kBadMasks;
  return HeaderVerdict::kAccepted;
}

// Where a table of `maxEntries` entries of 4 bytes starts and how many of
// them lie before the pixels.
std::uint32_t TableStart(const FileHeader& f, const InfoHeader& i, PixelDataLayout& layout) {
  // Tools write paletted files with 108- and 124-byte info headers; their
  // colour table follows the whole header.
  if (i.biSize > kInfoHeaderSize && std::uint64_t{kFileHeaderSize} + i.biSize <= f.bfOffBits) {
    layout.headerRest = i.biSize - kInfoHeaderSize;
    return kFileHeaderSize + i.biSize;
  }
  return kHeadersSize;
}

int EntriesBefore(std::int64_t bytes, int entrySize, int maxEntries) {
  const std::int64_t entries = bytes / entrySize;
  return entries < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(entries, maxEntries));
}

}  // namespace

void ReadHeaders(File& file, BmpHeaders& h, ReadKinds kinds) {
  bool ok = ReadField(file, h.file.bfType);
  if (h.file.bfType != kBmpSignature) {
    h.complete = false;
    return;
  }
  ok &= ReadField(file, h.file.bfSize);
  ok &= ReadField(file, h.file.bfReserved1);
  ok &= ReadField(file, h.file.bfReserved2);
  ok &= ReadField(file, h.file.bfOffBits);
  if (kinds == ReadKinds::kWide) {
    ok &= ReadWideInfoHeader(file, h);
  } else {
    ok &= ReadInfoHeaderFields(file, h.info);
  }
  h.complete = ok;
}

HeaderVerdict JudgeHeaders(BmpHeaders& h, ReadKinds kinds) {
  if (h.file.bfType != kBmpSignature) return HeaderVerdict::kNotBmp;
  if (!h.complete) return HeaderVerdict::kCutShort;
  h.form = StoredForm{};
  // What the library reads, it reads by its own rules whatever the kinds.
  const HeaderVerdict verdict = JudgeLibraryKind(h.info);
  if (kinds == ReadKinds::kLibrary || verdict == HeaderVerdict::kAccepted) return verdict;
  return JudgeWideKind(h);
}

PixelDataLayout ComputePixelDataLayout(const FileHeader& f, const InfoHeader& i) {
  PixelDataLayout layout;
  const int depth = i.biBitCount;
  const bool indexed = IsIndexedDepth(depth);
  // The 16-bit masks stand at byte 54 whatever the header's length.
  const std::uint32_t tableStart = indexed ? TableStart(f, i, layout) : kHeadersSize;
  // What lies between the table's start and the pixels, as a signed count.
  const auto afterHeaders = static_cast<std::int32_t>(f.bfOffBits - tableStart);
  std::int64_t gap = afterHeaders;
  if (indexed) {
    const int tableSize = IntegerPower(2, depth);
    layout.tableEntries = EntriesBefore(afterHeaders, 4, tableSize);
    gap -= 4 * tableSize;
  } else if (depth == 16 && i.biCompression != kCompressionNone) {
    gap -= 12;
  }
  layout.gap = gap < 0 ? 0 : gap;
  return layout;
}

PixelDataLayout ComputePixelDataLayout(const BmpHeaders& h) {
  const StoredForm& form = h.form;
  if (form.layout == StoredLayout::kRows && !form.coreHeader && !h.shortHeader)
    return ComputePixelDataLayout(h.file, h.info);
  PixelDataLayout layout;
  const int bits = h.info.biBitCount;
  const std::int64_t pixels = h.file.bfOffBits;
  std::int64_t at = kHeadersSize + h.maskBytes;  // where the reading stands
  if (form.coreHeader) {
    at = kFileHeaderSize + kCoreHeaderSize;
    if (bits <= 8) layout.tableEntries = EntriesBefore(pixels - at, 3, IntegerPower(2, bits));
    at += 3 * layout.tableEntries;
  } else if (form.layout != StoredLayout::kBitFields32) {
    at = h.shortHeader ? kFileHeaderSize + h.info.biSize : TableStart(h.file, h.info, layout);
    if (bits <= 8) layout.tableEntries = EntriesBefore(pixels - at, 4, IntegerPower(2, bits));
    at += 4 * layout.tableEntries;
  }
  layout.gap = std::max<std::int64_t>(pixels - at, 0);
  return layout;
}

}  // namespace quendral
