#pragma once

// Pixel kernels behind TbBitmap32: a plain reference path and packed-integer paths
// (SSE2, AVX2), chosen once at start-up. Every fast path computes the same integers as the
// plain one, so tests can diff them pixel by pixel.

#include "LustrelKit/LustrelKit_export.h"

#include <cstdint>
#include <vector>

namespace kit {

// One destination index of a separable filter: a contiguous run of source indexes
// [start, start + count) with one weight each (mirrored taps already folded in).
struct FilterTaps
{
    std::vector<int> start;
    std::vector<int> count;
    std::vector<int> offset; // into weights
    std::vector<int16_t> weights;
    int maxCount = 0;
    // The largest sum of one destination index's weights, and whether any weight is negative:
    // with no negative weight and a sum of at most 257, a weighted sum of 8-bit channels
    // stays below 65536 (255 * 257 = 65535), so packed paths may keep it in 16 bits.
    int maxWeightSum = 0;
    bool negativeWeights = false;
    bool sumsFit16() const { return !negativeWeights && maxWeightSum <= 257; }
    int size() const { return int(start.size()); }

    // The same taps padded with zero weights to padCount (even) per destination index, for
    // the packed paths that filter two destination pixels at once: padStart[x] keeps
    // padStart[x] + padCount inside the source. padPairs holds, for each group of two
    // destination indexes g = (2g, 2g + 1) and each tap pair p, eight int32: the weight pair
    // (low, high 16 bits) of taps 2p and 2p + 1 four times for 2g, then four times for
    // 2g + 1, at (g * padCount / 2 + p) * 8. Empty when the source is shorter than padCount.
    // pairWeights holds the same weight pairs once per destination index, padCount / 2 of
    // them at x * padCount / 2, and sumBias 32768 times each index's weight sum: what a pass
    // over sums stored minus 32768 adds back.
    int padCount = 0;
    std::vector<int> padStart;
    std::vector<int32_t> padPairs;
    std::vector<int32_t> pairWeights;
    std::vector<int32_t> sumBias;
};

// Fills the padded layout of taps over a source of srcLen pixels.
void padTaps(FilterTaps &taps, int srcLen);

struct PixelKernels
{
    const char *name;
    // Plain line blend: a = alpha of the source pixel; 0 keeps, 255 copies.
    void (*blendLine)(const uint32_t *src, uint32_t *dst, int n);
    // Master-alpha blend: a = (alpha of the source pixel * master) div 256.
    void (*blendLineMaster)(const uint32_t *src, uint32_t *dst, int n, int master);

    // Stretch transfer (weights 0..255): horizontal pass into 32-bit channel sums for the
    // destination columns [x0, x1); out holds 4 sums per column, starting at column x0.
    // The row sums belong to the kernel set: a packed set may keep them in another
    // 32-bit form its own stretchV reads (the driver only stores and hands them back).
    void (*stretchH)(const uint32_t *srcRow, int32_t *out, const FilterTaps &taps, int x0, int x1);
    // Vertical pass: channel = bits 16..23 of sum(weight * rowsum), saturated at 255.
    void (*stretchV)(const int32_t *const *rows, const int16_t *weights, int nrows, uint32_t *out,
                     int n);
    // The set whose stretchH/stretchV take over when a horizontal table's sums do not fit
    // this set's row sums (sumsFit16() false); null when this set takes any table.
    const PixelKernels *wideStretch;
    // Optional vertical-first stretch (null when the set has none), cheaper when a
    // destination row needs more source rows than it has columns to filter, as when
    // shrinking: stretchCols sums nrows source rows for n pixels into 16-bit channel sums
    // stored minus 32768 (the vertical table must have sumsFit16()); stretchRows weights
    // the sums of two destination rows (the same row twice is fine; sums point at source
    // column 0) into their destination columns [x0, x1), channel = bits 16..23 of the sum,
    // saturated at 255; the table must have padCount > 0. The integers are those of
    // stretchH then stretchV: the sum of products does not depend on the order.
    void (*stretchCols)(const uint32_t *const *rows, const int16_t *weights, int nrows, uint16_t *out, int n);
    void (*stretchRows)(const uint16_t *sumsA, const uint16_t *sumsB, uint32_t *outA, uint32_t *outB,
                        const FilterTaps &taps, int x0, int x1);

    // Resampler (weights scaled by 1 << 14): horizontal pass into 16-bit sums with six
    // fraction bits, then a vertical pass that rounds and clamps to 0..255.
    void (*resampleH)(const uint32_t *srcRow, int16_t *out, const FilterTaps &taps, int x0, int x1);
    void (*resampleV)(const int16_t *const *rows, const int16_t *weights, int nrows, uint32_t *out,
                      int n);
};

enum class KernelPath { Plain, Sse2, Avx2 };

// The kernels in use: picked on first use from the processor's features; QLN_NO_SIMD=1
// forces the plain path.
LUSTRELKIT_EXPORT const PixelKernels &pixelKernels();
// Tests and benchmarks switch paths to compare them; returns false when the processor
// lacks the instructions.
LUSTRELKIT_EXPORT bool setKernelPath(KernelPath path);
LUSTRELKIT_EXPORT KernelPath kernelPath();
LUSTRELKIT_EXPORT bool kernelPathAvailable(KernelPath path);

extern const PixelKernels plainKernels;
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
extern const PixelKernels sse2Kernels;
extern const PixelKernels avx2Kernels;
#define QLN_KIT_X86 1
#endif

// Shared scalar pieces, used by the plain path and by the tails of the packed ones.
inline uint32_t blendChannelsPlain(uint32_t f, uint32_t b, uint32_t a)
{
    // ((F - B) * a + B * 256 + 128) div 256 == (F * a + B * (256 - a) + 128) >> 8, all
    // terms non-negative, so the packed paths get the same result in 16-bit lanes.
    const uint32_t na = 256 - a;
    uint32_t r = 0;
    for (int s = 0; s < 32; s += 8) {
        const uint32_t fc = (f >> s) & 0xFF;
        const uint32_t bc = (b >> s) & 0xFF;
        r |= ((fc * a + bc * na + 128) >> 8) << s;
    }
    return r;
}

inline uint32_t blendPixelPlain(uint32_t f, uint32_t b)
{
    const uint32_t a = f >> 24;
    if (a == 0)
        return b;
    if (a == 255)
        return f;
    return blendChannelsPlain(f, b, a);
}

inline uint32_t blendPixelMasterPlain(uint32_t f, uint32_t b, uint32_t master)
{
    const uint32_t a = ((f >> 24) * master) >> 8;
    if (a == 0)
        return b;
    return blendChannelsPlain(f, b, a);
}

inline uint32_t clampChannel(int v)
{
    return v < 0 ? 0u : (v > 255 ? 255u : uint32_t(v));
}

} // namespace kit
