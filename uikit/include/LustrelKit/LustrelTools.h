#pragma once

// The kit's shared drawing helpers: colour-keyed blits with and without stretching, banded
// gradients, dotted lines, rectangle arithmetic and the parent image copy that lets a
// control look transparent. All of them draw through TCanvas with GDI's pixel rules.

#include "LustrelKit/LustrelKit_export.h"

#include <qlnplatform/Graphics.h>
#include <qlnplatform/Types.h>

#include <QImage>
#include <QVector>

#include <cstdint>
#include <functional>
#include <optional>

class TControl;

enum TGradientDirection {
    gdVertical,  // horizontal bands stacked top to bottom
    gdHorizontal // vertical bands left to right
};

// The skin key: RGB(255, 0, 255).
constexpr TColor clSkinTransparent = TColor(0x00FF00FF);

// Copies the source rectangle of src to the destination rectangle of dst, stretching with
// nearest pixels; destination pixels stay wherever the source pixel is transparentColor.
// The palette is accepted for the original signature and not needed (sources are true
// colour). The source canvas must sit on a raster device.
LUSTRELKIT_EXPORT void StretchBltTransparent(TCanvas *dst, int dstX, int dstY, int dstW, int dstH,
                                             TCanvas *src, int srcX, int srcY, int srcW, int srcH,
                                             const QVector<QRgb> *palette, TColor transparentColor);
// The same from an image (the bitmap a control loaded with LoadSkinImage).
LUSTRELKIT_EXPORT void StretchBltTransparent(TCanvas *dst, int dstX, int dstY, int dstW, int dstH,
                                             const QImage &src, int srcX, int srcY, int srcW, int srcH,
                                             TColor transparentColor);

// The whole width x height bitmap 1:1 at (x, y), magenta transparent. A null bitmap draws
// nothing.
LUSTRELKIT_EXPORT void bDrawImage(TCanvas *canvas, int x, int y, int width, int height, const QImage &bitmap);
// The whole width x height bitmap stretched into dest, magenta transparent.
LUSTRELKIT_EXPORT void bDrawImageStretch(TCanvas *canvas, const TRect &dest, int width, int height,
                                         const QImage &bitmap);
// The source rectangle of the bitmap stretched into dest, magenta transparent.
LUSTRELKIT_EXPORT void bDrawImageStretchEx(TCanvas *canvas, const TRect &dest, const TRect &source,
                                           const QImage &bitmap);

// Fills rect with bandCount bands from one step after startColor to exactly endColor
// (system colours resolved). False, and nothing drawn, for fewer than one band.
LUSTRELKIT_EXPORT bool FillGradientX(TCanvas *canvas, const TRect &rect, int bandCount, TColor startColor,
                                     TColor endColor, TGradientDirection direction);

// A dotted axis-parallel line from the pen position towards (x, y): pen colour where
// (x + y) is odd in device coordinates, brush colour elsewhere. Moves the pen to (x, y)
// and answers true; a slanted target answers false and changes nothing.
LUSTRELKIT_EXPORT bool DottedLineTo(TCanvas *canvas, int x, int y);
// Single pixels in pen colour at (x, yFrom), (x, yFrom + step) ... below yTo. A step
// below 1 draws nothing.
LUSTRELKIT_EXPORT void DottedVLine(TCanvas *canvas, int x, int yFrom, int yTo, int step);

LUSTRELKIT_EXPORT int RectWidth(const TRect &rect);
LUSTRELKIT_EXPORT int RectHeight(const TRect &rect);
// Centres r inside bounds (offsets truncate towards zero), stores it in r and returns it.
LUSTRELKIT_EXPORT TRect RectCenter(TRect &r, const TRect &bounds);

// Paints the part of the control's parent that lies under the control into dc, with dc's
// origin at the control's top-left corner. A control inside a "TLustrelContainer" shows
// the container's parent instead. The parent is marked csPaintCopy meanwhile.
LUSTRELKIT_EXPORT void CopyParentImage(TControl *control, TCanvas *dc);
// The tool button's variant: no container rule, no background erase, and a negative
// viewport origin already set on dc is kept.
LUSTRELKIT_EXPORT void CopyParentImageX(TControl *control, TCanvas *dc);

namespace kit {
// The parent's pixels under a rectangle of its client area (client coordinates), as the
// parent paints them (background included when withBackground); null when there is none.
LUSTRELKIT_EXPORT QImage renderParentArea(TControl *parent, const TRect &clientRect, bool withBackground);

// A rectangle from int coordinates whose far sides may lie beyond what int holds.
struct WideRect
{
    int64_t left = 0, top = 0, width = 0, height = 0;
};

// The part `visible` (inside dest) of a nearest-pixel stretch of src's source rectangle to
// dest: column X takes source.left + (X - dest.left) * source.width div dest.width, rows
// alike. Pixels of the key colour (when given) and pixels outside src come out
// transparent, all others opaque. Only the visible pixels are computed.
LUSTRELKIT_EXPORT QImage stretchedPiece(const QImage &src, const WideRect &source, const WideRect &dest,
                                        const TRect &visible, std::optional<QRgb> key);
// dest cut to what the canvas may paint (its clip box); empty when nothing shows.
LUSTRELKIT_EXPORT TRect visiblePart(const TCanvas *canvas, const WideRect &dest);
// On a high-density device: a line one device pixel thick along a logical rectangle (its
// first device row or column), each pixel from colour(position along the line, device x,
// device y); a colour with zero alpha leaves the pixel. False on an ordinary device, where
// the caller draws logical pixels as always.
LUSTRELKIT_EXPORT bool paintDeviceLine(TCanvas *canvas, const TRect &logical, bool horizontal,
                                       const std::function<QRgb(int along, int deviceX, int deviceY)> &colour);
} // namespace kit
