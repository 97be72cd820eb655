#pragma once

// The kit's three skinned buttons and the glyph machinery they share: TLustrelButton (the
// push button of every dialog: focus, default/cancel, modal result, kinds), the window-less
// TLustrelSpeedButton and TLustrelToolButton (groups, down state, drop-down menu), and
// TButtonGlyph with its per-size image lists kept in one process-wide cache.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Graphics.h"
#include "qlnplatform/Types.h"

#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <vector>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Slots of the push button's skin: the 8-piece frame order (TopLeft, Top, TopRight, Right,
// BotRight, Bot, BotLeft, Left) for the normal, hot, pressed and focused sets.
enum TButtonImages {
    biTopLeft, biTop, biTopRight, biRight, biBotRight, biBot, biBotLeft, biLeft,
    biTopLeftH, biTopH, biTopRightH, biRightH, biBotRightH, biBotH, biBotLeftH, biLeftH,
    biTopLeftP, biTopP, biTopRightP, biRightP, biBotRightP, biBotP, biBotLeftP, biLeftP,
    biTopLeftD, biTopD, biTopRightD, biRightD, biBotRightD, biBotD, biBotLeftD, biLeftD
};
enum TToolButtonImages {
    tbiTopLeft, tbiTopRight, tbiBotRight, tbiBotLeft, tbiLeftFill, tbiRightFill,
    tbiTopLeftH, tbiTopRightH, tbiBotRightH, tbiBotLeftH, tbiLeftFillH, tbiRightFillH
};

// An image list of one size: slots are reused, deleting only frees the slot.
class LUSTRELKIT_EXPORT TGlyphList
{
public:
    TGlyphList(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return m_count; }
    // Adds the image with every pixel of maskColor made transparent; answers the slot.
    int AddMasked(const QImage &image, TColor maskColor);
    void Delete(int index);
    const QImage &Image(int index) const;
    void Draw(TCanvas &canvas, int index, int x, int y) const;

private:
    int m_width;
    int m_height;
    int m_count = 0;
    std::vector<QImage> m_images;
    std::vector<bool> m_used;
};

// The process-wide set of glyph lists, one per image size.
class LUSTRELKIT_EXPORT TGlyphCache
{
public:
    ~TGlyphCache();
    TGlyphList *GetList(int width, int height);
    void ReturnList(TGlyphList *list);
    bool Empty() const { return m_lists.empty(); }
    int ListCount() const { return int(m_lists.size()); }

    static TGlyphCache *instance(); // created on first use
    static TGlyphCache *existing(); // nullptr when there is none
    static void releaseIfEmpty();

private:
    std::vector<std::unique_ptr<TGlyphList>> m_lists;
};

namespace kit {

// The pure arithmetic of a glyph-and-caption layout inside a client rectangle.
struct ButtonLayoutResult
{
    TPoint glyphPos;
    TRect textBounds;
};
LUSTRELKIT_EXPORT ButtonLayoutResult calcButtonLayout(const TRect &client, const TPoint &offset,
                                                      TSize glyphSize, TSize textSize,
                                                      TButtonLayout layout, int margin,
                                                      int spacing, bool rightToLeft);

// The eight images of a frame set in frame order; null images draw nothing.
using FrameImages = std::array<const QImage *, 8>;

// The push button's face (also the speed button's): the two 5-band gradients with the
// split one pixel lower when pressed, the corners 1:1 and the edges stretched.
LUSTRELKIT_EXPORT void paintButtonFace(TCanvas &canvas, int width, int height,
                                       const FrameImages &frame, bool pressed);
// The tool button's pill: gradient or hot fill, end fills, outline and corners.
// images: TopLeft, TopRight, BotRight, BotLeft, LeftFill, RightFill of the chosen set.
LUSTRELKIT_EXPORT void paintToolButtonFace(TCanvas &canvas, int width, int height,
                                           const std::array<const QImage *, 6> &images,
                                           bool pressed, bool hot);
// The eight points of the push button's window region.
LUSTRELKIT_EXPORT std::vector<TPoint> pushButtonRegion(int width, int height);

// The banded gradient the buttons paint with (same rule as the kit's FillGradientX).
LUSTRELKIT_EXPORT bool fillGradient(TCanvas &canvas, const TRect &rect, int bands, TColor start,
                                    TColor end, bool vertical = true);
// A skin image by name from the kit's resources (null image when missing), shared.
LUSTRELKIT_EXPORT const QImage &skinImage(const QString &name);
// Magenta-keyed drawing of a whole image 1:1 or stretched.
LUSTRELKIT_EXPORT void drawSkin(TCanvas &canvas, int x, int y, const QImage *image);
LUSTRELKIT_EXPORT void drawSkinStretch(TCanvas &canvas, const TRect &dest, const QImage *image,
                                       int srcWidth = -1, int srcHeight = -1);

} // namespace kit

// A button's glyph: a strip of up to four equal state images (up, disabled, down,
// exclusive), turned into masked images in the shared glyph list on demand.
class LUSTRELKIT_EXPORT TButtonGlyph
{
public:
    TButtonGlyph();
    TButtonGlyph(const TButtonGlyph &) = delete;
    TButtonGlyph &operator=(const TButtonGlyph &) = delete;
    ~TButtonGlyph();

    TBitmap *Glyph() { return &m_original; }
    const TBitmap *Glyph() const { return &m_original; }
    void SetGlyph(const TBitmap *value);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int value);
    TColor TransparentColor() const { return m_transparentColor; }

    void Invalidate();
    int CreateButtonGlyph(TButtonState state);
    void DrawButtonGlyph(TCanvas &canvas, const TPoint &pos, TButtonState state, bool transparent);
    void DrawButtonText(TCanvas &canvas, const QString &caption, const TRect &textBounds,
                        TButtonState state, unsigned biDiFlags);
    kit::ButtonLayoutResult CalcButtonLayout(TCanvas &canvas, const TRect &client,
                                             const TPoint &offset, const QString &caption,
                                             TButtonLayout layout, int margin, int spacing,
                                             unsigned biDiFlags) const;
    TRect Draw(TCanvas &canvas, const TRect &client, const TPoint &offset, const QString &caption,
               TButtonLayout layout, int margin, int spacing, TButtonState state,
               bool transparent, unsigned biDiFlags);

    // The glyph's image size (0 x 0 without a glyph).
    TSize ImageSize() const;
    // The image made for a state, or null.
    const QImage *StateImage(TButtonState state) const;

    std::function<void()> OnChange;

private:
    void GlyphChanged();

    TBitmap m_original;
    TColor m_transparentColor = clOlive;
    int m_numGlyphs = 1;
    std::array<int, 4> m_indexes{{-1, -1, -1, -1}};
    TGlyphList *m_glyphList = nullptr;
};
