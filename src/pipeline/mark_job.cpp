/*
 * Streams a picture through a stage that marks its stored bytes in place, so the output keeps the
 * input's depth, stride and palette. Plan sizes the output file from the source's own width,
 * height and depth. Prepare builds the marker stage and the piece stream. Run drives the stream
 * through the stage into the writer.
 */
#include "pipeline/mark_job.h"

#include <optional>

#include "pipeline/piece_stream.h"
#include "pipeline/row_job.h"
#include "pipeline/row_marker.h"

namespace quendral {
namespace {

// Marking works on the stored bytes in place: every pixel stays at its
// depth and place, so decoding and encoding would give the same bytes.
class MarkStage final : public PieceStage {
 public:
  explicit MarkStage(const BmpRowReader& reader) : marker_(reader) {}
  bool Prepare() { return marker_.Prepare(); }
  // The output pointer goes unused: the marker works on the input bytes themselves.
  void Stored(std::uint8_t* in, std::uint8_t*, int j, int first, int count) override {
    marker_.MarkStored({in, j, first, count});
  }
  // Rows the input lacked have no input bytes, so they are marked where the output holds them.
  void White(std::uint8_t* out, int j, int first, int count) override {
    marker_.MarkWhite({out, j, first, count});
  }

 private:
  RowMarker marker_;
};

class MarkJob final : public RowJob {
 public:
  explicit MarkJob(std::size_t chunkBytes) : chunkBytes_(chunkBytes) {}

  // Mark loads exactly what the library loads.
  ReadKinds kinds() const override { return ReadKinds::kLibrary; }
  bool Plan(RowSource& source, JobResult&, BmpFilePlan& plan, const ColorQuad*& table) override {
    const InfoHeader& info = source.reader().headers().info;
    plan = PlanBmpFile(source.width(), source.height(), source.depth(), info.biXPelsPerMeter,
                       info.biYPelsPerMeter);
    // The depth is unchanged, so the output takes the input's own colour table.
    table = source.reader().palette();
    return true;
  }
  bool Prepare(RowSource& source) override {
    stage_.emplace(source.reader());
    // The source's depth and stride are kept, so each stored row keeps its layout.
    stream_.emplace(source, PieceShape{source.depth(), source.stride(), 0, true}, chunkBytes_);
    return stream_->Prepare() && stage_->Prepare();
  }
  bool Run(RowSource&, BmpRowWriter& writer) override { return stream_->Run(*stage_, writer); }

 private:
  std::size_t chunkBytes_;
  std::optional<MarkStage> stage_;
  std::optional<PieceStream> stream_;
};

}  // namespace

JobResult StreamMarkJob(File& input, PictureOutput& output, std::size_t chunkBytes) noexcept {
  MarkJob job(chunkBytes);
  return RunRowJob(input, output, job);
}

}  // namespace quendral
