// libFuzzer target: the kit's drawing core under positions and sizes from anywhere in int.
// The input is a list of operations, each an opcode byte and little-endian int32 arguments
// (missing bytes read as 0), over a small source bitmap, a small destination bitmap and a
// small canvas. Besides crashes and sanitizer reports it checks that every packed path gives
// the plain path's pixels exactly, that a thin pen's ellipse or rectangle inks nothing
// outside its box, and that bitmap sizes past the limit raise Exception.
#include <LustrelKit/LustrelTools.h>
#include <LustrelKit/bGraphics.h>

#include "bGraphics_kernels.h"

#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

[[noreturn]] void fail(const char *why)
{
    fprintf(stderr, "invariant broken: %s\n", why);
    __builtin_trap();
}

class Reader
{
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int32_t i32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(byte()) << (8 * i);
        return int32_t(v);
    }
    // a small value most of the time, anything in int now and then
    int32_t coord()
    {
        const int32_t v = i32();
        return (byte() & 3) == 0 ? v : v % 97;
    }
    // for canvas shapes, whose outlines are walked pixel by pixel: within a million
    int32_t shapeCoord()
    {
        const int32_t v = i32();
        return (byte() & 3) == 0 ? v % (1 << 20) : v % 97;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

std::vector<kit::KernelPath> paths()
{
    std::vector<kit::KernelPath> all{kit::KernelPath::Plain};
    for (auto p : {kit::KernelPath::Sse2, kit::KernelPath::Avx2})
        if (kit::kernelPathAvailable(p))
            all.push_back(p);
    return all;
}

// Runs op on a copy of dst once per path; every path must leave the same pixels.
void onEveryPath(const TbBitmap32 &dst, const std::function<void(TbBitmap32 &)> &op)
{
    TbBitmap32 reference;
    bool first = true;
    for (auto p : paths()) {
        kit::setKernelPath(p);
        TbBitmap32 out;
        out.Assign(&dst);
        op(out);
        if (first) {
            reference.Assign(&out);
            first = false;
        } else if (out.Width() != reference.Width() || out.Height() != reference.Height() ||
                   (out.Width() > 0 && out.Height() > 0 &&
                    std::memcmp(out.Bits(), reference.Bits(), size_t(out.Width()) * out.Height() * 4) != 0)) {
            fail("a packed path differs from the plain path");
        }
    }
    kit::setKernelPath(kit::KernelPath::Plain);
}

const TPenStyle kStyles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame};
const TResamplingFilter kFilters[] = {rfBox, rfTriangle, rfHermite, rfBell, rfSpline, rfLanczos3, rfMitchell};

// Nothing may change outside [l, r) x [t, b) (in 64 bits: the box may pass the canvas).
void inkedInside(const QImage &before, const QImage &after, int64_t l, int64_t t, int64_t r, int64_t b,
                 const char *what)
{
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if ((x < l || x >= r || y < t || y >= b) && before.pixel(x, y) != after.pixel(x, y))
                fail(what);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in(data, size);
    TbBitmap32 src(1 + in.byte() % 24, 1 + in.byte() % 24);
    for (int i = 0; i < src.Width() * src.Height(); ++i)
        src.Bits()[i] = TColor32(0x9E3779B9u * uint32_t(i + 1)) ^ (uint32_t(in.byte()) << 24);
    TbBitmap32 dst(1 + in.byte() % 24, 1 + in.byte() % 24);
    dst.Clear(0xFF204060u);
    QImage canvasImage(24, 20, QImage::Format_RGB32);
    canvasImage.fill(0xFFFFFFFFu);
    QImage skin(4, 4, QImage::Format_RGB32);
    for (int i = 0; i < 16; ++i)
        skin.setPixel(i % 4, i / 4, i % 5 == 0 ? 0xFFFF00FFu : 0xFF000000u | (0x10305u * uint32_t(i)));

    for (int ops = 0; !in.done() && ops < 24; ++ops) {
        const uint8_t op = in.byte();
        switch (op % 8) {
        case 0: { // block transfer anywhere
            const int x = in.coord(), y = in.coord();
            src.SetDrawMode(in.byte() & 1 ? dmBlend : dmOpaque);
            src.SetMasterAlpha(in.byte());
            onEveryPath(dst, [&](TbBitmap32 &d) { src.DrawTo(&d, x, y); });
            src.DrawTo(&dst, x, y);
            break;
        }
        case 1: { // stretch transfer between any rectangles
            const TRect dr(in.coord(), in.coord(), in.coord(), in.coord());
            const TRect sr(in.coord(), in.coord(), in.coord(), in.coord());
            src.SetStretchFilter(TStretchFilter(in.byte() % 3));
            src.SetDrawMode(in.byte() & 1 ? dmBlend : dmOpaque);
            src.SetMasterAlpha(in.byte());
            onEveryPath(dst, [&](TbBitmap32 &d) { src.DrawTo(&d, dr, sr); });
            break;
        }
        case 2: { // resampling to a new size
            const int w = in.byte() % 90 - 2, h = in.byte() % 90 - 2;
            const TResamplingFilter f = kFilters[in.byte() % 7];
            const double radius = (in.byte() % 8) * 0.5;
            onEveryPath(src, [&](TbBitmap32 &b) { Stretch(w, h, f, radius, &b); });
            break;
        }
        case 3: { // keyed stretch onto a canvas, through a clip
            const int x = in.coord(), y = in.coord(), w = in.coord(), h = in.coord();
            const int sx = in.coord(), sy = in.coord(), sw = in.coord(), sh = in.coord();
            TCanvas c(&canvasImage);
            if (in.byte() & 1)
                c.IntersectClipRect(TRect(in.byte() % 24, in.byte() % 20, in.byte() % 25, in.byte() % 21));
            c.SetViewportOrg(in.byte() % 41 - 20, in.byte() % 41 - 20);
            StretchBltTransparent(&c, x, y, w, h, skin, sx, sy, sw, sh, clSkinTransparent);
            dst.DrawTo(&c, x, y);
            dst.DrawTo(&c, TRect(x, y, w, h), TRect(sx, sy, sw, sh));
            c.Release();
            break;
        }
        case 4: // ellipses and rectangles: a thin pen keeps inside its box
        case 5: {
            const int x1 = in.shapeCoord(), y1 = in.shapeCoord(), x2 = in.shapeCoord(), y2 = in.shapeCoord();
            const int width = in.byte() % 7;
            const TPenStyle style = kStyles[in.byte() % 7];
            const QImage before = canvasImage;
            TCanvas c(&canvasImage);
            c.Pen()->SetStyle(style);
            c.Pen()->SetWidth(width);
            c.Pen()->SetColor(TColor(0x000000FF));
            c.Brush()->SetStyle(in.byte() & 1 ? bsClear : bsSolid);
            c.Brush()->SetColor(TColor(0x0000FF00));
            if (op % 8 == 4)
                c.Ellipse(x1, y1, x2, y2);
            else
                c.Rectangle(x1, y1, x2, y2);
            c.Release();
            const int64_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
            if (width <= 1 || style == psInsideFrame || style == psClear)
                inkedInside(before, canvasImage, l, t, r, b, "a thin pen inked outside its box");
            else if (r - l <= 4096 && b - t <= 4096) // Qt strokes wide ellipses; past that its
                                                     // flattening of very long curves wanders
                inkedInside(before, canvasImage, l - width, t - width, r + width, b + width,
                            "a wide pen reached further than half its width");
            break;
        }
        case 6: { // rectangle arithmetic and line helpers
            TRect r(in.coord(), in.coord(), in.coord(), in.coord());
            const TRect bounds(in.coord(), in.coord(), in.coord(), in.coord());
            RectCenter(r, bounds);
            (void)RectWidth(r);
            (void)RectHeight(bounds);
            TCanvas c(&canvasImage);
            c.MoveTo(in.coord(), in.coord());
            DottedLineTo(&c, in.coord(), in.coord());
            DottedVLine(&c, in.coord(), in.coord(), in.coord(), 1 + in.byte() % 4);
            FillGradientX(&c, TRect(in.coord(), in.coord(), in.coord(), in.coord()), in.byte() % 40, clBlack,
                          clWhite, in.byte() & 1 ? gdVertical : gdHorizontal);
            c.Release();
            break;
        }
        case 7: { // sizes past the limit raise Exception and leave the bitmap empty
            const int w = in.i32(), h = in.i32();
            // a side of 0 (or less) holds no pixels and is taken as it is
            const bool tooLarge = w > 0 && h > 0 &&
                (w > TbBitmap32::MaxSide || h > TbBitmap32::MaxSide || int64_t(w) * h > TbBitmap32::MaxPixels);
            if (!tooLarge && w > 0 && h > 0 && int64_t(w) * h > (1 << 20))
                break; // allowed, but too slow to fill here
            TbBitmap32 b(2, 2);
            bool raised = false;
            try {
                b.SetSize(w, h);
            } catch (const Exception &) {
                raised = true;
            }
            if (raised != tooLarge)
                fail("the size limit was not applied");
            if (raised && !b.Empty())
                fail("a refused size left pixels");
            break;
        }
        }
    }
    return 0;
}
