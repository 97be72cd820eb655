#pragma once

// Colours, fonts, pens, brushes, bitmaps and the canvas with the GDI meanings the kit's
// painting is written against. TCanvas sits on a QPainter with antialiasing off, so an
// axis-aligned operation touches exactly the pixels GDI would: LineTo leaves out its end
// point, FillRect(1, 1, 4, 4) fills 3 x 3, Rectangle frames with the pen and fills inside.

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/Types.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;
class QPaintDevice;
class QPainter;
class QPalette;

QLN_DECLARE_EXCEPTION_EXPORT(EInvalidGraphic, Exception, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EInvalidGraphicOperation, Exception, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EResNotFound, Exception, QLNPLATFORM_EXPORT)

// ---------------------------------------------------------------------------------------
// Colours: 0x00BBGGRR; a set top bit marks a system colour whose low byte is the Windows
// colour index, resolved through the application palette by ColorToRGB.

using TColor = std::int32_t;

constexpr TColor RGB(int r, int g, int b)
{
    return TColor((unsigned(r) & 0xFF) | ((unsigned(g) & 0xFF) << 8) | ((unsigned(b) & 0xFF) << 16));
}
constexpr std::uint8_t GetRValue(TColor c) { return std::uint8_t(unsigned(c) & 0xFF); }
constexpr std::uint8_t GetGValue(TColor c) { return std::uint8_t((unsigned(c) >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor c) { return std::uint8_t((unsigned(c) >> 16) & 0xFF); }

// Windows system colour indexes (COLOR_*).
enum : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
    COLOR_ENDCOLORS = COLOR_MENUBAR,
};

constexpr TColor clSystemColor = TColor(0x80000000u);
constexpr TColor SystemColor(int index) { return TColor(0x80000000u | unsigned(index)); }
constexpr bool IsSystemColor(TColor c) { return (unsigned(c) & 0xFF000000u) == 0x80000000u; }

constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SystemColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SystemColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SystemColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);
constexpr TColor clHotLight = SystemColor(COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = SystemColor(COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = SystemColor(COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = SystemColor(COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = SystemColor(COLOR_MENUBAR);

constexpr TColor clBlack = TColor(0x000000);
constexpr TColor clMaroon = TColor(0x000080);
constexpr TColor clGreen = TColor(0x008000);
constexpr TColor clOlive = TColor(0x008080);
constexpr TColor clNavy = TColor(0x800000);
constexpr TColor clPurple = TColor(0x800080);
constexpr TColor clTeal = TColor(0x808000);
constexpr TColor clGray = TColor(0x808080);
constexpr TColor clSilver = TColor(0xC0C0C0);
constexpr TColor clRed = TColor(0x0000FF);
constexpr TColor clLime = TColor(0x00FF00);
constexpr TColor clYellow = TColor(0x00FFFF);
constexpr TColor clBlue = TColor(0xFF0000);
constexpr TColor clFuchsia = TColor(0xFF00FF);
constexpr TColor clAqua = TColor(0xFFFF00);
constexpr TColor clLtGray = TColor(0xC0C0C0);
constexpr TColor clDkGray = TColor(0x808080);
constexpr TColor clWhite = TColor(0xFFFFFF);
constexpr TColor clMoneyGreen = TColor(0xC0DCC0);
constexpr TColor clSkyBlue = TColor(0xF0CAA6);
constexpr TColor clCream = TColor(0xF0FBFF);
constexpr TColor clMedGray = TColor(0xA4A0A0);
constexpr TColor clNone = TColor(0x1FFFFFFF);
constexpr TColor clDefault = TColor(0x20000000);
// What GetPixel answers for a pixel it cannot read.
constexpr TColor CLR_INVALID = TColor(0xFFFFFFFFu);

// System colours become the palette's RGB; other values come back unchanged.
QLNPLATFORM_EXPORT TColor ColorToRGB(TColor color);
// The same against a given palette (a widget's own palette, a test palette).
QLNPLATFORM_EXPORT TColor ColorToRGB(TColor color, const QPalette &palette);
// Opaque QColor of the resolved colour; clNone becomes Qt::transparent, clDefault clWindow.
QLNPLATFORM_EXPORT QColor ColorToQColor(TColor color);
// RGB of a QColor (alpha dropped).
QLNPLATFORM_EXPORT TColor QColorToColor(const QColor &color);
// "clRed", "clBtnFace", or "$00BBGGRR" for a colour without a name.
QLNPLATFORM_EXPORT QString ColorToString(TColor color);
// Accepts a colour name, "$hex", "0xhex" or a decimal number; throws EConvertError on bad
// text.
QLNPLATFORM_EXPORT TColor StringToColor(const QString &text);
QLNPLATFORM_EXPORT bool IdentToColor(const QString &ident, TColor &color);

// ---------------------------------------------------------------------------------------
// Graphics objects share a change event, as the canvas and the controls listen to them.

class TGraphicsObject;
using TGraphicsChangeEvent = std::function<void(TGraphicsObject *Sender)>;

class QLNPLATFORM_EXPORT TGraphicsObject
{
public:
    TGraphicsObject() = default;
    TGraphicsObject(const TGraphicsObject &) = delete;
    TGraphicsObject &operator=(const TGraphicsObject &) = delete;
    virtual ~TGraphicsObject();

    TGraphicsChangeEvent OnChange;

protected:
    void Changed();
};

enum TFontStyle : unsigned { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality {
    fqDefault,
    fqDraft,
    fqProof,
    fqNonAntialiased,
    fqAntialiased,
    fqClearType,
    fqClearTypeNatural
};
using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;
constexpr TFontCharset RUSSIAN_CHARSET = 204;

// A font as the design names it. Size is in points, Height in pixels (negative: character
// height, positive: cell height), linked through PixelsPerInch (96). ToQFont maps the
// design's family names to installed ones and always uses pixel sizes, so text measures
// the same on every paint device.
class QLNPLATFORM_EXPORT TFont : public TGraphicsObject
{
public:
    TFont();
    ~TFont() override;

    void Assign(const TFont &source);

    QString Name() const { return m_name; }
    void SetName(const QString &name);
    int Size() const;
    void SetSize(int points);
    int Height() const { return m_height; }
    void SetHeight(int pixels);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);
    TFontCharset Charset() const { return m_charset; }
    void SetCharset(TFontCharset charset);
    TFontPitch Pitch() const { return m_pitch; }
    void SetPitch(TFontPitch pitch);
    TFontQuality Quality() const { return m_quality; }
    void SetQuality(TFontQuality quality);
    int PixelsPerInch() const { return m_pixelsPerInch; }
    void SetPixelsPerInch(int ppi);

    QFont ToQFont() const;
    // Takes family, pixel or point size, weight, italic, underline, strike-out.
    void FromQFont(const QFont &font);

    bool operator==(const TFont &o) const;
    bool operator!=(const TFont &o) const { return !(*this == o); }

private:
    void modified();

    QString m_name;
    int m_height;
    TColor m_color;
    TFontStyles m_style;
    TFontCharset m_charset;
    TFontPitch m_pitch;
    TFontQuality m_quality;
    int m_pixelsPerInch;
    mutable std::optional<QFont> m_qfont; // what ToQFont answers until the next change
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// Binary raster operations of the pen (R2_*), applied on raster devices.
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class QLNPLATFORM_EXPORT TPen : public TGraphicsObject
{
public:
    TPen();
    ~TPen() override;

    void Assign(const TPen &source);

    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    int Width() const { return m_width; }
    void SetWidth(int width);
    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle style);
    TPenMode Mode() const { return m_mode; }
    void SetMode(TPenMode mode);

private:
    TColor m_color = clBlack;
    int m_width = 1;
    TPenStyle m_style = psSolid;
    TPenMode m_mode = pmCopy;
};

enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};

class TBitmap;

class QLNPLATFORM_EXPORT TBrush : public TGraphicsObject
{
public:
    TBrush();
    ~TBrush() override;

    void Assign(const TBrush &source);

    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle style);
    // A pattern brush: the bitmap tiles from the device origin. The brush keeps a copy;
    // nullptr clears it.
    const QImage &Bitmap() const { return m_bitmap; }
    void SetBitmap(const TBitmap *bitmap);
    void SetBitmap(const QImage &image);

private:
    TColor m_color = clWhite;
    TBrushStyle m_style = bsSolid;
    QImage m_bitmap;
};

// ---------------------------------------------------------------------------------------
// DrawText flags (Windows values).
enum : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_EXPANDTABS = 0x40,
    DT_TABSTOP = 0x80,
    DT_NOCLIP = 0x100,
    DT_EXTERNALLEADING = 0x200,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_INTERNAL = 0x1000,
    DT_EDITCONTROL = 0x2000,
    DT_PATH_ELLIPSIS = 0x4000,
    DT_END_ELLIPSIS = 0x8000,
    DT_MODIFYSTRING = 0x10000,
    DT_RTLREADING = 0x20000,
    DT_WORD_ELLIPSIS = 0x40000,
    DT_NOFULLWIDTHCHARBREAK = 0x80000,
    DT_HIDEPREFIX = 0x100000,
    DT_PREFIXONLY = 0x200000,
};

// Raster operation codes for CopyRect/CopyMode (the standard GDI ternary codes).
using TCopyMode = std::uint32_t;
constexpr TCopyMode BLACKNESS = 0x00000042;
constexpr TCopyMode NOTSRCERASE = 0x001100A6;
constexpr TCopyMode NOTSRCCOPY = 0x00330008;
constexpr TCopyMode SRCERASE = 0x00440328;
constexpr TCopyMode DSTINVERT = 0x00550009;
constexpr TCopyMode PATINVERT = 0x005A0049;
constexpr TCopyMode SRCINVERT = 0x00660046;
constexpr TCopyMode SRCAND = 0x008800C6;
constexpr TCopyMode MERGEPAINT = 0x00BB0226;
constexpr TCopyMode MERGECOPY = 0x00C000CA;
constexpr TCopyMode SRCCOPY = 0x00CC0020;
constexpr TCopyMode SRCPAINT = 0x00EE0086;
constexpr TCopyMode PATCOPY = 0x00F00021;
constexpr TCopyMode PATPAINT = 0x00FB0A09;
constexpr TCopyMode WHITENESS = 0x00FF0062;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;
constexpr TCopyMode cmMergeCopy = MERGECOPY;
constexpr TCopyMode cmMergePaint = MERGEPAINT;
constexpr TCopyMode cmNotSrcCopy = NOTSRCCOPY;
constexpr TCopyMode cmNotSrcErase = NOTSRCERASE;
constexpr TCopyMode cmPatCopy = PATCOPY;
constexpr TCopyMode cmPatInvert = PATINVERT;
constexpr TCopyMode cmPatPaint = PATPAINT;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcErase = SRCERASE;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmWhiteness = WHITENESS;

// Region kinds returned by the clipping calls (as Windows).
enum : int { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

class TGraphic;

// The drawing surface. It is bound either to a paint device (a QImage, a QPixmap, a widget
// while it handles its paint event; the canvas opens its own QPainter on first use and
// closes it in Release) or to a QPainter someone else began (not owned). The GDI state -
// pen position, viewport origin, clip region, saved states - lives in the canvas and is
// applied to the painter on every operation, so painting through the same QPainter by
// other code in between does no harm. Clip regions are kept in device coordinates, as GDI
// keeps them: moving the viewport origin later does not move the clip.
class QLNPLATFORM_EXPORT TCanvas
{
public:
    TCanvas();
    explicit TCanvas(QPaintDevice *device);
    explicit TCanvas(QPainter *painter);
    TCanvas(const TCanvas &) = delete;
    TCanvas &operator=(const TCanvas &) = delete;
    virtual ~TCanvas();

    // Binding. Rebinding starts a fresh device context: clip, viewport origin, saved
    // states and pen position are reset; pen, brush and font stay.
    void SetDevice(QPaintDevice *device);
    void SetPainter(QPainter *painter);
    QPaintDevice *Device() const;
    // Ends the canvas's own painter (the device stays bound) or hands a foreign one back
    // with its transform and clip restored; call it before a foreign painter ends.
    // Anything drawn is in the device afterwards.
    void Release();
    // True while a painter is active for this canvas.
    bool HandleAllocated() const;
    // The active painter, opened on demand; nullptr when the canvas is bound to nothing.
    // It comes prepared with the canvas state: its transform already maps logical
    // coordinates (viewport origin included, do not add it again), its clip is the
    // canvas clip, antialiasing is off. The next canvas call re-applies that state.
    QPainter *Handle();

    TFont *Font() { return &m_font; }
    const TFont *Font() const { return &m_font; }
    void SetFont(const TFont &font) { m_font.Assign(font); }
    TPen *Pen() { return &m_pen; }
    const TPen *Pen() const { return &m_pen; }
    void SetPen(const TPen &pen) { m_pen.Assign(pen); }
    TBrush *Brush() { return &m_brush; }
    const TBrush *Brush() const { return &m_brush; }
    void SetBrush(const TBrush &brush) { m_brush.Assign(brush); }
    TCopyMode CopyMode() const { return m_copyMode; }
    void SetCopyMode(TCopyMode mode) { m_copyMode = mode; }

    // Lines: the end point is left out, as GDI draws them.
    TPoint PenPos() const { return m_penPos; }
    void SetPenPos(const TPoint &p) { m_penPos = p; }
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const TPoint *points, int count);
    void Polyline(const std::vector<TPoint> &points);
    void Polygon(const TPoint *points, int count);
    void Polygon(const std::vector<TPoint> &points);

    // Areas: FillRect and FrameRect use the brush; Rectangle, Ellipse and RoundRect frame
    // with the pen and fill with the brush, right and bottom exclusive.
    void FillRect(const TRect &rect);
    void FrameRect(const TRect &rect);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect &rect);
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect &rect);
    void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
    void RoundRect(const TRect &rect, int cx, int cy);
    // The dotted XOR focus rectangle; drawing it twice restores the pixels.
    void DrawFocusRect(const TRect &rect);

    // Single pixels; reading needs a raster device (QImage or QPixmap), else CLR_INVALID.
    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor color);

    // Text. The font colour draws the glyphs; with a solid brush the text cells are
    // filled with the brush colour first, with bsClear the background shows through.
    // TextOut moves the pen position to the end of the text.
    void TextOut(int x, int y, const QString &text);
    // Text at (x, y) clipped to rect; a solid brush fills rect first.
    void TextRect(const TRect &rect, int x, int y, const QString &text);
    // DrawText with DT_* flags. Returns the text height (with DT_VCENTER/DT_BOTTOM the
    // offset from rect.Top to the bottom of the text); DT_CALCRECT only measures and
    // updates rect.Right/rect.Bottom. DT_EXPANDTABS puts a tab at the next multiple of 8
    // average character widths from the start of its line, in pixels; DT_WORDBREAK with
    // DT_EDITCONTROL breaks a word wider than the rectangle, as a multi-line edit does.
    int DrawText(const QString &text, TRect &rect, unsigned flags);
    int DrawText(const QString &text, const TRect &rect, unsigned flags);
    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;
    TSize TextExtent(const QString &text) const;

    // Clipping (logical coordinates at the time of the call; the region is kept in device
    // coordinates). The results are region kinds: NULLREGION, SIMPLEREGION, COMPLEXREGION.
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(const TRect &rect);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const TRect &rect);
    // SelectClipRgn: nullptr removes the clip; a region replaces it. As in GDI the region
    // is in device coordinates (the viewport origin does not apply to it).
    int SelectClipRgn(const QRegion *region);
    // Replaces the clip by one rectangle in logical coordinates.
    int SelectClipRect(const TRect &rect);
    bool HasClip() const { return m_clip.has_value(); }
    // The bounding box of what may be painted, in logical coordinates (GetClipBox).
    TRect ClipRect() const;
    // The clip region in logical coordinates, or nothing when there is no clip.
    std::optional<QRegion> ClipRegion() const;

    // Viewport origin: logical (0, 0) lands on device point ViewportOrg().
    TPoint ViewportOrg() const { return m_viewportOrg; }
    TPoint SetViewportOrg(int x, int y); // answers the previous origin
    TPoint SetViewportOrg(const TPoint &p) { return SetViewportOrg(p.X, p.Y); }
    TPoint OffsetViewportOrg(int dx, int dy); // answers the previous origin
    bool SetViewportOrgEx(int x, int y, TPoint *previous);
    bool GetViewportOrgEx(TPoint *origin) const;
    bool OffsetViewportOrgEx(int dx, int dy, TPoint *previous);

    // SaveDC/RestoreDC: clip, viewport origin and pen position. SaveDC answers the new
    // depth (1, 2, ...); RestoreDC takes such a number or a negative one counting back from
    // the last save (-1 = last), and drops every state saved after it.
    int SaveDC();
    bool RestoreDC(int saved = -1);

    // Graphics and block transfers.
    void Draw(int x, int y, const TGraphic *graphic);
    void StretchDraw(const TRect &rect, const TGraphic *graphic);
    // Copies source's src rectangle (its logical coordinates) into dest, stretching with
    // nearest pixels, combined by CopyMode (any ternary raster operation; the pattern is the
    // brush). The source canvas must sit on a raster device, and so must this canvas for
    // modes other than SRCCOPY (on a widget only the modes QPainter has are available).
    void CopyRect(const TRect &dest, TCanvas *source, const TRect &src);
    void CopyRect(const TRect &dest, TCanvas &source, const TRect &src) { CopyRect(dest, &source, src); }

    // Our own helpers for the kit: draw an image region into dest (nearest pixels), with
    // an optional transparent key colour (0x00BBGGRR, no system colour) and opacity.
    void drawImage(const TRect &dest, const QImage &image, const TRect &src,
                   std::optional<TColor> transparentKey = std::nullopt, qreal opacity = 1.0);
    void drawImage(int x, int y, const QImage &image);
    // The image the canvas draws into, when it is a QImage (nullptr otherwise).
    QImage *image() const;
    // Maps a logical point to the device (viewport origin and the painter's base
    // transform applied).
    QPoint toDevice(const TPoint &p) const;

    // Raised after drawing, when set (the bitmap that owns a canvas marks itself changed).
    std::function<void()> OnChange;

protected:
    // Called before and after every drawing operation.
    virtual void changing() {}
    void changed();

private:
    struct SavedState
    {
        std::optional<QRegion> clip;
        TPoint viewportOrg;
        TPoint penPos;
    };

    QPainter *preparePainter(); // opens and applies state; nullptr when unbound
    void applyPen(QPainter *p);
    void resetState();
    QTransform logicalTransform() const;
    QRect deviceBounds() const;  // device size in canvas coordinates (before base transform)
    int regionKind(const QRegion &r) const;
    int clipCombine(const QRegion &logical, bool exclude);
    void linePixels(int x1, int y1, int x2, int y2, std::vector<QPoint> &out) const;
    void strokeSegments(const std::vector<TPoint> &pts, bool closed);
    QImage readableImage(const TRect &src, QRect *deviceRect) const;
    // On a high-density device: the image's finer drawing in device pixels; false when
    // there is none (or the device needs none).
    bool drawFinerImage(const TRect &dest, const QImage &source, const TRect &src,
                        std::optional<TColor> transparentKey, qreal opacity);
    void drawTextLine(QPainter *p, const QString &text, int x, int y, int underlineIndex,
                      bool rtl, bool opaque, int tabStop = 0);

    TFont m_font;
    TPen m_pen;
    TBrush m_brush;
    TCopyMode m_copyMode = SRCCOPY;

    QPaintDevice *m_device = nullptr;
    QPainter *m_painter = nullptr;   // active painter (own or foreign)
    std::unique_ptr<QPainter> m_own; // when the canvas began it
    QTransform m_base;               // painter transform found when bound
    std::optional<QRegion> m_baseClip;

    TPoint m_penPos;
    TPoint m_viewportOrg;
    std::optional<QRegion> m_clip; // canvas device coordinates
    std::vector<SavedState> m_saved;
};

// ---------------------------------------------------------------------------------------
// Graphics: images that can be drawn onto a canvas and loaded from files.

class QLNPLATFORM_EXPORT TGraphic
{
public:
    TGraphic() = default;
    TGraphic(const TGraphic &) = delete;
    TGraphic &operator=(const TGraphic &) = delete;
    virtual ~TGraphic();

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    virtual bool Empty() const { return Width() == 0 || Height() == 0; }
    virtual bool Transparent() const { return m_transparent; }
    virtual void SetTransparent(bool value);
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }

    // Draws the whole graphic stretched into rect.
    virtual void Draw(TCanvas &canvas, const TRect &rect) const = 0;
    // PNG, JPEG, GIF (first frame), BMP and what else QImageReader knows; throws
    // EInvalidGraphic with the path and the reader's reason.
    virtual void LoadFromFile(const QString &fileName);
    virtual void SaveToFile(const QString &fileName) const;
    virtual void LoadFromStream(QIODevice *stream) = 0;
    virtual void SaveToStream(QIODevice *stream) const = 0;
    virtual void Assign(const TGraphic *source) = 0;
    virtual QImage ToImage() const = 0;

    std::function<void(TGraphic *Sender)> OnChange;

protected:
    virtual void Changed();

    bool m_transparent = false;
    bool m_modified = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };

// A device-independent bitmap over a QImage. pf24bit rows are B, G, R bytes; pf32bit and
// pfDevice rows are B, G, R, A (alpha ignored on drawing unless AlphaFormat says
// otherwise); other formats are kept as 32 bits. A new bitmap is white. Transparent
// drawing keys out TransparentColor (tmAuto: the bottom-left pixel).
class QLNPLATFORM_EXPORT TBitmap : public TGraphic
{
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format = pfDevice);
    ~TBitmap() override;

    int Width() const override;
    int Height() const override;
    void SetWidth(int width) override;
    void SetHeight(int height) override;
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const { return m_format; }
    void SetPixelFormat(TPixelFormat format);
    TAlphaFormat AlphaFormat() const { return m_alphaFormat; }
    void SetAlphaFormat(TAlphaFormat format);

    TColor TransparentColor() const;
    void SetTransparentColor(TColor color); // switches to tmFixed
    TTransparentMode TransparentMode() const { return m_transparentMode; }
    void SetTransparentMode(TTransparentMode mode);

    // The canvas draws into the bitmap; direct pixel access ends its painter first.
    TCanvas *Canvas();
    bool HandleAllocated() const { return !m_image.isNull(); }
    // Row y of the pixels, for reading and writing (nullptr outside the bitmap).
    void *ScanLine(int y);
    const void *ScanLine(int y) const;
    int BytesPerScanLine() const;

    void Draw(TCanvas &canvas, const TRect &rect) const override;
    void LoadFromStream(QIODevice *stream) override;
    void SaveToStream(QIODevice *stream) const override;
    void SaveToFile(const QString &fileName) const override;
    void Assign(const TGraphic *source) override;
    void Assign(const TBitmap &source) { Assign(static_cast<const TGraphic *>(&source)); }
    QImage ToImage() const override;

    // Loads a named image resource: a Qt resource path (":/..."), or a name looked up
    // without regard to case among the image files (png, bmp, gif, jpg) under the
    // application's Qt resources. Throws EResNotFound.
    void LoadFromResourceName(const QString &resName);
    void LoadFromResourceName(quintptr instance, const QString &resName);

    // The pixels as they are (painter flushed); SetImage takes a copy, converted to the
    // bitmap's pixel format (pf24bit for 24-bit sources, else pf32bit).
    const QImage &image() const;
    void SetImage(const QImage &image);
    void Dormant() const { flush(); } // compatibility: ends pending painting

protected:
    void Changed() override;

private:
    void flush() const;
    void reformat(int width, int height, TPixelFormat format);
    QImage drawableImage() const;

    mutable QImage m_image;
    int m_width = 0;
    int m_height = 0;
    TPixelFormat m_format = pfDevice;
    TAlphaFormat m_alphaFormat = afIgnored;
    TTransparentMode m_transparentMode = tmAuto;
    TColor m_transparentColor = clDefault;
    mutable std::unique_ptr<TCanvas> m_canvas;
};

// Holds one graphic of any loadable kind; raster files become a TBitmap.
class QLNPLATFORM_EXPORT TPicture
{
public:
    TPicture();
    TPicture(const TPicture &) = delete;
    TPicture &operator=(const TPicture &) = delete;
    ~TPicture();

    TGraphic *Graphic() const { return m_graphic.get(); }
    void SetGraphic(const TGraphic *graphic); // takes a copy
    // The graphic as a bitmap, created empty when there is none or it is of another kind.
    TBitmap *Bitmap();
    int Width() const;
    int Height() const;
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;
    void LoadFromStream(QIODevice *stream);
    void Assign(const TPicture *source);
    void Clear();

    std::function<void(TPicture *Sender)> OnChange;

private:
    void changed();

    std::unique_ptr<TGraphic> m_graphic;
};

namespace platform {
// Finds a finer drawing of an image for a device pixel ratio (the kit's skin variants), or
// null. The canvas asks it for every image it draws on a high-density device and then
// draws the finer one in device pixels.
using ImageVariantSource = QImage (*)(const QImage &image, double ratio);
QLNPLATFORM_EXPORT void setImageVariantSource(ImageVariantSource source);
// The finer drawing of an image for a ratio, or null.
QLNPLATFORM_EXPORT QImage finerImageOf(const QImage &image, double ratio);
// Device pixels of a logical rectangle under a painter's full transform, edges rounded as
// the raster engine rounds a fill; and the scale from logical to device pixels (1 on an
// ordinary screen).
QLNPLATFORM_EXPORT QRect deviceRectOf(const QPainter *painter, const QRectF &logical);
QLNPLATFORM_EXPORT double deviceScaleOf(const QPainter *painter);
// Draws an image of device pixels at a device position, whatever the painter's transform.
QLNPLATFORM_EXPORT void drawInDevicePixels(QPainter *painter, const QPoint &devicePos, const QImage &image);

// The installed family that stands in for a family named by the design ("MS Sans Serif",
// "MS Shell Dlg 2", "Tahoma", "Arial" -> Liberation Sans or DejaVu Sans; "Times New Roman",
// "Courier New" -> the Liberation serif and mono faces). Decided once per process.
QLNPLATFORM_EXPORT QString mapFontFamily(const QString &designName);

// The Qt resource path of an image resource named without regard to case ("bBtnTopLeft"
// finds ":/skins/bbtntopleft.png"), or an empty string.
QLNPLATFORM_EXPORT QString findImageResource(const QString &name);

// GDI raster-op code to the QPainter composition mode that does the same (SRCCOPY ->
// Source, SRCAND -> SourceAndDestination, ...); false for codes without one.
QLNPLATFORM_EXPORT bool compositionForRop(TCopyMode rop, int *mode);

// Any ternary GDI raster operation (SRCAND, MERGECOPY, 0x00E20746 ...) on 32-bit pixels:
// dest (converted to RGB32 when needed) is combined in place with source (same size,
// alpha ignored, or nullptr) and the pattern - a tiled image whose (0, 0) sits at
// -patternOrigin, or the solid patternColor when pattern is nullptr.
QLNPLATFORM_EXPORT void applyRop3(QImage &dest, const QImage *source, const QImage *pattern,
                                  QRgb patternColor, const QPoint &patternOrigin, TCopyMode rop);

} // namespace platform
