#include "ops/scale_rows.h"

#include <algorithm>

#include <atomic>

#include "ops/scale_plan.h"
#include "platform/cpu_dispatch.h"
#include "platform/memory.h"

// x86-64 processors with AVX2 make four pixels at once; the choice is made
// when the program runs, so the build stays for every x86-64 processor.
#if defined(QUENDRAL_X86_DISPATCH)
#define QUENDRAL_SCALE_AVX2 1
#include <immintrin.h>
#endif

namespace quendral {

bool ScaleColumns::Prepare(int oldWidth, int newWidth, int first, int count) {
  oldWidth_ = oldWidth;
  newWidth_ = newWidth;
  first_ = first;
  hasLast_ = first + count == newWidth;
  count_ = hasLast_ ? count - 1 : count;
  const std::size_t n = static_cast<std::size_t>(count_) + 1;
  if (n > room_) {
    room_ = 0;
    left_ = AllocateArray<std::int32_t>(n);
    right_ = AllocateArray<std::int32_t>(n);
    fx_ = AllocateArray<double>(n);
    oneMinusFx_ = AllocateArray<double>(n);
    if (!left_ || !right_ || !fx_ || !oneMinusFx_) return false;
    room_ = n;
  }
  // Columns only move right along the row, so the piece's first source
  // column is its first column's left neighbour.
  sourceFirst_ = count_ > 0 ? ClampIndex(MapPosition(first, oldWidth, newWidth).whole, oldWidth)
                            : oldWidth - 1;
  int end = hasLast_ ? oldWidth : sourceFirst_ + 1;
  for (int k = 0; k < count_; ++k) {
    const SourcePosition x = MapPosition(first + k, oldWidth, newWidth);
    left_[k] = ClampIndex(x.whole, oldWidth) - sourceFirst_;
    right_[k] = ClampIndex(x.whole + 1, oldWidth) - sourceFirst_;
    fx_[k] = x.fraction;
    oneMinusFx_[k] = 1.0 - x.fraction;
    if (sourceFirst_ + right_[k] + 1 > end) end = sourceFirst_ + right_[k] + 1;
  }
  span_ = end - sourceFirst_;
  return true;
}

namespace {

// The plain statement: with p00, p10 the left and right neighbours in the
// upper row and p01, p11 in the lower,
//   w00 = ((1 - fx) - fy) + fx fy, w01 = fy - fx fy, w10 = fx - fx fy,
//   w11 = fx fy,
//   red and green = ((p10 w10 + p01 w01) + p11 w11) + p00 w00,
//   blue          = ((p11 w11 + p00 w00) + p10 w10) + p01 w01,
// each truncated to a byte.
// Table columns first .. end - 1.
void InterpolatePlain(const ColorQuad* upper, const ColorQuad* lower, double fy,
                      const ScaleColumns& columns, ColorQuad* out, int first, int end) {
  const std::int32_t* left = columns.left();
  const std::int32_t* right = columns.right();
  const double* fx = columns.fx();
  const double* oneMinusFx = columns.oneMinusFx();
  for (int k = first; k < end; ++k) {
    const ColorQuad p00 = upper[left[k]];
    const ColorQuad p10 = upper[right[k]];
    const ColorQuad p01 = lower[left[k]];
    const ColorQuad p11 = lower[right[k]];
    const double fxy = fx[k] * fy;
    const double w00 = (oneMinusFx[k] - fy) + fxy;
    const double w01 = fy - fxy;
    const double w10 = fx[k] - fxy;
    const double w11 = fxy;
    out[k].red = ToByte(((p10.red * w10 + p01.red * w01) + p11.red * w11) + p00.red * w00);
    out[k].green =
        ToByte(((p10.green * w10 + p01.green * w01) + p11.green * w11) + p00.green * w00);
    out[k].blue = ToByte(((p11.blue * w11 + p00.blue * w00) + p10.blue * w10) + p01.blue * w01);
    out[k].alpha = 0;
  }
}

#if defined(QUENDRAL_SCALE_AVX2)
// A byte shuffle that takes byte `channel` of each 32-bit pixel to the low
// byte of its 32 bits and clears the other three.
__attribute__((target("avx2"))) __m256i ChannelBytes(char channel) {
  const char z = -1;
  const char c = channel;
  return _mm256_setr_epi8(c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z,  //
                          c, z, z, z, c + 4, z, z, z, c + 8, z, z, z, c + 12, z, z, z);
}

// The four left (low) or right (high) neighbours' values of one channel as
// doubles.
__attribute__((target("avx2"))) inline __m256d LeftValues(__m256i v) {
  return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
}
__attribute__((target("avx2"))) inline __m256d RightValues(__m256i v) {
  return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}

// The weights of four target pixels' neighbours.
struct Weights {
  __m256d w00, w01, w10, w11;
};

// One channel (its bytes picked by `bytes`) of the four pixels' upper and
// lower neighbours as doubles: p00 and p10 from `up`, p01 and p11 from
// `down`; red and green sum ((p10 w10 + p01 w01) + p11 w11) + p00 w00.
__attribute__((target("avx2"))) inline __m256d RedGreenSum(const __m256i& up, const __m256i& down,
                                                            const __m256i& bytes, const Weights& w) {
  const __m256i u = _mm256_shuffle_epi8(up, bytes);
  const __m256i d = _mm256_shuffle_epi8(down, bytes);
  return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(RightValues(u), w.w10),
                                                   _mm256_mul_pd(LeftValues(d), w.w01)),
                                     _mm256_mul_pd(RightValues(d), w.w11)),
                       _mm256_mul_pd(LeftValues(u), w.w00));
}

// Blue sums ((p11 w11 + p00 w00) + p10 w10) + p01 w01.
__attribute__((target("avx2"))) inline __m256d BlueSum(const __m256i& up, const __m256i& down,
                                                       const __m256i& bytes, const Weights& w) {
  const __m256i u = _mm256_shuffle_epi8(up, bytes);
  const __m256i d = _mm256_shuffle_epi8(down, bytes);
  return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(RightValues(d), w.w11),
                                                   _mm256_mul_pd(LeftValues(u), w.w00)),
                                     _mm256_mul_pd(RightValues(u), w.w10)),
                       _mm256_mul_pd(LeftValues(d), w.w01));
}

// The four pixels from columns k .. k + 3: their left neighbours' pixels
// to the low half of `up` and `down`, their right neighbours' to the high.
// Where the neighbours lie within eight source pixels that the row holds
// (an upscale, or a downscale to half or more), one load of those eight
// and a permutation fetch them, cheaper than a gather.
__attribute__((target("avx2"))) inline void FetchNeighbours(const ColorQuad* upper,
                                                            const ColorQuad* lower,
                                                            const std::int32_t* left, int k,
                                                            int lastWindow, __m256i& up,
                                                            __m256i& down) {
  const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left + k));
  const int first = left[k];
  if (left[k + 3] - first <= 6 && first <= lastWindow) {
    const __m128i offsets = _mm_sub_epi32(at, _mm_set1_epi32(first));
    const __m256i lefts = _mm256_castsi128_si256(offsets);
    const __m256i pick = _mm256_inserti128_si256(
        lefts, _mm256_castsi256_si128(_mm256_add_epi32(lefts, _mm256_set1_epi32(1))), 1);
    up = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + first)), pick);
    down = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + first)), pick);
    return;
  }
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  up = _mm256_permutevar8x32_epi32(
      _mm256_i32gather_epi64(reinterpret_cast<const long long*>(upper), at, 4), split);
  down = _mm256_permutevar8x32_epi32(
      _mm256_i32gather_epi64(reinterpret_cast<const long long*>(lower), at, 4), split);
}

// Truncated toward zero; every sum lies in (-1, 256), so the 32-bit
// truncation's low byte is the byte the plain loop stores.
__attribute__((target("avx2"))) inline __m128i PackPixels(const __m256d& blue, const __m256d& green,
                                                          const __m256d& red) {
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const __m128i b = _mm_and_si128(_mm256_cvttpd_epi32(blue), byteMask);
  const __m128i g = _mm_and_si128(_mm256_cvttpd_epi32(green), byteMask);
  const __m128i r = _mm_and_si128(_mm256_cvttpd_epi32(red), byteMask);
  return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_slli_epi32(r, 16));
}

// The plain statement, four target pixels in the four lanes of each vector:
// every lane makes the same IEEE double products and sums in the same
// order as the plain loop, one operation at a time (AVX2 has no fused
// multiply-add, and nothing here is reassociated). A pixel's right-hand
// neighbour is the one after its left-hand one in memory, as it always is
// in a source at least 2 pixels wide, so one 8-byte load fetches both.
__attribute__((target("avx2"))) void InterpolateAvx2(const ColorQuad* upper,
                                                     const ColorQuad* lower, double fy,
                                                     const ScaleColumns& columns, ColorQuad* out,
                                                     int first, int end) {
  const std::int32_t* left = columns.left();
  const double* fx = columns.fx();
  const __m256d fyv = _mm256_set1_pd(fy);
  const __m256d onev = _mm256_set1_pd(1.0);
  const __m256i blueBytes = ChannelBytes(0);
  const __m256i greenBytes = ChannelBytes(1);
  const __m256i redBytes = ChannelBytes(2);
  const int lastWindow = columns.span() - 8;
  int k = first;
  for (; k + 4 <= end; k += 4) {
    __m256i up, down;
    FetchNeighbours(upper, lower, left, k, lastWindow, up, down);
    const __m256d fxv = _mm256_loadu_pd(fx + k);
    const __m256d fxy = _mm256_mul_pd(fxv, fyv);
    // 1 - fx made again rather than loaded: the same IEEE difference, and
    // a quarter less column table to stream through the cache.
    const Weights w{_mm256_add_pd(_mm256_sub_pd(_mm256_sub_pd(onev, fxv), fyv), fxy),
                    _mm256_sub_pd(fyv, fxy), _mm256_sub_pd(fxv, fxy), fxy};
    const __m128i pixels = PackPixels(BlueSum(up, down, blueBytes, w), RedGreenSum(up, down, greenBytes, w),
                                      RedGreenSum(up, down, redBytes, w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), pixels);
  }
  // The last few pixels as the plain loop makes them.
  InterpolatePlain(upper, lower, fy, columns, out, k, end);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

std::atomic<bool> fastPathAllowed{true};

}  // namespace

void SetScaleFastPathAllowed(bool allowed) { fastPathAllowed = allowed; }

bool ScaleFastPathInUse() {
#if defined(QUENDRAL_SCALE_AVX2)
  return fastPathAllowed && HasAvx2();
#else
  return false;
#endif
}

void InterpolateRow(const ColorQuad* upper, const ColorQuad* lower, double fy,
                    const ScaleColumns& columns, ColorQuad* out) {
  InterpolateRow(upper, lower, fy, columns, out, 0, columns.count() + (columns.hasLast() ? 1 : 0));
}

void InterpolateRow(const ColorQuad* upper, const ColorQuad* lower, double fy,
                    const ScaleColumns& columns, ColorQuad* out, int begin, int end) {
  const int tableEnd = std::min(end, columns.count());
#if defined(QUENDRAL_SCALE_AVX2)
  if (columns.oldWidth() >= 2 && ScaleFastPathInUse()) {
    InterpolateAvx2(upper, lower, fy, columns, out, begin, tableEnd);
  } else {
    InterpolatePlain(upper, lower, fy, columns, out, begin, tableEnd);
  }
#else
  InterpolatePlain(upper, lower, fy, columns, out, begin, tableEnd);
#endif
  // The last column lies on the source's last column: between two rows only.
  if (!columns.hasLast() || end <= columns.count()) return;
  const int last = columns.span() - 1;
  const ColorQuad q0 = upper[last];
  const ColorQuad q1 = lower[last];
  ColorQuad& pixel = out[columns.count()];
  pixel.red = ToByte(q1.red * fy + q0.red * (1.0 - fy));
  pixel.green = ToByte(q1.green * fy + q0.green * (1.0 - fy));
  pixel.blue = ToByte(q1.blue * fy + q0.blue * (1.0 - fy));
  pixel.alpha = 0;
}

void InterpolateLastRow(const ColorQuad* bottom, const ScaleColumns& columns, ColorQuad* out) {
  InterpolateLastRow(bottom, columns, out, 0, columns.count() + (columns.hasLast() ? 1 : 0));
}

void InterpolateLastRow(const ColorQuad* bottom, const ScaleColumns& columns, ColorQuad* out,
                        int begin, int end) {
  const std::int32_t* left = columns.left();
  const std::int32_t* right = columns.right();
  const double* fx = columns.fx();
  const double* oneMinusFx = columns.oneMinusFx();
  for (int k = begin; k < std::min(end, columns.count()); ++k) {
    const ColorQuad r0 = bottom[left[k]];
    const ColorQuad r1 = bottom[right[k]];
    out[k].red = ToByte(r1.red * fx[k] + r0.red * oneMinusFx[k]);
    out[k].green = ToByte(r1.green * fx[k] + r0.green * oneMinusFx[k]);
    out[k].blue = ToByte(r1.blue * fx[k] + r0.blue * oneMinusFx[k]);
    out[k].alpha = 0;
  }
  if (columns.hasLast() && end > columns.count()) out[columns.count()] = bottom[columns.span() - 1];
}

}  // namespace quendral
