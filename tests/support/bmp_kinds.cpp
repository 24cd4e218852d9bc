/*
 * Builds test pairs of BMP byte strings: a file in a less common encoding and a bottom-up,
 * uncompressed twin that must decode to the same pixels, the twin derived here from the same
 * random rows rather than by the codec. Rows are made bottom row first, then turned into the
 * kind's layout (reversed, masked, run-length coded, given an older header or a narrower depth)
 * and into the plain layout, and BuildBmp assembles headers, masks, table and data for both. One
 * TestRandom, seeded once, feeds every builder in a fixed order, so inserting a kind or reordering
 * draws changes the content of every later pair.
 */
#include "support/bmp_kinds.h"

#include <algorithm>

namespace quendral::test {
namespace {

using Rows = std::vector<Bytes>;  // stored rows, bottom row first

// Each entry takes four random bytes, the fourth member included, so a twin must carry the table
// exactly as its kind does; the depths used here ask for 2, 4, 16 or 256 entries.
std::vector<ColorQuad> RandomTable(TestRandom& random, int entries) {
  std::vector<ColorQuad> table;
  for (int k = 0; k < entries; ++k) table.push_back({random.Byte(), random.Byte(), random.Byte(), random.Byte()});
  return table;
}

// Concatenates the rows in the order given and adds nothing between them, so each row must already
// be its full stored length.
Bytes Join(const Rows& rows) {
  Bytes out;
  for (const Bytes& row : rows) out.insert(out.end(), row.begin(), row.end());
  return out;
}

// Every stored byte of every row is random, including any beyond the last pixel, and both files of
// a pair share those bytes.
Rows RandomRows(TestRandom& random, int width, int height, int depth) {
  Rows rows(static_cast<std::size_t>(height), Bytes(StoredRowBytes(width, depth)));
  for (Bytes& row : rows)
    for (std::uint8_t& b : row) b = random.Byte();
  return rows;
}

// Only size, depth and compression are set; every other field keeps its BmpFields default, so a
// kind and its twin agree there. Compression 0 is uncompressed, 1 RLE8, 2 RLE4 and 3 bit fields,
// as in the BMP format.
BmpFields Fields(int width, int height, int depth, std::uint32_t compression = 0) {
  BmpFields f;
  f.biWidth = width;
  f.biHeight = height;
  f.biBitCount = static_cast<std::uint16_t>(depth);
  f.biCompression = compression;
  return f;
}

// The kind stores the rows top row first under a negative height, the twin bottom row first under
// the positive height; both share the table and, at 16 bits, bit-fields compression with 5-6-5
// masks. A table is drawn only at 8 bits or fewer, 1 << depth entries (16 at depth 4), and only
// after the rows.
KindPair TopDown(TestRandom& random, int width, int height, int depth) {
  const Rows rows = RandomRows(random, width, height, depth);
  const std::vector<ColorQuad> table = depth <= 8 ? RandomTable(random, 1 << depth) : std::vector<ColorQuad>{};
  const std::vector<std::uint32_t> masks =
      depth == 16 ? std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F} : std::vector<std::uint32_t>{};
  const std::uint32_t compression = depth == 16 ? 3 : 0;
  const Rows reversed(rows.rbegin(), rows.rend());
  return {"top-down " + std::to_string(depth),
          BuildBmp(Fields(width, -height, depth, compression), masks, table, Join(reversed)),
          BuildBmp(Fields(width, height, depth, compression), masks, table, Join(rows))};
}

// Moves the field under mask down to bit 0 and scales it from 0..most to 0..255, rounding half up:
// with mask 0x1F (most 31) and field 16, 16 * 255 = 4080 gives 131 remainder 19, and 19 >= 16 adds
// one, so 132. An empty mask gives 0, which also keeps the shift search from looping forever.
std::uint8_t Scale(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // most is the largest value the field holds, 1023 for mask 0x3FF00000 after a shift of 20.
  const std::uint64_t most = mask >> shift;
  return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / most +
                                   (((pixel & mask) >> shift) * 255 % most >= (most + 1) / 2 ? 1 : 0));
}

// Red, green, blue and alpha masks; a 124-byte header when `alpha`.
KindPair BitFields(TestRandom& random, int width, int height, const std::vector<std::uint32_t>& masks,
                   const std::string& name) {
  // Each pixel is a random 32-bit value read little-endian from four bytes; the plain copy
  // rewrites it as blue, green, red and a fourth byte, each scaled by the masks given in red,
  // green, blue, alpha order, with 0 in the fourth byte when no alpha mask is given.
  const Rows rows = RandomRows(random, width, height, 32);
  Rows plain = rows;
  const bool alpha = masks.size() == 4;
  for (Bytes& row : plain)
    for (std::size_t i = 0; i + 4 <= row.size(); i += 4) {
      // The top byte is widened before the shift because a byte promotes to int, and a value of
      // 128 or more shifted left by 24 does not fit a signed int; the lower three shifts stay in
      // range.
      const std::uint32_t p = row[i] | (row[i + 1] << 8) | (row[i + 2] << 16) | (std::uint32_t{row[i + 3]} << 24);
      row[i] = Scale(p, masks[2]);
      row[i + 1] = Scale(p, masks[1]);
      row[i + 2] = Scale(p, masks[0]);
      row[i + 3] = alpha ? Scale(p, masks[3]) : 0;
    }
  BmpFields f = Fields(width, height, 32, 3);
  Bytes kind;
  // With four masks the kind gets a 124-byte header, so the data start at 14 + 124 = 138. The
  // resize cuts or pads what BuildBmp wrote to exactly 138 bytes, zero-filling the header fields
  // past the masks, and the pixel data follow.
  if (alpha) {
    // A 124-byte header holds the masks at byte 54 and more after them.
    f.biSize = 124;
    f.bfOffBits = 14 + 124;
    kind = BuildBmp(f, masks, {}, {});
    kind.resize(14 + 124, 0);
    const Bytes data = Join(rows);
    kind.insert(kind.end(), data.begin(), data.end());
  } else {
    kind = BuildBmp(f, masks, {}, Join(rows));
  }
  return {"bit fields " + name, kind, BuildBmp(Fields(width, height, 32), {}, {}, Join(plain))};
}

// Writes one palette index into a stored row: a whole byte at depth 8, otherwise a nibble, even x
// in the high half and odd x in the low, the other half kept; x = 3 sets the low nibble of byte 1.
// Only depths 8 and 4 are handled.
void SetIndex(Bytes& row, int depth, int x, int index) {
  if (depth == 8) {
    row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index);
  } else {
    std::uint8_t& b = row[static_cast<std::size_t>(x / 2)];
    b = static_cast<std::uint8_t>(x % 2 == 0 ? (b & 0x0F) | (index << 4) : (b & 0xF0) | index);
  }
}

// Random runs, literals, moves and row ends, and the rows they make.
KindPair Rle(TestRandom& random, int width, int height, int depth) {
  // decoded starts all zero, so pixels no code reaches (skipped by a move, or left when a row ends
  // early) stay at index 0 in the twin.
  Rows decoded(static_cast<std::size_t>(height), Bytes(StoredRowBytes(width, depth), 0));
  Bytes data;
  int x = 0;
  int y = 0;
  // Pixels at or past the width are dropped, so an overlong run or literal changes nothing beyond
  // its row. y is below height whenever this runs, since only a move or row end changes y and the
  // loop then rechecks it.
  auto set = [&](int k, int index) {
    if (x + k < width) SetIndex(decoded[static_cast<std::size_t>(y)], depth, x + k, index);
  };
  while (y < height) {
    // choice 0-3 makes a run; 4-6 a literal when n is at least 3, otherwise a move; 7 a move; 8
    // and 9 a row end.
    const std::uint32_t choice = random.Next() % 10;
    // n lies between 1 and the smaller of 255 and width + 2, so it fits the count byte and can
    // reach past the row.
    const int n = 1 + static_cast<int>(random.Next() % static_cast<std::uint32_t>(std::min(255, width + 2)));
    if (choice < 4) {
      const std::uint8_t value = random.Byte();
      data.insert(data.end(), {static_cast<std::uint8_t>(n), value});
      // In RLE4 a run alternates the value's two nibbles, high first; in RLE8 each pixel takes the
      // whole byte.
      for (int k = 0; k < n; ++k) set(k, depth == 8 ? value : (k % 2 == 0 ? value >> 4 : value & 15));
      x += n;
    } else if (choice < 7 && n >= 3) {
      data.insert(data.end(), {0, static_cast<std::uint8_t>(n)});
      // Literal pixels take n bytes in RLE8 and (n + 1) / 2 in RLE4, padded to an even count: RLE4
      // with n = 5 takes 3 bytes plus one pad byte.
      const int bytes = depth == 8 ? n : (n + 1) / 2;
      Bytes literal(static_cast<std::size_t>(bytes + bytes % 2));
      for (int b = 0; b < bytes; ++b) literal[static_cast<std::size_t>(b)] = random.Byte();
      for (int k = 0; k < n; ++k) {
        const std::uint8_t b = literal[static_cast<std::size_t>(depth == 8 ? k : k / 2)];
        set(k, depth == 8 ? b : (k % 2 == 0 ? b >> 4 : b & 15));
      }
      data.insert(data.end(), literal.begin(), literal.end());
      x += n;
    } else if (choice < 8) {
      // The move escape 0, 2, dx, dy goes right by 0 to 5 and down by 0 or 1; landing y on height
      // ends the loop, and once x passes the width every set is dropped until a row end.
      const int dx = static_cast<int>(random.Next() % 6);
      const int dy = static_cast<int>(random.Next() % 2);
      data.insert(data.end(), {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
      x += dx;
      y += dy;
    } else {
      data.insert(data.end(), {0, 0});
      x = 0;
      ++y;
    }
  }
  // Half the time the data end with the end-of-picture escape and half the time they just stop
  // after the last row, so both endings are exercised.
  if (random.Next() % 2 == 0) data.insert(data.end(), {0, 1});
  // The table is drawn after the data, 256 entries for RLE8 and 16 for RLE4, and both files share
  // it; the kind uses compression 1 or 2, the twin none.
  const std::vector<ColorQuad> table = RandomTable(random, 1 << depth);
  return {"RLE" + std::to_string(depth),
          BuildBmp(Fields(width, height, depth, depth == 8 ? 1 : 2), {}, table, data),
          BuildBmp(Fields(width, height, depth), {}, table, Join(decoded))};
}

// Writes an OS/2 1.x file by hand: a 14-byte file header with zero size and reserved fields, a
// 12-byte header of 16-bit width, height, planes and bit count, and 3-byte table entries, so the
// data start at 26 + 3 * entries, 794 at 8 bits. Width and height must fit in 16 bits.
KindPair Core(TestRandom& random, int width, int height, int depth) {
  const Rows rows = RandomRows(random, width, height, depth);
  std::vector<ColorQuad> table = depth <= 8 ? RandomTable(random, 1 << depth) : std::vector<ColorQuad>{};
  Bytes kind = {'B', 'M'};
  Put32(kind, 0);
  Put32(kind, 0);
  Put32(kind, static_cast<std::uint32_t>(26 + 3 * table.size()));
  Put32(kind, 12);
  for (const int v : {width, height, 1, depth}) Put16(kind, static_cast<std::uint32_t>(v));
  for (ColorQuad& c : table) {
    kind.insert(kind.end(), {c.blue, c.green, c.red});
    // The core table has no fourth byte, so the twin's entries get alpha 0 to match what is
    // written.
    c.alpha = 0;
  }
  const Bytes data = Join(rows);
  kind.insert(kind.end(), data.begin(), data.end());
  BmpFields twin = Fields(width, height, depth);
  // The core header has no resolution fields; the twin sets both to 3780.
  twin.biXPelsPerMeter = twin.biYPelsPerMeter = 3780;
  return {"OS/2 1.x " + std::to_string(depth), kind, BuildBmp(twin, {}, table, data)};
}

// An OS/2 2.x header of 16 bytes: the fields up to the bit count.
KindPair ShortHeader(TestRandom& random, int width, int height) {
  // Like the core file but with a 16-byte header of 32-bit width and height and 4-byte table
  // entries, so the data start at 14 + 16 + 4 * 256 = 1054.
  const Rows rows = RandomRows(random, width, height, 8);
  std::vector<ColorQuad> table = RandomTable(random, 256);
  table[0] = {1, 2, 3, 4};  // not a compression the library reads
  const Bytes data = Join(rows);
  Bytes kind = {'B', 'M'};
  Put32(kind, 0);
  Put32(kind, 0);
  Put32(kind, static_cast<std::uint32_t>(14 + 16 + 4 * table.size()));
  Put32(kind, 16);
  Put32(kind, static_cast<std::uint32_t>(width));
  Put32(kind, static_cast<std::uint32_t>(height));
  Put16(kind, 1);
  Put16(kind, 8);
  // Entry 0 lands at byte 30, where a 40-byte header keeps biCompression, so a reader taking this
  // header as 40 bytes would meet entry 0's bytes as the compression.
  for (const ColorQuad& c : table) kind.insert(kind.end(), {c.blue, c.green, c.red, c.alpha});
  kind.insert(kind.end(), data.begin(), data.end());
  BmpFields twin = Fields(width, height, 8);
  twin.biXPelsPerMeter = twin.biYPelsPerMeter = 3780;
  return {"OS/2 2.x 16-byte header", kind, BuildBmp(twin, {}, table, data)};
}

KindPair TwoBit(TestRandom& random, int width, int height) {
  // Each 2-bit row byte holds four pixels, leftmost in the high bits; the twin copies every index
  // into a 4-bit row, so pixel x = 5 comes from byte 1 shifted right by 4. Bits past the last
  // pixel are not copied.
  const Rows rows = RandomRows(random, width, height, 2);
  Rows plain(rows.size(), Bytes(StoredRowBytes(width, 4), 0));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int x = 0; x < width; ++x)
      SetIndex(plain[r], 4, x, (rows[r][static_cast<std::size_t>(x / 4)] >> (6 - 2 * (x % 4))) & 3);
  // Both files share a 4-entry table; the 4-bit twin uses only indices 0 to 3.
  const std::vector<ColorQuad> table = RandomTable(random, 4);
  return {"2-bit", BuildBmp(Fields(width, height, 2), {}, table, Join(rows)),
          BuildBmp(Fields(width, height, 4), {}, table, Join(plain))};
}

}  // namespace

// Returns 19 pairs in a fixed order: top-down at 1, 4, 8, 16, 24, 32 bits (0-5), five bit-field
// layouts (6-10), RLE8 and RLE4 (11, 12), OS/2 1.x at 1, 4, 8, 24 bits (13-16), 2-bit (17) and the
// 16-byte header (18). Callers pick pairs by these positions.
std::vector<KindPair> MakeKindPairs(std::uint32_t seed, int width, int height) {
  TestRandom random(seed);
  std::vector<KindPair> pairs;
  for (const int depth : {1, 4, 8, 16, 24, 32}) pairs.push_back(TopDown(random, width, height, depth));
  pairs.push_back(BitFields(random, width, height, {0xFF0000, 0xFF00, 0xFF}, "8-8-8"));
  pairs.push_back(BitFields(random, width, height, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, "8-8-8-8"));
  pairs.push_back(BitFields(random, width, height, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000u}, "10-10-10-2"));
  pairs.push_back(BitFields(random, width, height, {0xF800, 0x7E0, 0x1F}, "5-6-5"));
  pairs.push_back(BitFields(random, width, height, {0xFFFFF000u, 0, 0xF}, "20-0-4"));
  for (const int depth : {8, 4}) pairs.push_back(Rle(random, width, height, depth));
  for (const int depth : {1, 4, 8, 24}) pairs.push_back(Core(random, width, height, depth));
  pairs.push_back(TwoBit(random, width, height));
  pairs.push_back(ShortHeader(random, width, height));
  return pairs;
}

}  // namespace quendral::test
