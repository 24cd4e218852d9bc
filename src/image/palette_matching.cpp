// Nearest-colour matching against the colour table, and the grey table.
#include <algorithm>
#include <array>
#include <iterator>

#include "image/bitmap_image.h"
#include "image/palette_matcher.h"
#include "platform/memory.h"

namespace quendral {
namespace {

constexpr int kNoDistance = 999999;  // above the largest distance, 3 x 255^2

// 0, 1, ..., 255: the whole table as a list of candidates.
constexpr std::array<std::uint8_t, 256> kEveryIndex = [] {
  std::array<std::uint8_t, 256> all{};
  for (int k = 0; k < 256; ++k) all[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k);
  return all;
}();

int SquaredDistance(const ColorQuad& entry, const ColorQuad& colour) {
  const int red = entry.red - colour.red;
  const int green = entry.green - colour.green;
  const int blue = entry.blue - colour.blue;
  return red * red + green * green + blue * blue;
}

// Runs `work` over [0, count) through `run`, or on this thread alone.
void RunAll(const PaletteMatcher::RunParts& run, int count,
            const std::function<void(int, int)>& work) {
  if (run)
    run(count, work);
  else
    work(0, count);
}

// While blocks are sorted in parts, a block of two candidates has the code
// second << 8 | first (first < second, so at least 256), one of more this;
// their planes and answers are numbered after.
constexpr std::uint16_t kManyCandidates = 0xFFFF;

}  // namespace

std::uint8_t BitmapImage::NearestPaletteIndex(const ColorQuad& colour) const {
  const int count = ColorCount();
  int best = kNoDistance;
  std::uint8_t result = 0;
  for (int k = 0; k < count; ++k) {
    const int d = SquaredDistance(PaletteEntry(k), colour);
    if (d < best) {
      best = d;
      result = static_cast<std::uint8_t>(k);
    }
    if (best == 0) break;
  }
  return result;
}

bool BitmapImage::FillGrayPalette() {
  if (depth_ != 1 && depth_ != 4 && depth_ != 8) return false;
  const int count = ColorCount();
  const int step = depth_ == 1 ? 255 : 255 / (count - 1);
  for (int k = 0; k < count; ++k) {
    const auto v = static_cast<std::uint8_t>(k * step);
    SetPaletteEntry(k, ColorQuad{v, v, v, 0});
  }
  return true;
}

PaletteMatcher::PaletteMatcher(const BitmapImage& image) {
  // Without a table every candidate is white, so one white entry gives the
  // same answers as scanning them all (index 0 throughout).
  const bool indexed = image.Palette() != nullptr && IsIndexedDepth(image.Depth());
  if (indexed) {
    Take(image.Palette(), image.ColorCount());
  } else {
    Take(&kWhite, 1);
  }
}

PaletteMatcher::PaletteMatcher(const ColorQuad* table, int count) { Take(table, count); }

void PaletteMatcher::Take(const ColorQuad* table, int count) {
  count_ = count;
  for (int k = 0; k < count_; ++k) {
    red_[k] = table[k].red;
    green_[k] = table[k].green;
    blue_[k] = table[k].blue;
  }
  std::fill(std::begin(keys_), std::end(keys_), kEmpty);
  greyTable_ = TakeGreyTable();
}

// A grey entry v is at distance 3v^2 - 2v(red + green + blue) plus the
// colour's own squared length from a colour, so among greys alone the
// order of the distances, ties included, depends on the sum s alone: any
// colour with that sum has the same first nearest entry. That distance
// falls as v nears s / 3 from either side, so the nearest is the nearest
// level the table has at or below s / 3 or the one at or above it, and
// among entries of one level the first.
bool PaletteMatcher::TakeGreyTable() {
  int firstOf[256];
  std::fill(std::begin(firstOf), std::end(firstOf), -1);
  for (int k = 0; k < count_; ++k) {
    if (red_[k] != green_[k] || green_[k] != blue_[k]) return false;
    if (firstOf[red_[k]] < 0) firstOf[red_[k]] = k;
  }
  // The nearest level the table has at or below, and at or above, each
  // level; -1 and 256 where there is none.
  int below[256], above[256];
  for (int v = 0, last = -1; v < 256; ++v) below[v] = last = firstOf[v] >= 0 ? v : last;
  for (int v = 255, next = 256; v >= 0; --v) above[v] = next = firstOf[v] >= 0 ? v : next;
  for (int sum = 0; sum <= 3 * 255; ++sum) {
    const int low = below[sum / 3];
    const int high = above[(sum + 2) / 3];
    int answer;
    if (low < 0) {
      answer = firstOf[high];
    } else if (high > 255) {
      answer = firstOf[low];
    } else {
      const int lowDistance = 3 * low * low - 2 * low * sum;
      const int highDistance = 3 * high * high - 2 * high * sum;
      answer = lowDistance < highDistance   ? firstOf[low]
               : highDistance < lowDistance ? firstOf[high]
                                            : std::min(firstOf[low], firstOf[high]);
    }
    bySum_[sum] = static_cast<std::uint8_t>(answer);
  }
  return true;
}

void PaletteMatcher::Remember(std::uint32_t slot, std::uint32_t key, const ColorQuad& colour) {
  keys_[slot] = key;
  ++searches_;
  if (count_ >= kCellsMinEntries && searches_ == kCellsAfterSearches && !cellStart_) BuildCells();
  if (searches_ == kGridAfterSearches && !gridTried_) BuildGrid();
  indices_[slot] = cellStart_ ? ScanCell(colour) : Scan(colour);
}

void PaletteMatcher::MatchRun(const ColorQuad* in, std::uint8_t* out, int count) {
  if (greyTable_) {
    for (int i = 0; i < count; ++i) out[i] = bySum_[in[i].red + in[i].green + in[i].blue];
  } else if (blockCodes_) {
    const BlockTable blocks = Blocks();
    for (int i = 0; i < count; ++i) out[i] = blocks.Match(in[i]);
  } else {
    for (int i = 0; i < count; ++i) out[i] = Match(in[i]);
  }
}

void PaletteMatcher::ExpectManyColours(const RunParts& run) {
  if (!greyTable_ && !gridTried_) BuildGrid(run);
}

// For each cell, an entry is a candidate unless the nearest point of the
// cell to it is farther from it than the farthest point of the cell is from
// some other entry. Such an entry is strictly farther than that other entry
// from every colour in the cell, so it can neither be nearest nor tie for
// nearest; the first nearest among the candidates, in index order, is
// therefore the first nearest of the whole table.
// Cell `cell`'s candidates, as bits k of set[k / 64].
void PaletteMatcher::CellCandidates(int cell, std::uint64_t* set) const {
  const std::int32_t* channel[3] = {red_, green_, blue_};
  std::int32_t nearest[256];
  // The lowest red, green and blue of the cell; each spans 16 levels.
  constexpr int kMask = (1 << kCellBits) - 1;
  const int low[3] = {(cell >> (2 * kCellBits)) << kCellShift,
                      ((cell >> kCellBits) & kMask) << kCellShift, (cell & kMask) << kCellShift};
  std::int32_t bound = kNoDistance;
  for (int k = 0; k < count_; ++k) {
    std::int32_t near = 0, far = 0;
    for (int c = 0; c < 3; ++c) {
      const std::int32_t value = channel[c][k];
      const std::int32_t lo = low[c], hi = low[c] + (1 << kCellShift) - 1;
      const std::int32_t gap = value < lo ? lo - value : (value > hi ? value - hi : 0);
      const std::int32_t span = std::max(value - lo, hi - value);
      near += gap * gap;
      far += span * span;
    }
    nearest[k] = near;
    bound = std::min(bound, far);
  }
  std::fill_n(set, 4, std::uint64_t{0});
  for (int k = 0; k < count_; ++k)
    if (nearest[k] <= bound) set[k / 64] |= std::uint64_t{1} << (k % 64);
}

void PaletteMatcher::BuildCells(const RunParts& run) {
  std::unique_ptr<std::uint32_t[]> starts = AllocateArray<std::uint32_t>(kCells + 1);
  std::unique_ptr<std::uint8_t[]> entries = AllocateArray<std::uint8_t>(
      static_cast<std::size_t>(kCells) * static_cast<std::size_t>(count_));
  if (!starts || !entries) return;  // the whole table is searched, as before
  // Each cell's candidates are found as a set of 256 bits, then written
  // together in cell order: the entries' pages that no cell needs are never
  // touched.
  const std::unique_ptr<std::uint64_t[]> sets = AllocateArray<std::uint64_t>(4 * kCells);
  if (!sets) return;
  RunAll(run, kCells, [&](int begin, int end) {
    for (int cell = begin; cell < end; ++cell) CellCandidates(cell, sets.get() + 4 * cell);
  });
  std::uint32_t used = 0;
  for (int cell = 0; cell < kCells; ++cell) {
    starts[cell] = used;
    for (int k = 0; k < count_; ++k)
      if ((sets[4 * cell + k / 64] >> (k % 64)) & 1u) entries[used++] = static_cast<std::uint8_t>(k);
  }
  starts[kCells] = used;
  cellStart_ = std::move(starts);
  cellEntries_ = std::move(entries);
}

// A block's colours all have the same first nearest entry when the corners
// of a box around the block do: the points with a given first nearest entry
// are those on the right side of one plane for each other entry (strictly
// for the lower indices), and a box all of whose corners lie on the right
// side of a plane lies there whole. The box of block (r, g, b) runs from
// 4r to 4r + 4 on each side, so neighbouring blocks share corners and the
// corners are the 65 x 65 x 65 points of a lattice. Other blocks keep the
// entries that can be nearest somewhere in them: those the cells' rule
// keeps, less any that one of the corners' answers beats on the whole
// block (by the same planes).
void PaletteMatcher::BuildGrid(const RunParts& run) {
  gridTried_ = true;
  if (!cellStart_) BuildCells(run);
  if (!cellStart_) return;  // without memory for the cells, none for the grid
  const std::unique_ptr<std::uint8_t[]> corners = CornerAnswers(run);
  std::unique_ptr<std::uint16_t[]> codes = AllocateArray<std::uint16_t>(kBlocks);
  GridCodes grid;
  if (!corners || !codes || !grid.Prepare() || !CodeBlocks(corners.get(), codes.get(), grid, run))
    return;
  std::unique_ptr<std::uint8_t[]> answers =
      AllocateArray<std::uint8_t>(static_cast<std::size_t>(grid.answered) * 64 + 1);
  if (!answers) return;
  RunAll(run, static_cast<int>(grid.answered), [&](int begin, int end) {
    std::uint8_t scratch[256];
    for (int n = begin; n < end; ++n) {
      const int block = static_cast<int>(grid.answeredBlocks[n]);
      const int count = BlockCandidates(corners.get(), block, scratch);
      const int red = (block >> 12) << kBlockShift, green = ((block >> 6) & 63) << kBlockShift,
                blue = (block & 63) << kBlockShift;
      for (int k = 0; k < 64; ++k)
        answers[static_cast<std::size_t>(n) * 64 + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(ScanCandidates(scratch, count, red + (k >> 4),
                                                     green + ((k >> 2) & 3), blue + (k & 3)));
    }
  });
  blockCodes_ = std::move(codes);
  planes_ = std::move(grid.planes);
  lastPlane_ = grid.nextPlane - 1;
  cornerAnswers_ = std::move(answers);
}

namespace {

constexpr int kCornerSide = 65;  // a block's box corners: 4r .. 4r + 4 on each side

std::uint8_t CornerAt(const std::uint8_t* corners, int r, int g, int b) {
  return corners[(static_cast<std::size_t>(r) * kCornerSide + g) * kCornerSide + b];
}

}  // namespace

std::unique_ptr<std::uint8_t[]> PaletteMatcher::CornerAnswers(const RunParts& run) const {
  static_assert(kCornerSide == kBlockSide + 1, "a corner on each side of every block");
  std::unique_ptr<std::uint8_t[]> corners =
      AllocateArray<std::uint8_t>(static_cast<std::size_t>(kCornerSide) * kCornerSide * kCornerSide);
  if (!corners) return corners;
  RunAll(run, kCornerSide, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      std::uint8_t* at = corners.get() + static_cast<std::size_t>(r) * kCornerSide * kCornerSide;
      for (int g = 0; g < kCornerSide; ++g)
        for (int b = 0; b < kCornerSide; ++b)
          *at++ = static_cast<std::uint8_t>(
              NearestToPoint(r << kBlockShift, g << kBlockShift, b << kBlockShift));
    }
  });
  return corners;
}

// Whether entry j is nearer than entry k (or as near, j first) to every
// colour of the block whose lowest corner is `low`: the difference of
// their squared distances is linear in each channel, so its largest value
// lies at a corner.
bool PaletteMatcher::BeatenInBlock(int k, int j, const int* low) const {
  constexpr int kBlockSize = 1 << kBlockShift;
  const std::int32_t* channel[3] = {red_, green_, blue_};
  std::int32_t most = 0;
  for (int c = 0; c < 3; ++c) {
    const std::int32_t step = channel[c][k] - channel[c][j];
    const std::int32_t at = step > 0 ? low[c] + kBlockSize - 1 : low[c];
    most += step * (2 * at - channel[c][j] - channel[c][k]);
  }
  return most < 0 || (most == 0 && j < k);
}

// The candidates of a mixed block, into `out` (when given); their number.
int PaletteMatcher::BlockCandidates(const std::uint8_t* corners, int block, std::uint8_t* out) const {
  constexpr int kBlockSize = 1 << kBlockShift;
  const std::int32_t* channel[3] = {red_, green_, blue_};
  const int r = block >> 12, g = (block >> 6) & 63, b = block & 63;
  const int low[3] = {r << kBlockShift, g << kBlockShift, b << kBlockShift};
  int rivals[8];
  int rivalCount = 0;
  for (int k = 0; k < 8; ++k) {
    const int answer = CornerAt(corners, r + (k >> 2), g + ((k >> 1) & 1), b + (k & 1));
    if (std::find(rivals, rivals + rivalCount, answer) == rivals + rivalCount)
      rivals[rivalCount++] = answer;
  }
  const int cell = CellOf(low[0], low[1], low[2]);
  const std::uint32_t first = cellStart_[cell], end = cellStart_[cell + 1];
  std::int32_t nearest[256];
  std::int32_t bound = kNoDistance;
  for (std::uint32_t n = first; n < end; ++n) {
    const int k = cellEntries_[n];
    std::int32_t near = 0, far = 0;
    for (int c = 0; c < 3; ++c) {
      const std::int32_t value = channel[c][k];
      const std::int32_t lo = low[c], hi = low[c] + kBlockSize - 1;
      const std::int32_t gap = value < lo ? lo - value : (value > hi ? value - hi : 0);
      const std::int32_t span = std::max(value - lo, hi - value);
      near += gap * gap;
      far += span * span;
    }
    nearest[n - first] = near;
    bound = std::min(bound, far);
  }
  int found = 0;
  for (std::uint32_t n = first; n < end; ++n) {
    if (nearest[n - first] > bound) continue;
    const int k = cellEntries_[n];
    bool beaten = false;
    for (int m = 0; m < rivalCount && !beaten; ++m) beaten = rivals[m] != k && BeatenInBlock(k, rivals[m], low);
    if (beaten) continue;
    if (out != nullptr) out[found] = static_cast<std::uint8_t>(k);
    ++found;
  }
  return found;
}

bool PaletteMatcher::GridCodes::Prepare() {
  recentPairs = AllocateArray<std::uint16_t>(1u << kRecentBits);
  // Only the planes and answers made are touched, so these take memory
  // as they are filled.
  planes = AllocateArray<BorderPlane>(kCodes);
  answeredBlocks = AllocateArray<std::uint32_t>(kCodes - 256);
  if (!recentPairs || !planes || !answeredBlocks) return false;
  std::fill_n(recentPairs.get(), 1u << kRecentBits, std::uint16_t{0});
  for (std::uint32_t k = 0; k < 256; ++k) {
    const auto answer = static_cast<std::uint8_t>(k);
    planes[k] = BorderPlane{0, 0, 0, 0, {answer, answer}};
  }
  return true;
}

// The code of a block with exactly two candidates: the plane between them,
// or the plane of a recent block with the same two (found by a small table
// of recent pairs).
std::uint16_t PaletteMatcher::PlaneCode(int first, int second, GridCodes& grid) const {
  const std::uint32_t key = static_cast<std::uint32_t>(first << 8 | second);
  const std::uint32_t slot = (key * 2654435761u) >> (32 - GridCodes::kRecentBits);
  const std::uint32_t recent = grid.recentPairs[slot];
  if (recent != 0 && grid.planes[recent].entries[0] == first &&
      grid.planes[recent].entries[1] == second)
    return static_cast<std::uint16_t>(recent);
  const std::int32_t lengths = red_[second] * red_[second] + green_[second] * green_[second] +
                               blue_[second] * blue_[second] - red_[first] * red_[first] -
                               green_[first] * green_[first] - blue_[first] * blue_[first];
  grid.planes[grid.nextPlane] = BorderPlane{
      2 * (red_[second] - red_[first]), 2 * (green_[second] - green_[first]),
      2 * (blue_[second] - blue_[first]), lengths,
      {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)}};
  grid.recentPairs[slot] = static_cast<std::uint16_t>(grid.nextPlane);
  return static_cast<std::uint16_t>(grid.nextPlane++);
}

// Blocks whose corners agree take that answer; of those whose corners
// disagree, a block with one candidate left is answered by the table all
// the same, and the others are left with their pair of candidates, or
// kManyCandidates. Blocks first .. end - 1.
void PaletteMatcher::SortBlocks(const std::uint8_t* corners, int first, int end,
                                std::uint16_t* codes) const {
  std::uint8_t scratch[256];
  for (int block = first; block < end; ++block) {
    const int r = block >> 12, g = (block >> 6) & 63, b = block & 63;
    const std::uint8_t answer = CornerAt(corners, r, g, b);
    bool single = true;
    for (int k = 1; k < 8 && single; ++k)
      single = CornerAt(corners, r + (k >> 2), g + ((k >> 1) & 1), b + (k & 1)) == answer;
    if (single) {
      codes[block] = answer;
      continue;
    }
    const int count = BlockCandidates(corners, block, scratch);
    codes[block] = count == 1   ? scratch[0]
                   : count == 2 ? static_cast<std::uint16_t>(scratch[1] << 8 | scratch[0])
                                : kManyCandidates;
  }
}

// The blocks sorted in parts, then, in block order, one with two
// candidates gets a plane and one with more gets its answers. The planes
// are numbered up from 256 and the answered blocks down from 65535; false
// for a table too intricate for the codes to hold, or whose answered
// blocks would take more than 2 MiB, which is left to the cells.
bool PaletteMatcher::CodeBlocks(const std::uint8_t* corners, std::uint16_t* codes,
                                GridCodes& grid, const RunParts& run) const {
  constexpr int kSlice = kBlockSide * kBlockSide;  // the blocks of one red
  RunAll(run, kBlockSide, [&](int begin, int end) {
    SortBlocks(corners, begin * kSlice, end * kSlice, codes);
  });
  for (int block = 0; block < kBlocks; ++block) {
    const std::uint16_t sorted = codes[block];
    if (sorted < 256) continue;
    if (grid.nextPlane + grid.answered == GridCodes::kCodes ||
        grid.answered == GridCodes::kMostAnswered)
      return false;
    if (sorted == kManyCandidates) {
      grid.answeredBlocks[grid.answered++] = static_cast<std::uint32_t>(block);
      codes[block] = static_cast<std::uint16_t>(GridCodes::kCodes - grid.answered);
    } else {
      codes[block] = PlaneCode(sorted & 255, sorted >> 8, grid);
    }
  }
  return true;
}

int PaletteMatcher::NearestToPoint(int red, int green, int blue) const {
  if (red > 255 || green > 255 || blue > 255) {
    // Outside every cell: the whole table.
    return ScanCandidates(kEveryIndex.data(), count_, red, green, blue);
  }
  const int cell = CellOf(red, green, blue);
  const std::uint32_t first = cellStart_[cell];
  return ScanCandidates(cellEntries_.get() + first, static_cast<int>(cellStart_[cell + 1] - first),
                        red, green, blue);
}

int PaletteMatcher::ScanCandidates(const std::uint8_t* candidates, int count, int red, int green,
                                   int blue) const {
  int best = kNoDistance;
  int result = 0;
  for (int n = 0; n < count; ++n) {
    const int k = candidates[n];
    const int dr = red_[k] - red;
    const int dg = green_[k] - green;
    const int db = blue_[k] - blue;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      result = k;
      if (d == 0) break;
    }
  }
  return result;
}

std::uint8_t PaletteMatcher::ScanCell(const ColorQuad& colour) const {
  const int cell =
      CellOf(colour.red, colour.green, colour.blue);
  const std::uint32_t first = cellStart_[cell];
  return static_cast<std::uint8_t>(ScanCandidates(cellEntries_.get() + first,
                                                  static_cast<int>(cellStart_[cell + 1] - first),
                                                  colour.red, colour.green, colour.blue));
}

std::uint8_t PaletteMatcher::Scan(const ColorQuad& colour) const {
  return static_cast<std::uint8_t>(
      ScanCandidates(kEveryIndex.data(), count_, colour.red, colour.green, colour.blue));
}

}  // namespace quendral
