#pragma once

// 128-bit pieces shared by the SSE2 and the AVX2 kernel files; each file compiles them with
// its own instruction set, so they stay internal to the including file.

#include "bGraphics_kernels.h"

#include <emmintrin.h>

namespace kit {
namespace {

// Sum over one run of taps: 4 x int32 channel sums (b, g, r, a) of weight * channel.
inline __m128i tapSumPairs(const uint32_t *p, const int16_t *w, int k, int n, __m128i acc)
{
    const __m128i zero = _mm_setzero_si128();
    for (; k + 2 <= n; k += 2) {
        const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + k)), zero);
        const __m128i y = _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
        const int32_t pair = int32_t(uint16_t(w[k])) | (int32_t(uint16_t(w[k + 1])) << 16);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(y, _mm_set1_epi32(pair)));
    }
    if (k < n) {
        const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[k])), zero);
        const __m128i y = _mm_unpacklo_epi16(x, zero);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(y, _mm_set1_epi32(int32_t(uint16_t(w[k])))));
    }
    return acc;
}

// a * b for 32-bit lanes with SSE2 only (b is the same in every lane).
inline __m128i mulLo32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), b);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline uint32_t stretchVPixel(const int32_t *const *rows, const int16_t *weights, int nrows, int i)
{
    int32_t s[4] = {0, 0, 0, 0};
    for (int k = 0; k < nrows; ++k)
        for (int c = 0; c < 4; ++c)
            s[c] += weights[k] * rows[k][i + c];
    uint32_t px = 0;
    for (int c = 0; c < 4; ++c) {
        const int32_t v = s[c] >> 16;
        px |= uint32_t(v > 255 ? 255 : v) << (8 * c);
    }
    return px;
}

inline uint32_t resampleVPixel(const int16_t *const *rows, const int16_t *weights, int nrows, int i)
{
    int32_t s[4] = {0, 0, 0, 0};
    for (int k = 0; k < nrows; ++k)
        for (int c = 0; c < 4; ++c)
            s[c] += weights[k] * int32_t(rows[k][i + c]);
    uint32_t px = 0;
    for (int c = 0; c < 4; ++c)
        px |= clampChannel((s[c] + (1 << 19)) >> 20) << (8 * c);
    return px;
}

} // namespace
} // namespace kit
