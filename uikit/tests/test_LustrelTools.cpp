// The drawing helpers, read back pixel by pixel: gradients, dotted lines, keyed blits,
// rectangle arithmetic and the parent image copy.

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/LustrelTools.h"

#include <gtest/gtest.h>

#include <qlnplatform/Controls.h>

#include <QImage>

#include <limits>

namespace {

QImage surface(int w, int h, QRgb fill = qRgb(0, 128, 0))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

QRgb rgbOf(TColor c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

TEST(LustrelToolsGradient, FiveBandsFromTheButtonFace)
{
    QImage img = surface(12, 10);
    TCanvas c(&img);
    ASSERT_TRUE(FillGradientX(&c, TRect(1, 0, 11, 10), 5, TColor(0xFDFDFD), TColor(0xF1F0F1), gdVertical));
    c.Release();
    // per channel 253 + (i + 1) * step, rounded: two rows per band
    const QRgb bands[5] = {qRgb(251, 250, 251), qRgb(248, 248, 248), qRgb(246, 245, 246), qRgb(243, 243, 243),
                           qRgb(241, 240, 241)};
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(img.pixel(0, y), qRgb(0, 128, 0)); // left of the rectangle untouched
        EXPECT_EQ(img.pixel(11, y), qRgb(0, 128, 0));
        for (int x = 1; x < 11; ++x)
            ASSERT_EQ(img.pixel(x, y), bands[y / 2]) << x << "," << y;
    }
}

TEST(LustrelToolsGradient, BandEdgesRoundHalfToEvenAndEmptyBandsAreHarmless)
{
    // 20 bands over 10 pixels: band edges fall on halves; ties go to the even integer
    QImage img = surface(3, 10);
    TCanvas c(&img);
    ASSERT_TRUE(FillGradientX(&c, TRect(0, 0, 3, 10), 20, RGB(0, 0, 0), RGB(200, 0, 0), gdVertical));
    c.Release();
    EXPECT_EQ(img.pixel(1, 0), qRgb(20, 0, 0));  // band 0 is empty, band 1 covers row 0
    EXPECT_EQ(img.pixel(1, 2), qRgb(60, 0, 0));  // band 4 ends at round(2.5) = 2: empty
    EXPECT_EQ(img.pixel(1, 9), qRgb(190, 0, 0)); // the last band starts at round(9.5) = 10

    // horizontal bands, and band count 0
    QImage h = surface(6, 2);
    TCanvas ch(&h);
    EXPECT_TRUE(FillGradientX(&ch, TRect(0, 0, 6, 2), 3, RGB(0, 0, 0), RGB(0, 90, 30), gdHorizontal));
    EXPECT_FALSE(FillGradientX(&ch, TRect(0, 0, 6, 2), 0, RGB(255, 255, 255), RGB(255, 255, 255), gdHorizontal));
    ch.Release();
    EXPECT_EQ(h.pixel(0, 1), qRgb(0, 30, 10));
    EXPECT_EQ(h.pixel(3, 0), qRgb(0, 60, 20));
    EXPECT_EQ(h.pixel(5, 1), qRgb(0, 90, 30));
}

TEST(LustrelToolsLines, DottedLinesFollowThePenAndTheCheckerboard)
{
    QImage img = surface(10, 10, qRgb(9, 9, 9));
    TCanvas c(&img);
    c.Pen()->SetColor(clRed);
    c.Brush()->SetColor(clBlue);

    c.MoveTo(5, 5);
    EXPECT_TRUE(DottedLineTo(&c, 5, 1)); // upwards: empty rectangle
    EXPECT_EQ(c.PenPos(), TPoint(5, 1));

    c.MoveTo(2, 3);
    EXPECT_FALSE(DottedLineTo(&c, 7, 7)); // slanted: nothing, pen stays
    EXPECT_EQ(c.PenPos(), TPoint(2, 3));

    EXPECT_TRUE(DottedLineTo(&c, 8, 3));
    EXPECT_EQ(c.PenPos(), TPoint(8, 3));
    c.MoveTo(0, 4);
    c.SetViewportOrg(1, 0); // the checkerboard stays put on the device
    EXPECT_TRUE(DottedLineTo(&c, 0, 8));
    c.Release();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            QRgb expect = qRgb(9, 9, 9);
            if (y == 3 && x >= 2 && x < 8)
                expect = (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
            if (x == 1 && y >= 4 && y < 8)
                expect = (x + y) % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
            ASSERT_EQ(img.pixel(x, y), expect) << x << "," << y;
        }

    QImage v = surface(3, 12, qRgb(9, 9, 9));
    TCanvas cv(&v);
    cv.Pen()->SetColor(clWhite);
    DottedVLine(&cv, 1, 2, 11, 3);
    DottedVLine(&cv, 0, 0, 12, 0); // no step: nothing
    cv.Release();
    for (int y = 0; y < 12; ++y) {
        EXPECT_EQ(v.pixel(1, y), (y == 2 || y == 5 || y == 8) ? qRgb(255, 255, 255) : qRgb(9, 9, 9)) << y;
        EXPECT_EQ(v.pixel(0, y), qRgb(9, 9, 9));
    }
}

TEST(LustrelToolsRects, WidthHeightAndCentre)
{
    struct Case { TRect r, bounds, expect; };
    const Case cases[] = {
        {TRect(0, 0, 10, 10), TRect(0, 0, 25, 25), TRect(7, 7, 17, 17)},
        {TRect(3, 4, 13, 8), TRect(10, 20, 30, 30), TRect(15, 23, 25, 27)},
        {TRect(0, 0, 30, 10), TRect(0, 0, 25, 25), TRect(-2, 7, 28, 17)}, // -5 div 2 truncates to -2
    };
    for (const Case &c : cases) {
        TRect r = c.r;
        EXPECT_EQ(RectCenter(r, c.bounds), c.expect);
        EXPECT_EQ(r, c.expect);
    }
    EXPECT_EQ(RectWidth(TRect(3, 4, 13, 8)), 10);
    EXPECT_EQ(RectHeight(TRect(3, 4, 13, 8)), 4);
}

TEST(LustrelToolsBlit, MagentaCornerLeavesTheDestinationVisible)
{
    QImage corner(5, 5, QImage::Format_RGB32);
    corner.fill(qRgb(120, 120, 120));
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {2, 0}, {0, 2}})
        corner.setPixel(x, y, qRgb(255, 0, 255));
    QImage img = surface(8, 8);
    TCanvas c(&img);
    bDrawImage(&c, 2, 1, 5, 5, corner);
    bDrawImage(&c, 0, 0, 5, 5, QImage()); // a missing bitmap draws nothing
    c.Release();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 1 && y < 6;
            const bool keyed = inside && corner.pixel(x - 2, y - 1) == qRgb(255, 0, 255);
            ASSERT_EQ(img.pixel(x, y), inside && !keyed ? qRgb(120, 120, 120) : qRgb(0, 128, 0)) << x << "," << y;
        }
}

TEST(LustrelToolsBlit, StretchedPiecesKeepTheKeyAndUseNearestPixels)
{
    QImage piece(2, 1, QImage::Format_RGB32);
    piece.setPixel(0, 0, qRgb(200, 10, 10));
    piece.setPixel(1, 0, qRgb(255, 0, 255));
    QImage img = surface(10, 4);
    TCanvas c(&img);
    bDrawImageStretch(&c, TRect(1, 1, 5, 3), 2, 1, piece);
    bDrawImageStretchEx(&c, TRect(6, 0, 9, 4), TRect(0, 0, 1, 1), piece);
    c.SetViewportOrg(0, 3); // the canvas's origin applies
    bDrawImage(&c, 0, 0, 1, 1, piece);
    c.Release();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            bool red = (x >= 1 && x < 3 && y >= 1 && y < 3) || (x >= 6 && x < 9) || (x == 0 && y == 3);
            ASSERT_EQ(img.pixel(x, y), red ? qRgb(200, 10, 10) : qRgb(0, 128, 0)) << x << "," << y;
        }

    // from a canvas source with its own origin, and another key colour
    QImage src = surface(4, 4, qRgb(1, 2, 3));
    src.setPixel(2, 2, qRgb(50, 60, 70));
    TCanvas sc(&src);
    sc.SetViewportOrg(1, 1);
    QImage dst = surface(2, 2);
    TCanvas dc(&dst);
    StretchBltTransparent(&dc, 0, 0, 2, 2, &sc, 0, 0, 2, 2, nullptr, RGB(1, 2, 3));
    dc.Release();
    EXPECT_EQ(dst.pixel(0, 0), qRgb(0, 128, 0));
    EXPECT_EQ(dst.pixel(1, 1), qRgb(50, 60, 70));
}

// Destinations far larger than the canvas, or reaching the ends of int: only the visible
// pixels are built (a 100000 x 100000 destination used to be allocated whole and the keyed
// stretch wrote through a null buffer), and each shows the source pixel its position maps to.
TEST(LustrelToolsBlit, HugeAndFarDestinationsDrawOnlyWhatShows)
{
    QImage tile(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tile.setPixel(x, y, qRgb(40 * x, 40 * y, 7));
    tile.setPixel(3, 3, qRgb(255, 0, 255));
    const int maxI = std::numeric_limits<int>::max(), minI = std::numeric_limits<int>::min();
    struct Case { int x, y, w, h; };
    const Case cases[] = {
        {-50000, -50000, 100000, 100000}, // the canvas sees the middle: source (2, 2)
        {-20000, -20000, 20000 + 15, 20000 + 15},
        {minI, minI, maxI, maxI},
        {maxI - 5, 0, maxI, 20}, // starts right of the canvas
        {-7, -3, 40000, 30000},
    };
    for (const Case &c : cases) {
        QImage img = surface(20, 20);
        TCanvas canvas(&img);
        canvas.IntersectClipRect(TRect(0, 0, 18, 20)); // and the clip applies
        StretchBltTransparent(&canvas, c.x, c.y, c.w, c.h, tile, 0, 0, 4, 4, clSkinTransparent);
        canvas.Release();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const int64_t dx = int64_t(x) - c.x, dy = int64_t(y) - c.y;
                QRgb expect = qRgb(0, 128, 0);
                if (x < 18 && dx >= 0 && dy >= 0 && dx < c.w && dy < c.h) {
                    const QRgb s = tile.pixel(int(dx * 4 / c.w), int(dy * 4 / c.h));
                    if (s != qRgb(255, 0, 255))
                        expect = s;
                }
                ASSERT_EQ(img.pixel(x, y), expect) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

// Rectangle arithmetic and line helpers near the ends of int answer the nearest int or
// draw the visible part, instead of wrapping round.
TEST(LustrelToolsRects, ArithmeticAndLinesNearTheEndsOfInt)
{
    const int maxI = std::numeric_limits<int>::max(), minI = std::numeric_limits<int>::min();
    EXPECT_EQ(RectWidth(TRect(minI, 0, maxI, 1)), maxI);
    EXPECT_EQ(RectHeight(TRect(0, maxI, 1, minI)), minI);
    TRect r(0, 0, 10, 10);
    EXPECT_EQ(RectCenter(r, TRect(maxI - 20, minI, maxI, minI + 20)), TRect(maxI - 15, minI + 5, maxI - 5, minI + 15));
    TRect wide(minI, 0, maxI, 10);
    EXPECT_EQ(RectCenter(wide, TRect(0, 0, 10, 10)), TRect(minI + 6, 0, maxI, 10)); // right side clamped

    QImage img = surface(6, 6);
    TCanvas c(&img);
    c.Pen()->SetColor(clRed);
    c.Brush()->SetColor(clBlue);
    c.MoveTo(2, minI);
    EXPECT_TRUE(DottedLineTo(&c, 2, maxI)); // the visible six pixels, checkerboard
    DottedVLine(&c, 4, minI + 1, maxI, 2);  // every second pixel from an odd start
    c.Release();
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(img.pixel(2, y), rgbOf((2 + y) & 1 ? clRed : clBlue)) << y;
        EXPECT_EQ(img.pixel(4, y), (y & 1) ? rgbOf(clRed) : qRgb(0, 128, 0)) << y;
    }
    QImage band = surface(4, 4);
    TCanvas g(&band);
    EXPECT_TRUE(FillGradientX(&g, TRect(0, minI, 4, maxI), 4, clBlack, clWhite, gdVertical));
    g.Release();
    EXPECT_EQ(band.pixel(0, 0), band.pixel(3, 3)); // all of it lies inside the third band
}

// --- parent image copy ------------------------------------------------------------------

namespace {

// A parent that paints a colour per position, so a copy shows where it came from.
class PatternPanel : public TCustomControl
{
public:
    PatternPanel(TComponent *owner, int tint) : TCustomControl(owner), m_tint(tint) {}
    bool sawPaintCopy = false;
    int paints = 0;

protected:
    void Paint() override
    {
        ++paints;
        sawPaintCopy = sawPaintCopy || ControlState().testFlag(csPaintCopy);
        for (int y = 0; y < ClientHeight(); ++y)
            for (int x = 0; x < ClientWidth(); ++x)
                Canvas()->SetPixels(x, y, RGB(x * 3 % 256, y * 5 % 256, m_tint));
    }

private:
    int m_tint;
};

// Stands in for the kit's container: only its class name matters to the copy.
class ContainerStandIn : public PatternPanel
{
public:
    using PatternPanel::PatternPanel;
    const char *ClassName() const override { return "TLustrelContainer"; }
};

QImage copyOf(TControl *control, bool variantX = false, TPoint origin = TPoint())
{
    QImage img(control->Width(), control->Height(), QImage::Format_RGB32);
    img.fill(qRgb(1, 1, 1));
    TCanvas c(&img);
    c.SetViewportOrg(origin);
    if (variantX)
        CopyParentImageX(control, &c);
    else
        CopyParentImage(control, &c);
    EXPECT_EQ(c.ViewportOrg(), origin); // the DC state comes back
    c.Release();
    return img;
}

} // namespace

TEST(LustrelToolsParentImage, CopiesTheParentUnderTheControl)
{
    PatternPanel form(nullptr, 7);
    form.SetBounds(0, 0, 120, 90);
    TGraphicControl child(&form);
    child.SetParent(&form);
    child.SetBounds(30, 20, 16, 12);
    form.show();

    const QImage img = copyOf(&child);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(img.pixel(x, y), rgbOf(RGB((30 + x) * 3 % 256, (20 + y) * 5 % 256, 7))) << x << "," << y;
    EXPECT_TRUE(form.sawPaintCopy);
    EXPECT_FALSE(form.ControlState().testFlag(csPaintCopy)); // cleared afterwards

    // the tool button's variant keeps a negative origin already on the DC
    const QImage x = copyOf(&child, true, TPoint(-2, -3));
    EXPECT_EQ(x.pixel(0, 0), rgbOf(RGB((30 + 2) * 3 % 256, (20 + 3) * 5 % 256, 7)));

    // no parent: nothing happens
    TGraphicControl orphan(nullptr);
    orphan.SetBounds(0, 0, 4, 4);
    EXPECT_EQ(copyOf(&orphan).pixel(2, 2), qRgb(1, 1, 1));
}

TEST(LustrelToolsParentImage, InsideAContainerPaintsTheContainersParent)
{
    PatternPanel form(nullptr, 7);
    form.SetBounds(0, 0, 200, 150);
    ContainerStandIn container(&form, 99);
    container.SetParent(&form);
    container.SetBounds(50, 40, 100, 60);
    TGraphicControl child(&container);
    child.SetParent(&container);
    child.SetBounds(10, 5, 20, 10);
    form.show();

    const QImage img = copyOf(&child);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(img.pixel(x, y), rgbOf(RGB((60 + x) * 3 % 256, (45 + y) * 5 % 256, 7))) << x << "," << y;
    const int containerPaints = container.paints;
    (void)copyOf(&child);
    EXPECT_EQ(container.paints, containerPaints); // the container itself is not asked

    // the variant for tool buttons has no container rule: it shows the container
    const QImage x = copyOf(&child, true);
    EXPECT_EQ(x.pixel(0, 0), rgbOf(RGB(10 * 3, 5 * 5, 99)));
}
