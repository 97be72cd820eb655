#pragma once

// Separable filtering behind TbBitmap32's stretch transfer and the free Stretch function:
// mapping tables per axis and the two-pass drivers over the pixel kernels.

#include "bGraphics_kernels.h"

#include <cstdint>

namespace kit {

// A pixel buffer view: rows of width pixels, stride pixels apart (0xAARRGGBB each).
struct PixelView
{
    uint32_t *bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    uint32_t *row(int y) const { return bits + ptrdiff_t(y) * stride; }
};

struct IntRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    // in 64 bits: a rectangle may span more than int holds
    int64_t width() const { return int64_t(right) - left; }
    int64_t height() const { return int64_t(bottom) - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

enum class StretchKernel { Linear, Spline };
enum class StretchStore { Opaque, Blend };

// The stretch transfer's table for one axis (weights scaled by 255, mirrored at the edges,
// runs of contiguous source indexes relative to the start of the source range), for the
// destination indexes [from, to) (to < 0: up to dstLen); entry 0 is index from.
LUSTRELKIT_EXPORT FilterTaps stretchTaps(int srcLen, int64_t dstLen, StretchKernel kernel, int64_t from = 0,
                                         int64_t to = -1);

// Linear or spline stretch of src's srcRect into dst's dstRect (dstRect may reach outside
// dst; only the visible part is computed). Blend stores with the master-alpha blend.
LUSTRELKIT_EXPORT void stretchTransfer(const PixelView &src, IntRect srcRect, const PixelView &dst,
                                       IntRect dstRect, StretchKernel kernel, StretchStore store,
                                       int masterAlpha);

// Nearest-pixel stretch: column i takes srcLeft + i * srcWidth div dstWidth.
LUSTRELKIT_EXPORT void stretchNearest(const PixelView &src, IntRect srcRect, const PixelView &dst,
                                      IntRect dstRect, StretchStore store, int masterAlpha);

enum class ResampleKernel { Box, Triangle, Hermite, Bell, Spline, Lanczos3, Mitchell };

LUSTRELKIT_EXPORT double resampleSupport(ResampleKernel kernel);
LUSTRELKIT_EXPORT double resampleWeight(ResampleKernel kernel, double t);
// Weights scaled by 1 << 14 and summing to exactly that per destination index.
LUSTRELKIT_EXPORT FilterTaps resampleTaps(int srcLen, int dstLen, ResampleKernel kernel, double support);

// Two-pass resampling of all of src into all of dst; support 0 picks the kernel's default.
LUSTRELKIT_EXPORT void resample(const PixelView &src, const PixelView &dst, ResampleKernel kernel,
                                double support = 0);

} // namespace kit
