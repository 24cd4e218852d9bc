#include "pipeline/rescale_rows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bmp/headers.h"
#include "bmp/row_decoder.h"
#include "bmp/row_loops.h"
#include "ops/scale_plan.h"
#include "ops/scale_rows.h"
#include "platform/memory.h"

namespace quendral {
namespace {


// Source rows up to this many pixels are decoded whole; wider ones are
// held as stored, in pieces of kHeldPixels as the input gives them, and
// decoded where a piece of the target needs them. Rows the input does not
// give are white and take no memory of their width.
constexpr int kWholeRowPixels = 1 << 17;
constexpr int kHeldPixels = 1 << 16;
// Target columns made at once, and the source pixels such a piece may
// read from a row held as stored.
constexpr int kTargetPiece = kRescalePiece;
constexpr int kSourceSpan = 1 << 16;
// Target rows up to this wide keep every piece's column table (24 bytes a
// column) from row to row.
constexpr int kKeptColumns = 1 << 17;
// Room past a span for the vector loads' reach.
constexpr int kSpanSlack = 16;
// The most target rows made in one batch, and the source rows such a batch
// holds: two for each, and the bottom row.
constexpr int kMostBatchRows = 16;
constexpr int kMostBatchSlots = 2 * kMostBatchRows + 2;

// One source row as the window holds it.
struct SourceRow {
  int row = -1;
  std::unique_ptr<ColorQuad[]> pixels;  // decoded whole
  HeldRow held;                         // or held as stored
  bool white = false;                   // held: the file did not give it
  ColorQuad fill = kWhite;              // held: the pixel of pieces not held
  // In batches: the stored row, whether it awaits decoding, whether the
  // file gave it, and the last batch that read it.
  std::unique_ptr<std::uint8_t[]> stored;
  bool pending = false;
  bool given = false;
  int batch = -1;
};

// The source rows a target row reads; rows read on the way to them are
// dropped undecoded. Narrow rows arrive many at a time through one chunk,
// as the whole-picture reader takes them, and are decoded whole.
class SourceWindow {
 public:
  SourceWindow(RowSource& source, const StoredRowDecoder& decoder)
      : source_(source), reader_(source.reader()), decoder_(decoder), next_(source.height() - 1),
        held_(source.width() > kWholeRowPixels) {}

  // `newHeight` rows are made from the source's.
  bool Prepare(int newHeight);
  // Source row `row`, keeping row `keep` if it is held. Rows are asked for
  // from the bottom up; null for a row already passed (which the mapping of
  // target rows never asks for) or when a read failed.
  const SourceRow* Fetch(int row, int keep);
  // Pixels first .. first + span - 1 of a fetched row, decoded into
  // `buffer` (room for span + kSpanSlack) where the row is held as stored.
  const ColorQuad* Pixels(const SourceRow& row, int first, int span, ColorQuad* buffer) const;

  // Rows taken in batches instead of fetched: `slots` rows held, each read
  // alone as stored and decoded with the rest of its batch on many
  // threads. Rows decoded whole only.
  bool PrepareBatches(int slots);  // at most kMostBatchSlots
  void StartBatch() { ++batch_; }
  // Source row `row` for the current batch, as Fetch, its pixels made by
  // DecodeBatch.
  const SourceRow* Claim(int row);
  void DecodeBatch(WorkShare& share);

 private:
  const std::uint8_t* NextStoredRow(bool* given = nullptr);
  void TakeHeldRow(SourceRow& slot);
  // Passes over the rows the file gives before `row`, from a row's start.
  void PassOverTo(int row) {
    if (next_ > row) source_.PassOverRows(next_ - row);
    next_ = std::min(next_, row);
  }

  RowSource& source_;
  const BmpRowReader& reader_;
  const StoredRowDecoder& decoder_;
  // A source this many times as tall as the target or more is sparse.
  static constexpr int kSparseRows = 3;
  int next_;  // the next source row the file gives
  bool held_;
  bool sparse_ = false;
  std::size_t rowsPerChunk_ = 0, chunkRows_ = 0, chunkGiven_ = 0, chunkNext_ = 0;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::vector<SourceRow> slots_ = std::vector<SourceRow>(2);
  int batch_ = 0;
};

bool SourceWindow::Prepare(int newHeight) {
  if (held_) return true;
  const std::size_t width = static_cast<std::size_t>(reader_.width());
  rowsPerChunk_ = rows::RowsPerTransfer(reader_.stride(), reader_.height());
  // Where most source rows are not read at all, each pair the target reads
  // is read alone and the rows between are passed over (sought past in a
  // file) rather than read in chunks.
  sparse_ = reader_.height() >= kSparseRows * std::int64_t{newHeight};
  if (sparse_) rowsPerChunk_ = std::min<std::size_t>(rowsPerChunk_, 2);
  chunk_ = AllocateArray<std::uint8_t>(rowsPerChunk_ * reader_.stride());
  slots_[0].pixels = AllocateArray<ColorQuad>(width);
  slots_[1].pixels = AllocateArray<ColorQuad>(width);
  return chunk_ && slots_[0].pixels && slots_[1].pixels;
}

bool SourceWindow::PrepareBatches(int slots) {
  slots_ = std::vector<SourceRow>(static_cast<std::size_t>(slots));
  for (SourceRow& slot : slots_) {
    slot.pixels = AllocateArray<ColorQuad>(static_cast<std::size_t>(reader_.width()));
    slot.stored = AllocateArray<std::uint8_t>(reader_.stride());
    if (!slot.pixels || !slot.stored) return false;
  }
  return true;
}

// A batch reads at most as many rows as there are slots less one, and
// rows are asked for from the bottom up, so a slot that this batch has
// not used holds a row no later batch asks for.
const SourceRow* SourceWindow::Claim(int row) {
  for (SourceRow& slot : slots_) {
    if (slot.row != row) continue;
    slot.batch = batch_;
    return &slot;
  }
  if (row > next_) return nullptr;
  const auto free = std::find_if(slots_.begin(), slots_.end(),
                                 [this](const SourceRow& slot) { return slot.batch != batch_; });
  if (free == slots_.end()) return nullptr;
  PassOverTo(row);
  --next_;
  free->row = row;
  free->batch = batch_;
  free->pending = true;
  free->given = source_.ReadRows(free->stored.get(), 1) == 1;
  return source_.failed() ? nullptr : &*free;
}

void SourceWindow::DecodeBatch(WorkShare& share) {
  SourceRow* pending[kMostBatchSlots];
  int count = 0;
  for (SourceRow& slot : slots_)
    if (slot.pending && count < kMostBatchSlots) pending[count++] = &slot;
  share.RunRows(count, [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      SourceRow& slot = *pending[k];
      if (slot.given) {
        decoder_.Decode(slot.stored.get(), slot.pixels.get());
      } else {
        std::fill_n(slot.pixels.get(), reader_.width(), kWhite);
      }
      slot.pending = false;
    }
  });
}

const SourceRow* SourceWindow::Fetch(int row, int keep) {
  for (const SourceRow& slot : slots_)
    if (slot.row == row) return &slot;
  if (row > next_) return nullptr;
  SourceRow& slot = slots_[slots_[0].row == keep ? 1 : 0];
  slot.row = row;
  if (held_) {
    PassOverTo(row);
    --next_;
    TakeHeldRow(slot);
  } else {
    while (next_ > row && (!sparse_ || chunkNext_ < chunkRows_)) NextStoredRow();
    PassOverTo(row);
    bool given = false;
    const std::uint8_t* stored = NextStoredRow(&given);
    if (given) {
      decoder_.Decode(stored, slot.pixels.get());
    } else {
      std::fill_n(slot.pixels.get(), reader_.width(), kWhite);
    }
  }
  return source_.failed() ? nullptr : &slot;
}

void SourceWindow::TakeHeldRow(SourceRow& slot) {
  const int pieces = (reader_.width() - 1) / kHeldPixels + 1;
  slot.white = !source_.HoldRow(slot.held, DataBytes(kHeldPixels, reader_.depth()), pieces);
  slot.fill = kWhite;
  if (reader_.depth() == 16) {
    std::uint8_t word[2];
    StoreLittleEndian16(word, reader_.fillWord());
    decoder_.DecodePixels(word, &slot.fill, 1);
  }
}

const ColorQuad* SourceWindow::Pixels(const SourceRow& row, int first, int span,
                                      ColorQuad* buffer) const {
  if (!held_) return row.pixels.get() + first;
  // From a byte: 1- and 4-bit pixels share theirs.
  const int start = first & ~7;
  const int end = std::min(first + span, reader_.width());
  for (int at = start; at < end;) {
    const int piece = at / kHeldPixels;
    const int stop = std::min(end, (piece + 1) * kHeldPixels);
    const std::uint8_t* stored = row.white ? nullptr : row.held.Piece(piece);
    if (stored == nullptr) {
      std::fill(buffer + (at - start), buffer + (stop - start), row.fill);
    } else {
      decoder_.DecodePixels(stored + DataBytes(at - piece * kHeldPixels, reader_.depth()),
                            buffer + (at - start), stop - at);
    }
    at = stop;
  }
  return buffer + (first - start);
}

const std::uint8_t* SourceWindow::NextStoredRow(bool* given) {
  if (chunkNext_ == chunkRows_) {
    chunkRows_ = std::min(rowsPerChunk_, static_cast<std::size_t>(next_) + 1);
    chunkGiven_ = source_.ReadRows(chunk_.get(), chunkRows_);
    chunkNext_ = 0;
  }
  if (given != nullptr) *given = chunkNext_ < chunkGiven_;
  --next_;
  return chunk_.get() + chunkNext_++ * reader_.stride();
}

// The rows of the target, made in pieces of columns: the table of where
// each column reads, the source pixels a piece reads, and the piece's
// pixels and stored bytes.
class TargetPieces {
 public:
  // Rows are shared on `share` when `shared`.
  TargetPieces(const SourceWindow& window, int oldWidth, int newWidth, bool heldRows,
               WorkShare& share, bool shared)
      : window_(window), oldWidth_(oldWidth), newWidth_(newWidth), heldRows_(heldRows),
        share_(share), shared_(shared) {}

  bool Prepare();
  // Target row j from its source rows (`lower` null for the last row,
  // made along `upper` alone), to `next` piece by piece.
  bool MakeRow(const SourceRow& upper, const SourceRow* lower, double fy, int j, PixelStage& next);
  // The table of a row made whole in one piece, as batches make rows.
  const ScaleColumns& RowTable() { return PieceTable(0, 0); }

 private:
  // The table of piece `index`, from column `first`, as wide as the
  // source it reads allows: made once for every row where the whole row's
  // tables fit kKeptColumns, else made again for each row in one table.
  const ScaleColumns& PieceTable(int index, int first);
  bool MakeTable(ScaleColumns& columns, int first) const;

  const SourceWindow& window_;
  int oldWidth_, newWidth_;
  bool heldRows_;
  WorkShare& share_;
  bool shared_;
  std::vector<std::unique_ptr<ScaleColumns>> tables_;
  std::unique_ptr<ColorQuad[]> spans_[2];
  std::unique_ptr<ColorQuad[]> target_;
};

bool TargetPieces::Prepare() {
  const std::size_t piece = static_cast<std::size_t>(std::min(newWidth_, kTargetPiece));
  target_ = AllocateArray<ColorQuad>(piece);
  if (!target_) return false;
  if (!heldRows_) return true;
  for (auto& span : spans_) {
    span = AllocateArray<ColorQuad>(kSourceSpan + kSpanSlack);
    if (!span) return false;
    std::fill_n(span.get(), kSourceSpan + kSpanSlack, kWhite);
  }
  return true;
}

bool TargetPieces::MakeTable(ScaleColumns& columns, int first) const {
  int count = std::min(kTargetPiece, newWidth_ - first);
  if (heldRows_ && newWidth_ > 1 && oldWidth_ > newWidth_) {
    const double perColumn = static_cast<double>(oldWidth_ - 1) / (newWidth_ - 1);
    count = std::max(1, std::min(count, static_cast<int>((kSourceSpan - 16) / perColumn)));
  }
  while (true) {
    if (!columns.Prepare(oldWidth_, newWidth_, first, count)) return false;
    if (!heldRows_ || columns.span() <= kSourceSpan || count == 1) return true;
    count /= 2;
  }
}

const ScaleColumns& TargetPieces::PieceTable(int index, int first) {
  const bool keep = newWidth_ <= kKeptColumns;
  const std::size_t slot = keep ? static_cast<std::size_t>(index) : 0;
  if (slot < tables_.size() && (keep || tables_[slot]->first() == first)) return *tables_[slot];
  if (slot == tables_.size()) tables_.push_back(std::make_unique<ScaleColumns>());
  if (!MakeTable(*tables_[slot], first)) throw std::bad_alloc();
  return *tables_[slot];
}

bool TargetPieces::MakeRow(const SourceRow& upper, const SourceRow* lower, double fy, int j,
                           PixelStage& next) {
  int count = 0;
  for (int first = 0, index = 0; first < newWidth_; first += count, ++index) {
    const ScaleColumns& columns = PieceTable(index, first);
    count = columns.count() + (columns.hasLast() ? 1 : 0);
    const int sourceFirst = columns.sourceFirst();
    const int span = columns.span();
    const ColorQuad* up = window_.Pixels(upper, sourceFirst, span, spans_[0].get());
    ColorQuad* target = target_.get();
    const ColorQuad* down = lower == nullptr ? nullptr : window_.Pixels(*lower, sourceFirst, span, spans_[1].get());
    // Every target pixel is made alike whatever thread makes it.
    const auto interpolate = [&](int begin, int end) {
      if (down == nullptr) {
        InterpolateLastRow(up, columns, target, begin, end);
      } else {
        InterpolateRow(up, down, fy, columns, target, begin, end);
      }
    };
    if (shared_) {
      share_.Run(count, 8, interpolate);
    } else {
      interpolate(0, count);
    }
    if (!next.Take(target_.get(), j, first, count)) return false;
  }
  return true;
}

// Interpolation is worth sharing where it is most of the work: where the
// target has at least as many pixels as the source, whose rows are decoded
// on one thread.
bool WorthSharing(const RowSource& source, int newWidth, int newHeight) {
  return std::int64_t{newWidth} * newHeight >= std::int64_t{source.width()} * source.height();
}

// Target rows made at once in a batch: as many as about 1 MiB holds with
// the source rows they read (two slots, each a row decoded and as stored,
// for every target row, and two more), at most kMostBatchRows; 0 where
// fewer than two fit, and rows are made one at a time.
constexpr std::int64_t kBatchBytes = std::int64_t{1} << 20;
int BatchRows(const RowSource& source, int newWidth) {
  const std::int64_t slot =
      4 * std::int64_t{source.width()} + static_cast<std::int64_t>(source.stride());
  const std::int64_t rows = (kBatchBytes - 2 * slot) / (2 * slot + 4 * std::int64_t{newWidth});
  return rows < 2 ? 0 : static_cast<int>(std::min<std::int64_t>(kMostBatchRows, rows));
}

}  // namespace

// The parts of the rescale, held apart so that the header names none.
struct RescaleRows::Parts {
  Parts(RowSource& source, int newWidth, int newHeight, WorkShare& share)
      : decoder(source.reader()), window(source, decoder),
        pieces(window, source.width(), newWidth, source.width() > kWholeRowPixels, share,
               share.threads() > 1 && WorthSharing(source, newWidth, newHeight)) {}
  StoredRowDecoder decoder;
  SourceWindow window;
  TargetPieces pieces;
  // Batches of rows, each made whole: the source rows they read decoded,
  // and the rows made, and encoded where the next stage can, on the
  // share's threads. Where there are threads and rows fit one piece.
  bool batched = false;
  int batchRows = 0;
  std::vector<std::unique_ptr<ColorQuad[]>> targets;
};

RescaleRows::RescaleRows(RowSource& source, int newWidth, int newHeight, WorkShare& share)
    : source_(source), newWidth_(newWidth), newHeight_(newHeight), share_(share) {}

RescaleRows::~RescaleRows() = default;

bool RescaleRows::Prepare() {
  parts_ = std::make_unique<Parts>(source_, newWidth_, newHeight_, share_);
  Parts& parts = *parts_;
  if (!parts.decoder.Prepare(std::int64_t{source_.width()} * source_.height()) ||
      !parts.pieces.Prepare())
    return false;
  parts.batchRows = BatchRows(source_, newWidth_);
  parts.batched = share_.threads() > 1 && source_.width() <= kWholeRowPixels &&
                  newWidth_ <= kTargetPiece && parts.batchRows > 0;
  if (!parts.batched) return parts.window.Prepare(newHeight_);
  for (int k = 0; k < parts.batchRows; ++k) {
    parts.targets.push_back(AllocateArray<ColorQuad>(static_cast<std::size_t>(newWidth_)));
    if (!parts.targets.back()) return false;
  }
  return parts.window.PrepareBatches(2 * parts.batchRows + 2);
}

// Target rows bottom-up, as the file stores them: the last row from the
// source's last row, then each row above from the two source rows it maps
// between.
bool RescaleRows::Run(PixelStage& next) {
  if (parts_->batched) return RunBatches(next);
  const int oldHeight = source_.height();
  SourceWindow& window = parts_->window;
  TargetPieces& pieces = parts_->pieces;
  const SourceRow* bottom = window.Fetch(oldHeight - 1, -1);
  if (bottom == nullptr || !pieces.MakeRow(*bottom, nullptr, 0.0, newHeight_ - 1, next)) return false;
  for (int j = newHeight_ - 2; j >= 0; --j) {
    const SourcePosition y = MapPosition(j, oldHeight, newHeight_);
    const int upperRow = ClampIndex(y.whole, oldHeight);
    const int lowerRow = ClampIndex(y.whole + 1, oldHeight);
    const SourceRow* lower = window.Fetch(lowerRow, upperRow);
    const SourceRow* upper = lower == nullptr ? nullptr : window.Fetch(upperRow, lowerRow);
    if (upper == nullptr || !pieces.MakeRow(*upper, lower, y.fraction, j, next)) return false;
  }
  return next.Finish();
}

// The same rows in batches: the rows of a batch claim their source rows in
// order, bottom up, then the source rows are decoded, the target rows
// made and passed on, each step on every thread.
bool RescaleRows::RunBatches(PixelStage& next) {
  const int oldHeight = source_.height();
  SourceWindow& window = parts_->window;
  const ScaleColumns& columns = parts_->pieces.RowTable();
  const int count = columns.count() + (columns.hasLast() ? 1 : 0);
  struct Made {
    const SourceRow* upper;
    const SourceRow* lower;  // null for the last row
    double fy;
  } made[kMostBatchRows];
  ColorQuad* rows[kMostBatchRows];
  for (int j = newHeight_ - 1; j >= 0;) {
    const int batch = std::min(parts_->batchRows, j + 1);
    window.StartBatch();
    for (int k = 0; k < batch; ++k) {
      const int t = j - k;
      rows[k] = parts_->targets[static_cast<std::size_t>(k)].get();
      if (t == newHeight_ - 1) {
        made[k] = Made{window.Claim(oldHeight - 1), nullptr, 0.0};
        if (made[k].upper == nullptr) return false;
        continue;
      }
      const SourcePosition y = MapPosition(t, oldHeight, newHeight_);
      const SourceRow* lower = window.Claim(ClampIndex(y.whole + 1, oldHeight));
      const SourceRow* upper =
          lower == nullptr ? nullptr : window.Claim(ClampIndex(y.whole, oldHeight));
      if (upper == nullptr) return false;
      made[k] = Made{upper, lower, y.fraction};
    }
    window.DecodeBatch(share_);
    share_.RunRows(batch, [&](int begin, int end) {
      // The table's columns count from the first source pixel it reads.
      const int from = columns.sourceFirst();
      for (int k = begin; k < end; ++k) {
        const ColorQuad* up = made[k].upper->pixels.get() + from;
        if (made[k].lower == nullptr) {
          InterpolateLastRow(up, columns, rows[k], 0, count);
        } else {
          InterpolateRow(up, made[k].lower->pixels.get() + from, made[k].fy, columns, rows[k], 0,
                         count);
        }
      }
    });
    if (!next.TakeRows(rows, j, batch, newWidth_, share_)) return false;
    j -= batch;
  }
  return next.Finish();
}

}  // namespace quendral
