// SSE2 kernels: four pixels per step in 16-bit lanes; same integers as the plain path.

#include "bGraphics_kernels.h"

#ifdef QLN_KIT_X86
#include "bGraphics_kernels_x86.h"

namespace kit {
namespace {

// Computes (s * a + d * (256 - a) + 128) >> 8 per channel, with a32 holding one alpha of 0 to 255
// per pixel. The largest sum is 255 * 256 + 128 = 65408, so unsigned 16-bit lanes hold it. For s =
// 200, d = 100, a = 128 the sum is 38528 and the result 150.
inline __m128i blend4(__m128i s, __m128i d, __m128i a32)
{
    const __m128i zero = _mm_setzero_si128();
    // Each alpha has to sit in all four words of its pixel: the shift fills both halves of the
    // 32-bit lane, and the unpacks then double that lane.
    const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
    const __m128i aLo = _mm_unpacklo_epi32(a16, a16);
    const __m128i aHi = _mm_unpackhi_epi32(a16, a16);
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i c128 = _mm_set1_epi16(128);
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), aLo),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c256, aLo)));
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), aHi),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(c256, aHi)));
    // The shift must be logical, because sums above 32767 would count as negative in an arithmetic
    // one.
    lo = _mm_srli_epi16(_mm_add_epi16(lo, c128), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, c128), 8);
    return _mm_packus_epi16(lo, hi);
}

void blendLine(const uint32_t *src, uint32_t *dst, int n)
{
    int i = 0;
    const __m128i ff = _mm_set1_epi32(255);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i a = _mm_srli_epi32(s, 24);
        // Alpha 255 is not a full weight of 256: blending s = 200 over d = 0 would give 199.
        // Opaque pixels are therefore taken straight from the source, also in mixed groups.
        const __m128i opaque = _mm_cmpeq_epi32(a, ff);
        const int zeroMask = _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128()));
        if (zeroMask == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(opaque) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
        const __m128i r = blend4(s, d, a);
        // SSE2 has no blend instruction, so the mask picks s where opaque and the blended r
        // elsewhere.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i),
                         _mm_or_si128(_mm_and_si128(opaque, s), _mm_andnot_si128(opaque, r)));
    }
    for (; i < n; ++i)
        dst[i] = blendPixelPlain(src[i], dst[i]);
}

void blendLineMaster(const uint32_t *src, uint32_t *dst, int n, int master)
{
    int i = 0;
    const __m128i m = _mm_set1_epi32(master);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        // The product must stay within 16 bits, which a master of 0 to 256 ensures: 255 * 256 =
        // 65280. A master of 256 keeps the alpha, and 128 turns an alpha of 128 into 64.
        const __m128i a = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(s, 24), m), 8);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF)
            continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), blend4(s, d, a));
    }
    for (; i < n; ++i)
        dst[i] = blendPixelMasterPlain(src[i], dst[i], uint32_t(master));
}

// Keeps full 32-bit sums, unlike the AVX2 stretchH with its biased 16-bit ones, so the rows
// written here must not go to the AVX2 stretchV.
void stretchH(const uint32_t *srcRow, int32_t *out, const FilterTaps &taps, int x0, int x1)
{
    for (int x = x0; x < x1; ++x, out += 4) {
        const __m128i acc = tapSumPairs(srcRow + taps.start[x], taps.weights.data() + taps.offset[x], 0,
                                        taps.count[x], _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), acc);
    }
}

void resampleH(const uint32_t *srcRow, int16_t *out, const FilterTaps &taps, int x0, int x1)
{
    const __m128i round = _mm_set1_epi32(128);
    for (int x = x0; x < x1; ++x, out += 4) {
        __m128i acc = tapSumPairs(srcRow + taps.start[x], taps.weights.data() + taps.offset[x], 0,
                                  taps.count[x], _mm_setzero_si128());
        acc = _mm_srai_epi32(_mm_add_epi32(acc, round), 8);
        // Packing acc with itself repeats the pixel; only the low eight bytes are stored, so
        // nothing past this pixel in out is touched.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(acc, acc));
    }
}

void stretchV(const int32_t *const *rows, const int16_t *weights, int nrows, uint32_t *out, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                          _mm_setzero_si128()};
        for (int k = 0; k < nrows; ++k) {
            // Row sums can exceed the signed 16-bit range that madd needs, so each row goes
            // through a 32-bit multiply, one pixel per register.
            const __m128i w = _mm_set1_epi32(weights[k]);
            const int32_t *r = rows[k] + i * 4;
            for (int j = 0; j < 4; ++j)
                acc[j] = _mm_add_epi32(
                    acc[j], mulLo32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(r + 4 * j)), w));
        }
        for (int j = 0; j < 4; ++j)
            acc[j] = _mm_srai_epi32(acc[j], 16);
        // After the shift by 16 each value fits a signed word, so the first pack changes nothing
        // and the second clamps to 0 to 255.
        const __m128i p = _mm_packus_epi16(_mm_packs_epi32(acc[0], acc[1]), _mm_packs_epi32(acc[2], acc[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), p);
    }
    for (; i < n; ++i)
        out[i] = stretchVPixel(rows, weights, nrows, i * 4);
}

void resampleV(const int16_t *const *rows, const int16_t *weights, int nrows, uint32_t *out, int n)
{
    int i = 0;
    const __m128i round = _mm_set1_epi32(1 << 19);
    for (; i + 4 <= n; i += 4) {
        __m128i acc[4] = {round, round, round, round};
        int k = 0;
        for (; k + 2 <= nrows; k += 2) {
            // The uint16_t casts stop a negative first weight from spreading its sign over the
            // second: -2 and 5 pack to 0x0005FFFE.
            const __m128i w = _mm_set1_epi32(int32_t(uint16_t(weights[k])) |
                                             (int32_t(uint16_t(weights[k + 1])) << 16));
            const int16_t *r0 = rows[k] + i * 4;
            const int16_t *r1 = rows[k + 1] + i * 4;
            for (int j = 0; j < 2; ++j) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + 8 * j));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r1 + 8 * j));
                // Interleaving puts the same channel of both rows side by side, so one madd yields
                // r0 * w0 + r1 * w1. Each load holds two pixels: the low unpack serves the first,
                // the high one the second.
                acc[2 * j] = _mm_add_epi32(acc[2 * j], _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
                acc[2 * j + 1] = _mm_add_epi32(acc[2 * j + 1], _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
            }
        }
        // An odd last row is paired with zeros, so rows[k + 1] and its weight are never read past
        // the end.
        if (k < nrows) {
            const __m128i w = _mm_set1_epi32(int32_t(uint16_t(weights[k])));
            const int16_t *r0 = rows[k] + i * 4;
            const __m128i zero = _mm_setzero_si128();
            for (int j = 0; j < 2; ++j) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r0 + 8 * j));
                acc[2 * j] = _mm_add_epi32(acc[2 * j], _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), w));
                acc[2 * j + 1] = _mm_add_epi32(acc[2 * j + 1], _mm_madd_epi16(_mm_unpackhi_epi16(a, zero), w));
            }
        }
        for (int j = 0; j < 4; ++j)
            acc[j] = _mm_srai_epi32(acc[j], 20);
        const __m128i p = _mm_packus_epi16(_mm_packs_epi32(acc[0], acc[1]), _mm_packs_epi32(acc[2], acc[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), p);
    }
    // The helper indexes by channel, not by pixel, hence i * 4. It adds the same 1 << 19 before
    // shifting, so leftover pixels round like the packed ones.
    for (; i < n; ++i)
        out[i] = resampleVPixel(rows, weights, nrows, i * 4);
}

} // namespace

// Besides being a set of its own, this is the one the AVX2 table points to.
const PixelKernels sse2Kernels = {"sse2", blendLine, blendLineMaster, stretchH, stretchV, nullptr, nullptr, nullptr,
                                   resampleH, resampleV};

} // namespace kit
#endif
