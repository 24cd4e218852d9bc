// The rescale's interpolation for x86-64 processors with AVX2 (four pixels
// at once) or AVX-512 (eight), chosen when the program runs, so the build
// stays for every x86-64 processor. Every lane makes the same IEEE double
// products and sums in the same order as the plain loop, one operation at
// a time: no fused multiply-add (the build forbids contraction), nothing
// reassociated.
#include "ops/scale_row_loops.h"

#if defined(QUENDRAL_SCALE_VECTORS)
#include <immintrin.h>

namespace quendral::scale_loops {
namespace {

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
    up = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + first)), pick);
    down = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + first)), pick);
    return;
  }
  const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  up = _mm256_permutevar8x32_epi32(
      _mm256_i32gather_epi64(reinterpret_cast<const long long*>(upper), at, 4), split);
  down = _mm256_permutevar8x32_epi32(
      _mm256_i32gather_epi64(reinterpret_cast<const long long*>(lower), at, 4), split);
}

// Truncated toward zero. Every sum lies in (-1, 256): fx and fy lie in
// [0, 1), so w01, w10 and w11 are not negative, w00 is at most a few units
// in the last place below zero, and the four weights sum to 1 within a few
// such units; so each truncation is a byte already (the masks here only
// restate it; the eight-pixel loop does without them).
__attribute__((target("avx2"))) inline __m128i PackPixels(const __m256d& blue, const __m256d& green,
                                                          const __m256d& red) {
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const __m128i b = _mm_and_si128(_mm256_cvttpd_epi32(blue), byteMask);
  const __m128i g = _mm_and_si128(_mm256_cvttpd_epi32(green), byteMask);
  const __m128i r = _mm_and_si128(_mm256_cvttpd_epi32(red), byteMask);
  return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)), _mm_slli_epi32(r, 16));
}

// The same for eight pixels in AVX-512 registers, where each pixel's left
// and right neighbours share a 64-bit lane, left in the low half: a byte
// shuffle takes one neighbour's channel to the lane's low byte and clears
// the rest, and the lane converts to a double in one step.
//
// GCC 12's AVX-512 headers make their undefined vectors from themselves,
// which its own warnings flag wherever those are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define QUENDRAL_AVX512 __attribute__((target("avx512bw,avx512dq,avx512vl")))

QUENDRAL_AVX512 __m512i NeighbourBytes(char byte) {
  const char z = -1;
  const char c = byte;
  return _mm512_broadcast_i32x4(_mm_setr_epi8(c, z, z, z, z, z, z, z, c + 8, z, z, z, z, z, z, z));
}

// One channel's left (or right) neighbours of the eight pixels as doubles.
QUENDRAL_AVX512 inline __m512d Values8(const __m512i& pairs, const __m512i& bytes) {
  return _mm512_cvtepi64_pd(_mm512_shuffle_epi8(pairs, bytes));
}

struct Weights8 {
  __m512d w00, w01, w10, w11;
};

// The shuffles of one channel: its byte of the left and of the right
// neighbour.
struct ChannelPicks {
  __m512i left, right;
};

QUENDRAL_AVX512 inline __m512d RedGreenSum8(const __m512i& up, const __m512i& down,
                                            const ChannelPicks& c, const Weights8& w) {
  return _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(Values8(up, c.right), w.w10),
                                                   _mm512_mul_pd(Values8(down, c.left), w.w01)),
                                     _mm512_mul_pd(Values8(down, c.right), w.w11)),
                       _mm512_mul_pd(Values8(up, c.left), w.w00));
}

QUENDRAL_AVX512 inline __m512d BlueSum8(const __m512i& up, const __m512i& down,
                                        const ChannelPicks& c, const Weights8& w) {
  return _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(Values8(down, c.right), w.w11),
                                                   _mm512_mul_pd(Values8(up, c.left), w.w00)),
                                     _mm512_mul_pd(Values8(up, c.right), w.w10)),
                       _mm512_mul_pd(Values8(down, c.left), w.w01));
}

// The eight pixels from columns k .. k + 7, each with its right neighbour
// in one 64-bit lane: from one load of 16 source pixels where they lie
// within them, else by a gather.
QUENDRAL_AVX512 inline void FetchNeighbours8(const ColorQuad* upper, const ColorQuad* lower,
                                             const std::int32_t* left, int k, int lastWindow,
                                             __m512i& up, __m512i& down) {
  const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + k));
  const int first = left[k];
  if (left[k + 7] - first <= 14 && first <= lastWindow) {
    const __m256i offsets = _mm256_sub_epi32(at, _mm256_set1_epi32(first));
    const __m512i twice = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    const __m512i pick =
        _mm512_add_epi32(_mm512_permutexvar_epi32(twice, _mm512_castsi256_si512(offsets)),
                         _mm512_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1));
    up = _mm512_permutexvar_epi32(pick, _mm512_loadu_si512(upper + first));
    down = _mm512_permutexvar_epi32(pick, _mm512_loadu_si512(lower + first));
    return;
  }
  up = _mm512_i32gather_epi64(at, upper, 4);
  down = _mm512_i32gather_epi64(at, lower, 4);
}

QUENDRAL_AVX512 inline __m256i PackPixels8(const __m512d& blue, const __m512d& green,
                                           const __m512d& red) {
  // Every sum lies in (-1, 256), so each truncation is a byte already and
  // one three-way OR puts the three in place.
  const __m256i b = _mm512_cvttpd_epi32(blue);
  const __m256i g = _mm256_slli_epi32(_mm512_cvttpd_epi32(green), 8);
  const __m256i r = _mm256_slli_epi32(_mm512_cvttpd_epi32(red), 16);
  return _mm256_ternarylogic_epi32(b, g, r, 0xFE);
}

}  // namespace

// The plain statement, four target pixels in the four lanes of each vector:
// every lane makes the same IEEE double products and sums in the same
// order as the plain loop, one operation at a time (AVX2 has no fused
// multiply-add, and nothing here is reassociated). A pixel's right-hand
// neighbour is the one after its left-hand one in memory, as it always is
// in a source at least 2 pixels wide, so one 8-byte load fetches both.
__attribute__((target("avx2"))) void InterpolateAvx2(const ColorQuad* upper, const ColorQuad* lower,
                                                     double fy, const ScaleColumns& columns,
                                                     ColorQuad* out, int first, int end) {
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
    const __m128i pixels =
        PackPixels(BlueSum(up, down, blueBytes, w), RedGreenSum(up, down, greenBytes, w),
                   RedGreenSum(up, down, redBytes, w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), pixels);
  }
  // The last few pixels as the plain loop makes them.
  InterpolatePlain(upper, lower, fy, columns, out, k, end);
}

// The AVX2 loop's statement with eight lanes; the last few pixels go to the
// AVX2 loop.
QUENDRAL_AVX512 void InterpolateAvx512(const ColorQuad* upper, const ColorQuad* lower, double fy,
                                       const ScaleColumns& columns, ColorQuad* out, int first,
                                       int end) {
  const std::int32_t* left = columns.left();
  const double* fx = columns.fx();
  const __m512d fyv = _mm512_set1_pd(fy);
  const __m512d onev = _mm512_set1_pd(1.0);
  const ChannelPicks blue{NeighbourBytes(0), NeighbourBytes(4)};
  const ChannelPicks green{NeighbourBytes(1), NeighbourBytes(5)};
  const ChannelPicks red{NeighbourBytes(2), NeighbourBytes(6)};
  const int lastWindow = columns.span() - 16;
  int k = first;
  for (; k + 8 <= end; k += 8) {
    __m512i up, down;
    FetchNeighbours8(upper, lower, left, k, lastWindow, up, down);
    const __m512d fxv = _mm512_loadu_pd(fx + k);
    const __m512d fxy = _mm512_mul_pd(fxv, fyv);
    const Weights8 w{_mm512_add_pd(_mm512_sub_pd(_mm512_sub_pd(onev, fxv), fyv), fxy),
                     _mm512_sub_pd(fyv, fxy), _mm512_sub_pd(fxv, fxy), fxy};
    const __m256i pixels =
        PackPixels8(BlueSum8(up, down, blue, w), RedGreenSum8(up, down, green, w),
                    RedGreenSum8(up, down, red, w));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), pixels);
  }
  InterpolateAvx2(upper, lower, fy, columns, out, k, end);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  return has;
}

}  // namespace quendral::scale_loops

#endif
