// TbBitmap32 and its base classes. Pixels live in a QImage (ARGB32, not premultiplied:
// blue, green, red, alpha in memory, exactly TColor32); the canvas draws into the same
// image, so GDI-style drawing and blending meet in one buffer.

#include "LustrelKit/bGraphics.h"

#include "LustrelKit/LustrelTools.h"

#include "bGraphics_kernels.h"
#include "bGraphics_resample.h"

#include <QObject>
#include <QPainter>
#include <QVariant>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------

TColor32 Color32(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return Color32(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb), 255);
}

TbThreadPersistent::TbThreadPersistent() = default;
TbThreadPersistent::~TbThreadPersistent() = default;

void TbThreadPersistent::Changing()
{
    // No event goes out while m_updateCount is above zero. The methods below that bracket their
    // work with BeginUpdate and EndUpdate therefore call Changed once more after the bracket.
    if (m_updateCount == 0 && OnChanging)
        OnChanging(this);
}

void TbThreadPersistent::Changed()
{
    if (m_updateCount == 0 && OnChange)
        OnChange(this);
}

void TbThreadPersistent::Lock()
{
    m_lock.lock();
    // The count changes only while the mutex is held: here after taking it, in Unlock before
    // giving it back. Two threads thus never update it at once.
    ++m_lockCount;
}

void TbThreadPersistent::Unlock()
{
    --m_lockCount;
    m_lock.unlock();
}

// ---------------------------------------------------------------------------------------

void TbCustomMap::SetSize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

void TbCustomMap::SetSize(const TbCustomMap *source)
{
    if (!source)
        SetSize(0, 0);
    else
        SetSize(source->Width(), source->Height());
}

void TbCustomMap::SetSize(const TGraphic *source)
{
    if (!source)
        SetSize(0, 0);
    else
        SetSize(source->Width(), source->Height());
}

void TbCustomMap::SetSize(const QObject *source)
{
    if (!source) {
        SetSize(0, 0);
        return;
    }
    // Tries the capitalised property name before the lower-case one. A property missing under both
    // names, or one that does not convert to int, counts as 0.
    auto prop = [source](const char *upper, const char *lower) {
        QVariant v = source->property(upper);
        if (!v.isValid())
            v = source->property(lower);
        bool ok = false;
        const int i = v.toInt(&ok);
        return ok ? i : 0;
    };
    SetSize(prop("Width", "width"), prop("Height", "height"));
}

// ---------------------------------------------------------------------------------------

namespace {

kit::PixelView viewOf(const QImage &image)
{
    // The view borrows the image's memory and counts its stride in pixels: a row of 100 pixels
    // takes 400 bytes and has stride 100. It must not outlive the image or a reallocation of its
    // pixels.
    kit::PixelView v;
    // const_cast: the view is only written through for the destination image
    v.bits = reinterpret_cast<uint32_t *>(const_cast<uchar *>(image.constBits()));
    v.width = image.width();
    v.height = image.height();
    v.stride = int(image.bytesPerLine() / 4);
    return v;
}

kit::IntRect intRect(const TRect &r)
{
    return kit::IntRect{r.Left, r.Top, r.Right, r.Bottom};
}

void forceOpaque(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *p = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            p[x] |= 0xFF000000u;
    }
}

} // namespace

TbBitmap32::TbBitmap32()
{
    // Every font change arrives here, whether through SetFont or on m_font itself, so a canvas
    // that already exists is kept in step.
    m_font.OnChange = [this](TGraphicsObject *) { fontChanged(); };
}

TbBitmap32::TbBitmap32(int width, int height) : TbBitmap32()
{
    SetSize(width, height);
}

TbBitmap32::~TbBitmap32()
{
    m_canvas.reset(); // the painter ends before the pixels go
}

void TbBitmap32::endPainting() const
{
    // Direct access to the pixels and a live painter on the same image must not overlap, so the
    // accessors and transfers call this first. The canvas object stays and can be drawn on again
    // later.
    if (m_canvas && m_canvas->HandleAllocated())
        m_canvas->Release();
}

void TbBitmap32::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size returns with the old pixels in place and raises no event; only a real
    // change of size gives a cleared bitmap. Code that needs cleared pixels at the same size has
    // to go through another size first, as Stretch does.
    if (width == m_width && height == m_height)
        return;
    Changing();
    // The canvas paints into m_image, so its painter has to end before that image is replaced.
    endPainting();
    m_image = QImage();
    // The bitmap counts as empty until the allocation has succeeded, so the exception below leaves
    // size and pixels in agreement.
    m_width = m_height = 0;
    if (width > 0 && height > 0) {
        // The product is taken in 64 bits because it may not fit an int: 65536 x 65536 is
        // 4294967296.
        const bool tooLarge = width > MaxSide || height > MaxSide || int64_t(width) * height > MaxPixels;
        QImage image;
        if (!tooLarge)
            image = QImage(width, height, QImage::Format_ARGB32); // null when memory runs out
        if (image.isNull()) {
            // Before throwing, the canvas lets go of the image that no longer exists, and Changed
            // closes the pair that Changing opened.
            if (m_canvas)
                m_canvas->SetDevice(nullptr);
            Changed();
            throw Exception(QStringLiteral("Cannot make a %1 x %2 bitmap: %3")
                                .arg(width)
                                .arg(height)
                                .arg(tooLarge ? QStringLiteral("a bitmap holds at most %1 pixels on a side and "
                                                               "1 GiB of pixels")
                                                    .arg(MaxSide)
                                              : QStringLiteral("not enough memory")));
        }
        // A new QImage has undefined contents; 0 makes every pixel transparent black.
        image.fill(0u);
        m_image = std::move(image);
        m_width = width;
        m_height = height;
    } else {
        // no pixels, but the size as asked (one side is 0)
        m_width = width;
        m_height = height;
    }
    // The canvas was released above and now gets the new image, or no device when a side is 0. A
    // TCanvas pointer obtained from Canvas() earlier thus remains usable after a resize.
    if (m_canvas)
        m_canvas->SetDevice(m_image.isNull() ? nullptr : &m_image);
    Changed();
}

void TbBitmap32::SetDrawMode(TDrawMode mode)
{
    if (mode == m_drawMode)
        return;
    Changing();
    m_drawMode = mode;
    Changed();
}

void TbBitmap32::SetMasterAlpha(int alpha)
{
    // Clamping comes before the comparison, so setting 300 on a bitmap already at 255 is no change
    // and raises no event.
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == m_masterAlpha)
        return;
    Changing();
    m_masterAlpha = alpha;
    Changed();
}

void TbBitmap32::SetOuterColor(TColor32 color)
{
    if (color == m_outerColor)
        return;
    Changing();
    m_outerColor = color;
    Changed();
}

void TbBitmap32::SetStretchFilter(TStretchFilter filter)
{
    if (filter == m_stretchFilter)
        return;
    Changing();
    m_stretchFilter = filter;
    Changed();
}

TColor32 *TbBitmap32::Bits()
{
    // The non-const bits() call also detaches the QImage if its data is shared, so writes reach
    // this bitmap alone. The pointer is good only until the size changes or the canvas paints
    // again.
    endPainting();
    return m_image.isNull() ? nullptr : reinterpret_cast<TColor32 *>(m_image.bits());
}

const TColor32 *TbBitmap32::Bits() const
{
    endPainting();
    return m_image.isNull() ? nullptr : reinterpret_cast<const TColor32 *>(m_image.constBits());
}

TColor32 *TbBitmap32::ScanLine(int y)
{
    if (Empty() || y < 0 || y >= m_height)
        return nullptr;
    // Rows can be found by m_width alone because an ARGB32 row is exactly four bytes per pixel
    // with no padding. The other raw loops and the strides in Stretch rely on the same fact.
    return Bits() + ptrdiff_t(y) * m_width;
}

const TColor32 *TbBitmap32::ScanLine(int y) const
{
    if (Empty() || y < 0 || y >= m_height)
        return nullptr;
    return Bits() + ptrdiff_t(y) * m_width;
}

TColor32 TbBitmap32::Pixel(int x, int y) const
{
    // Reads outside the bitmap, and any read of an empty one, yield the outer colour, so callers
    // may probe past the edges.
    if (Empty() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return m_outerColor;
    return ScanLine(y)[x];
}

void TbBitmap32::SetPixel(int x, int y, TColor32 color)
{
    // Writes outside are dropped. Unlike Clear, this raises no change events, so a caller that
    // sets pixels one by one has to announce the change itself.
    if (Empty() || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    ScanLine(y)[x] = color;
}

void TbBitmap32::Clear(TColor32 color)
{
    if (Empty())
        return;
    Changing();
    // Replaces all four channels, alpha included; nothing is blended and the draw mode plays no
    // part.
    std::fill_n(Bits(), size_t(m_width) * size_t(m_height), color);
    Changed();
}

void TbBitmap32::Assign(const TbBitmap32 *source)
{
    if (source == this)
        return;
    if (!source) {
        SetSize(0, 0);
        return;
    }
    BeginUpdate();
    SetSize(source->Width(), source->Height());
    if (!Empty())
        std::memcpy(Bits(), source->Bits(), size_t(m_width) * size_t(m_height) * 4);
    // The fields are set directly, within the same update as the pixels. The font is not copied:
    // the target keeps its own.
    m_drawMode = source->m_drawMode;
    m_masterAlpha = source->m_masterAlpha;
    m_outerColor = source->m_outerColor;
    m_stretchFilter = source->m_stretchFilter;
    EndUpdate();
    Changed();
}

void TbBitmap32::Assign(const QImage &source)
{
    BeginUpdate();
    SetSize(source.width(), source.height());
    if (!Empty()) {
        // Conversion also turns premultiplied sources into plain alpha, which the blend code
        // expects. The draw mode, master alpha and filter of this bitmap stay as they were.
        const QImage img = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < m_height; ++y)
            std::memcpy(ScanLine(y), img.constScanLine(y), size_t(m_width) * 4);
    }
    EndUpdate();
    Changed();
}

void TbBitmap32::Assign(const TBitmap *source)
{
    if (!source) {
        SetSize(0, 0);
        return;
    }
    const QImage &src = source->image();
    BeginUpdate();
    SetSize(src.width(), src.height());
    if (!Empty()) {
        // The pixel bytes as they stand (no alpha interpretation), then opaque.
        QImage img = src.depth() == 32 ? src : src.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < m_height; ++y) {
            auto *d = ScanLine(y);
            std::memcpy(d, img.constScanLine(y), size_t(m_width) * 4);
            // A 32-bit source may carry 0 in the fourth byte: 0x00112233 becomes 0xFF112233. Left
            // at 0, such a pixel would vanish when drawn with dmBlend.
            for (int x = 0; x < m_width; ++x)
                d[x] |= 0xFF000000u;
        }
    }
    EndUpdate();
    Changed();
}

void TbBitmap32::Assign(const TGraphic *source)
{
    if (!source) {
        SetSize(0, 0);
        return;
    }
    // A TBitmap hands over its pixels directly; any other graphic has to be drawn onto a temporary
    // image first.
    if (auto *bmp = dynamic_cast<const TBitmap *>(source)) {
        Assign(bmp);
        return;
    }
    BeginUpdate();
    SetSize(source->Width(), source->Height());
    if (!Empty()) {
        QImage img(m_width, m_height, QImage::Format_ARGB32);
        // Parts that the graphic leaves untouched or transparent come out over black.
        img.fill(0xFF000000u);
        {
            TCanvas c(&img);
            source->Draw(c, TRect(0, 0, m_width, m_height));
            // The painter ends before forceOpaque and the row copies touch the image's pixels.
            c.Release();
        }
        forceOpaque(img);
        for (int y = 0; y < m_height; ++y)
            std::memcpy(ScanLine(y), img.constScanLine(y), size_t(m_width) * 4);
    }
    EndUpdate();
    Changed();
}

void TbBitmap32::Assign(const TPicture *source)
{
    // A null picture is passed on as a null graphic, which empties the bitmap.
    Assign(source ? source->Graphic() : static_cast<const TGraphic *>(nullptr));
}

void TbBitmap32::blockTransfer(TbBitmap32 *dst, int x, int y, const TRect &srcRect) const
{
    // Clip the source rectangle to this bitmap, then the target to the destination, in 64
    // bits: coordinates near the ends of int must not wrap into the pixels.
    int64_t sl = std::max<int64_t>(srcRect.Left, 0), st = std::max<int64_t>(srcRect.Top, 0);
    int64_t sr = std::min<int64_t>(srcRect.Right, m_width), sb = std::min<int64_t>(srcRect.Bottom, m_height);
    // Cutting the source on the left or top moves the target by the same amount, so the remaining
    // pixels keep their place: with srcRect.Left = -3 and x = 2, sl is 0 and dx becomes 5.
    int64_t dx = int64_t(x) + (sl - srcRect.Left), dy = int64_t(y) + (st - srcRect.Top);
    // A target that starts before the edge skips source pixels instead: at dx = -5, sl grows from
    // 0 to 5 and dx becomes 0. With a source 20 wide and a destination 10 wide, sr is then min(20,
    // 15) = 15, so 10 pixels are drawn.
    if (dx < 0) {
        sl -= dx;
        dx = 0;
    }
    if (dy < 0) {
        st -= dy;
        dy = 0;
    }
    sr = std::min(sr, sl + dst->m_width - dx);
    sb = std::min(sb, st + dst->m_height - dy);
    if (sr <= sl || sb <= st)
        return;
    // everything is inside both bitmaps now
    const int w = int(sr - sl), h = int(sb - st);
    x = int(dx);
    y = int(dy);
    // A fully faded blend draws nothing, and leaving before Changing spares the destination a
    // pointless event.
    if (m_drawMode == dmBlend && m_masterAlpha == 0)
        return;
    dst->Changing();
    // Taken once for the whole transfer, so all its rows run through the same kernel set.
    const kit::PixelKernels &k = kit::pixelKernels();
    const TColor32 *sbits = Bits();
    TColor32 *dbits = dst->Bits();
    for (int r = 0; r < h; ++r) {
        const TColor32 *s = sbits + ptrdiff_t(st + r) * m_width + ptrdiff_t(sl);
        TColor32 *d = dbits + ptrdiff_t(y + r) * dst->m_width + x;
        // dmOpaque copies the source alpha as well and ignores the master alpha. A master of 255
        // needs its own branch: the master kernel would compute 255 * 255 div 256 = 254 and let
        // the background show through opaque pixels.
        if (m_drawMode == dmOpaque)
            std::memmove(d, s, size_t(w) * 4);
        else if (m_masterAlpha == 255)
            k.blendLine(s, d, w);
        else
            k.blendLineMaster(s, d, w, m_masterAlpha);
    }
    dst->Changed();
}

void TbBitmap32::DrawTo(TbBitmap32 *dst) const
{
    DrawTo(dst, 0, 0);
}

void TbBitmap32::DrawTo(TbBitmap32 *dst, int x, int y) const
{
    if (!dst || Empty() || dst->Empty())
        return;
    blockTransfer(dst, x, y, BoundsRect());
}

void TbBitmap32::DrawTo(TbBitmap32 *dst, const TRect &dstRect) const
{
    DrawTo(dst, dstRect, BoundsRect());
}

void TbBitmap32::DrawTo(TbBitmap32 *dst, const TRect &dstRect, const TRect &srcRect) const
{
    if (!dst || Empty() || dst->Empty() || dstRect.IsEmpty() || srcRect.IsEmpty())
        return;
    // Equal spans mean no scaling, so the rectangles go to the block transfer, which uses no
    // filter. The spans are 64-bit because Right - Left can exceed an int when the edges have
    // opposite signs.
    const auto span = [](int a, int b) { return int64_t(b) - a; };
    if (span(dstRect.Left, dstRect.Right) == span(srcRect.Left, srcRect.Right) &&
        span(dstRect.Top, dstRect.Bottom) == span(srcRect.Top, srcRect.Bottom)) {
        blockTransfer(dst, dstRect.Left, dstRect.Top, srcRect);
        return;
    }
    if (m_drawMode == dmBlend && m_masterAlpha == 0)
        return;
    const kit::StretchStore store = m_drawMode == dmOpaque ? kit::StretchStore::Opaque : kit::StretchStore::Blend;
    dst->Changing();
    const kit::PixelView s = viewOf(m_image);
    (void)Bits();
    (void)dst->Bits();
    // dst->Bits() has by now ended painting and detached shared data. As viewOf reads the address
    // without detaching, a view taken before that call could point at pixels dst no longer uses.
    const kit::PixelView d = viewOf(dst->m_image);
    if (this == dst) {
        // stretching onto itself: work from a copy of the source pixels
        const QImage copy = m_image.copy();
        const kit::PixelView c = viewOf(copy);
        if (m_stretchFilter == sfNearest)
            kit::stretchNearest(c, intRect(srcRect), d, intRect(dstRect), store, m_masterAlpha);
        else
            kit::stretchTransfer(c, intRect(srcRect), d, intRect(dstRect),
                                 m_stretchFilter == sfLinear ? kit::StretchKernel::Linear : kit::StretchKernel::Spline,
                                 store, m_masterAlpha);
    } else if (m_stretchFilter == sfNearest) {
        kit::stretchNearest(s, intRect(srcRect), d, intRect(dstRect), store, m_masterAlpha);
    } else {
        kit::stretchTransfer(s, intRect(srcRect), d, intRect(dstRect),
                             m_stretchFilter == sfLinear ? kit::StretchKernel::Linear : kit::StretchKernel::Spline,
                             store, m_masterAlpha);
    }
    dst->Changed();
}

void TbBitmap32::DrawTo(TCanvas *dc, int x, int y) const
{
    if (!dc || Empty())
        return;
    // the part the canvas shows, worked out in 64 bits near the ends of int
    const TRect visible = kit::visiblePart(dc, kit::WideRect{x, y, m_width, m_height});
    if (visible.IsEmpty())
        return;
    endPainting();
    // Maps the visible part back into bitmap coordinates: a bitmap placed at x = -30 and visible
    // from 0 is read from column 30 on. Only that part is copied, however large the bitmap is.
    const TRect src(int(int64_t(visible.Left) - x), int(int64_t(visible.Top) - y),
                    int(int64_t(visible.Right) - x), int(int64_t(visible.Bottom) - y));
    QImage opaque = m_image.copy(src.ToQRect()); // alpha is ignored, as a GDI copy ignores it
    forceOpaque(opaque);
    dc->drawImage(visible, opaque, TRect(0, 0, opaque.width(), opaque.height()));
}

void TbBitmap32::DrawTo(TCanvas *dc, const TRect &dstRect, const TRect &srcRect) const
{
    if (!dc || Empty() || dstRect.IsEmpty() || srcRect.IsEmpty())
        return;
    endPainting();
    // Width and height are worked out in 64 bits, since a rectangle with edges at both ends of int
    // is wider than an int can hold.
    const kit::WideRect dest{dstRect.Left, dstRect.Top, int64_t(dstRect.Right) - dstRect.Left,
                             int64_t(dstRect.Bottom) - dstRect.Top};
    const int64_t srcW = int64_t(srcRect.Right) - srcRect.Left, srcH = int64_t(srcRect.Bottom) - srcRect.Top;
    constexpr int64_t painterLimit = int64_t(1) << 24; // well inside what QPainter's int rectangles take
    if (dest.width > painterLimit || dest.height > painterLimit || srcW > painterLimit || srcH > painterLimit ||
        std::abs(dest.left) > painterLimit || std::abs(dest.top) > painterLimit) {
        // a destination beyond int: only the visible pixels, with nearest pixels as StretchBlt
        const TRect visible = kit::visiblePart(dc, dest);
        if (visible.IsEmpty())
            return;
        const QImage piece = kit::stretchedPiece(m_image, kit::WideRect{srcRect.Left, srcRect.Top, srcW, srcH}, dest,
                                                 visible, std::nullopt);
        if (!piece.isNull())
            dc->drawImage(visible, piece, TRect(0, 0, piece.width(), piece.height()));
        return;
    }
    // ToImage returns a deep copy, so forcing the alpha leaves this bitmap's own alpha untouched.
    // Draw mode, master alpha and stretch filter have no say on this path.
    QImage opaque = ToImage(); // alpha is ignored, as a GDI copy ignores it
    forceOpaque(opaque);
    dc->drawImage(dstRect, opaque, srcRect);
}

void TbBitmap32::DrawHorzLineT(int x1, int y, int x2, TColor32 color)
{
    if (Empty())
        return;
    if (x2 < x1)
        std::swap(x1, x2);
    // callers keep inside; clipping here only guards the memory
    if (y < 0 || y >= m_height)
        return;
    // Both ends are inclusive: x1 = -4 and x2 = 3 paint the four pixels 0 to 3. Each is blended by
    // the colour's own alpha, whatever the draw mode and master alpha.
    x1 = std::max(x1, 0);
    x2 = std::min(x2, m_width - 1);
    if (x1 > x2)
        return;
    Changing();
    TColor32 *p = ScanLine(y);
    for (int x = x1; x <= x2; ++x)
        p[x] = kit::blendPixelPlain(color, p[x]);
    Changed();
}

void TbBitmap32::DrawVertLineT(int x, int y1, int y2, TColor32 color)
{
    if (Empty())
        return;
    if (y2 < y1)
        std::swap(y1, y2);
    if (x < 0 || x >= m_width)
        return;
    // The swap above must come first, as this clipping expects y1 to be the upper end. A line
    // wholly above or below ends up with y1 > y2 and raises no event.
    y1 = std::max(y1, 0);
    y2 = std::min(y2, m_height - 1);
    if (y1 > y2)
        return;
    Changing();
    TColor32 *p = Bits();
    for (int y = y1; y <= y2; ++y)
        p[ptrdiff_t(y) * m_width + x] = kit::blendPixelPlain(color, p[ptrdiff_t(y) * m_width + x]);
    Changed();
}

void TbBitmap32::FrameRectTS(int x1, int y1, int x2, int y2, TColor32 color)
{
    if (Empty())
        return;
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    BeginUpdate();
    DrawHorzLineT(x1, y1, x2, color);
    // Every pixel of the frame may be blended only once, or a translucent colour would look
    // stronger there. A frame one pixel high or wide therefore draws that side a single time.
    if (y2 != y1)
        DrawHorzLineT(x1, y2, x2, color);
    // The sides leave out the corner rows: for rows 0 to 9 they cover 1 to 8. With rows 0 and 1
    // there is nothing between, and DrawVertLineT would swap the ends 1 and 0 and blend both rows
    // a second time.
    if (y2 - y1 >= 2) {
        DrawVertLineT(x1, y1 + 1, y2 - 1, color);
        if (x2 != x1)
            DrawVertLineT(x2, y1 + 1, y2 - 1, color);
    }
    EndUpdate();
    Changed();
}

TCanvas *TbBitmap32::Canvas()
{
    if (!m_canvas) {
        m_canvas = std::make_unique<TCanvas>();
        // The canvas is made on first use with the current font and a clear brush, so that text
        // leaves its background alone. An empty bitmap gives it no device; SetSize supplies one
        // once there are pixels.
        m_canvas->SetFont(m_font);
        m_canvas->Brush()->SetStyle(bsClear);
        m_canvas->SetDevice(m_image.isNull() ? nullptr : &m_image);
    }
    return m_canvas.get();
}

void TbBitmap32::SetFont(const TFont &font)
{
    m_font.Assign(font); // raises the font's change event
}

void TbBitmap32::fontChanged()
{
    // Without a canvas there is nothing to update, because Canvas() takes m_font when it makes
    // one.
    if (m_canvas) {
        m_canvas->SetFont(m_font);
        m_canvas->Brush()->SetStyle(bsClear);
    }
}

int TbBitmap32::TextWidth(const QString &text) const
{
    // Measuring on a temporary canvas works for an empty bitmap too and leaves the bitmap's own
    // canvas and its state alone.
    TCanvas measure;
    measure.SetFont(m_font);
    return measure.TextWidth(text);
}

int TbBitmap32::TextHeight(const QString &text) const
{
    TCanvas measure;
    measure.SetFont(m_font);
    return measure.TextHeight(text);
}

void TbBitmap32::Textout(int x, int y, const QString &text)
{
    if (Empty())
        return;
    Changing();
    TCanvas *c = Canvas();
    // The canvas is shared with callers, who may have set another brush since the last call.
    c->Brush()->SetStyle(bsClear);
    c->TextOut(x, y, text);
    // Ends the painting before Changed, so a handler that reads the pixels finds the text in them.
    c->Release();
    Changed();
}

QImage TbBitmap32::ToImage() const
{
    endPainting();
    return m_image.copy();
}

// ---------------------------------------------------------------------------------------

namespace {

kit::ResampleKernel resampleKernel(TResamplingFilter f)
{
    switch (f) {
    case rfBox: return kit::ResampleKernel::Box;
    case rfTriangle: return kit::ResampleKernel::Triangle;
    case rfHermite: return kit::ResampleKernel::Hermite;
    case rfBell: return kit::ResampleKernel::Bell;
    case rfSpline: return kit::ResampleKernel::Spline;
    case rfLanczos3: return kit::ResampleKernel::Lanczos3;
    case rfMitchell: return kit::ResampleKernel::Mitchell;
    }
    // Reached only by a value outside the enumeration; a filter added to it without a case above
    // would also end up as Triangle.
    return kit::ResampleKernel::Triangle;
}

} // namespace

void Stretch(int newWidth, int newHeight, TResamplingFilter filter, double radius,
             const TbBitmap32 *source, TbBitmap32 *target)
{
    if (!source || !target)
        throw Exception(QStringLiteral("Stretch: no bitmap to resample"));
    // The target is emptied before resampling, which would destroy a source that is the same
    // bitmap; the in-place overload works from a copy.
    if (source == target) {
        Stretch(newWidth, newHeight, filter, radius, target);
        return;
    }
    target->BeginUpdate();
    // Going through 0 x 0 forces a new, cleared image even when the target already has the
    // requested size, where SetSize alone would keep the old pixels.
    target->SetSize(0, 0);
    target->SetSize(newWidth, newHeight);
    target->EndUpdate();
    // With an empty source the target still gets the requested size, filled with transparent
    // black.
    if (target->Empty() || source->Empty()) {
        target->Changed();
        return;
    }
    (void)source->Bits();
    kit::PixelView s;
    s.bits = const_cast<uint32_t *>(source->Bits());
    s.width = source->Width();
    s.height = source->Height();
    s.stride = source->Width();
    kit::PixelView d{target->Bits(), target->Width(), target->Height(), target->Width()};
    kit::resample(s, d, resampleKernel(filter), radius);
    target->Changed();
}

void Stretch(int newWidth, int newHeight, TResamplingFilter filter, double radius, TbBitmap32 *bitmap)
{
    if (!bitmap)
        throw Exception(QStringLiteral("Stretch: no bitmap to resample"));
    // The copy holds the source pixels while the bitmap is resized. Being a different object, it
    // also keeps the call below from coming back to this overload.
    TbBitmap32 work;
    work.Assign(bitmap);
    Stretch(newWidth, newHeight, filter, radius, &work, bitmap);
}

void Stretch(int newWidth, int newHeight, TResamplingFilter filter, double radius, TBitmap *bitmap)
{
    if (!bitmap)
        throw Exception(QStringLiteral("Stretch: no bitmap to resample"));
    TbBitmap32 work, target;
    // The cast selects the TGraphic overload, which recognises a TBitmap and takes its pixels with
    // alpha set to 255. The resampler therefore sees an opaque picture, whatever the fourth byte
    // held.
    work.Assign(static_cast<const TGraphic *>(bitmap));
    Stretch(newWidth, newHeight, filter, radius, &work, &target);
    bitmap->SetPixelFormat(pf32bit);
    QImage out = target.ToImage();
    // A new width or height of 0 or less leaves no pixels, and the bitmap then becomes 0 x 0.
    if (out.isNull())
        bitmap->SetSize(0, 0);
    else
        bitmap->SetImage(out);
}
