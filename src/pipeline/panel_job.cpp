/*
 * Converts a picture whose rows are worked whole. Plan sizes the output to the fitted canvas or to
 * the source, and refuses rows that are too wide. Prepare sets up either a rescale or a one-row
 * decoder with its buffers. Run chains the encoder, puts diffusion or colour mapping before it,
 * and puts placement first when rescaling, then feeds the chain either rescaled rows or the
 * source's own rows. Each step relies on what the one before it set.
 */
#include "pipeline/panel_job.h"

#include <algorithm>
#include <new>

#include "pipeline/panel_stages.h"
#include "pipeline/pixel_stage.h"
#include "platform/memory.h"

namespace quendral {

bool PanelJob::Plan(RowSource& source, JobResult& result, BmpFilePlan& plan, const ColorQuad*& table) {
  // Reaching Plan means the headers were accepted, so the input counts as loaded even when the fit
  // below is refused.
  result.loaded = true;
  width_ = source.width();
  height_ = source.height();
  if (target_.width > 0) {
    if (!PlanFit(width_, height_, target_.width, target_.height, target_.fit, fit_)) {
      result.scaled = false;
      return false;
    }
    width_ = target_.width;
    height_ = target_.height;
  }
  // Rows are worked whole: their width is bounded, whatever the header says.
  if (width_ > kWholeRowLimit || (!fit_.rescale && source.width() > kWholeRowLimit)) {
    result.rowsTooWide = true;
    return false;
  }
  const InfoHeader& info = source.reader().headers().info;
  plan = PlanBmpFile(width_, height_, target_.depth, info.biXPelsPerMeter, info.biYPelsPerMeter);
  table = table_.Palette();
  stride_ = plan.stride;
  return true;
}

bool PanelJob::Prepare(RowSource& source) {
  if (fit_.rescale) {
    rescale_.emplace(source, fit_.width, fit_.height, share_);
    return rescale_->Prepare();
  }
  decoder_.emplace(source.reader());
  stored_ = AllocateArray<std::uint8_t>(source.stride());
  pixels_ = AllocateArray<ColorQuad>(static_cast<std::size_t>(source.width()));
  return stored_ && pixels_ && decoder_->Prepare(std::int64_t{source.width()} * source.height());
}

std::vector<ColorQuad> PanelJob::DitherTable() const {
  if (!IsIndexedDepth(target_.depth)) return target_.palette;
  return std::vector<ColorQuad>(table_.Palette(), table_.Palette() + table_.ColorCount());
}

bool PanelJob::Run(RowSource& source, BmpRowWriter& writer) {
  EncodeStage encode(table_, width_, stride_, writer, &share_);
  // Missing memory throws; StreamConvertJob catches it and records the job as out of memory.
  if (!encode.Prepare(width_, std::int64_t{width_} * height_)) throw std::bad_alloc();
  std::optional<DitherStage> dither;
  std::optional<MapStage> map;
  PixelStage* first = &encode;
  if (target_.dither != Dither::kNone) {
    dither.emplace(target_.dither, DitherTable(), width_, encode, share_);
    if (!dither->Prepare(std::int64_t{width_} * height_)) throw std::bad_alloc();
    first = &*dither;
  } else if (!mapTo_.empty()) {
    map.emplace(mapTo_, encode);
    first = &*map;
  }
  if (!fit_.rescale) return RunSourceRows(source, *first);
  PlaceStage place(fit_, width_, height_, target_.background, *first);
  if (!place.Prepare()) throw std::bad_alloc();
  return rescale_->Run(place);
}

bool PanelJob::RunSourceRows(RowSource& source, PixelStage& first) {
  for (int j = source.height() - 1; j >= 0; --j) {
    // A row the input did not give is made white, as loading makes it; a read failure stops the
    // job.
    const bool given = source.ReadRows(stored_.get(), 1) == 1;
    if (source.failed()) return false;
    if (given) {
      decoder_->Decode(stored_.get(), pixels_.get());
    } else {
      std::fill_n(pixels_.get(), source.width(), kWhite);
    }
    if (!first.Take(pixels_.get(), j, 0, source.width())) return false;
  }
  return first.Finish();
}

}  // namespace quendral
