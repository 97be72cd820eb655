// TbBitmap32: blending formulas, block and stretch transfers, the resampler, and every
// packed path diffed against the plain one over the same inputs.

#include "LustrelKit/bGraphics.h"

#include "bGraphics_kernels.h"
#include "bGraphics_resample.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

// Gives only the paths this processor can run. Where there are none, the loops over the result do
// nothing and just the plain path gets tested.
std::vector<kit::KernelPath> packedPaths()
{
    std::vector<kit::KernelPath> paths;
    for (auto p : {kit::KernelPath::Sse2, kit::KernelPath::Avx2})
        if (kit::kernelPathAvailable(p))
            paths.push_back(p);
    return paths;
}

// Restores the start-up path when a test switched it.
struct PathGuard
{
    // The path is read when the guard is constructed, so the guard must be declared before the
    // first setKernelPath. The destructor also runs when an ASSERT leaves the test early, and
    // later tests count on the start-up path being back.
    kit::KernelPath saved = kit::kernelPath();
    ~PathGuard() { kit::setKernelPath(saved); }
};

// The fixed seed makes every run use the same picture. About one pixel in eight gets alpha 0 and
// one in eight alpha 255, because those values take their own branches in blending and plain
// random bytes would hit each only once in 256. The extra random draw also means the flag changes
// the whole picture for a given seed.
void fillRandom(TbBitmap32 &b, unsigned seed, bool extremeAlphas = true)
{
    std::mt19937 rng(seed);
    TColor32 *p = b.Bits();
    for (int i = 0; i < b.Width() * b.Height(); ++i) {
        TColor32 c = rng();
        if (extremeAlphas) {
            const unsigned pick = rng() % 8;
            if (pick == 0)
                c &= 0x00FFFFFFu; // alpha 0
            else if (pick == 1)
                c |= 0xFF000000u; // alpha 255
        }
        p[i] = c;
    }
}

// Returns the largest difference found in any channel, alpha included, so 0 means identical
// pictures. Both bitmaps must have the same size: the loop counts the pixels of the first and uses
// the same index in the second.
int maxChannelDiff(const TbBitmap32 &a, const TbBitmap32 &b)
{
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    int worst = 0;
    for (int i = 0; i < a.Width() * a.Height(); ++i)
        for (int s = 0; s < 32; s += 8)
            worst = std::max(worst, std::abs(int((a.Bits()[i] >> s) & 0xFF) - int((b.Bits()[i] >> s) & 0xFF)));
    return worst;
}

// In 0xAARRGGBB a shift of 0 gives blue, 8 green, 16 red and 24 alpha.
int channel(TColor32 c, int shift)
{
    return int((c >> shift) & 0xFF);
}

} // namespace

TEST(bGraphicsColor, Color32AndSetAlpha)
{
    EXPECT_EQ(Color32(TColor(0x00332211)), 0xFF112233u); // 0xBBGGRR becomes 0xAARRGGBB
    EXPECT_EQ(SetAlpha(0xFF123456u, 0x80), 0x80123456u);
    EXPECT_EQ(WinColor(0xFF112233u), TColor(0x00332211));
}

TEST(bGraphicsBlend, PixelFormulasOfTheLineAndMasterBlend)
{
    struct Case { TColor32 f, b; int master; TColor32 expect; };
    const Case cases[] = {
        // white with alpha 128 over opaque black: 128 per colour, alpha 192 (about 191)
        {0x80FFFFFFu, 0xFF000000u, 255, 0xC0808080u},
        {0x00FFFFFFu, 0xFF123456u, 255, 0xFF123456u}, // alpha 0 keeps the background
        {0xFFABCDEFu, 0x80000000u, 255, 0xFFABCDEFu}, // alpha 255 copies
        {0xFFFFFFFFu, 0xFF000000u, 100, 0xFF636363u}, // master 100: a = 99, 99 per channel
        {0xFFFFFFFFu, 0xFF000000u, 0, 0xFF000000u},
    };
    PathGuard guard;
    for (auto path : {kit::KernelPath::Plain, kit::KernelPath::Sse2, kit::KernelPath::Avx2}) {
        // setKernelPath answers false for a path the processor lacks; that path is then left out
        // instead of failing the test.
        if (!kit::setKernelPath(path))
            continue;
        // 37 pixels are nine groups of four plus 1, or four groups of eight plus 5, so both
        // register widths leave a remainder for the scalar tail.
        for (const Case &c : cases) {
            // long enough to go through the packed loop and the scalar tail
            std::vector<uint32_t> src(37, c.f), dst(37, c.b);
            // Full master alpha has a kernel of its own without the extra factor, so the master
            // value in the table also picks which of the two kernels is tested.
            if (c.master == 255)
                kit::pixelKernels().blendLine(src.data(), dst.data(), 37);
            else
                kit::pixelKernels().blendLineMaster(src.data(), dst.data(), 37, c.master);
            for (uint32_t d : dst)
                ASSERT_EQ(d, c.expect) << kit::pixelKernels().name << " f=" << std::hex << c.f << " m=" << c.master;
        }
    }
}

TEST(bGraphicsBlend, PackedPathsMatchThePlainPathExactly)
{
    PathGuard guard;
    // A width of 333 is no multiple of 4 or 8 (it leaves 1 and 5), so each row runs through the
    // packed loop and the tail.
    const int w = 333, h = 17;
    TbBitmap32 src(w, h), bg(w, h);
    fillRandom(src, 1);
    fillRandom(bg, 2);
    for (int master : {255, 200, 100, 1}) {
        src.SetDrawMode(dmBlend);
        src.SetMasterAlpha(master);
        kit::setKernelPath(kit::KernelPath::Plain);
        // DrawTo blends into its target, so every run needs a fresh copy of the background;
        // drawing twice onto one copy would blend twice.
        TbBitmap32 ref;
        ref.Assign(&bg);
        src.DrawTo(&ref, 0, 0);
        // the plain result against the formula, pixel by pixel
        for (int i = 0; i < w * h; ++i) {
            // This ties the plain drawing to the single-pixel formula. The packed paths are then
            // compared with the plain drawing, so they are held to the same formula.
            const TColor32 f = src.Bits()[i], b = bg.Bits()[i];
            const TColor32 e = master == 255 ? kit::blendPixelPlain(f, b) : kit::blendPixelMasterPlain(f, b, master);
            ASSERT_EQ(ref.Bits()[i], e);
        }
        for (auto path : packedPaths()) {
            kit::setKernelPath(path);
            TbBitmap32 got;
            got.Assign(&bg);
            src.DrawTo(&got, 0, 0);
            EXPECT_EQ(maxChannelDiff(ref, got), 0) << kit::pixelKernels().name << " master " << master;
        }
    }
}

TEST(bGraphicsBitmap, SizeClearPixelAndEmptyTransfers)
{
    TbBitmap32 b;
    EXPECT_TRUE(b.Empty());
    int changes = 0;
    b.OnChange = [&](TbThreadPersistent *) { ++changes; };
    // A negative width is kept as 0 while the height stays 4. One side of 0 is enough for the
    // bitmap to count as empty.
    b.SetSize(-3, 4);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 4);
    EXPECT_TRUE(b.Empty());
    b.SetSize(3, 2);
    EXPECT_EQ(b.Pixel(2, 1), 0u); // new pixels are transparent black
    b.Clear();
    EXPECT_EQ(b.Pixel(0, 0), clBlack32);
    b.SetPixel(1, 1, 0x12345678u);
    // Each position lies one step beyond a different edge. Without a range check (3, 0) would be
    // index 0 * 3 + 3 = 3, which is pixel (0, 1); the full comparison that follows would show such
    // a stray write.
    for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, 2}, {0, -1}})
        b.SetPixel(x, y, 0xFFFFFFFFu);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(b.Pixel(x, y), x == 1 && y == 1 ? 0x12345678u : clBlack32);
    EXPECT_GT(changes, 0);

    // empty source or destination: nothing happens
    TbBitmap32 empty;
    const QImage before = b.ToImage();
    empty.DrawTo(&b, 0, 0);
    empty.DrawTo(&b, TRect(0, 0, 3, 2));
    b.DrawTo(&empty, 0, 0);
    b.DrawTo(&empty, TRect(0, 0, 5, 5));
    EXPECT_EQ(b.ToImage(), before);
    EXPECT_TRUE(empty.Empty());

    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
}

TEST(bGraphicsBitmap, BlockTransferClipsBothSides)
{
    TbBitmap32 src(4, 3), dst(5, 5);
    // Every pixel carries its own position, y * 16 + x, in its low byte, so a transfer that is off
    // by a row or column shows up as a wrong value.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixel(x, y, 0xFF000000u | TColor32(y * 16 + x));
    dst.Clear(0xFFFFFFFFu);
    src.DrawTo(&dst, -1, 3); // left column and bottom row fall outside
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Target columns 0 to 2 show source columns 1 to 3, and rows 3 and 4 show source rows
            // 0 and 1. Pixel (0, 3), for example, must be 0xFF000001.
            const bool in = x < 3 && y >= 3;
            EXPECT_EQ(dst.Pixel(x, y), in ? (0xFF000000u | TColor32((y - 3) * 16 + x + 1)) : 0xFFFFFFFFu) << x << "," << y;
        }
    // blending with master alpha 0 draws nothing
    src.SetDrawMode(dmBlend);
    src.SetMasterAlpha(0);
    dst.Clear(0xFF0000FFu);
    src.DrawTo(&dst, 0, 0);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF0000FFu);
}

// Positions at the ends of int: the clipping works in 64 bits, so nothing wraps round
// into the pixels (DrawTo(&dst, INT_MIN, 0) used to read outside the source).
TEST(bGraphicsBitmap, TransfersNearTheEndsOfIntClipWithoutWrapping)
{
    const int maxI = std::numeric_limits<int>::max(), minI = std::numeric_limits<int>::min();
    TbBitmap32 src(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src.SetPixel(x, y, 0xFF000000u | TColor32(y * 16 + x));
    for (TDrawMode mode : {dmOpaque, dmBlend}) {
        src.SetDrawMode(mode);
        // Each position leaves the 5 x 5 target untouched. With INT_MAX - 2, adding the source
        // width of 4 already passes the end of int, and a 32-bit sum would turn negative.
        for (auto [x, y] : {std::pair{minI, 0}, {0, minI}, {minI + 1, 0}, {maxI, 0}, {0, maxI}, {maxI, maxI},
                            {minI, minI}, {maxI - 2, 1}}) {
            TbBitmap32 dst(5, 5);
            dst.Clear(0xFFFFFFFFu);
            src.DrawTo(&dst, x, y);
            for (int i = 0; i < 25; ++i)
                ASSERT_EQ(dst.Bits()[i], 0xFFFFFFFFu) << x << "," << y;
            // source rectangles at the ends of int too
            src.DrawTo(&dst, TRect(0, 0, 4, 3), TRect(x, y, x / 2 + 4, y / 2 + 3));
        }
    }
    // stretched over a destination wider than int: each visible pixel is its mapped sample
    src.SetDrawMode(dmOpaque);
    src.SetStretchFilter(sfNearest);
    TbBitmap32 dst(6, 2);
    src.DrawTo(&dst, TRect(minI, 0, maxI, 3));
    // The rectangle is 4294967295 wide, so x = 0 lies 2147483648 steps in and maps to 2147483648 *
    // 4 / 4294967295 = 2. All six visible pixels therefore show source column 2. The expected
    // value is computed in 64 bits for the same reason.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(dst.Pixel(x, 0), src.Pixel(int((int64_t(x) - minI) * 4 / (int64_t(maxI) - minI)), 0)) << x;
    PathGuard guard;
    for (TStretchFilter f : {sfLinear, sfSpline}) {
        src.SetStretchFilter(f);
        kit::setKernelPath(kit::KernelPath::Plain);
        TbBitmap32 ref(6, 2);
        src.DrawTo(&ref, TRect(minI, minI, maxI, maxI));
        for (auto path : packedPaths()) {
            kit::setKernelPath(path);
            TbBitmap32 got(6, 2);
            src.DrawTo(&got, TRect(minI, minI, maxI, maxI));
            EXPECT_EQ(maxChannelDiff(ref, got), 0) << kit::pixelKernels().name << " filter " << f;
        }
        EXPECT_GE(ref.Pixel(0, 0) >> 24, 250u); // an opaque source stays about opaque
    }
    // onto a canvas at the ends of int: the visible part, nothing breaks
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(0xFF0000FFu);
    {
        TCanvas canvas(&target);
        // This call and the next fall wholly outside the 4 x 4 target. What the checks see comes
        // from the third, whose rectangle covers all of it.
        src.DrawTo(&canvas, maxI, maxI);
        src.DrawTo(&canvas, minI, 0);
        src.DrawTo(&canvas, TRect(minI, minI, maxI, maxI), TRect(0, 0, 4, 3));
        canvas.Release();
    }
    EXPECT_EQ(target.pixel(0, 0), src.Pixel(2, 1) | 0xFF000000u); // the middle sample of the source
    EXPECT_EQ(target.pixel(3, 3), src.Pixel(2, 1) | 0xFF000000u);
}

// A bitmap has a documented largest size; past it, or when memory runs out, SetSize says
// so with Exception and leaves the bitmap 0 x 0 (no crash, no silent empty bitmap).
TEST(bGraphicsBitmap, SizesPastTheLimitRaiseAClearError)
{
    TbBitmap32 b(3, 3);
    // The pairs go past the side limit in each direction and also try large areas: 32768 x 32768
    // at four bytes a pixel is 4 GiB. 20000 x 20000 takes 1.6 billion bytes, which would still fit
    // an int, so checking for overflow alone would not refuse it.
    for (auto [w, h] : {std::pair{TbBitmap32::MaxSide + 1, 1}, {1, TbBitmap32::MaxSide + 1}, {32768, 32768},
                        {20000, 20000}, {std::numeric_limits<int>::max(), 2}}) {
        // A try block is used instead of EXPECT_THROW because the message is examined too: it must
        // name the requested size, as in "32768 x 32768".
        try {
            b.SetSize(w, h);
            ADD_FAILURE() << w << " x " << h << " was accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("%1 x %2").arg(w).arg(h))) << e.Message().toStdString();
        }
        EXPECT_TRUE(b.Empty());
        EXPECT_EQ(b.Width(), 0);
        b.SetSize(3, 3); // still usable
        EXPECT_EQ(b.Width(), 3);
    }
    // The constructor and Stretch have to report an impossible size in the same way as SetSize.
    EXPECT_THROW(TbBitmap32(40000, 40000), Exception);
    TbBitmap32 small(8, 8);
    EXPECT_THROW(Stretch(TbBitmap32::MaxSide * 2, 4, rfLanczos3, 0, &small), Exception);
}

TEST(bGraphicsBitmap, LineBlendsAndFrameBlendEachPixelOnce)
{
    TbBitmap32 b(6, 5);
    b.Clear(0xFF000000u);
    b.FrameRectTS(4, 3, 1, 0, 0x80FFFFFFu); // corners given reversed
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool frame = (x >= 1 && x <= 4 && (y == 0 || y == 3)) || ((x == 1 || x == 4) && y >= 1 && y <= 2);
            // The corners belong to two sides of the frame. Blending one twice would lift its 0x80
            // to about 0xC0, so the exact value proves that each pixel was touched once.
            EXPECT_EQ(b.Pixel(x, y), frame ? 0xC0808080u : 0xFF000000u) << x << "," << y;
        }
    b.Clear(0xFF000000u);
    // Both ends of a line are included. The two lines meet at (5, 4), which ends up green because
    // the vertical one is drawn last and its colour is opaque.
    b.DrawHorzLineT(0, 4, 5, 0xFFFF0000u);
    b.DrawVertLineT(5, 0, 4, 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(0, 4), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(5, 4), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(5, 0), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(4, 3), 0xFF000000u);
}

TEST(bGraphicsStretch, MappingTablesFollowTheWeightRules)
{
    // enlarging linearly: the ends map 1:1 with weight 255, the middle interpolates
    const kit::FilterTaps t = kit::stretchTaps(3, 5, kit::StretchKernel::Linear);
    // Target pixel i reads count[i] source pixels from start[i] on, with their weights stored one
    // after another from offset[i]. Going from 3 to 5 pixels puts the centre of pixel i at i * 2 /
    // 4, so pixel 1 lies at 0.5 and pixel 4 exactly on source pixel 2.
    ASSERT_EQ(t.size(), 5);
    EXPECT_EQ(t.start[0], 0);
    EXPECT_EQ(t.count[0], 1);
    EXPECT_EQ(t.weights[size_t(t.offset[0])], 255);
    EXPECT_EQ(t.start[1], 0); // centre 0.5: 128 (127.5 to even) and 128
    ASSERT_EQ(t.count[1], 2);
    EXPECT_EQ(t.weights[size_t(t.offset[1])], 128);
    EXPECT_EQ(t.weights[size_t(t.offset[1]) + 1], 128);
    EXPECT_EQ(t.start[4], 2);
    EXPECT_EQ(t.count[4], 1);
    // rounding can push a shrink's weight sum past what 16-bit channel sums hold
    EXPECT_FALSE(kit::stretchTaps(14, 2, kit::StretchKernel::Linear).sumsFit16());
    // A channel is at most 255 and 255 * 257 = 65535, so a weight sum of 257 is the most a 16-bit
    // total can take. Tables above that need wider sums, or bright pixels would wrap to dark ones.
    EXPECT_FALSE(kit::stretchTaps(12, 3, kit::StretchKernel::Spline).sumsFit16());
    EXPECT_TRUE(kit::stretchTaps(1920, 1280, kit::StretchKernel::Linear).sumsFit16());
    // shrinking: weights normalised to about 255 in total, inside the source
    const kit::FilterTaps s = kit::stretchTaps(1920, 1280, kit::StretchKernel::Spline);
    for (int i = 0; i < s.size(); ++i) {
        int sum = 0;
        for (int k = 0; k < s.count[i]; ++k)
            sum += s.weights[size_t(s.offset[i] + k)];
        // The weights are rounded one at a time, so their total may miss 255 by a few units.
        EXPECT_NEAR(sum, 255, 4) << i;
        EXPECT_GE(s.start[i], 0);
        EXPECT_LE(s.start[i] + s.count[i], 1920);
    }
}

TEST(bGraphicsStretch, LinearWallpaperStretchKeepsRowEnds)
{
    PathGuard guard;
    kit::setKernelPath(kit::KernelPath::Plain);
    TbBitmap32 src(456, 35);
    // Random colours without forced alphas; the loop after it makes every pixel opaque, so the
    // alpha channel follows the same darkening rule as the colours.
    fillRandom(src, 7, false);
    for (int i = 0; i < 456 * 35; ++i)
        src.Bits()[i] |= 0xFF000000u;
    src.SetStretchFilter(sfLinear);
    TbBitmap32 ref(1000, 35);
    src.DrawTo(&ref, TRect(0, 0, 1000, 35));
    for (int y = 0; y < 35; ++y) {
        for (int x : {0, 999}) {
            const TColor32 s = src.Pixel(x == 0 ? 0 : 455, y), d = ref.Pixel(x, y);
            // A row end is weighted with 255 in each direction and the product divided by 65536,
            // so 255 becomes 253 and 100 becomes 99.
            for (int sh = 0; sh < 32; sh += 8) // up to the 255/256 darkening
                EXPECT_EQ(channel(d, sh), channel(s, sh) * 255 * 255 / 65536) << x << "," << y;
        }
        // an interpolated pixel lies between its two neighbours in the source
        const double c = 500 / (999.0 / 455.0);
        // c is 500 * 455 / 999, about 227.73, so target pixel 500 mixes source columns 227 and
        // 228.
        const int j = int(c);
        for (int sh = 0; sh < 24; sh += 8) {
            const int a = channel(src.Pixel(j, y), sh), b = channel(src.Pixel(j + 1, y), sh);
            const int v = channel(ref.Pixel(500, y), sh);
            // The band reaches further down than up because the scaling with 255 / 256 darkens the
            // result slightly.
            EXPECT_GE(v, std::min(a, b) - 2);
            EXPECT_LE(v, std::max(a, b) + 1);
        }
    }
    for (auto path : packedPaths()) {
        kit::setKernelPath(path);
        TbBitmap32 got(1000, 35);
        src.DrawTo(&got, TRect(0, 0, 1000, 35));
        EXPECT_EQ(maxChannelDiff(ref, got), 0) << kit::pixelKernels().name;
    }
}

TEST(bGraphicsStretch, EveryFilterAndModeAgreesAcrossPaths)
{
    PathGuard guard;
    TbBitmap32 src(61, 47), bg(97, 71);
    fillRandom(src, 11);
    fillRandom(bg, 12);
    struct Case { TStretchFilter filter; TDrawMode mode; int master; TRect dst; TRect srcRect; };
    // Several target rectangles stick out of the 97 x 71 background on the left, top or bottom,
    // and some source rectangles are only part of the picture. Clipping must cut the result
    // without shifting which source pixels are read.
    const Case cases[] = {
        {sfNearest, dmOpaque, 255, TRect(0, 0, 97, 71), TRect(0, 0, 61, 47)},
        {sfNearest, dmBlend, 255, TRect(-5, 3, 90, 80), TRect(2, 2, 50, 40)},
        {sfLinear, dmOpaque, 255, TRect(0, 0, 97, 71), TRect(0, 0, 61, 47)},
        {sfLinear, dmBlend, 180, TRect(-7, -3, 30, 20), TRect(0, 0, 61, 47)}, // shrink, clipped
        {sfSpline, dmOpaque, 255, TRect(3, 4, 95, 70), TRect(5, 5, 40, 30)},
        {sfSpline, dmBlend, 90, TRect(0, 0, 20, 71), TRect(0, 0, 61, 47)},
        // shrinking rows weights source rows first; an odd first visible column
        {sfLinear, dmOpaque, 255, TRect(-3, 2, 38, 30), TRect(0, 0, 61, 47)},
        {sfSpline, dmOpaque, 255, TRect(1, 1, 96, 20), TRect(0, 0, 61, 47)},
        {sfLinear, dmBlend, 255, TRect(0, 0, 41, 31), TRect(0, 0, 61, 47)},
        {sfLinear, dmOpaque, 255, TRect(0, 0, 90, 20), TRect(0, 0, 61, 47)}, // two taps a column
        // weight sums past 257 (14 -> 2 linear, 12 -> 3 spline) do not fit 16-bit sums
        {sfLinear, dmOpaque, 255, TRect(0, 0, 2, 71), TRect(0, 0, 14, 47)},
        {sfSpline, dmOpaque, 255, TRect(0, 0, 97, 3), TRect(0, 0, 61, 12)},
        {sfSpline, dmOpaque, 255, TRect(5, 5, 7, 8), TRect(0, 0, 61, 47)},
    };
    for (const Case &c : cases) {
        src.SetStretchFilter(c.filter);
        src.SetDrawMode(c.mode);
        src.SetMasterAlpha(c.master);
        kit::setKernelPath(kit::KernelPath::Plain);
        TbBitmap32 ref;
        ref.Assign(&bg);
        src.DrawTo(&ref, c.dst, c.srcRect);
        // Guards against an empty comparison: if a case drew nothing at all, every path would
        // agree with every other one.
        EXPECT_NE(ref.ToImage(), bg.ToImage());
        // outside the destination rectangle nothing changes
        for (int y = 0; y < 71; ++y)
            for (int x = 0; x < 97; ++x)
                if (!c.dst.Contains(TPoint(x, y))) {
                    ASSERT_EQ(ref.Pixel(x, y), bg.Pixel(x, y));
                }
        for (auto path : packedPaths()) {
            kit::setKernelPath(path);
            TbBitmap32 got;
            got.Assign(&bg);
            src.DrawTo(&got, c.dst, c.srcRect);
            EXPECT_EQ(maxChannelDiff(ref, got), 0) << kit::pixelKernels().name << " filter " << c.filter;
        }
    }
}

TEST(bGraphicsResample, KernelsHaveTheirShapesAndSupports)
{
    using K = kit::ResampleKernel;
    // The values at 0 and 0.5 follow from the kernel formulas. Lanczos3 at 0.5 is sinc(0.5) *
    // sinc(1/6), 0.6366 * 0.9549 = 0.6079, and the bell is 0.75 - 0.5 * 0.5 = 0.5.
    const struct { K k; double support, at0, atHalf; } cases[] = {
        {K::Box, 0.5, 1, 1}, {K::Triangle, 1, 1, 0.5}, {K::Hermite, 1, 1, 0.5},
        {K::Bell, 1.5, 0.75, 0.5}, {K::Spline, 2, 2.0 / 3, 23.0 / 48}, {K::Lanczos3, 3, 1, 0.6079271},
        {K::Mitchell, 2, 16.0 / 18, 0.5347222},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(kit::resampleSupport(c.k), c.support);
        EXPECT_NEAR(kit::resampleWeight(c.k, 0), c.at0, 1e-6);
        EXPECT_NEAR(kit::resampleWeight(c.k, 0.5), c.atHalf, 1e-6) << int(c.k);
        // Just past its support a kernel must be exactly 0.
        EXPECT_EQ(kit::resampleWeight(c.k, c.support + 0.01), 0);
    }
    // 0.5 still counts as inside while -0.5 does not. A source pixel exactly on the border of two
    // boxes thus goes to one of them and not to both.
    EXPECT_EQ(kit::resampleWeight(K::Box, -0.5), 0); // the box is half-open
}

TEST(bGraphicsResample, StretchResizesInPlaceClampsAndMatchesAcrossPaths)
{
    PathGuard guard;
    TbBitmap32 src(120, 90);
    // a hard black/white edge rings with Lanczos: results must clamp, not wrap
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            src.SetPixel(x, y, x < 60 ? 0xFF000000u : 0xFFFFFFFFu);
    for (TResamplingFilter f : {rfBox, rfTriangle, rfHermite, rfBell, rfSpline, rfLanczos3, rfMitchell}) {
        for (auto [w, h] : {std::pair{40, 40}, {300, 200}, {1, 1}}) {
            kit::setKernelPath(kit::KernelPath::Plain);
            TbBitmap32 ref;
            ref.Assign(&src);
            // Stretch reads its source from the bitmap it then replaces with the result, so each
            // filter, size and path has to start from a new copy.
            Stretch(w, h, f, 0, &ref);
            ASSERT_EQ(ref.Width(), w);
            ASSERT_EQ(ref.Height(), h);
            // At 1 x 1 the only pixel mixes the black and the white half, so pure ends can be
            // expected only of the wider results.
            if (w > 1) {
                EXPECT_EQ(ref.Pixel(0, h / 2), 0xFF000000u) << f;
                EXPECT_EQ(ref.Pixel(w - 1, h / 2), 0xFFFFFFFFu) << f;
            }
            for (auto path : packedPaths()) {
                kit::setKernelPath(path);
                TbBitmap32 got;
                got.Assign(&src);
                Stretch(w, h, f, 0, &got);
                EXPECT_EQ(maxChannelDiff(ref, got), 0) << kit::pixelKernels().name << " filter " << f;
            }
        }
    }
    TbBitmap32 b(10, 10);
    // A size of 0 is a valid request that empties the bitmap, whereas a null bitmap raises an
    // exception. The cast on the null pointer picks the TbBitmap32 overload, since Stretch also
    // accepts a TBitmap.
    Stretch(0, 5, rfLanczos3, 0, &b);
    EXPECT_TRUE(b.Empty());
    EXPECT_THROW(Stretch(5, 5, rfBox, 0, static_cast<TbBitmap32 *>(nullptr)), Exception);
}

// Enlarging keeps the edge pixels with every kernel: [black, white, white, white] to 40
// pixels starts black, a black first column stays black, a 2 x 2 chequer keeps its corners.
// The spline smooths even where nothing changes, so "near" allows it a few levels.
// Shrinking keeps its own edge rule (the values pinned here).
TEST(bGraphicsResample, EnlargingKeepsEdgePixelsAndShrinkingKeepsItsRule)
{
    // shrunkFirst is the first pixel after shrinking one black and seven white pixels to three.
    // For rfBox it is 170, two thirds of 255, as one black and two white pixels of equal weight
    // give.
    const struct { TResamplingFilter f; int shrunkFirst; } cases[] = {
        {rfBox, 170}, {rfTriangle, 190}, {rfHermite, 182}, {rfBell, 193},
        {rfSpline, 199}, {rfLanczos3, 175}, {rfMitchell, 185},
    };
    const int near = 12;
    for (const auto &c : cases) {
        TbBitmap32 line(4, 1);
        line.Clear(clWhite32);
        line.SetPixel(0, 0, clBlack32);
        Stretch(40, 1, c.f, 0, &line);
        // The pictures are grey, so one channel per check is enough. The line is checked in blue,
        // the column in green and the chequer in red, which covers all three.
        EXPECT_LE(channel(line.Pixel(0, 0), 0), near) << c.f;
        EXPECT_GE(channel(line.Pixel(39, 0), 0), 255 - near) << c.f;

        TbBitmap32 column(8, 8);
        column.Clear(clWhite32);
        for (int y = 0; y < 8; ++y)
            column.SetPixel(0, y, clBlack32);
        // Stretching in both directions must not let white leak into the black column on any row,
        // the first and last included.
        Stretch(40, 40, c.f, 0, &column);
        for (int y = 0; y < 40; ++y)
            ASSERT_LE(channel(column.Pixel(0, y), 8), near) << c.f << " row " << y;

        TbBitmap32 chequer(2, 2);
        chequer.Clear(clWhite32);
        chequer.SetPixel(0, 0, clBlack32);
        chequer.SetPixel(1, 1, clBlack32);
        // With two source pixels per direction, the wider kernels reach past both edges at once.
        // This makes it the hardest case for the edge rule.
        Stretch(300, 200, c.f, 0, &chequer);
        EXPECT_LE(channel(chequer.Pixel(0, 0), 16), near) << c.f;
        EXPECT_LE(channel(chequer.Pixel(299, 199), 16), near) << c.f;
        EXPECT_GE(channel(chequer.Pixel(299, 0), 16), 255 - near) << c.f;
        EXPECT_GE(channel(chequer.Pixel(0, 199), 16), 255 - near) << c.f;

        TbBitmap32 shrink(8, 1);
        shrink.Clear(clWhite32);
        shrink.SetPixel(0, 0, clBlack32);
        Stretch(3, 1, c.f, 0, &shrink);
        // Compared exactly, without the tolerance used for enlarging: any change to how a shrink
        // treats its edge will show here.
        EXPECT_EQ(channel(shrink.Pixel(0, 0), 0), c.shrunkFirst) << c.f;
    }
}

TEST(bGraphicsResample, StretchOfAPlatformBitmapGivesA32BitBitmap)
{
    TBitmap bmp(8, 8, pf24bit);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(TRect(0, 0, 8, 8));
    // The TBitmap overload turns the 24-bit source into a 32-bit result. An even red area must
    // come out as exactly clRed, so the weights may not lose any brightness in total.
    Stretch(4, 2, rfLanczos3, 0, &bmp);
    EXPECT_EQ(bmp.Width(), 4);
    EXPECT_EQ(bmp.Height(), 2);
    EXPECT_EQ(bmp.PixelFormat(), pf32bit);
    EXPECT_EQ(bmp.Canvas()->Pixels(1, 1), clRed);
}

TEST(bGraphicsBitmap, AssignFromPlatformGraphicsAndCanvasDrawing)
{
    TBitmap bmp(3, 2, pf32bit);
    bmp.Canvas()->Brush()->SetColor(RGB(10, 20, 30));
    bmp.Canvas()->FillRect(TRect(0, 0, 3, 2));
    TbBitmap32 b;
    b.Assign(&bmp);
    ASSERT_EQ(b.Width(), 3);
    // 10, 20 and 30 are 0x0A, 0x14 and 0x1E. The assigned pixels come in with alpha 255.
    EXPECT_EQ(b.Pixel(2, 1), 0xFF0A141Eu);

    // GDI-style drawing into the pixels, then blending over it
    TbBitmap32 c(10, 10);
    c.Clear(0xFF000000u);
    c.Canvas()->Brush()->SetStyle(bsSolid);
    c.Canvas()->Brush()->SetColor(clWhite);
    // The right and bottom edges of the rectangle are not filled, so the white area ends at (4, 4)
    // and (5, 5) keeps its old value.
    c.Canvas()->FillRect(TRect(2, 2, 5, 5));
    // The alpha byte is masked out, as only the colour is of interest after drawing through the
    // canvas.
    EXPECT_EQ(c.Pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(c.Pixel(5, 5), 0xFF000000u);
    c.SetPixel(0, 0, 0xFF00FF00u); // direct access after canvas drawing sees both
    EXPECT_EQ(c.Pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_GT(c.TextWidth("Wide text"), c.TextWidth("W"));
    EXPECT_GT(c.TextHeight("Wy"), 5);

    // onto a canvas: alpha ignored
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(0xFF0000FFu);
    TbBitmap32 half(2, 2);
    half.Clear(0x10FF0000u);
    {
        TCanvas canvas(&target);
        half.DrawTo(&canvas, 1, 1);
        // The canvas is released and its scope closed before the image is read, so nothing still
        // draws on it at that point.
        canvas.Release();
    }
    EXPECT_EQ(target.pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(target.pixel(0, 0), 0xFF0000FFu);
}

TEST(bGraphicsBitmap, UpdateCounterSilencesEventsAndSizesComeFromOtherObjects)
{
    TbBitmap32 b;
    int changing = 0, changed = 0;
    b.OnChanging = [&](TbThreadPersistent *) { ++changing; };
    b.OnChange = [&](TbThreadPersistent *) { ++changed; };
    b.BeginUpdate();
    b.SetSize(4, 4);
    b.Clear(clWhite32);
    b.SetMasterAlpha(300); // kept to 255: no change at all
    EXPECT_EQ(b.MasterAlpha(), 255);
    b.EndUpdate();
    // EndUpdate does not make up for the silenced events: the size change and the clearing inside
    // the bracket leave both counters at 0.
    EXPECT_EQ(changing + changed, 0);
    b.SetDrawMode(dmBlend);
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    b.SetSize(4, 4); // same size: nothing
    EXPECT_EQ(changed, 1);
    // Setting the size it already has must keep the pixels. A reallocation would have left
    // transparent black here.
    EXPECT_EQ(b.Pixel(3, 3), clWhite32);

    // The same thread may lock again while it holds the lock, and each Lock needs its own Unlock.
    b.Lock();
    b.Lock(); // re-entrant
    EXPECT_EQ(b.LockCount(), 2);
    b.Unlock();
    b.Unlock();

    TBitmap bmp(7, 3);
    b.SetSize(&bmp);
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 3);
    QObject sized;
    // The size is taken from properties looked up by name, so an object of any class will do if it
    // offers Width and Height, even as dynamic properties like these.
    sized.setProperty("Width", 5);
    sized.setProperty("Height", 2);
    b.SetSize(&sized);
    EXPECT_EQ(b.Width(), 5);
    EXPECT_EQ(b.Height(), 2);
    TbBitmap32 other(9, 1);
    b.SetSize(&other);
    EXPECT_EQ(b.Width(), 9);
    b.SetSize(nullptr);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
}

// The start-up choice: the best path the processor has, or plain when QLN_NO_SIMD=1.
TEST(bGraphicsDispatch, StartupPathFollowsTheProcessorAndTheEnvironment)
{
    // Repeats the start-up choice for comparison. It holds only if every earlier test in this
    // process has put its path back, which is what PathGuard is for. An unset variable reads as 0.
    const kit::KernelPath expected = qEnvironmentVariableIntValue("QLN_NO_SIMD") != 0 ? kit::KernelPath::Plain
        : kit::kernelPathAvailable(kit::KernelPath::Avx2)                            ? kit::KernelPath::Avx2
        : kit::kernelPathAvailable(kit::KernelPath::Sse2)                            ? kit::KernelPath::Sse2
                                                                                     : kit::KernelPath::Plain;
    EXPECT_EQ(kit::kernelPath(), expected);
    // The child process stops here. Without this exit each child would start another one, without
    // end.
    if (qEnvironmentVariableIsSet("QLN_KIT_CHILD"))
        return;
    // the same check in a fresh process with the plain path forced
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QLN_NO_SIMD", "1");
    env.insert("QLN_KIT_CHILD", "1");
    child.setProcessEnvironment(env);
    // The filter confines the child to this one test and has to match its name: after a rename
    // without changing this string, the child would no longer run the check.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=bGraphicsDispatch.StartupPathFollowsTheProcessorAndTheEnvironment"});
    // The wait fails if the child has not finished within 60 seconds, so a hanging child cannot
    // block the test run.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}
