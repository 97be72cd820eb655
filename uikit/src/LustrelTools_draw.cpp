// The kit's drawing helpers. Keyed blits build the stretched piece with nearest pixels and
// a clear alpha wherever the source shows the key, then draw it 1:1, so the canvas's clip
// and origin apply and no pixel is resampled twice; only the part the canvas shows is
// built. Rectangle arithmetic works in 64 bits.

#include "LustrelKit/LustrelTools.h"


#include <QPainter>

#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <vector>

namespace {

QRgb keyOf(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)) & 0x00FFFFFFu;
}

int clampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Restores a canvas's brush when drawing is done, whatever happens in between.
class BrushGuard
{
public:
    explicit BrushGuard(TCanvas *canvas) : m_canvas(canvas) { m_saved.Assign(*canvas->Brush()); }
    ~BrushGuard() { m_canvas->Brush()->Assign(m_saved); }
    BrushGuard(const BrushGuard &) = delete;
    BrushGuard &operator=(const BrushGuard &) = delete;

private:
    TCanvas *m_canvas;
    TBrush m_saved;
};

} // namespace

void StretchBltTransparent(TCanvas *dst, int dstX, int dstY, int dstW, int dstH, const QImage &src, int srcX,
                           int srcY, int srcW, int srcH, TColor transparentColor)
{
    if (!dst || src.isNull() || dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0)
        return;
    // On a high-density screen the canvas draws the skin's finer drawing in device pixels.
    if (const double ratio = platform::deviceScaleOf(dst->Handle());
        ratio > 1.0 && !platform::finerImageOf(src, ratio).isNull()) {
        dst->drawImage(TRect(dstX, dstY, clampToInt(int64_t(dstX) + dstW), clampToInt(int64_t(dstY) + dstH)), src,
                       TRect(srcX, srcY, clampToInt(int64_t(srcX) + srcW), clampToInt(int64_t(srcY) + srcH)),
                       ColorToRGB(transparentColor));
        return;
    }
    // Only what the device and the clip show is built: a destination of 100000 x 100000
    // on a 20 x 20 canvas costs 400 pixels.
    const kit::WideRect dest{dstX, dstY, dstW, dstH};
    const TRect visible = kit::visiblePart(dst, dest);
    if (visible.IsEmpty())
        return;
    const QImage piece =
        kit::stretchedPiece(src, kit::WideRect{srcX, srcY, srcW, srcH}, dest, visible, keyOf(transparentColor));
    if (!piece.isNull())
        dst->drawImage(visible, piece, TRect(0, 0, piece.width(), piece.height()));
}

void StretchBltTransparent(TCanvas *dst, int dstX, int dstY, int dstW, int dstH, TCanvas *src, int srcX, int srcY,
                           int srcW, int srcH, const QVector<QRgb> *palette, TColor transparentColor)
{
    (void)palette; // true-colour sources need no palette
    if (!dst || !src)
        return;
    QImage pixels;
    if (const QImage *img = src->image())
        pixels = *img;
    else if (QPaintDevice *dev = src->Device(); dev && dev->devType() == QInternal::Pixmap)
        pixels = static_cast<QPixmap *>(dev)->toImage();
    if (pixels.isNull())
        return;
    const QPoint p = src->toDevice(TPoint(srcX, srcY));
    StretchBltTransparent(dst, dstX, dstY, dstW, dstH, pixels, p.x(), p.y(), srcW, srcH, transparentColor);
}

void bDrawImage(TCanvas *canvas, int x, int y, int width, int height, const QImage &bitmap)
{
    StretchBltTransparent(canvas, x, y, width, height, bitmap, 0, 0, width, height, clSkinTransparent);
}

void bDrawImageStretch(TCanvas *canvas, const TRect &dest, int width, int height, const QImage &bitmap)
{
    StretchBltTransparent(canvas, dest.Left, dest.Top, RectWidth(dest), RectHeight(dest), bitmap, 0, 0, width, height,
                          clSkinTransparent);
}

void bDrawImageStretchEx(TCanvas *canvas, const TRect &dest, const TRect &source, const QImage &bitmap)
{
    StretchBltTransparent(canvas, dest.Left, dest.Top, RectWidth(dest), RectHeight(dest), bitmap, source.Left,
                          source.Top, RectWidth(source), RectHeight(source), clSkinTransparent);
}

bool FillGradientX(TCanvas *canvas, const TRect &rect, int bandCount, TColor startColor, TColor endColor,
                   TGradientDirection direction)
{
    if (!canvas || bandCount < 1)
        return false;
    const TColor s = ColorToRGB(startColor), e = ColorToRGB(endColor);
    const double n = bandCount;
    const double stepR = (GetRValue(e) - GetRValue(s)) / n;
    const double stepG = (GetGValue(e) - GetGValue(s)) / n;
    const double stepB = (GetBValue(e) - GetBValue(s)) / n;
    const double length = double(direction == gdVertical ? int64_t(rect.Bottom) - rect.Top
                                                         : int64_t(rect.Right) - rect.Left) /
        n;
    // rounding to nearest with ties to even, as the product's Round does
    auto round = [](double v) { return int(std::nearbyint(v)); };
    BrushGuard guard(canvas);
    canvas->Brush()->SetStyle(bsSolid);
    for (int i = 0; i < bandCount; ++i) {
        const int r = round(GetRValue(s) + (i + 1) * stepR) & 0xFF;
        const int g = round(GetGValue(s) + (i + 1) * stepG) & 0xFF;
        const int b = round(GetBValue(s) + (i + 1) * stepB) & 0xFF;
        const int64_t from = int64_t(std::nearbyint(i * length)), to = int64_t(std::nearbyint((i + 1) * length));
        const TRect band = direction == gdVertical
            ? TRect(rect.Left, clampToInt(rect.Top + from), rect.Right, clampToInt(rect.Top + to))
            : TRect(clampToInt(rect.Left + from), rect.Top, clampToInt(rect.Left + to), rect.Bottom);
        canvas->Brush()->SetColor(RGB(r, g, b));
        canvas->FillRect(band); // an empty band draws nothing
    }
    return true;
}

bool DottedLineTo(TCanvas *canvas, int x, int y)
{
    if (!canvas)
        return false;
    const TPoint p0 = canvas->PenPos();
    kit::WideRect line;
    if (p0.X == x)
        line = kit::WideRect{p0.X, p0.Y, 1, int64_t(y) - p0.Y};
    else if (p0.Y == y)
        line = kit::WideRect{p0.X, p0.Y, int64_t(x) - p0.X, 1};
    else
        return false;
    // pixel by pixel, so only the part the canvas shows
    const TRect r = kit::visiblePart(canvas, line);
    const TColor pen = ColorToRGB(canvas->Pen()->Color());
    const TColor brush = ColorToRGB(canvas->Brush()->Color());
    // on a high-density screen: one device pixel wide, alternating every device pixel
    const QRgb penRgb = qRgb(GetRValue(pen), GetGValue(pen), GetBValue(pen));
    const QRgb brushRgb = qRgb(GetRValue(brush), GetGValue(brush), GetBValue(brush));
    if (kit::paintDeviceLine(canvas, r, p0.Y == y && p0.X != x,
                             [&](int, int dx, int dy) { return ((dx + dy) & 1) ? penRgb : brushRgb; })) {
        canvas->MoveTo(x, y);
        return true;
    }
    for (int py = r.Top; py < r.Bottom; ++py)
        for (int px = r.Left; px < r.Right; ++px) {
            // the checkerboard counts from the device origin, as a pattern brush does
            const QPoint d = canvas->toDevice(TPoint(px, py));
            canvas->SetPixels(px, py, ((d.x() + d.y()) & 1) ? pen : brush);
        }
    canvas->MoveTo(x, y);
    return true;
}

void DottedVLine(TCanvas *canvas, int x, int yFrom, int yTo, int step)
{
    if (!canvas || step < 1)
        return;
    const TColor pen = ColorToRGB(canvas->Pen()->Color());
    // from the first step inside the clip box to its end, in 64 bits near the ends of int
    const TRect clip = canvas->ClipRect();
    int64_t y = yFrom;
    if (y < clip.Top)
        y += (int64_t(clip.Top) - y + step - 1) / step * step;
    const int64_t end = std::min<int64_t>(yTo, clip.Bottom);
    for (; y < end; y += step)
        canvas->SetPixels(x, int(y), pen);
}

// The rectangle arithmetic works in 64 bits and answers the nearest int where a result
// lies beyond it, instead of wrapping round.
int RectWidth(const TRect &rect)
{
    return clampToInt(int64_t(rect.Right) - rect.Left);
}

int RectHeight(const TRect &rect)
{
    return clampToInt(int64_t(rect.Bottom) - rect.Top);
}

TRect RectCenter(TRect &r, const TRect &bounds)
{
    const int64_t w = int64_t(r.Right) - r.Left, h = int64_t(r.Bottom) - r.Top;
    // C++ division truncates towards zero, as the original's div does
    const int64_t left = bounds.Left + (int64_t(bounds.Right) - bounds.Left - w) / 2;
    const int64_t top = bounds.Top + (int64_t(bounds.Bottom) - bounds.Top - h) / 2;
    r = TRect(clampToInt(left), clampToInt(top), clampToInt(left + w), clampToInt(top + h));
    return r;
}

namespace kit {

TRect visiblePart(const TCanvas *canvas, const WideRect &dest)
{
    if (!canvas || dest.width <= 0 || dest.height <= 0)
        return TRect();
    const TRect clip = canvas->ClipRect();
    const int64_t left = std::max<int64_t>(dest.left, clip.Left), top = std::max<int64_t>(dest.top, clip.Top);
    const int64_t right = std::min<int64_t>(dest.left + dest.width, clip.Right);
    const int64_t bottom = std::min<int64_t>(dest.top + dest.height, clip.Bottom);
    if (right <= left || bottom <= top)
        return TRect();
    return TRect(int(left), int(top), int(right), int(bottom)); // inside the clip box: fits
}

QImage stretchedPiece(const QImage &src, const WideRect &source, const WideRect &dest, const TRect &visible,
                      std::optional<QRgb> key)
{
    const int64_t sw = source.width, sh = source.height;
    if (src.isNull() || sw <= 0 || sh <= 0 || dest.width <= 0 || dest.height <= 0 || visible.IsEmpty())
        return QImage();
    const int w = visible.Width(), h = visible.Height();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const QImage s = src.format() == QImage::Format_RGB32 || src.format() == QImage::Format_ARGB32
        ? src
        : src.convertToFormat(QImage::Format_RGB32);
    // offsets between two ints (below 2^32) times source lengths from int: below 2^63
    auto map = [](int64_t at, int64_t from, int64_t len, int64_t srcFrom, int64_t srcLen) {
        return srcFrom + (at - from) * srcLen / len;
    };
    std::vector<int64_t> cols(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i)
        cols[size_t(i)] = map(int64_t(visible.Left) + i, dest.left, dest.width, source.left, sw);
    for (int j = 0; j < h; ++j) {
        const int64_t y = map(int64_t(visible.Top) + j, dest.top, dest.height, source.top, sh);
        auto *d = reinterpret_cast<QRgb *>(out.scanLine(j));
        if (y < 0 || y >= s.height()) {
            std::fill_n(d, w, 0u);
            continue;
        }
        const auto *line = reinterpret_cast<const QRgb *>(s.constScanLine(int(y)));
        for (int i = 0; i < w; ++i) {
            const int64_t x = cols[size_t(i)];
            if (x < 0 || x >= s.width()) {
                d[i] = 0;
                continue;
            }
            const QRgb c = line[x] & 0x00FFFFFFu;
            d[i] = key && c == *key ? 0u : (c | 0xFF000000u);
        }
    }
    return out;
}

} // namespace kit

namespace kit {

bool paintDeviceLine(TCanvas *canvas, const TRect &logical, bool horizontal,
                     const std::function<QRgb(int along, int deviceX, int deviceY)> &colour)
{
    QPainter *p = canvas ? canvas->Handle() : nullptr;
    if (!p || platform::deviceScaleOf(p) <= 1.0)
        return false;
    if (logical.IsEmpty())
        return true;
    QRect d = platform::deviceRectOf(p, QRectF(logical.ToQRect()));
    if (horizontal)
        d.setHeight(1);
    else
        d.setWidth(1);
    if (d.isEmpty())
        return true;
    QImage line(d.size(), QImage::Format_ARGB32_Premultiplied);
    for (int j = 0; j < d.height(); ++j)
        for (int i = 0; i < d.width(); ++i)
            line.setPixel(i, j, qPremultiply(colour(horizontal ? i : j, d.left() + i, d.top() + j)));
    platform::drawInDevicePixels(p, d.topLeft(), line);
    return true;
}

} // namespace kit
