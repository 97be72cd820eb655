// The reference path: straight from the blending and weighting formulas. Every packed path
// is tested against these loops.

#include "bGraphics_kernels.h"

namespace kit {
namespace {

void blendLine(const uint32_t *src, uint32_t *dst, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = blendPixelPlain(src[i], dst[i]);
}

void blendLineMaster(const uint32_t *src, uint32_t *dst, int n, int master)
{
    for (int i = 0; i < n; ++i)
        dst[i] = blendPixelMasterPlain(src[i], dst[i], uint32_t(master));
}

// Leaves the sums unshifted in 32 bits, four per pixel in b, g, r, a order, so precision is
// dropped only once, in stretchV. The taps are looked up by absolute column, but out fills from
// its start: column x0 lands in out[0].
void stretchH(const uint32_t *srcRow, int32_t *out, const FilterTaps &taps, int x0, int x1)
{
    for (int x = x0; x < x1; ++x, out += 4) {
        const uint32_t *p = srcRow + taps.start[x];
        const int16_t *w = taps.weights.data() + taps.offset[x];
        int32_t b = 0, g = 0, r = 0, a = 0;
        for (int k = 0, n = taps.count[x]; k < n; ++k) {
            const uint32_t c = p[k];
            b += w[k] * int32_t(c & 0xFF);
            g += w[k] * int32_t((c >> 8) & 0xFF);
            r += w[k] * int32_t((c >> 16) & 0xFF);
            a += w[k] * int32_t(c >> 24);
        }
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = a;
    }
}

void stretchV(const int32_t *const *rows, const int16_t *weights, int nrows, uint32_t *out, int n)
{
    for (int i = 0; i < n * 4; i += 4) {
        int32_t s[4] = {0, 0, 0, 0};
        for (int k = 0; k < nrows; ++k)
            for (int c = 0; c < 4; ++c)
                s[c] += weights[k] * rows[k][i + c];
        uint32_t px = 0;
        for (int c = 0; c < 4; ++c) {
            // Only the top is clamped. With weights summing to 257 in both passes, 255 * 257 * 257
            // >> 16 is 256, which would spill into the next channel. Sums must not be negative,
            // because the sign bits would do the same.
            const int32_t v = s[c] >> 16;
            px |= uint32_t(v > 255 ? 255 : v) << (8 * c);
        }
        out[i / 4] = px;
    }
}

// Rounds to nearest and keeps the sign, since the result may lie outside 0 to 255 until resampleV
// clamps it. With weights summing to 16384, a channel of 255 becomes 16320, which fits 16 bits;
// resampleV then gets 255 back from 16320 * 16384 >> 20.
void resampleH(const uint32_t *srcRow, int16_t *out, const FilterTaps &taps, int x0, int x1)
{
    for (int x = x0; x < x1; ++x, out += 4) {
        const uint32_t *p = srcRow + taps.start[x];
        const int16_t *w = taps.weights.data() + taps.offset[x];
        int32_t s[4] = {0, 0, 0, 0};
        for (int k = 0, n = taps.count[x]; k < n; ++k)
            for (int c = 0; c < 4; ++c)
                s[c] += w[k] * int32_t((p[k] >> (8 * c)) & 0xFF);
        for (int c = 0; c < 4; ++c)
            out[c] = int16_t((s[c] + 128) >> 8);
    }
}

void resampleV(const int16_t *const *rows, const int16_t *weights, int nrows, uint32_t *out, int n)
{
    for (int i = 0; i < n * 4; i += 4) {
        int32_t s[4] = {0, 0, 0, 0};
        for (int k = 0; k < nrows; ++k)
            for (int c = 0; c < 4; ++c)
                s[c] += weights[k] * int32_t(rows[k][i + c]);
        uint32_t px = 0;
        for (int c = 0; c < 4; ++c)
            px |= clampChannel((s[c] + (1 << 19)) >> 20) << (8 * c);
        out[i / 4] = px;
    }
}

} // namespace

// Entries go by position. The nulls stand where the AVX2 table has its second kernel set and its
// two vertical-first stretch passes.
const PixelKernels plainKernels = {"plain", blendLine, blendLineMaster, stretchH, stretchV, nullptr, nullptr, nullptr,
                                   resampleH, resampleV};

} // namespace kit
