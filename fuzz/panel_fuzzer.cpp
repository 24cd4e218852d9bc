// Any bytes as the convert job's input with a panel's options: the streaming
// job and the same composition over a whole picture in memory (Load,
// FitToSize, SetDepth, the table, MapToColors or DitherImage, Save) must
// agree on every input (see differential_job.h). The input's last eight
// bytes choose the depth, the diffusion, the number of palette colours,
// whether and how the picture is fitted to a size, and the background; the
// palette's colours are the bytes before them.
#include <cstdint>

#include "differential_job.h"
#include "bmp/headers.h"
#include "fuzz_check.h"
#include "ops/diffusion.h"
#include "ops/panel.h"
#include "pipeline/convert_job.h"
#include "pipeline/reference_jobs.h"
#include "platform/file.h"

#if !defined(_WIN32)
namespace {

quendral::ConvertTarget TargetFrom(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  std::uint8_t t[8] = {};
  for (std::size_t k = 0; k < 8 && k < size; ++k) t[7 - k] = data[size - 1 - k];
  static const int kDepths[] = {1, 4, 8, 16, 24, 32};
  ConvertTarget target;
  target.depth = kDepths[t[0] % 6];
  target.dither = static_cast<Dither>((t[0] / 6) % 3);
  target.grey = (t[0] / 18) % 5 == 4;
  const std::size_t colors = t[1] % 17;
  const std::uint8_t* at = size >= 8 + 3 * colors ? data + size - 8 - 3 * colors : nullptr;
  for (std::size_t k = 0; at != nullptr && k < colors; ++k)
    target.palette.push_back(ColorQuad{at[3 * k + 2], at[3 * k + 1], at[3 * k], 0});
  if (t[4] % 2 == 1) {
    target.width = 1 + t[2] % 48;
    target.height = 1 + t[3] % 48;
  }
  target.fit = (t[4] / 2) % 2 == 0 ? Fit::kContain : Fit::kCover;
  target.background = ColorQuad{t[7], t[6], t[5], 0};
  target.threads = 1 + (t[4] / 4) % 8;
  return target;
}

// Fitting a strip to a square by covering makes a rescaled picture far
// larger than either; such cases only slow the search down.
bool FitsTooLarge(const quendral::ConvertTarget& target, const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const fuzz::ClaimedSize claim = fuzz::ClaimedSizeOf(data, size);
  if (target.width == 0 || claim.width < 1 || claim.height < 1 || claim.pixels() > fuzz::kPixelCap)
    return false;
  FitPlan plan;
  if (!PlanFit(static_cast<int>(claim.width), static_cast<int>(claim.height), target.width,
               target.height, target.fit, plan))
    return false;
  return std::int64_t{plan.width} * plan.height > (std::int64_t{1} << 18);
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
#if defined(_WIN32)
  // Windows has no memory streams; the other builds run this target.
  (void)data;
  (void)size;
  return 0;
#else
  const ConvertTarget target = TargetFrom(data, size);
  if (FitsTooLarge(target, data, size)) return 0;
  fuzz::ExpectSameJob(
      data, size, [&](File& in, PictureOutput& out) { return StreamConvertJob(in, out, target); },
      [&](File& in, PictureOutput& out) {
        ConvertTarget held = target;
        held.threads = 1;
        return InMemoryConvertJob(in, out, held);
      });
  return 0;
#endif
}
