#pragma once

// The kit's 32-bit ARGB bitmap: alpha blending with a master opacity, stretching with
// nearest, linear or spline weighting, a canvas for GDI-style drawing into the pixels, and
// the two-pass resampler (Stretch) the avatar scales its picture with.

#include "LustrelKit/LustrelKit_export.h"

#include <qlnplatform/Graphics.h>
#include <qlnplatform/Types.h>

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

// 0xAARRGGBB; in memory blue, green, red, alpha.
using TColor32 = std::uint32_t;
using PColor32 = TColor32 *;

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;
constexpr TColor32 clTrWhite32 = 0x7FFFFFFFu;
constexpr TColor32 clTransparent32 = 0x00000000u;

// Resolves system colours, then alpha 255.
LUSTRELKIT_EXPORT TColor32 Color32(TColor color);
constexpr TColor32 Color32(int r, int g, int b, int a = 255)
{
    return (TColor32(a & 0xFF) << 24) | (TColor32(r & 0xFF) << 16) | (TColor32(g & 0xFF) << 8) |
           TColor32(b & 0xFF);
}
constexpr TColor32 SetAlpha(TColor32 color, int alpha)
{
    return (color & 0x00FFFFFFu) | (TColor32(alpha & 0xFF) << 24);
}
constexpr int AlphaComponent(TColor32 c) { return int(c >> 24); }
constexpr int RedComponent(TColor32 c) { return int((c >> 16) & 0xFF); }
constexpr int GreenComponent(TColor32 c) { return int((c >> 8) & 0xFF); }
constexpr int BlueComponent(TColor32 c) { return int(c & 0xFF); }
// The platform colour of a 32-bit colour (alpha dropped).
constexpr TColor WinColor(TColor32 c)
{
    return TColor(((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16));
}

class TbThreadPersistent;
using TbNotifyEvent = std::function<void(TbThreadPersistent *Sender)>;

// A lock, an update counter and change events; Changing/Changed are silent while an
// update is open.
class LUSTRELKIT_EXPORT TbThreadPersistent
{
public:
    TbThreadPersistent();
    TbThreadPersistent(const TbThreadPersistent &) = delete;
    TbThreadPersistent &operator=(const TbThreadPersistent &) = delete;
    virtual ~TbThreadPersistent();

    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate() { --m_updateCount; }
    int UpdateCount() const { return m_updateCount; }
    virtual void Changing();
    virtual void Changed();
    void Lock();
    void Unlock();
    int LockCount() const { return m_lockCount; }

    TbNotifyEvent OnChanging;
    TbNotifyEvent OnChange;

private:
    std::recursive_mutex m_lock;
    int m_lockCount = 0;
    int m_updateCount = 0;
};

// Something with a size.
class LUSTRELKIT_EXPORT TbCustomMap : public TbThreadPersistent
{
public:
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetWidth(int width) { SetSize(width, m_height); }
    void SetHeight(int height) { SetSize(m_width, height); }
    virtual void SetSize(int width, int height);
    // The size of another map, of a graphic, of any QObject with integer "Width" and
    // "Height" (or "width"/"height") properties; nothing means 0 x 0.
    void SetSize(const TbCustomMap *source);
    void SetSize(const TGraphic *source);
    void SetSize(const QObject *source);
    void SetSize(std::nullptr_t) { SetSize(0, 0); }
    bool Empty() const { return m_width == 0 || m_height == 0; }
    void Delete() { SetSize(0, 0); }

protected:
    int m_width = 0;
    int m_height = 0;
};

enum TDrawMode { dmOpaque, dmBlend };
enum TStretchFilter { sfNearest, sfLinear, sfSpline };

class LUSTRELKIT_EXPORT TbBitmap32 : public TbCustomMap
{
public:
    // The largest bitmap: 32768 pixels on a side and 1 GiB of pixels (2^28 of them).
    static constexpr int MaxSide = 32768;
    static constexpr int64_t MaxPixels = int64_t(1) << 28;

    TbBitmap32();
    TbBitmap32(int width, int height);
    ~TbBitmap32() override;

    using TbCustomMap::SetSize;
    // Past the limits above, or when the pixels cannot be allocated, the bitmap becomes
    // 0 x 0 and Exception says which size failed.
    void SetSize(int width, int height) override;

    TDrawMode DrawMode() const { return m_drawMode; }
    void SetDrawMode(TDrawMode mode);
    int MasterAlpha() const { return m_masterAlpha; }
    void SetMasterAlpha(int alpha); // kept to 0..255
    TColor32 OuterColor() const { return m_outerColor; }
    void SetOuterColor(TColor32 color);
    TStretchFilter StretchFilter() const { return m_stretchFilter; }
    void SetStretchFilter(TStretchFilter filter);

    // Row-major pixels, Width() * 4 bytes per row; nullptr when empty. Direct access ends
    // any painting through the canvas first.
    TColor32 *Bits();
    const TColor32 *Bits() const;
    TColor32 *ScanLine(int y);
    const TColor32 *ScanLine(int y) const;
    // The pixel, or OuterColor outside the bitmap.
    TColor32 Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor32 color); // ignored outside

    void Clear(TColor32 color = clBlack32);

    void Assign(const TbBitmap32 *source);
    void Assign(const TBitmap *source);  // alpha becomes 255
    void Assign(const TGraphic *source); // drawn in, alpha 255
    void Assign(const TPicture *source);
    void Assign(const QImage &source); // alpha kept when the image has one
    void Assign(std::nullptr_t) { SetSize(0, 0); }

    // Block transfers in this bitmap's draw mode.
    void DrawTo(TbBitmap32 *dst) const;
    void DrawTo(TbBitmap32 *dst, int x, int y) const;
    // Stretch transfers with this bitmap's filter and draw mode.
    void DrawTo(TbBitmap32 *dst, const TRect &dstRect) const;
    void DrawTo(TbBitmap32 *dst, const TRect &dstRect, const TRect &srcRect) const;
    // GDI copies onto a canvas; alpha ignored.
    void DrawTo(TCanvas *dc, int x, int y) const;
    void DrawTo(TCanvas *dc, const TRect &dstRect, const TRect &srcRect) const;

    // Blends the colour onto every pixel of the line, both ends included.
    void DrawHorzLineT(int x1, int y, int x2, TColor32 color);
    void DrawVertLineT(int x, int y1, int y2, TColor32 color);
    // Blends a frame: top and bottom rows x1..x2, then columns x1 and x2 from y1 + 1 to
    // y2 - 1, so no pixel is blended twice. Clipped to the bitmap.
    void FrameRectTS(int x1, int y1, int x2, int y2, TColor32 color);

    // GDI-style drawing into the pixels (what the product reached through the bitmap's DC).
    TCanvas *Canvas();
    TCanvas *Handle() { return Canvas(); }
    TFont *Font() { return &m_font; }
    void SetFont(const TFont &font);
    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;
    void Textout(int x, int y, const QString &text);

    // A QImage sharing nothing with the bitmap (ARGB32, not premultiplied).
    QImage ToImage() const;
    TRect BoundsRect() const { return TRect(0, 0, m_width, m_height); }

private:
    void endPainting() const;
    void blockTransfer(TbBitmap32 *dst, int x, int y, const TRect &srcRect) const;
    void fontChanged();

    QImage m_image;
    TDrawMode m_drawMode = dmOpaque;
    int m_masterAlpha = 255;
    TColor32 m_outerColor = 0;
    TStretchFilter m_stretchFilter = sfNearest;
    TFont m_font;
    mutable std::unique_ptr<TCanvas> m_canvas;
};

enum TResamplingFilter { rfBox, rfTriangle, rfHermite, rfBell, rfSpline, rfLanczos3, rfMitchell };

// Resamples the bitmap in place to the new size with a separable two-pass filter; radius 0
// takes the filter's default support. Raises Exception for a missing bitmap.
LUSTRELKIT_EXPORT void Stretch(int newWidth, int newHeight, TResamplingFilter filter, double radius,
                               TBitmap *bitmap);
LUSTRELKIT_EXPORT void Stretch(int newWidth, int newHeight, TResamplingFilter filter, double radius,
                               TbBitmap32 *bitmap);
// The same from a source into a separate target (the target takes the new size).
LUSTRELKIT_EXPORT void Stretch(int newWidth, int newHeight, TResamplingFilter filter, double radius,
                               const TbBitmap32 *source, TbBitmap32 *target);
