/*
 * Runs each job on a whole picture in memory through HeldJob: load, close the input, apply the
 * operation, then SaveThrough. A load failure returns with readError set, a refused operation
 * returns loaded but unwritten, and any exception is recorded as out of memory, so these noexcept
 * jobs do not throw.
 */
#include "pipeline/reference_jobs.h"

#include "bmp/header_parser.h"
#include "image/bitmap_image.h"
#include "ops/diffusion.h"
#include "ops/mark_triangles.h"
#include "ops/panel.h"
#include "ops/rescale.h"

namespace quendral {
namespace {

// Loads the whole picture, applies `operation` (false: refused) and saves
// it through `output`.
template <typename Operation>
JobResult HeldJob(File& input, PictureOutput& output, ReadKinds kinds, Operation&& operation) noexcept {
  JobResult result;
  try {
    BitmapImage image;
    if (!image.Load(input, kinds)) {
      result.readError = input.Error();
      return result;
    }
    input.Close();
    result.loaded = true;
    if (!operation(image, result)) return result;
    result.written = SaveThrough(image, output, result.save);
  } catch (...) {
    RecordOutOfMemory(result);
  }
  return result;
}

}  // namespace

JobResult InMemoryMarkJob(File& input, PictureOutput& output) noexcept {
  return HeldJob(input, output, ReadKinds::kLibrary, [](BitmapImage& image, JobResult&) {
    MarkTriangles(image);
    return true;
  });
}

JobResult InMemoryConvertJob(File& input, PictureOutput& output,
                             const ConvertTarget& target) noexcept {
  // An invalid target yields a default JobResult before the input is read.
  if (!IsValidConvertTarget(target)) return JobResult{};
  return HeldJob(input, output, ReadKinds::kWide, [&](BitmapImage& image, JobResult& result) {
    // A width of 0 leaves the size as loaded, and a failed fit refuses the job with scaled false.
    if (target.width > 0 &&
        !FitToSize(image, target.width, target.height, target.fit, target.background)) {
      result.scaled = false;
      return false;
    }
    image.SetDepth(target.depth);
    const bool indexed = IsIndexedDepth(target.depth);
    if (target.grey) image.FillGrayPalette();
    if (indexed && !target.palette.empty()) TakePaletteTable(image, target.palette);
    if (target.dither != Dither::kNone) {
      // Indexed depths dither to the picture's own table, after grey or the target palette has set
      // it, while other depths dither to the target palette as given.
      const std::vector<ColorQuad> table =
          indexed ? std::vector<ColorQuad>(image.Palette(), image.Palette() + image.ColorCount())
                  : target.palette;
      DitherImage(image, target.dither, table);
    } else if (!indexed && !target.palette.empty()) {
      MapToColors(image, target.palette);
    }
    return true;
  });
}

ScaleJobResult InMemoryScaleJob(File& input, PictureOutput& output, char mode, int value) noexcept {
  return HeldJob(input, output, ReadKinds::kWide, [&](BitmapImage& image, JobResult& result) {
    result.scaled = ScaleImage(image, mode, value);
    return result.scaled;
  });
}

}  // namespace quendral
