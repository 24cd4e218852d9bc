#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp/header_parser.h"
#include "bmp/headers.h"
#include "commands.h"
#include "image/bitmap_image.h"
#include "operands.h"
#include "platform/file.h"

namespace quendral::cli {
namespace {

char Printable(int byte) { return (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.'; }

const char* CompressionName(std::uint32_t compression) {
  switch (compression) {
    case 0: return "none";
    case 1: return "RLE 8-bit";
    case 2: return "RLE 4-bit";
    case 3: return "bit fields";
    case 4: return "JPEG";
    case 5: return "PNG";
    case 6: return "bit fields with alpha";
    default: return "unknown";
  }
}

// Colour-table entries as the reader counts them.
long ColourTableEntries(const BmpHeaders& h) {
  const int bits = h.info.biBitCount;
  if (!IsIndexedDepth(bits) && bits != 2) return 0;
  return ComputePixelDataLayout(h).tableEntries;
}

int MaskBits(std::uint32_t mask) {
  int bits = 0;
  for (; mask != 0; mask &= mask - 1) ++bits;
  return bits;
}

// The kinds that convert and scale read beyond the library's own, named:
// "RLE8", "top-down", "OS/2 1.x", "bit fields 8-8-8-8" (red, green,
// blue and alpha bits), "2-bit"; empty for a plain file.
std::string KindNames(const BmpHeaders& h) {
  const InfoHeader& i = h.info;
  std::string names;
  auto add = [&names](const std::string& name) { names += (names.empty() ? "" : ", ") + name; };
  if (i.biSize == 12) add("OS/2 1.x");
  if (i.biSize == 64 || h.shortHeader) add("OS/2 2.x");
  if (i.biHeight < 0) add("top-down");
  if (i.biSize != 12 && i.biCompression == kCompressionRle8) add("RLE8");
  if (i.biSize != 12 && i.biCompression == kCompressionRle4) add("RLE4");
  if (i.biSize != 12 && i.biBitCount == 2) add("2-bit");
  const bool bitFields = i.biCompression == kCompressionBitFields || i.biCompression == kCompressionAlphaBitFields;
  if (i.biSize != 12 && bitFields && i.biBitCount == 32) {
    std::string counts = "bit fields";
    for (int c = 0; c < (h.alphaMask ? 4 : 3); ++c) counts += (c == 0 ? " " : "-") + std::to_string(MaskBits(h.masks[c]));
    add(counts);
  } else if (i.biSize != 12 && bitFields && i.biBitCount == 16) {
    add("bit fields");
  }
  return names;
}

// Who reads the file: everything, only convert and scale, or nothing.
const char* Readers(BmpHeaders h) {
  // The library's reading takes a short OS/2 2.x header's table for fields.
  if (!h.shortHeader && JudgeHeaders(h, ReadKinds::kLibrary) == HeaderVerdict::kAccepted) return "all";
  return JudgeHeaders(h, ReadKinds::kWide) == HeaderVerdict::kAccepted ? "convert, scale" : "none";
}

// The header fields as name and value, in file order.
struct Field {
  const char* name;
  long long value;
};

std::vector<Field> Fields(const FileHeader& f, const InfoHeader& i) {
  std::vector<Field> fields;
  auto add = [&fields](const char* name, auto value) { fields.push_back({name, value}); };
  ForEachFileHeaderField(f, add);
  ForEachInfoHeaderField(i, add);
  return fields;
}

// An OS/2 1.x header has only the first five fields; the rest would be
// table or pixel bytes.
std::vector<Field> ListedFields(const BmpHeaders& h) {
  std::vector<Field> fields = Fields(h.file, h.info);
  if (h.info.biSize == 12) fields.resize(10);
  return fields;
}

void PrintText(const BmpHeaders& h, bool isBmp, bool complete) {
  const FileHeader& f = h.file;
  const InfoHeader& i = h.info;
  std::printf("bfType 0x%04X (%c%c)\n", f.bfType, Printable(f.bfType & 0xFF), Printable(f.bfType >> 8));
  const std::vector<Field> fields = ListedFields(h);
  for (std::size_t k = 1; k < fields.size(); ++k)
    std::printf("%s %lld\n", fields[k].name, fields[k].value);
  const std::string kinds = isBmp && complete ? KindNames(h) : "";
  std::printf("summary: %" PRId32 " x %" PRId32 " pixels, %u bits per pixel, compression %" PRIu32
              " (%s), %ld colour-table entries%s%s%s%s\n",
              i.biWidth, i.biHeight, unsigned{i.biBitCount}, i.biCompression,
              CompressionName(i.biCompression), ColourTableEntries(h), kinds.empty() ? "" : "; ",
              kinds.c_str(), isBmp ? "" : "; not a BMP file",
              complete ? "" : "; the file ends inside the headers (later fields are defaults)");
  if (isBmp && complete) std::printf("read by: %s\n", Readers(h));
}

void PrintJson(const BmpHeaders& h, bool isBmp, bool complete) {
  const InfoHeader& i = h.info;
  std::printf("{\n");
  for (const Field& field : ListedFields(h)) std::printf("  \"%s\": %lld,\n", field.name, field.value);
  const bool known = isBmp && complete;
  std::printf("  \"width\": %" PRId32 ",\n  \"height\": %" PRId32
              ",\n  \"bitsPerPixel\": %u,\n  \"compressionName\": \"%s\",\n"
              "  \"colourTableEntries\": %ld,\n  \"kind\": \"%s\",\n  \"readBy\": \"%s\",\n"
              "  \"isBmp\": %s,\n  \"headersComplete\": %s\n}\n",
              i.biWidth, i.biHeight, unsigned{i.biBitCount}, CompressionName(i.biCompression),
              ColourTableEntries(h), known ? KindNames(h).c_str() : "", known ? Readers(h) : "none",
              isBmp ? "true" : "false", complete ? "true" : "false");
}

}  // namespace

int RunInfo(const Arguments& args, const Options& options) {
  if (options.jobsGiven || options.quiet || options.noClobber)
    return UsageError("-j, -q and -n do not apply to info");
  if (args.size() != 1) return UsageError("info takes one operand: FILE");
  const std::string& operand = args[0];
  if (operand.empty()) return EmptyOperandError();
  const std::string name = InputName(operand);
  if (IsStandardStream(operand)) {
    const std::string refusal = CheckInputOperand(operand);
    if (!refusal.empty()) return UsageError(refusal);
  } else {
    // A directory opens for reading on some systems but holds no headers;
    // listing the defaults would present them as the file's.
    struct stat record {};
    if (stat(operand.c_str(), &record) == 0 && (record.st_mode & S_IFMT) == S_IFDIR) {
      PrintError("cannot open " + name + ": " + std::strerror(EISDIR));
      return kExitInputNotLoaded;
    }
  }
  PictureInput input(operand);
  if (!input.IsOpen()) {
    PrintError("cannot open " + name + ": " + std::strerror(errno));
    return kExitInputNotLoaded;
  }
  File& file = input.file();
  // Both headers are read in one pass, so that a pipe serves as well as a
  // file, as convert reads them. Fields beyond the end of a short file show
  // their defaults, and the summary says so, so that they are not taken
  // for the file's own. A file that is not a BMP still has its bytes shown
  // as the fields.
  BmpHeaders h;
  ReadHeaders(file, h, ReadKinds::kWide);
  const bool isBmp = h.file.bfType == kBmpSignature;
  if (!isBmp) {
    bool ok = !file.AtEnd();
    ok &= ReadField(file, h.file.bfSize);
    ok &= ReadField(file, h.file.bfReserved1);
    ok &= ReadField(file, h.file.bfReserved2);
    ok &= ReadField(file, h.file.bfOffBits);
    h.complete = ReadInfoHeaderFields(file, h.info) && ok;
  }
  const bool complete = h.complete;
  // Judged as convert reads it, so that the table is counted as read.
  if (isBmp && complete) JudgeHeaders(h, ReadKinds::kWide);
  if (options.json) {
    PrintJson(h, isBmp, complete);
  } else {
    PrintText(h, isBmp, complete);
  }
  return FinishStandardOutput(isBmp && complete ? kExitOk : kExitInputNotLoaded);
}

}  // namespace quendral::cli
