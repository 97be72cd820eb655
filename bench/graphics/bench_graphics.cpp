// Blending, stretching and resampling of TbBitmap32 against pixman, libvips and memcpy.
// Pairs are named <case>/ours and <case>/<reference>; every pair works on the same pixels
// and reports pixels per second (destination pixels written).

// glib before Qt: Qt's "signals" keyword would break glib's headers
#include <vips/vips.h>

#include "LustrelKit/bGraphics.h"

#include "bGraphics_kernels.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Per-pixel alpha that varies smoothly and never sits at 0 or 255 for long, so no path can
// skip work; colours are premultiplied-valid for pixman.
void fillVarying(TbBitmap32 &b, unsigned seed)
{
    // The seed fixes the whole sequence, so two bitmaps of equal size filled with the same seed
    // hold identical pixels. The paired cases below rely on this when each builds its own source.
    std::mt19937 rng(seed);
    TColor32 *p = b.Bits();
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            // Alpha stays within 16 to 239. For x=10, y=5 and a random part of 3 the sum is
            // 70+15+3=88, which gives 104.
            const unsigned a = 16 + (x * 7 + y * 3 + rng() % 32) % 224;
            // No colour may exceed its alpha, or the pixel would not be valid premultiplied data.
            // With a=104 each channel falls in 0 to 104.
            const unsigned r = rng() % (a + 1), g = rng() % (a + 1), bl = rng() % (a + 1);
            p[size_t(y) * b.Width() + x] = (a << 24) | (r << 16) | (g << 8) | bl;
        }
}

// Reuses the varying colours and then forces alpha to 255. The colours were bounded by a smaller
// alpha, so they remain valid premultiplied values.
void fillOpaque(TbBitmap32 &b, unsigned seed)
{
    fillVarying(b, seed);
    for (int i = 0; i < b.Width() * b.Height(); ++i)
        b.Bits()[i] |= 0xFF000000u;
}

// Gives pixman a view of the bitmap's own pixels without copying them. The bitmap must outlive the
// image and keep its buffer, and releasing the image does not free the pixels. The stride is in
// bytes, so a 1920 pixel row gives 7680.
pixman_image_t *wrap(TbBitmap32 &b)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, b.Width(), b.Height(),
                                    reinterpret_cast<uint32_t *>(b.Bits()), b.Width() * 4);
}

// Takes the destination pixels of one iteration. The counter multiplies them by the iteration
// count and kIsRate divides by the elapsed time, so 2,073,600 pixels over 100 iterations in 0.1 s
// show as about 2.07e9 per second.
void setRate(benchmark::State &state, int64_t pixels)
{
    state.counters["pixels/s"] = benchmark::Counter(double(pixels) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

// ---- blend_1080p ---------------------------------------------------------------------

struct BlendData
{
    TbBitmap32 src{1920, 1080}, dst{1920, 1080};
    BlendData()
    {
        fillVarying(src, 1);
        fillOpaque(dst, 2);
        src.SetDrawMode(dmBlend);
    }
};
BlendData &blendData()
{
    // Built on the first call, which the cases make before their timed loop, so filling is not
    // measured. The three blend cases share these bitmaps and dst is not refilled, so each blend
    // lands on the result of the previous one.
    static BlendData d;
    return d;
}

void blend_ours(benchmark::State &state)
{
    BlendData &d = blendData();
    for (auto _ : state) {
        d.src.DrawTo(&d.dst, 0, 0);
        // Makes the compiler assume the pixels are read afterwards, so the writes cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
    }
    setRate(state, 1920 * 1080);
    // Records the name of the pixel kernels in use, so that a result can be matched to the code
    // path that produced it.
    state.SetLabel(kit::pixelKernels().name);
}

void blend_pixman(benchmark::State &state)
{
    BlendData &d = blendData();
    pixman_image_t *s = wrap(d.src), *t = wrap(d.dst);
    for (auto _ : state) {
        // OVER on premultiplied pixels computes source plus destination times (255 - alpha) / 255.
        // With alpha 104, source 50 and destination 200 the result is about 168.
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, t, 0, 0, 0, 0, 0, 0, 1920, 1080);
        benchmark::ClobberMemory();
    }
    // Releases the two wrappers only; the pixels still belong to the shared BlendData.
    pixman_image_unref(s);
    pixman_image_unref(t);
    setRate(state, 1920 * 1080);
}

void blend_memcpy(benchmark::State &state)
{
    BlendData &d = blendData();
    for (auto _ : state) {
        // Copies 8,294,400 bytes, a plain memory-bound yardstick for the blends. It also replaces
        // the opaque pixels of dst with those of src, and it is registered after both blends.
        std::memcpy(d.dst.Bits(), d.src.Bits(), size_t(1920) * 1080 * 4);
        benchmark::ClobberMemory();
    }
    setRate(state, 1920 * 1080);
}

// ---- linear stretches -----------------------------------------------------------------

void stretch_ours(benchmark::State &state, int sw, int sh, int dw, int dh)
{
    TbBitmap32 src(sw, sh), dst(dw, dh);
    // Same seed as in the pixman counterpart, so both stretch the same source.
    fillOpaque(src, 3);
    src.SetStretchFilter(sfLinear);
    for (auto _ : state) {
        src.DrawTo(&dst, TRect(0, 0, dw, dh));
        benchmark::ClobberMemory();
    }
    setRate(state, int64_t(dw) * dh);
    state.SetLabel(kit::pixelKernels().name);
}

void stretch_pixman(benchmark::State &state, int sw, int sh, int dw, int dh)
{
    TbBitmap32 src(sw, sh), dst(dw, dh);
    fillOpaque(src, 3);
    pixman_image_t *s = wrap(src), *t = wrap(dst);
    pixman_transform_t tr;
    // A pixman transform maps destination to source, so the scale is source over destination.
    // Shrinking 1920 to 1280 gives 1.5, or 98304 in 16.16 fixed point.
    pixman_transform_init_scale(&tr, pixman_double_to_fixed(double(sw) / dw), pixman_double_to_fixed(double(sh) / dh));
    pixman_image_set_transform(s, &tr);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples beyond the border repeat the edge pixel. Without this they would read as transparent
    // and darken the outer pixels.
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, t, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(t);
    setRate(state, int64_t(dw) * dh);
}

// ---- Lanczos-3 resampling -------------------------------------------------------------

void resample_ours(benchmark::State &state, int sw, int sh, int dw, int dh)
{
    // The destination is not sized here because Stretch receives the target size as arguments.
    TbBitmap32 src(sw, sh), dst;
    fillOpaque(src, 4);
    for (auto _ : state) {
        Stretch(dw, dh, rfLanczos3, 0, &src, &dst);
        benchmark::ClobberMemory();
    }
    setRate(state, int64_t(dw) * dh);
    state.SetLabel(kit::pixelKernels().name);
}

void resample_pixman(benchmark::State &state, int sw, int sh, int dw, int dh)
{
    TbBitmap32 src(sw, sh), dst(dw, dh);
    fillOpaque(src, 4);
    pixman_image_t *s = wrap(src), *t = wrap(dst);
    // For the avatar case these ratios are 30 horizontally and 22.5 vertically.
    const pixman_fixed_t sx = pixman_double_to_fixed(double(sw) / dw), sy = pixman_double_to_fixed(double(sh) / dh);
    pixman_transform_t tr;
    pixman_transform_init_scale(&tr, sx, sy);
    pixman_image_set_transform(s, &tr);
    int n = 0;
    // An impulse for reconstruction with Lanczos-3 for sampling leaves one Lanczos filter per
    // axis, widened by the scale. The last two arguments are subsample bits, so 4 gives 16 filter
    // phases per axis.
    pixman_fixed_t *params = pixman_filter_create_separable_convolution(
        &n, sx, sy, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_LANCZOS3,
        PIXMAN_KERNEL_LANCZOS3, 4, 4);
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    // pixman has taken its own copy in the call above, and the array came from malloc, so it is
    // released here.
    free(params);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, t, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(t);
    setRate(state, int64_t(dw) * dh);
}

void resample_vips(benchmark::State &state, int sw, int sh, int dw, int dh)
{
    TbBitmap32 src(sw, sh);
    fillOpaque(src, 4);
    for (auto _ : state) {
        // Borrows the pixels of src, which must stay alive until the image is released. The four
        // bytes are treated as four equal bands, so the channel order does not affect the work.
        VipsImage *in = vips_image_new_from_memory(src.Bits(), size_t(sw) * sh * 4, sw, sh, 4, VIPS_FORMAT_UCHAR);
        VipsImage *out = nullptr;
        // Here the scale is destination over source, the inverse of the pixman ratio: 40/1200 is
        // about 0.033. The option list is variadic, so it needs doubles for the scales and the
        // closing nullptr.
        if (vips_resize(in, &out, double(dw) / sw, "vscale", double(dh) / sh, "kernel", VIPS_KERNEL_LANCZOS3,
                        nullptr) != 0) {
            state.SkipWithError(vips_error_buffer());
            g_object_unref(in);
            break;
        }
        size_t size = 0;
        // libvips evaluates lazily, so the resampling itself happens in this call. The returned
        // buffer belongs to the caller and is released with g_free.
        void *mem = vips_image_write_to_memory(out, &size);
        benchmark::DoNotOptimize(mem);
        g_free(mem);
        g_object_unref(out);
        g_object_unref(in);
    }
    setRate(state, int64_t(dw) * dh);
}

} // namespace

BENCHMARK(blend_ours)->Name("blend_1080p/ours")->UseRealTime();
BENCHMARK(blend_pixman)->Name("blend_1080p/pixman")->UseRealTime();
BENCHMARK(blend_memcpy)->Name("blend_1080p/memcpy")->UseRealTime();
// The captured numbers are source width, source height, target width and target height. This case
// widens 456 to 1920 and keeps 35 rows, so only the horizontal direction changes.
BENCHMARK_CAPTURE(stretch_ours, wp, 456, 35, 1920, 35)->Name("stretch_linear_wallpaper/ours")->UseRealTime();
BENCHMARK_CAPTURE(stretch_pixman, wp, 456, 35, 1920, 35)->Name("stretch_linear_wallpaper/pixman")->UseRealTime();
BENCHMARK_CAPTURE(stretch_ours, hd, 1920, 1080, 1280, 720)->Name("stretch_linear_1080p/ours")->UseRealTime();
BENCHMARK_CAPTURE(stretch_pixman, hd, 1920, 1080, 1280, 720)->Name("stretch_linear_1080p/pixman")->UseRealTime();
BENCHMARK_CAPTURE(resample_ours, av, 1200, 900, 40, 40)->Name("resample_lanczos_avatar/ours")->UseRealTime();
BENCHMARK_CAPTURE(resample_pixman, av, 1200, 900, 40, 40)->Name("resample_lanczos_avatar/pixman")->UseRealTime();
BENCHMARK_CAPTURE(resample_vips, av, 1200, 900, 40, 40)->Name("resample_lanczos_avatar/vips")->UseRealTime();
// An exact factor of two in both directions, in contrast to the strong reduction of the avatar
// case.
BENCHMARK_CAPTURE(resample_ours, half, 1920, 1080, 960, 540)->Name("resample_lanczos_half/ours")->UseRealTime();
BENCHMARK_CAPTURE(resample_pixman, half, 1920, 1080, 960, 540)->Name("resample_lanczos_half/pixman")->UseRealTime();
BENCHMARK_CAPTURE(resample_vips, half, 1920, 1080, 960, 540)->Name("resample_lanczos_half/vips")->UseRealTime();

int main(int argc, char **argv)
{
    // Must succeed before any other libvips call; a non-zero result ends the program.
    if (VIPS_INIT(argv[0]))
        return 1;
    vips_concurrency_set(1); // one thread, as ours
    vips_cache_set_max(0);   // recompute every iteration
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
