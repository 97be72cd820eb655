// AVX2 kernels: eight pixels per step, the same integers as the plain path. Compiled with
// -mavx2 -mfma and only called after the processor reported both.

#include "bGraphics_kernels.h"

#ifdef QLN_KIT_X86
#include "bGraphics_kernels_x86.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace kit {
namespace {

inline __m256i blend8(__m256i s, __m256i d, __m256i a32)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a16 = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
    const __m256i aLo = _mm256_unpacklo_epi32(a16, a16);
    const __m256i aHi = _mm256_unpackhi_epi32(a16, a16);
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i c128 = _mm256_set1_epi16(128);
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), aLo),
                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(c256, aLo)));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), aHi),
                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(c256, aHi)));
    lo = _mm256_srli_epi16(_mm256_add_epi16(lo, c128), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(hi, c128), 8);
    return _mm256_packus_epi16(lo, hi);
}

void blendLine(const uint32_t *src, uint32_t *dst, int n)
{
    int i = 0;
    const __m256i ff = _mm256_set1_epi32(255);
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 8 <= n; i += 8) {
        // both streams a few cache lines ahead: the blend is bound by memory, not arithmetic
        _mm_prefetch(reinterpret_cast<const char *>(src + i) + 512, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(dst + i) + 512, _MM_HINT_T0);
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        const __m256i a = _mm256_srli_epi32(s, 24);
        if (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, zero))) == 0xFFFFFFFFu)
            continue;
        const __m256i opaque = _mm256_cmpeq_epi32(a, ff);
        if (uint32_t(_mm256_movemask_epi8(opaque)) == 0xFFFFFFFFu) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_blendv_epi8(blend8(s, d, a), s, opaque));
    }
    for (; i < n; ++i)
        dst[i] = blendPixelPlain(src[i], dst[i]);
}

void blendLineMaster(const uint32_t *src, uint32_t *dst, int n, int master)
{
    int i = 0;
    const __m256i m = _mm256_set1_epi32(master);
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        const __m256i a = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(s, 24), m), 8);
        if (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, zero))) == 0xFFFFFFFFu)
            continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), blend8(s, d, a));
    }
    for (; i < n; ++i)
        dst[i] = blendPixelMasterPlain(src[i], dst[i], uint32_t(master));
}

// Four taps per step: channels of four pixels interleaved pairwise against weight pairs.
inline __m128i tapSum(const uint32_t *p, const int16_t *w, int n)
{
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                           0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    __m256i acc = _mm256_setzero_si256();
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256i x = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k)));
        const __m256i y = _mm256_shuffle_epi8(x, order);
        const __m256i wp = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(w + k))), spread);
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(y, wp));
    }
    const __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    return tapSumPairs(p, w, k, n, sum);
}

// Two destination pixels per step over the padded taps: lane 0 filters x, lane 1 x + 1;
// start points at padStart[x], w at the weight group of x.
template<int Pairs>
inline __m256i pairSum(const uint32_t *srcRow, const int *start, const int32_t *w, int pairs)
{
    // one shuffle both orders a tap pair's channels (b0 b1 g0 g1 r0 r1 a0 a1) and widens them
    const __m256i order = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,
                                           0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const int count = Pairs > 0 ? Pairs : pairs;
    const uint32_t *p0 = srcRow + start[0];
    const uint32_t *p1 = srcRow + start[1];
    __m256i acc = _mm256_setzero_si256();
    for (int p = 0; p < count; ++p, w += 8) {
        long long q0, q1;
        std::memcpy(&q0, p0 + 2 * p, 8);
        std::memcpy(&q1, p1 + 2 * p, 8);
        const __m256i two = _mm256_blend_epi32(_mm256_set1_epi64x(q0), _mm256_set1_epi64x(q1), 0xF0);
        const __m256i y = _mm256_shuffle_epi8(two, order);
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(y, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w))));
    }
    return acc;
}

// Runs Store(sums of x and x + 1) over [x0, x1) two columns at a time; answers where it
// stopped (an odd column may remain). x0 must be even (weight groups start at even columns).
template<int Pairs, typename Store>
inline int pairedLoop(const uint32_t *srcRow, const FilterTaps &taps, int x0, int x1, Store &&store)
{
    const int pairs = taps.padCount / 2;
    const int *start = taps.padStart.data() + x0;
    const int32_t *w = taps.padPairs.data() + size_t(x0 / 2) * size_t(pairs) * 8;
    const size_t group = size_t(pairs) * 8;
    int x = x0;
    for (; x + 4 <= x1; x += 4, start += 4, w += 2 * group) {
        const __m256i a = pairSum<Pairs>(srcRow, start, w, pairs);
        const __m256i b = pairSum<Pairs>(srcRow, start + 2, w + group, pairs);
        store(a, b);
    }
    for (; x + 2 <= x1; x += 2, start += 2, w += group)
        store(pairSum<Pairs>(srcRow, start, w, pairs));
    return x;
}

template<typename Store>
inline int pairedSums(const uint32_t *srcRow, const FilterTaps &taps, int x0, int x1, Store &&store)
{
    switch (taps.padCount / 2) {
    case 1: return pairedLoop<1>(srcRow, taps, x0, x1, store);
    case 2: return pairedLoop<2>(srcRow, taps, x0, x1, store);
    case 3: return pairedLoop<3>(srcRow, taps, x0, x1, store);
    case 4: return pairedLoop<4>(srcRow, taps, x0, x1, store);
    default: return pairedLoop<0>(srcRow, taps, x0, x1, store);
    }
}

// Horizontal sums narrowed to 16 bits: (sum + Round) >> Shift per channel.
template<int Shift, int Round>
void sumsH16(const uint32_t *srcRow, int16_t *out, const FilterTaps &taps, int x0, int x1)
{
    const __m128i round = _mm_set1_epi32(Round);
    int x = x0;
    auto single = [&](int at) {
        __m128i acc = tapSum(srcRow + taps.start[size_t(at)], taps.weights.data() + taps.offset[size_t(at)],
                             taps.count[size_t(at)]);
        acc = _mm_srai_epi32(_mm_add_epi32(acc, round), Shift);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(acc, acc));
        out += 4;
    };
    if (taps.padCount > 0 && (x & 1) && x < x1)
        single(x++);
    if (taps.padCount > 0) {
        // sums of x | x + 1 per call, or of x | x + 1 and x + 2 | x + 3
        struct Store
        {
            int16_t *&out;
            __m256i round;
            __m256i narrow(__m256i v) const { return _mm256_srai_epi32(_mm256_add_epi32(v, round), Shift); }
            void operator()(__m256i sums) const
            {
                const __m256i v = narrow(sums);
                const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), _MM_SHUFFLE(3, 1, 2, 0));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
                out += 8;
            }
            void operator()(__m256i a, __m256i b) const
            {
                // packs interleaves the lanes: x, x + 2 | x + 1, x + 3
                const __m256i packed =
                    _mm256_permute4x64_epi64(_mm256_packs_epi32(narrow(a), narrow(b)), _MM_SHUFFLE(3, 1, 2, 0));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), packed);
                out += 16;
            }
        };
        x = pairedSums(srcRow, taps, x, x1, Store{out, _mm256_set1_epi32(Round)});
    }
    for (; x < x1; ++x)
        single(x);
}

// Vertical pass over 16-bit rows, row pairs through madd: channel = clamp((sum + Round) >> Shift).
template<int Shift>
void sumsV16(const int16_t *const *rows, const int16_t *weights, int nrows, uint32_t *out, int n, int32_t Round)
{
    int i = 0;
    const __m256i round = _mm256_set1_epi32(Round);
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 8 <= n; i += 8) {
        __m256i acc[4] = {round, round, round, round};
        for (int k = 0; k < nrows; k += 2) {
            const bool pair = k + 1 < nrows;
            const __m256i w = _mm256_set1_epi32(int32_t(uint16_t(weights[k])) |
                                                (pair ? int32_t(uint16_t(weights[k + 1])) << 16 : 0));
            const int16_t *r0 = rows[k] + i * 4;
            const int16_t *r1 = pair ? rows[k + 1] + i * 4 : nullptr;
            for (int j = 0; j < 2; ++j) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r0 + 16 * j));
                const __m256i b =
                    pair ? _mm256_loadu_si256(reinterpret_cast<const __m256i *>(r1 + 16 * j)) : zero;
                acc[2 * j] = _mm256_add_epi32(acc[2 * j], _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
                acc[2 * j + 1] =
                    _mm256_add_epi32(acc[2 * j + 1], _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
            }
        }
        for (int j = 0; j < 4; ++j)
            acc[j] = _mm256_srai_epi32(acc[j], Shift);
        // acc[0]: pixels 0|2, acc[1]: 1|3, acc[2]: 4|6, acc[3]: 5|7 (low|high lane).
        const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(acc[0], acc[1]), _mm256_packs_epi32(acc[2], acc[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                            _mm256_permute4x64_epi64(p, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    for (; i < n; ++i) {
        int32_t s[4] = {Round, Round, Round, Round};
        for (int k = 0; k < nrows; ++k)
            for (int c = 0; c < 4; ++c)
                s[c] += weights[k] * int32_t(rows[k][i * 4 + c]);
        uint32_t px = 0;
        for (int c = 0; c < 4; ++c)
            px |= clampChannel(s[c] >> Shift) << (8 * c);
        out[i] = px;
    }
}

// The stretch keeps its row sums in 16 bits, stored minus 32768 so that madd, which
// multiplies signed words, takes them exactly: a sum of weights up to 257 times 255 is at
// most 65535 (tables beyond that go to the wide set). The vertical pass adds the 32768
// times its weight sum back. Half the memory of 32-bit sums, and the vertical pass pairs
// rows in one multiply-add.
void stretchH(const uint32_t *srcRow, int32_t *out, const FilterTaps &taps, int x0, int x1)
{
    sumsH16<0, -32768>(srcRow, reinterpret_cast<int16_t *>(out), taps, x0, x1);
}

void stretchV(const int32_t *const *rows, const int16_t *weights, int nrows, uint32_t *out, int n)
{
    int32_t bias = 0;
    for (int k = 0; k < nrows; ++k)
        bias += 32768 * weights[k];
    sumsV16<16>(reinterpret_cast<const int16_t *const *>(rows), weights, nrows, out, n, bias);
}

// Vertical-first stretch, first pass: eight pixels of nrows source rows at a time. Each
// product of a weight and a channel is below 65536 and so is their sum (sumsFit16), so
// wrapping 16-bit lanes hold it exactly. A mask and a shift split a pixel into its blue and
// red words and its green and alpha words without shuffling; one interleave per eight
// pixels puts the sums back in channel order.
template<int Rows>
void stretchColsN(const uint32_t *const *rows, const int16_t *weights, int nrows, uint16_t *out, int n)
{
    constexpr int MaxHeld = 4;
    const int count = Rows > 0 ? Rows : nrows;
    __m256i held[MaxHeld];
    const uint32_t *row[MaxHeld]; // locals: stores to out cannot change them
    for (int k = 0; k < std::min(count, MaxHeld); ++k) {
        held[k] = _mm256_set1_epi16(weights[k]);
        row[k] = rows[k];
    }
    const __m256i bias = _mm256_set1_epi16(int16_t(0x8000));
    const __m256i mask = _mm256_set1_epi32(0x00FF00FF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i br = _mm256_setzero_si256(), ga = _mm256_setzero_si256();
        for (int k = 0; k < count; ++k) {
            const __m256i w = k < MaxHeld ? held[k] : _mm256_set1_epi16(weights[k]);
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>((k < MaxHeld ? row[k] : rows[k]) + i));
            br = _mm256_add_epi16(br, _mm256_mullo_epi16(_mm256_and_si256(x, mask), w));
            ga = _mm256_add_epi16(ga, _mm256_mullo_epi16(_mm256_srli_epi16(x, 8), w));
        }
        br = _mm256_xor_si256(br, bias);
        ga = _mm256_xor_si256(ga, bias);
        // pixels 0 1 | 4 5 and 2 3 | 6 7, each b g r a
        const __m256i lo = _mm256_unpacklo_epi16(br, ga), hi = _mm256_unpackhi_epi16(br, ga);
        __m128i *o = reinterpret_cast<__m128i *>(out + 4 * i);
        _mm_storeu_si128(o, _mm256_castsi256_si128(lo));
        _mm_storeu_si128(o + 1, _mm256_castsi256_si128(hi));
        _mm_storeu_si128(o + 2, _mm256_extracti128_si256(lo, 1));
        _mm_storeu_si128(o + 3, _mm256_extracti128_si256(hi, 1));
    }
    for (; i < n; ++i)
        for (int c = 0; c < 4; ++c) {
            uint32_t sum = 0;
            for (int k = 0; k < count; ++k)
                sum += uint32_t(weights[k]) * ((rows[k][i] >> (8 * c)) & 0xFF);
            out[4 * i + c] = uint16_t(sum ^ 0x8000);
        }
}

void stretchCols(const uint32_t *const *rows, const int16_t *weights, int nrows, uint16_t *out, int n)
{
    switch (nrows) {
    case 1: stretchColsN<1>(rows, weights, nrows, out, n); break;
    case 2: stretchColsN<2>(rows, weights, nrows, out, n); break;
    case 3: stretchColsN<3>(rows, weights, nrows, out, n); break;
    case 4: stretchColsN<4>(rows, weights, nrows, out, n); break;
    default: stretchColsN<0>(rows, weights, nrows, out, n); break;
    }
}

// Two destination rows at once, one in each lane: the lanes share the column's start and
// weights (one broadcast each) and never cross, and the packed result holds four pixels
// of each row in its lanes.
template<int Pairs>
inline __m256i rowPairSum(const uint16_t *a, const uint16_t *b, const FilterTaps &taps, int x, int pairs)
{
    const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15,
                                           0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const int count = Pairs > 0 ? Pairs : pairs;
    const size_t at = size_t(4) * size_t(taps.padStart[size_t(x)]);
    const int32_t *w = taps.pairWeights.data() + size_t(x) * size_t(count);
    __m256i acc = _mm256_set1_epi32(taps.sumBias[size_t(x)]);
    for (int p = 0; p < count; ++p) {
        const __m256i d = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + at + 8 * p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + at + 8 * p)), 1);
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(d, order), _mm256_set1_epi32(w[p])));
    }
    return _mm256_srai_epi32(acc, 16);
}

template<int Pairs>
void stretchRowPairs(const uint16_t *a, const uint16_t *b, uint32_t *outA, uint32_t *outB, const FilterTaps &taps,
                     int x0, int x1)
{
    const int pairs = taps.padCount / 2;
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        const __m256i lo = _mm256_packs_epi32(rowPairSum<Pairs>(a, b, taps, x, pairs),
                                              rowPairSum<Pairs>(a, b, taps, x + 1, pairs));
        const __m256i hi = _mm256_packs_epi32(rowPairSum<Pairs>(a, b, taps, x + 2, pairs),
                                              rowPairSum<Pairs>(a, b, taps, x + 3, pairs));
        const __m256i v = _mm256_packus_epi16(lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(outA + (x - x0)), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(outB + (x - x0)), _mm256_extracti128_si256(v, 1));
    }
    for (; x < x1; ++x) {
        const __m256i s = rowPairSum<Pairs>(a, b, taps, x, pairs);
        const __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(s, s), s);
        outA[x - x0] = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(v)));
        outB[x - x0] = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(v, 1)));
    }
}

void stretchRows(const uint16_t *a, const uint16_t *b, uint32_t *outA, uint32_t *outB, const FilterTaps &taps,
                 int x0, int x1)
{
    switch (taps.padCount / 2) {
    case 1: stretchRowPairs<1>(a, b, outA, outB, taps, x0, x1); break;
    case 2: stretchRowPairs<2>(a, b, outA, outB, taps, x0, x1); break;
    case 3: stretchRowPairs<3>(a, b, outA, outB, taps, x0, x1); break;
    default: stretchRowPairs<0>(a, b, outA, outB, taps, x0, x1); break;
    }
}

void resampleH(const uint32_t *srcRow, int16_t *out, const FilterTaps &taps, int x0, int x1)
{
    sumsH16<8, 128>(srcRow, out, taps, x0, x1);
}

void resampleV(const int16_t *const *rows, const int16_t *weights, int nrows, uint32_t *out, int n)
{
    sumsV16<20>(rows, weights, nrows, out, n, 1 << 19);
}

} // namespace

const PixelKernels avx2Kernels = {"avx2", blendLine, blendLineMaster, stretchH, stretchV, &sse2Kernels,
                                  stretchCols, stretchRows,
                                  resampleH, resampleV};

} // namespace kit
#endif
