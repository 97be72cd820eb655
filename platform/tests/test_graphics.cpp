/*
 * Checks the drawing layer pixel by pixel: a canvas paints on a small in-memory image, and the
 * helpers turn the result into sets of coordinates or a bounding box to compare with the exact
 * expectation. Most tests follow one path: make a white image, bind a canvas, set pen and brush,
 * draw, call Release, then read the image. One canvas is often rebound with SetDevice, and its
 * pen, brush and font settings carry over, so the order of the blocks within a test matters.
 * Colours, fonts, text layout, bitmaps, image loading and raster operations are covered as well.
 */
#include "qlnplatform/Graphics.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QResource>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// RGB32 has no alpha to blend, so a drawn colour can be compared exactly. White doubles as the
// "nothing drawn here" value for inkBox and the pixel counts.
QImage whiteImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 255));
    return img;
}

// Converts Qt's pixel order, red in the high byte, to a TColor with red in the low byte. Comparing
// the raw values would swap red and blue.
TColor at(const QImage &img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Matches exact colours only, so a blended edge pixel would be missing from the set and fail the
// comparison.
PixelSet pixelsOf(const QImage &img, TColor color)
{
    PixelSet s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) == color)
                s.insert({x, y});
    return s;
}

// Right and bottom are exclusive: Rect(1, 1, 5, 2) gives x 1 to 4 on row 1. A rectangle without
// width or height gives an empty set.
PixelSet rectPixels(const TRect &r)
{
    PixelSet s;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            s.insert({x, y});
    return s;
}

// Bounding box of every pixel that is not white ("ink").
TRect inkBox(const QImage &img)
{
    // The start values lie beyond the opposite edges, so the first inked pixel replaces all four.
    // If there is none, r stays -1, which marks a blank image.
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) != clWhite) {
                l = std::min(l, x);
                t = std::min(t, y);
                r = std::max(r, x);
                b = std::max(b, y);
            }
    // The loop finds inclusive edges, and adding 1 makes right and bottom exclusive like other
    // rectangles here: one pixel at (3, 2) gives (3, 2, 4, 3).
    return r < 0 ? TRect() : TRect(l, t, r + 1, b + 1);
}

// A compiled resource bundle holding ":/qlntest/skins/bTestSkinImage.png", a 3 x 2 magenta
// image with one green pixel at (1, 0).
const unsigned char kSkinBundle[] =
    "\x71\x72\x65\x73\x00\x00\x00\x03\x00\x00\x00\xd0\x00\x00\x00\x18\x00\x00\x00\x82\x00\x00\x00\x00"
    "\x00\x00\x00\x66\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03"
    "\x00\x00\x00\x02\x08\x02\x00\x00\x00\x12\x16\xf1\x4d\x00\x00\x00\x09\x70\x48\x59\x73\x00\x00\x0e"
    "\xc4\x00\x00\x0e\xc4\x01\x95\x2b\x0e\x1b\x00\x00\x00\x18\x49\x44\x41\x54\x08\x99\x05\xc1\x01\x01"
    "\x00\x00\x08\xc3\x20\xde\xdc\xe6\x13\x24\x27\x2d\x01\x0f\x53\x52\x06\x7c\xaa\x6c\xbb\xf1\x00\x00"
    "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82\x00\x07\x08\x35\xac\x44\x00\x71\x00\x6c\x00\x6e\x00\x74"
    "\x00\x65\x00\x73\x00\x74\x00\x05\x00\x7a\x20\x53\x00\x73\x00\x6b\x00\x69\x00\x6e\x00\x73\x00\x12"
    "\x0a\x0f\x2d\x67\x00\x62\x00\x54\x00\x65\x00\x73\x00\x74\x00\x53\x00\x6b\x00\x69\x00\x6e\x00\x49"
    "\x00\x6d\x00\x61\x00\x67\x00\x65\x00\x2e\x00\x70\x00\x6e\x00\x67\x00\x00\x00\x00\x00\x02\x00\x00"
    "\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x01"
    "\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x14\x00\x02\x00\x00\x00\x01\x00\x00"
    "\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x24\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00"
    "\x00\x00\x01\xa2\x89\x2f\x27\x7d";

} // namespace

TEST(Graphics, LineToLeavesOutTheEndPoint)
{
    struct Case
    {
        TPoint from, to;
        // The start point is painted and the end is not, so direction matters: (5, 2) to (0, 2)
        // inks x 5 down to 1. On the shallow line to (4, 2) y steps once every two columns, and a
        // line of no length inks nothing.
        PixelSet expected;
    } cases[] = {
        {Point(0, 0), Point(5, 0), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {Point(5, 2), Point(0, 2), {{5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}},
        {Point(3, 1), Point(3, 4), {{3, 1}, {3, 2}, {3, 3}}},
        {Point(3, 4), Point(3, 1), {{3, 4}, {3, 3}, {3, 2}}},
        {Point(0, 0), Point(4, 4), {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {Point(4, 0), Point(0, 4), {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
        {Point(0, 0), Point(4, 2), {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {Point(2, 2), Point(2, 2), {}},
    };
    for (const Case &c : cases) {
        QImage img = whiteImage(8, 8);
        TCanvas canvas(&img);
        canvas.Pen()->SetColor(clBlack);
        canvas.MoveTo(c.from.X, c.from.Y);
        canvas.LineTo(c.to.X, c.to.Y);
        // The pen still moves to the unpainted end point, so a following LineTo begins there and
        // fills the pixel in.
        EXPECT_EQ(canvas.PenPos(), c.to);
        // Release finishes the canvas's work on the image before the test reads it directly or
        // replaces it.
        canvas.Release();
        EXPECT_EQ(pixelsOf(img, clBlack), c.expected)
            << "(" << c.from.X << "," << c.from.Y << ")-(" << c.to.X << "," << c.to.Y << ")";
        // Counting the white pixels as well rules out stray pixels in some third colour, which the
        // black set alone would not show.
        EXPECT_EQ(pixelsOf(img, clWhite).size(), 64 - c.expected.size());
    }
}

TEST(Graphics, PolylineAndPolygonCoverTheirOutline)
{
    QImage img = whiteImage(8, 8);
    TCanvas canvas(&img);
    const std::vector<TPoint> pts{Point(1, 1), Point(5, 1), Point(5, 5)};
    canvas.Polyline(pts);
    EXPECT_EQ(canvas.PenPos(), TPoint()); // Polyline leaves the pen position alone
    canvas.Release();
    // The first segment inks x 1 to 4 on row 1, and the second inks column 5 from y 1 to 4. The
    // very last point, (5, 5), stays white.
    PixelSet expected = rectPixels(Rect(1, 1, 5, 2));
    for (int y = 1; y < 5; ++y)
        expected.insert({5, y});
    EXPECT_EQ(pixelsOf(img, clBlack), expected);

    img = whiteImage(8, 8);
    // Assigning a new image replaces the pixel storage although the address is the same, so the
    // canvas is bound again before it draws.
    canvas.SetDevice(&img);
    canvas.Brush()->SetColor(clRed);
    canvas.Polygon({Point(1, 1), Point(5, 1), Point(5, 5), Point(1, 5)});
    canvas.Release();
    // A polygon's corner points lie on the outline itself, so column 5 and row 5 are inked and the
    // frame reaches Rect(1, 1, 6, 6). Rectangle treats its right and bottom as exclusive instead.
    PixelSet frame = rectPixels(Rect(1, 1, 6, 6));
    const PixelSet inside = rectPixels(Rect(2, 2, 5, 5));
    for (const auto &p : inside)
        frame.erase(p);
    EXPECT_EQ(pixelsOf(img, clBlack), frame);
    EXPECT_EQ(pixelsOf(img, clRed), inside);
}

TEST(Graphics, FillFrameAndRectangleFollowGdi)
{
    QImage img = whiteImage(8, 8);
    TCanvas canvas(&img);
    canvas.Brush()->SetColor(clBlue);
    canvas.FillRect(Rect(1, 1, 4, 4));
    canvas.FillRect(Rect(6, 6, 6, 8)); // empty: nothing
    canvas.Release();
    EXPECT_EQ(pixelsOf(img, clBlue), rectPixels(Rect(1, 1, 4, 4)));

    // FrameRect draws a one-pixel border in the brush colour, the pen plays no part.
    img = whiteImage(8, 8);
    canvas.SetDevice(&img);
    canvas.Pen()->SetColor(clRed);
    canvas.Brush()->SetColor(clGreen);
    canvas.FrameRect(Rect(1, 1, 5, 4));
    canvas.Release();
    // The frame is built as the full rectangle minus its inside: 4 x 3 pixels less the 2 x 1 in
    // the middle leaves 10.
    PixelSet frame = rectPixels(Rect(1, 1, 5, 4));
    for (const auto &p : rectPixels(Rect(2, 2, 4, 3)))
        frame.erase(p);
    EXPECT_EQ(pixelsOf(img, clGreen), frame);
    EXPECT_TRUE(pixelsOf(img, clRed).empty());

    // Rectangle: pen frame on the outermost pixels, brush inside, right/bottom exclusive.
    img = whiteImage(8, 8);
    canvas.SetDevice(&img);
    canvas.Pen()->SetColor(clRed);
    canvas.Brush()->SetColor(clGreen);
    canvas.Rectangle(1, 1, 6, 5);
    canvas.Release();
    frame = rectPixels(Rect(1, 1, 6, 5));
    // The frame takes one pixel from each side: of the 5 x 4 rectangle the brush keeps 3 x 2 and
    // the pen the other 14.
    const PixelSet inside = rectPixels(Rect(2, 2, 5, 4));
    for (const auto &p : inside)
        frame.erase(p);
    EXPECT_EQ(pixelsOf(img, clRed), frame);
    EXPECT_EQ(pixelsOf(img, clGreen), inside);

    // A clear brush leaves the inside; a clear pen fills one pixel less right and bottom.
    img = whiteImage(8, 8);
    canvas.SetDevice(&img);
    // The red pen set before SetDevice is still in force, so the expected outline is the same
    // frame as above.
    canvas.Brush()->SetStyle(bsClear);
    canvas.Rectangle(1, 1, 6, 5);
    canvas.Pen()->SetStyle(psClear);
    // Giving the brush a colour also makes it solid again after bsClear; otherwise the next
    // Rectangle would paint nothing.
    canvas.Brush()->SetColor(clGreen);
    canvas.Rectangle(TRect(0, 6, 4, 8));
    canvas.Release();
    EXPECT_EQ(pixelsOf(img, clRed), frame);
    // With no pen to cover the last column and row, (0, 6, 4, 8) shrinks to three pixels on row 6.
    EXPECT_EQ(pixelsOf(img, clGreen), rectPixels(Rect(0, 6, 3, 7)));
}

TEST(Graphics, PenStylesAndModes)
{
    // psDot: three on, three off; with a clear brush the gaps stay untouched.
    QImage img = whiteImage(16, 2);
    TCanvas canvas(&img);
    canvas.Pen()->SetStyle(psDot);
    canvas.Brush()->SetStyle(bsClear);
    canvas.MoveTo(0, 0);
    // Twelve pixels hold two full periods: x 0 to 2 and 6 to 8 are inked, and x 3 to 5 and 9 to 11
    // are gaps.
    canvas.LineTo(12, 0);
    // With a solid brush the gaps take the brush colour.
    canvas.Brush()->SetColor(clYellow);
    canvas.MoveTo(0, 1);
    canvas.LineTo(12, 1);
    canvas.Release();
    EXPECT_EQ(pixelsOf(img, clBlack),
              (PixelSet{{0, 0}, {1, 0}, {2, 0}, {6, 0}, {7, 0}, {8, 0},
                        {0, 1}, {1, 1}, {2, 1}, {6, 1}, {7, 1}, {8, 1}}));
    EXPECT_EQ(pixelsOf(img, clYellow),
              (PixelSet{{3, 1}, {4, 1}, {5, 1}, {9, 1}, {10, 1}, {11, 1}}));

    // pmXor twice restores the pixels; pmNot inverts them.
    img = whiteImage(6, 3);
    img.setPixel(1, 0, qRgb(0x12, 0x34, 0x56));
    canvas.SetDevice(&img);
    canvas.Pen()->SetStyle(psSolid);
    canvas.Pen()->SetMode(pmXor);
    canvas.Pen()->SetColor(RGB(0xFF, 0x00, 0x0F));
    canvas.MoveTo(0, 0);
    canvas.LineTo(4, 0);
    // Each channel is combined on its own: 0x12 with 0xFF gives 0xED, 0x34 with 0 stays, and 0x56
    // with 0x0F gives 0x59.
    EXPECT_EQ(canvas.Pixels(1, 0), RGB(0x12 ^ 0xFF, 0x34, 0x56 ^ 0x0F));
    EXPECT_EQ(canvas.Pixels(0, 0), RGB(0x00, 0xFF, 0xF0));
    // The same line again with the same colour cancels the first pass, since a ^ b ^ b is a.
    canvas.MoveTo(0, 0);
    canvas.LineTo(4, 0);
    // The pen colour plays no part in pmNot: white turns black at x 0 and 1, while the end point
    // at x 2 keeps its white.
    canvas.Pen()->SetMode(pmNot);
    canvas.MoveTo(0, 2);
    canvas.LineTo(2, 2);
    canvas.Release();
    EXPECT_EQ(at(img, 1, 0), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(at(img, 0, 0), clWhite);
    EXPECT_EQ(at(img, 0, 2), clBlack);
    EXPECT_EQ(at(img, 2, 2), clWhite);

    // The focus rectangle is an XOR: twice leaves the image as it was.
    img = whiteImage(8, 8);
    const QImage before = img.copy();
    canvas.SetDevice(&img);
    canvas.DrawFocusRect(Rect(1, 1, 7, 6));
    // The dots alternate: (1, 1) is inverted to black, its neighbour (2, 1) is skipped, and (3, 3)
    // lies inside the rectangle, where nothing is drawn.
    EXPECT_EQ(canvas.Pixels(1, 1), clBlack);
    EXPECT_EQ(canvas.Pixels(2, 1), clWhite);
    EXPECT_EQ(canvas.Pixels(3, 3), clWhite);
    canvas.DrawFocusRect(Rect(1, 1, 7, 6));
    canvas.Release();
    EXPECT_EQ(img, before);
}

TEST(Graphics, PixelsReadAndWrite)
{
    QImage img = whiteImage(4, 4);
    TCanvas canvas(&img);
    canvas.SetPixels(2, 1, RGB(10, 20, 30));
    EXPECT_EQ(canvas.Pixels(2, 1), RGB(10, 20, 30));
    EXPECT_EQ(canvas.Pixels(0, 0), clWhite);
    // The image is 4 wide, so x = 4 is the first column outside. Reads beyond any edge give
    // CLR_INVALID and no colour.
    EXPECT_EQ(canvas.Pixels(4, 0), CLR_INVALID);
    EXPECT_EQ(canvas.Pixels(-1, 2), CLR_INVALID);
    canvas.SetPixels(3, 3, clBtnFace); // system colours resolve on the way in
    EXPECT_EQ(canvas.Pixels(3, 3), ColorToRGB(clBtnFace));
    canvas.Release();
    EXPECT_EQ(at(img, 2, 1), RGB(10, 20, 30));

    TCanvas unbound;
    EXPECT_EQ(unbound.Pixels(0, 0), CLR_INVALID);
    unbound.FillRect(Rect(0, 0, 5, 5)); // no device: nothing happens, nothing crashes
    EXPECT_FALSE(unbound.HandleAllocated());
}

TEST(Graphics, ClipExcludeIntersectWithSaveAndRestore)
{
    QImage img = whiteImage(10, 10);
    TCanvas canvas(&img);
    canvas.Brush()->SetColor(clBlack);
    EXPECT_EQ(canvas.ClipRect(), Rect(0, 0, 10, 10));
    const int saved = canvas.SaveDC();
    // SaveDC returns the number of saved states, counting from 1, and RestoreDC takes that number
    // to come back to this point.
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(canvas.ExcludeClipRect(2, 2, 4, 4), COMPLEXREGION);
    EXPECT_EQ(canvas.IntersectClipRect(1, 1, 6, 6), COMPLEXREGION);
    // ClipRect is only the bounding box of the clip, so the excluded square does not show in it;
    // the fill below proves that the hole is there.
    EXPECT_EQ(canvas.ClipRect(), Rect(1, 1, 6, 6));
    canvas.FillRect(Rect(0, 0, 10, 10));
    canvas.Release();
    PixelSet expected = rectPixels(Rect(1, 1, 6, 6));
    for (const auto &p : rectPixels(Rect(2, 2, 4, 4)))
        expected.erase(p);
    EXPECT_EQ(pixelsOf(img, clBlack), expected);

    // Nested saves; restoring the first drops the later ones.
    canvas.SaveDC();
    canvas.IntersectClipRect(0, 0, 1, 1);
    // The state saved before Release still counts: the first is 1, the one just above is 2 and
    // this one is 3.
    EXPECT_EQ(canvas.SaveDC(), 3);
    EXPECT_TRUE(canvas.RestoreDC(saved));
    // State 1 was saved before any clipping, so going back to it removes the clip entirely.
    EXPECT_FALSE(canvas.HasClip());
    // -1 means the most recent save. Restoring state 1 used up all three, so both this call and
    // the one for number 2 fail.
    EXPECT_FALSE(canvas.RestoreDC(-1)); // nothing left to restore
    EXPECT_FALSE(canvas.RestoreDC(2));
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 10, 10));
    canvas.Release();
    EXPECT_EQ(pixelsOf(img, clRed).size(), 100u);

    // An empty intersection paints nothing; SelectClipRgn(nullptr) lifts every clip.
    EXPECT_EQ(canvas.IntersectClipRect(20, 20, 30, 30), NULLREGION);
    canvas.Brush()->SetColor(clBlue);
    canvas.FillRect(Rect(0, 0, 10, 10));
    // An empty clip is not the same as no clip: the fill above painted nothing, and ClipRect
    // reports an empty rectangle.
    EXPECT_TRUE(canvas.ClipRect().IsEmpty());
    canvas.SelectClipRgn(nullptr);
    // The rectangle reaches past the 10 x 10 image, so only (8, 8) to (10, 10) can be painted.
    canvas.SelectClipRect(Rect(8, 8, 20, 20));
    canvas.FillRect(Rect(0, 0, 10, 10));
    canvas.Release();
    EXPECT_EQ(pixelsOf(img, clBlue), rectPixels(Rect(8, 8, 10, 10)));
}

TEST(Graphics, ViewportOriginShiftsDrawingNotTheClip)
{
    QImage img = whiteImage(20, 20);
    TCanvas canvas(&img);
    canvas.Brush()->SetColor(clBlack);
    canvas.IntersectClipRect(0, 0, 12, 12); // device (0, 0, 12, 12)
    canvas.SaveDC();
    // The setters return the previous origin, which lets a caller put it back later.
    EXPECT_EQ(canvas.SetViewportOrg(10, 5), TPoint(0, 0));
    TPoint org;
    EXPECT_TRUE(canvas.GetViewportOrgEx(&org));
    EXPECT_EQ(org, TPoint(10, 5));
    // ClipRect answers in logical coordinates: the device clip (0, 0, 12, 12) less the origin (10,
    // 5) is (-10, -5, 2, 7).
    EXPECT_EQ(canvas.ClipRect(), Rect(-10, -5, 2, 7));
    canvas.FillRect(Rect(0, 0, 4, 4)); // device (10, 5)-(14, 9), clipped at x 12
    canvas.MoveTo(-10, 10);
    canvas.LineTo(-7, 10);              // device (0, 15): outside the clip
    // Pixels goes through the origin as well: logical (0, 0) is device (10, 5), inside the black
    // fill.
    EXPECT_EQ(canvas.Pixels(0, 0), clBlack);
    EXPECT_EQ(canvas.OffsetViewportOrg(-10, -5), TPoint(10, 5));
    EXPECT_EQ(canvas.ViewportOrg(), TPoint(0, 0));
    // A clip taken under a shifted origin stays at its device place.
    canvas.SetViewportOrg(5, 5);
    canvas.ExcludeClipRect(0, 0, 1, 1); // device (5, 5)
    // Brings back the origin and the clip of the SaveDC near the top together. The red pixel at
    // (5, 5) below shows that the exclusion made in between is gone.
    EXPECT_TRUE(canvas.RestoreDC(-1));
    EXPECT_EQ(canvas.ViewportOrg(), TPoint(0, 0));
    EXPECT_EQ(canvas.ClipRect(), Rect(0, 0, 12, 12));
    canvas.Brush()->SetColor(clRed);
    canvas.FillRect(Rect(5, 5, 6, 6));
    canvas.Release();
    // The fill covers device x 10 to 13, but the clip ends at 12, so two columns of four rows
    // remain.
    EXPECT_EQ(pixelsOf(img, clBlack), rectPixels(Rect(10, 5, 12, 9)));
    EXPECT_EQ(at(img, 5, 5), clRed);

    // A canvas over a painter that someone else transformed keeps that transform as its
    // device origin.
    img = whiteImage(20, 20);
    {
        // The inner block ends both objects before the image is read. The canvas is declared after
        // the painter and so is destroyed first, while the painter it borrows still exists.
        QPainter painter(&img);
        painter.translate(7, 3);
        TCanvas c(&painter);
        c.Brush()->SetColor(clGreen);
        c.FillRect(Rect(0, 0, 2, 1));
        EXPECT_EQ(c.Pixels(1, 0), clGreen);
        EXPECT_EQ(c.toDevice(Point(1, 0)), QPoint(8, 3));
        // The viewport origin is added to the painter's own shift: (7, 3) plus (1, 1) puts logical
        // (0, 0) at device (8, 4), where blue is expected.
        c.SetViewportOrg(1, 1);
        c.SetPixels(0, 0, clBlue);
    }
    EXPECT_EQ(pixelsOf(img, clGreen), rectPixels(Rect(7, 3, 9, 4)));
    EXPECT_EQ(at(img, 8, 4), clBlue);

    // The painter's own clip still holds, and Release hands the painter back unchanged.
    img = whiteImage(20, 20);
    {
        QPainter painter(&img);
        painter.translate(2, 2);
        painter.setClipRect(QRect(0, 0, 5, 5)); // device (2, 2)-(7, 7)
        TCanvas c(&painter);
        c.Brush()->SetColor(clRed);
        c.SetViewportOrg(3, 0);
        c.ExcludeClipRect(0, 0, 1, 1); // device (5, 2)
        c.FillRect(Rect(-10, -10, 10, 10));
        // Origin (3, 0) on top of the painter's (2, 2) puts logical zero at device (5, 2), so the
        // device clip (2, 2) to (7, 7) reads as (-3, 0, 2, 5).
        EXPECT_EQ(c.ClipRect(), Rect(-3, 0, 2, 5));
        c.Release();
        PixelSet red = rectPixels(Rect(2, 2, 7, 7));
        red.erase({5, 2});
        EXPECT_EQ(pixelsOf(img, clRed), red);
        EXPECT_EQ(painter.worldTransform(), QTransform::fromTranslate(2, 2));
        // Fills far more than the painter's clip allows. Blue also lands on (5, 2), which the
        // canvas had excluded, so that exclusion ended with Release.
        painter.fillRect(QRect(0, 0, 20, 20), QColor(0, 0, 255));
    }
    EXPECT_EQ(pixelsOf(img, clBlue), rectPixels(Rect(2, 2, 7, 7)));
}

TEST(Graphics, SystemColoursFollowThePalette)
{
    // The palette belongs to the whole application, so it is kept here and put back below before
    // other colours are tested.
    const QPalette saved = QApplication::palette();
    QPalette pal = saved;
    pal.setColor(QPalette::Button, QColor(1, 2, 3));
    pal.setColor(QPalette::Highlight, QColor(200, 100, 50));
    // Grey text is taken from the disabled group of the palette, so only that group's text colour
    // is changed here.
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(9, 8, 7));
    QApplication::setPalette(pal);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(1, 2, 3));
    EXPECT_EQ(ColorToRGB(clHighlight), RGB(200, 100, 50));
    EXPECT_EQ(ColorToRGB(clGrayText), RGB(9, 8, 7));
    EXPECT_EQ(ColorToQColor(clBtnFace), QColor(1, 2, 3));
    QImage img = whiteImage(2, 2);
    {
        TCanvas c(&img);
        // The brush holds the symbolic colour, and the painted pixel shows that it is resolved
        // against the current palette when drawing.
        c.Brush()->SetColor(clBtnFace);
        c.FillRect(Rect(0, 0, 1, 1));
    }
    EXPECT_EQ(at(img, 0, 0), RGB(1, 2, 3));
    QApplication::setPalette(saved);

    // The high bit marks a system colour and the low byte is its index, which sets such values
    // apart from plain RGB ones.
    EXPECT_EQ(unsigned(clBtnFace), 0x8000000Fu);
    EXPECT_EQ(unsigned(clHighlight), 0x8000000Du);
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
    // Red sits in the low byte and blue in the high one, so a literal reads in the opposite order
    // to the arguments of RGB.
    EXPECT_EQ(RGB(0x11, 0x22, 0x33), 0x332211);
    EXPECT_EQ(GetRValue(0x332211), 0x11);
    EXPECT_EQ(GetGValue(0x332211), 0x22);
    EXPECT_EQ(GetBValue(0x332211), 0x33);
    EXPECT_EQ(ColorToQColor(RGB(0x11, 0x22, 0x33)), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(QColorToColor(QColor(0x11, 0x22, 0x33)), 0x332211);
    EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);

    // The round trip covers two system colours, a named one and a plain value without a name,
    // which ColorToString writes in hexadecimal.
    for (TColor c : {clBtnFace, clFuchsia, cl3DDkShadow, RGB(1, 2, 3)})
        EXPECT_EQ(StringToColor(ColorToString(c)), c) << ColorToString(c).toStdString();
    EXPECT_EQ(ColorToString(clBtnFace), QStringLiteral("clBtnFace"));
    EXPECT_EQ(ColorToString(RGB(1, 2, 3)), QStringLiteral("$00030201"));
    // Names are matched without regard to case, and the 0x prefix is accepted next to the $ form
    // that ColorToString writes.
    EXPECT_EQ(StringToColor(QStringLiteral("CLRED")), clRed);
    EXPECT_EQ(StringToColor(QStringLiteral("0xFF00FF")), clFuchsia);
    EXPECT_THROW(StringToColor(QStringLiteral("reddish")), EConvertError);
}

TEST(Graphics, FontSizesNamesAndChangeEvents)
{
    TFont font;
    EXPECT_EQ(font.Size(), 8);
    // A negative height is the size of the characters in pixels. At 96 pixels per inch 8 points
    // are 8 * 96 / 72 = 10.67, rounded to 11, and 10 points give 13.
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.ToQFont().pixelSize(), 11);
    int changes = 0;
    font.OnChange = [&](TGraphicsObject *sender) {
        EXPECT_EQ(sender, &font);
        ++changes;
    };
    font.SetSize(10);
    EXPECT_EQ(font.Height(), -13);
    font.SetSize(10); // same value: no event
    font.SetStyle(fsBold | fsUnderline);
    // One event for the new size and one for the style, even though two style flags changed at
    // once.
    EXPECT_EQ(changes, 2);
    const QFont q = font.ToQFont();
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.underline());
    EXPECT_FALSE(q.italic());
    EXPECT_TRUE(font.Style() & fsBold);

    struct Case
    {
        const char *design;
        std::initializer_list<const char *> accepted;
    } cases[] = {
        {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}},
        {"MS Shell Dlg 2", {"Liberation Sans", "DejaVu Sans"}},
        {"Tahoma", {"Liberation Sans", "DejaVu Sans"}},
        {"Arial", {"Liberation Sans", "DejaVu Sans"}},
        {"Courier New", {"Liberation Mono", "DejaVu Sans Mono"}},
    };
    for (const Case &c : cases) {
        // Which family comes back depends on the installed fonts, so each design name lists the
        // acceptable substitutes, and the fixed-width one must map to a fixed-width family.
        const QString mapped = platform::mapFontFamily(QString::fromLatin1(c.design));
        bool ok = false;
        for (const char *a : c.accepted)
            ok = ok || mapped == QLatin1String(a);
        EXPECT_TRUE(ok) << c.design << " -> " << mapped.toStdString();
    }
    font.SetName(QStringLiteral("Tahoma"));
    EXPECT_EQ(font.ToQFont().family(), platform::mapFontFamily(QStringLiteral("Tahoma")));

    TFont copy;
    copy.Assign(font);
    EXPECT_TRUE(copy == font);
}

TEST(Graphics, TextMeasuresAndOutput)
{
    QImage img = whiteImage(200, 40);
    TCanvas canvas(&img);
    const QString text = QStringLiteral("Hello");
    const int w = canvas.TextWidth(text);
    const int h = canvas.TextHeight(text);
    // Glyph sizes depend on the font found, so the limits are loose and everything below is
    // computed from the measured w and h.
    EXPECT_GT(w, 10);
    EXPECT_GT(h, 8);
    EXPECT_EQ(canvas.TextWidth(QString()), 0);
    EXPECT_EQ(canvas.TextExtent(text), TSize(w, h));
    EXPECT_GT(canvas.TextWidth(QStringLiteral("WWWW")), canvas.TextWidth(QStringLiteral("W")));

    // TextOut: opaque background with a solid brush, pen moves to the end of the text.
    canvas.Brush()->SetColor(clYellow);
    canvas.Font()->SetColor(clBlack);
    canvas.TextOut(10, 5, text);
    EXPECT_EQ(canvas.PenPos(), TPoint(10 + w, 5));
    canvas.Release();
    const TRect ink = inkBox(img);
    // The yellow background is not white, so the whole text cell counts as ink and its box must
    // match the measured size exactly.
    EXPECT_EQ(ink, Bounds(10, 5, w, h));
    EXPECT_FALSE(pixelsOf(img, clBlack).empty());

    // With bsClear only glyphs are drawn.
    img = whiteImage(200, 40);
    canvas.SetDevice(&img);
    canvas.Brush()->SetStyle(bsClear);
    canvas.TextOut(10, 5, text);
    canvas.Release();
    EXPECT_TRUE(pixelsOf(img, clYellow).empty());
    const TRect glyphs = inkBox(img);
    EXPECT_GE(glyphs.Left, 10);
    // One extra pixel is allowed on the right, since a glyph may reach slightly past its advance
    // width.
    EXPECT_LE(glyphs.Right, 10 + w + 1);
    EXPECT_GE(glyphs.Top, 5);
    EXPECT_LE(glyphs.Bottom, 5 + h);

    // TextRect clips to its rectangle and fills it with a solid brush.
    img = whiteImage(200, 40);
    canvas.SetDevice(&img);
    canvas.Brush()->SetColor(clAqua);
    // The text starts at x 15, left of the rectangle, so both clipping on the left and the fill
    // are needed to get exactly this box.
    canvas.TextRect(Rect(20, 5, 30, 30), 15, 5, text);
    canvas.Release();
    EXPECT_EQ(inkBox(img), Rect(20, 5, 30, 30));
}

TEST(Graphics, DrawTextFlags)
{
    TCanvas measure;
    const QString text = QStringLiteral("Some longer caption text");
    // Text can be measured on a canvas that has no device, so this one serves as the reference for
    // all the widths below.
    const int w = measure.TextWidth(text);
    const int h = measure.TextHeight(text);

    // DT_CALCRECT measures without drawing.
    QImage img = whiteImage(300, 80);
    TCanvas canvas(&img);
    canvas.Brush()->SetStyle(bsClear);
    // Only the top-left corner counts as input for a single line; right and bottom are replaced by
    // the measured extent.
    TRect r = Rect(5, 5, 6, 6);
    EXPECT_EQ(canvas.DrawText(text, r, DT_SINGLELINE | DT_CALCRECT), h);
    EXPECT_EQ(r, Bounds(5, 5, w, h));
    canvas.Release();
    EXPECT_EQ(inkBox(img), TRect());

    // Word break: lines no wider than the rectangle, several lines high.
    r = Rect(0, 0, w / 2, 0);
    // Here the width goes in as the limit for wrapping and the bottom is computed. The return
    // value is the total height, a whole multiple of the line height.
    const int wrapped = canvas.DrawText(text, r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(wrapped, 2 * h);
    EXPECT_EQ(wrapped % h, 0);
    EXPECT_EQ(r.Bottom, wrapped);
    EXPECT_LE(r.Width(), w / 2);
    r = Rect(0, 0, 400, 0);
    // Both "\n" and "\r\n" count as one line break, so the text has three lines. The rectangle is
    // wide enough to cause no further breaks.
    EXPECT_EQ(canvas.DrawText(QStringLiteral("a\nb\r\nc"), r, DT_CALCRECT), 3 * h);

    // The '&' prefix: removed and underlined unless DT_NOPREFIX.
    r = TRect();
    canvas.DrawText(QStringLiteral("&File"), r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(r.Width(), measure.TextWidth(QStringLiteral("File")));
    r = TRect();
    canvas.DrawText(QStringLiteral("&File"), r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(r.Width(), measure.TextWidth(QStringLiteral("&File")));
    r = TRect();
    canvas.DrawText(QStringLiteral("A&&B"), r, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(r.Width(), measure.TextWidth(QStringLiteral("A&B")));

    // End ellipsis shortens the text into the rectangle; without it the text runs over.
    const TRect narrow = Rect(10, 10, 10 + w / 2, 10 + h);
    img = whiteImage(300, 80);
    canvas.SetDevice(&img);
    // With DT_NOCLIP nothing is cut off, so ink that ends inside the rectangle must come from the
    // shortened text itself.
    canvas.DrawText(text, narrow, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    canvas.Release();
    const TRect shortened = inkBox(img);
    EXPECT_LE(shortened.Right, narrow.Right);
    // A lower limit, so that dropping nearly all of the text would not pass as a good ellipsis.
    EXPECT_GT(shortened.Right, narrow.Left + w / 4);
    img = whiteImage(300, 80);
    canvas.SetDevice(&img);
    canvas.DrawText(text, narrow, DT_SINGLELINE | DT_NOCLIP);
    canvas.Release();
    EXPECT_GT(inkBox(img).Right, narrow.Right + w / 4);
    // Clipped (the default) the ink stays inside the rectangle.
    img = whiteImage(300, 80);
    canvas.SetDevice(&img);
    canvas.DrawText(text, narrow, DT_SINGLELINE);
    canvas.Release();
    EXPECT_LE(inkBox(img).Right, narrow.Right);

    // Alignment: right, centre, vertical centre, bottom.
    const TRect box = Rect(0, 0, 300, 80);
    struct Align
    {
        unsigned flags;
        int left, top; // where the text cell starts
    } aligns[] = {
        {DT_SINGLELINE | DT_RIGHT, 300 - w, 0},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, (300 - w) / 2, (80 - h) / 2},
        {DT_SINGLELINE | DT_BOTTOM, 0, 80 - h},
    };
    for (const Align &a : aligns) {
        img = whiteImage(300, 80);
        canvas.SetDevice(&img);
        canvas.Brush()->SetColor(clBlack); // an opaque background shows the text cell exactly
        // A fresh copy for each case, because DrawText takes the rectangle by reference and might
        // change it for the next one.
        TRect rr = box;
        const int result = canvas.DrawText(text, rr, a.flags);
        canvas.Release();
        EXPECT_EQ(inkBox(img), Bounds(a.left, a.top, w, h)) << a.flags;
        if (a.flags & (DT_VCENTER | DT_BOTTOM)) {
            // For vertically centred or bottom text the result runs from the top of the rectangle
            // to the bottom of the text: with h = 14, centring in 80 gives 33 + 14 = 47.
            EXPECT_EQ(result, a.top + h);
        }
    }

    // Right-to-left reading still honours the alignment flags.
    img = whiteImage(300, 80);
    canvas.SetDevice(&img);
    canvas.Brush()->SetStyle(bsClear);
    const QString hebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc");
    canvas.DrawText(hebrew, box, DT_SINGLELINE | DT_RIGHT | DT_RTLREADING);
    canvas.Release();
    const TRect rtl = inkBox(img);
    EXPECT_FALSE(rtl.IsEmpty());
    // The text is far narrower than the 300-pixel box, so ink that begins right of the middle
    // shows right alignment.
    EXPECT_GT(rtl.Left, 150);
    EXPECT_LE(rtl.Right, 300);
}

TEST(Graphics, PrefixUnderlinesTheMarkedCharacter)
{
    TCanvas measure;
    const int h = measure.TextHeight(QStringLiteral("x"));
    // Draws the same letters with different flags and counts the ink near the bottom of the first
    // one. The glyph's own ink is the same each time, so a difference comes from the underline.
    auto underlineRow = [&](unsigned flags) {
        QImage img = whiteImage(100, 30);
        TCanvas c(&img);
        c.Brush()->SetStyle(bsClear);
        c.DrawText(QStringLiteral("&MMM"), Rect(0, 0, 100, 30), DT_SINGLELINE | flags);
        c.Release();
        // Count ink pixels below the baseline region under the first letter.
        const int mw = measure.TextWidth(QStringLiteral("M"));
        int count = 0;
        // The rows run from h - 4 to h + 1, around the place where an underline falls; the check
        // against 30 keeps the reads inside the image.
        for (int y = h - 4; y < h + 2 && y < 30; ++y)
            for (int x = 0; x < mw; ++x)
                count += at(img, x, y) != clWhite;
        return count;
    };
    // DT_HIDEPREFIX still removes the ampersand but leaves the underline out, so it gives the
    // smaller count.
    EXPECT_GT(underlineRow(0), underlineRow(DT_HIDEPREFIX));
}

TEST(Graphics, CopyRectAndStretchDraw)
{
    TBitmap src(4, 2);
    // The finished source has red at (0, 0), lime at (1, 0) and (2, 0), blue at (3, 1), and white
    // elsewhere. Being asymmetric, it would reveal a flipped or shifted copy.
    src.Canvas()->SetPixels(0, 0, clRed);
    src.Canvas()->SetPixels(3, 1, clBlue);
    src.Canvas()->Brush()->SetColor(clLime);
    src.Canvas()->FillRect(Rect(1, 0, 3, 1));

    QImage img = whiteImage(12, 6);
    TCanvas canvas(&img);
    canvas.CopyRect(Rect(0, 0, 4, 2), src.Canvas(), Rect(0, 0, 4, 2));
    canvas.CopyRect(Rect(4, 0, 12, 4), src.Canvas(), Rect(0, 0, 4, 2)); // 2x stretch
    canvas.Release();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const TColor s = src.Canvas()->Pixels(x, y);
            EXPECT_EQ(at(img, x, y), s) << x << "," << y;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    EXPECT_EQ(at(img, 4 + 2 * x + dx, 2 * y + dy), s);
        }

    // Copy modes combine the source with what is there.
    img = whiteImage(4, 2);
    img.setPixel(0, 0, qRgb(0x0F, 0x0F, 0x0F));
    canvas.SetDevice(&img);
    canvas.SetCopyMode(cmSrcInvert);
    canvas.CopyRect(Rect(0, 0, 4, 2), src.Canvas(), Rect(0, 0, 4, 2));
    // The copy mode is a setting of the canvas, so it goes back to plain copying before the
    // drawing that follows.
    canvas.SetCopyMode(cmSrcCopy);
    canvas.Release();
    EXPECT_EQ(at(img, 0, 0), RGB(0xFF ^ 0x0F, 0x0F, 0x0F)); // red xor grey
    EXPECT_EQ(at(img, 1, 1), clBlack);                     // white xor white

    // StretchDraw and Draw of a bitmap, and a transparent bitmap keyed on magenta.
    img = whiteImage(12, 6);
    canvas.SetDevice(&img);
    canvas.StretchDraw(Rect(0, 0, 8, 4), &src);
    TBitmap keyed(2, 2);
    keyed.Canvas()->Brush()->SetColor(clFuchsia);
    keyed.Canvas()->FillRect(Rect(0, 0, 2, 2));
    // Placed in the top row on purpose: the bottom-left pixel has to stay magenta, as it supplies
    // the transparent colour.
    keyed.Canvas()->SetPixels(1, 0, clNavy);
    keyed.SetTransparent(true);
    EXPECT_EQ(keyed.TransparentColor(), clFuchsia); // the bottom-left pixel
    canvas.Draw(9, 3, &keyed);
    canvas.Release();
    EXPECT_EQ(at(img, 0, 0), clRed);
    EXPECT_EQ(at(img, 1, 1), clRed);
    // Doubling puts source pixel (3, 1) on x 6 and 7, rows 2 and 3, so the last stretched pixel is
    // blue.
    EXPECT_EQ(at(img, 7, 3), clBlue);
    EXPECT_EQ(at(img, 9, 3), clWhite);
    // The bitmap's own (1, 0) lands at (9 + 1, 3 + 0). The three magenta pixels around it let the
    // white background through.
    EXPECT_EQ(at(img, 10, 3), clNavy);
    EXPECT_EQ(at(img, 9, 4), clWhite);
    EXPECT_EQ(pixelsOf(img, clFuchsia).size(), 0u);

    // The same pixels drawn opaque, and CopyRect of a canvas onto itself (scrolling).
    keyed.SetTransparent(false);
    img = whiteImage(6, 3);
    canvas.SetDevice(&img);
    canvas.Draw(0, 0, &keyed);
    // Source and target are the same canvas, so the pixels just drawn at x 0 and 1 are read back
    // and written to x 2 and 3.
    canvas.CopyRect(Rect(2, 0, 4, 2), &canvas, Rect(0, 0, 2, 2));
    canvas.Release();
    EXPECT_EQ(at(img, 0, 0), clFuchsia);
    EXPECT_EQ(at(img, 3, 0), clNavy);
    EXPECT_EQ(at(img, 2, 1), clFuchsia);
}

TEST(Graphics, BitmapFormatsAndScanLines)
{
    TBitmap bmp;
    EXPECT_TRUE(bmp.Empty());
    // A bitmap without pixels has no rows, so callers have to expect a null pointer here.
    EXPECT_EQ(bmp.ScanLine(0), nullptr);
    bmp.Canvas()->FillRect(Rect(0, 0, 5, 5)); // empty bitmap: nothing to draw on
    int changes = 0;
    bmp.OnChange = [&](TGraphic *) { ++changes; };
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(3, 2);
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(bmp.Height(), 2);
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 1), clWhite); // new bitmaps are white
    bmp.Canvas()->SetPixels(1, 0, RGB(0x11, 0x22, 0x33));
    const auto *row = static_cast<const std::uint8_t *>(bmp.ScanLine(0));
    ASSERT_NE(row, nullptr);
    // With three bytes per pixel, x = 1 starts at offset 3.
    EXPECT_EQ(row[3], 0x33); // blue first
    EXPECT_EQ(row[4], 0x22);
    EXPECT_EQ(row[5], 0x11);
    auto *wrow = static_cast<std::uint8_t *>(bmp.ScanLine(1));
    // Writes straight into the pixel storage; the canvas sees the change at once, so the two share
    // the same memory.
    wrow[0] = 0xFF;
    wrow[1] = 0x00;
    wrow[2] = 0x00;
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 1), clBlue);
    EXPECT_GT(changes, 0);

    // Resizing keeps what overlaps; pf32bit rows are B, G, R, A.
    bmp.SetSize(4, 3);
    EXPECT_EQ(bmp.Canvas()->Pixels(1, 0), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(bmp.Canvas()->Pixels(3, 2), clWhite);
    bmp.SetPixelFormat(pf32bit);
    EXPECT_EQ(bmp.BytesPerScanLine(), 16);
    // The row is fetched again, because resizing and changing the format may replace the storage
    // that the earlier pointers refer to.
    const auto *row32 = static_cast<const std::uint8_t *>(bmp.ScanLine(0));
    EXPECT_EQ(row32[4], 0x33);
    // Four bytes per pixel put x = 1 at offset 4: blue at 4, green at 5 and red at 6.
    EXPECT_EQ(row32[6], 0x11);

    TBitmap copy;
    copy.Assign(bmp);
    EXPECT_EQ(copy.Width(), 4);
    EXPECT_EQ(copy.PixelFormat(), pf32bit);
    EXPECT_EQ(copy.Canvas()->Pixels(0, 1), clBlue);
    copy.Canvas()->SetPixels(0, 1, clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 1), clBlue); // a deep copy

    // A size that cannot be allocated fails clearly and leaves the bitmap as it was.
    EXPECT_THROW(copy.SetSize(1 << 20, 1 << 20), EInvalidGraphicOperation);
    EXPECT_EQ(copy.Width(), 4);
    EXPECT_EQ(copy.Canvas()->Pixels(0, 1), clRed);
    // A negative width does not throw; it leaves an empty bitmap.
    copy.SetSize(-5, 2);
    EXPECT_TRUE(copy.Empty());
}

TEST(Graphics, LoadingImagesThroughTheReaders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage source(6, 4, QImage::Format_RGB32);
    source.fill(QColor(255, 0, 255));
    source.setPixel(2, 1, qRgb(0, 0, 255));
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char *fmt : {"png", "bmp", "gif", "jpg"}) {
        // Image formats come as plugins, so one that this installation cannot read is skipped and
        // not counted as a failure.
        if (!formats.contains(QByteArray(fmt)))
            continue;
        const QString path = dir.filePath(QStringLiteral("img.") + QLatin1String(fmt));
        if (!source.save(path, fmt))
            continue; // the writer of this format is not installed; reading is what counts
        TPicture pic;
        int changes = 0;
        pic.OnChange = [&](TPicture *) { ++changes; };
        pic.LoadFromFile(path);
        EXPECT_EQ(pic.Width(), 6) << fmt;
        EXPECT_EQ(pic.Height(), 4) << fmt;
        // Loading reports one change for the whole picture, not one for each step.
        EXPECT_EQ(changes, 1);
        // JPEG is lossy, so a single pixel cannot be expected to keep its exact colour; for that
        // format size and drawing are checked.
        if (QByteArray(fmt) != "jpg") {
            EXPECT_EQ(pic.Bitmap()->Canvas()->Pixels(2, 1), clBlue) << fmt;
        }
        QImage out = whiteImage(6, 4);
        TCanvas c(&out);
        c.Draw(0, 0, pic.Graphic());
        c.Release();
        // All 24 pixels still white would mean that Draw painted nothing.
        EXPECT_FALSE(pixelsOf(out, clWhite).size() == 24u) << fmt;
    }

    // Bad files name the path.
    const QString bad = dir.filePath(QStringLiteral("broken.png"));
    {
        // The inner block closes the file, so its contents are on disk before the load below opens
        // it again.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    TBitmap bmp;
    // A try block instead of EXPECT_THROW, because the message itself is checked for the file
    // name.
    try {
        bmp.LoadFromFile(bad);
        FAIL() << "a broken file loaded";
    } catch (const EInvalidGraphic &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("broken.png"))) << e.what();
    }
    EXPECT_THROW(bmp.LoadFromFile(dir.filePath(QStringLiteral("missing.png"))), EInvalidGraphic);
    EXPECT_THROW(bmp.LoadFromResourceName(QStringLiteral("NoSuchSkinImage")), EResNotFound);

    // Save and load round trip.
    bmp.SetSize(3, 3);
    bmp.Canvas()->SetPixels(1, 1, clGreen);
    const QString saved = dir.filePath(QStringLiteral("saved.bmp"));
    bmp.SaveToFile(saved);
    TBitmap back;
    back.LoadFromFile(saved);
    EXPECT_EQ(back.Canvas()->Pixels(1, 1), clGreen);
    EXPECT_EQ(back.Canvas()->Pixels(0, 0), clWhite);
}

TEST(Graphics, GifAndResourceImages)
{
    // A 1 x 1 GIF whose only pixel is palette entry 0, red.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                         "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                         35);
    QBuffer buffer;
    buffer.setData(gif);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TPicture pic;
    pic.LoadFromStream(&buffer);
    ASSERT_EQ(pic.Width(), 1);
    EXPECT_EQ(pic.Bitmap()->Canvas()->Pixels(0, 0), clRed);

    // Registration is global and refers to the bytes in place, so it is undone at the end of the
    // test, once the skin has been loaded.
    ASSERT_TRUE(QResource::registerResource(kSkinBundle));
    // The lookup needs neither folder, extension nor the right case: it compares the bare name and
    // returns the full resource path.
    EXPECT_EQ(platform::findImageResource(QStringLiteral("BTESTSKINIMAGE")),
              QStringLiteral(":/qlntest/skins/bTestSkinImage.png"));
    TBitmap skin;
    skin.LoadFromResourceName(QStringLiteral("btestskinimage"));
    EXPECT_EQ(skin.Width(), 3);
    EXPECT_EQ(skin.Height(), 2);
    EXPECT_EQ(skin.Canvas()->Pixels(1, 0), RGB(0, 128, 0));
    skin.SetTransparent(true);
    EXPECT_EQ(skin.TransparentColor(), clFuchsia);
    QImage out = whiteImage(3, 2);
    TCanvas c(&out);
    c.Draw(0, 0, &skin);
    c.Release();
    // Of the six pixels only the green one is drawn; the other five carry the transparent colour
    // and leave the white background.
    EXPECT_EQ(pixelsOf(out, clWhite).size(), 5u);
    EXPECT_TRUE(QResource::unregisterResource(kSkinBundle));
}

TEST(Graphics, RasterOperationsCombinePatternSourceAndDestination)
{
    const quint32 P = 0xF0CC33, S = 0xAA55FF, D = 0x0F3C96;
    struct Case
    {
        TCopyMode rop;
        quint32 expected;
    } cases[] = {
        {SRCCOPY, S},         {SRCAND, S & D},         {SRCPAINT, S | D},
        {SRCINVERT, S ^ D},   {SRCERASE, S & ~D},      {NOTSRCCOPY, ~S},
        {NOTSRCERASE, ~(S | D)}, {MERGECOPY, P & S},   {MERGEPAINT, ~S | D},
        {PATCOPY, P},         {PATPAINT, P | ~S | D},  {PATINVERT, P ^ D},
        {DSTINVERT, ~D},      {BLACKNESS, 0},          {WHITENESS, 0xFFFFFF},
        {0x00E20746, (((D ^ P) & S) ^ D)},
    };
    for (const Case &c : cases) {
        QImage dest(1, 1, QImage::Format_RGB32);
        dest.setPixel(0, 0, 0xFF000000u | D);
        QImage src(1, 1, QImage::Format_RGB32);
        src.setPixel(0, 0, 0xFF000000u | S);
        // No pattern image is passed, so the solid colour P in the fourth argument acts as the
        // pattern.
        platform::applyRop3(dest, &src, nullptr, 0xFF000000u | P, QPoint(), c.rop);
        // Only the low 24 bits are compared: a complement such as ~S also sets the top byte,
        // 0xFF55AA00 here, and that byte is no part of the colour.
        EXPECT_EQ(dest.pixel(0, 0) & 0xFFFFFFu, c.expected & 0xFFFFFFu) << std::hex << c.rop;
    }

    // Through the canvas: the engraved-glyph operation paints the brush colour where the
    // black-and-white mask is white and leaves the destination where it is black.
    TBitmap mask(3, 1);
    mask.Canvas()->SetPixels(1, 0, clBlack);
    QImage img = whiteImage(3, 1);
    img.setPixel(1, 0, qRgb(1, 2, 3));
    TCanvas canvas(&img);
    canvas.Brush()->SetColor(clRed);
    // The operation is ((D ^ P) & S) ^ D. Where S is all ones it reduces to P, the brush colour,
    // and where S is zero it leaves D.
    canvas.SetCopyMode(0x00E20746);
    canvas.CopyRect(Rect(0, 0, 3, 1), mask.Canvas(), Rect(0, 0, 3, 1));
    canvas.Release();
    EXPECT_EQ(at(img, 0, 0), clRed);
    EXPECT_EQ(at(img, 1, 0), RGB(1, 2, 3));
    EXPECT_EQ(at(img, 2, 0), clRed);
}

TEST(Graphics, EllipseAndRoundRectStayInsideTheirRectangle)
{
    // The boxes are 7 x 5, 10 x 10 and 2 x 2. In the last one the 4 x 4 corner of RoundRect is
    // larger than the box and still must not reach outside.
    for (const TRect &r : {Rect(2, 3, 9, 8), Rect(1, 1, 11, 11), Rect(4, 4, 6, 6)}) {
        QImage img = whiteImage(14, 14);
        TCanvas canvas(&img);
        canvas.Brush()->SetColor(clRed);
        canvas.Ellipse(r);
        canvas.Release();
        EXPECT_EQ(inkBox(img), r);
        img = whiteImage(14, 14);
        canvas.SetDevice(&img);
        canvas.RoundRect(r, 4, 4);
        canvas.Release();
        EXPECT_EQ(inkBox(img), r);
    }
}

// A thin pen keeps the ellipse inside its box, right and bottom exclusive, touching all
// four sides, symmetric, the outline in the pen colour around the brush: for every size
// from 1 to 40 each way (Ellipse(2, 3, 22, 13) used to ink x = 1 and x = 22).
TEST(Graphics, EllipseOfAThinPenStaysInsideItsBoxAtEverySize)
{
    for (int w = 1; w <= 40; ++w)
        for (int h = 1; h <= 40; ++h) {
            const TRect box(2, 3, 2 + w, 3 + h);
            for (TPenStyle style : {psSolid, psDot, psInsideFrame}) {
                // The largest box ends at (42, 43), so 46 x 46 leaves a margin on all sides where
                // stray ink would show up.
                QImage img = whiteImage(46, 46);
                TCanvas canvas(&img);
                canvas.Pen()->SetStyle(style);
                canvas.Brush()->SetColor(clRed);
                canvas.Ellipse(box);
                canvas.Release();
                if (style != psDot)
                    ASSERT_EQ(inkBox(img), box) << w << " x " << h << " style " << style;
                else
                    ASSERT_TRUE(box.Contains(TPoint(inkBox(img).Left, inkBox(img).Top))) << w << " x " << h;
                if (style != psSolid)
                    continue;
                for (int y = box.Top; y < box.Bottom; ++y)
                    for (int x = box.Left; x < box.Right; ++x) {
                        // Mirrors within a box whose right and bottom are exclusive, hence the -1:
                        // for x from 2 to 4, Left + Right is 7, so 2 maps to 4 and 3 to itself.
                        const int mx = box.Left + box.Right - 1 - x, my = box.Top + box.Bottom - 1 - y;
                        ASSERT_EQ(at(img, x, y), at(img, mx, y)) << w << " x " << h << " at " << x << "," << y;
                        ASSERT_EQ(at(img, x, y), at(img, x, my)) << w << " x " << h << " at " << x << "," << y;
                        // brush pixels only inside the outline: their four neighbours are inked
                        if (at(img, x, y) == clRed)
                            for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                                ASSERT_NE(at(img, x + dx, y + dy), clWhite) << w << " x " << h;
                    }
                // the middle row reaches both sides in the pen colour
                EXPECT_EQ(at(img, box.Left, box.Top + (h - 1) / 2), clBlack);
                EXPECT_EQ(at(img, box.Right - 1, box.Top + h / 2), clBlack);
            }
            // without a pen the brush fills one pixel less right and bottom
            QImage img = whiteImage(46, 46);
            TCanvas canvas(&img);
            canvas.Pen()->SetStyle(psClear);
            canvas.Brush()->SetColor(clRed);
            canvas.Ellipse(box);
            canvas.Release();
            // Losing one column and one row leaves nothing of a box that is a single pixel wide or
            // high, hence the empty rectangle.
            ASSERT_EQ(inkBox(img), w > 1 && h > 1 ? TRect(2, 3, 1 + w, 2 + h) : TRect()) << w << " x " << h;
        }
}

// A wide solid pen is centred on the outline: Rectangle with a 3-pixel pen frames from one
// pixel outside to one pixel inside; an inside-frame pen keeps to the rectangle.
TEST(Graphics, WideSolidPensAreCentredAndInsideFramePensKeepInside)
{
    struct Case { TPenStyle style; int width; TRect ink; TRect brush; };
    const TRect r(4, 4, 14, 12);
    // For a solid pen, half the width, rounded down, lies outside the rectangle's edge. Width 3 on
    // the left edge covers x 3 to 5, so the brush starts at 6; width 2 covers 3 and 4, width 4
    // covers 2 to 5. The inside-frame pen covers 4 to 6 instead.
    const Case cases[] = {
        {psSolid, 3, TRect(3, 3, 15, 13), TRect(6, 6, 12, 10)},
        {psSolid, 2, TRect(3, 3, 15, 13), TRect(5, 5, 13, 11)},
        {psSolid, 4, TRect(2, 2, 16, 14), TRect(6, 6, 12, 10)},
        {psDash, 3, TRect(3, 3, 15, 13), TRect(6, 6, 12, 10)}, // wide styled pens draw solid
        {psInsideFrame, 3, r, TRect(7, 7, 11, 9)},
        {psSolid, 1, r, TRect(5, 5, 13, 11)},
    };
    for (const Case &c : cases) {
        QImage img = whiteImage(18, 16);
        TCanvas canvas(&img);
        canvas.Pen()->SetStyle(c.style);
        canvas.Pen()->SetWidth(c.width);
        canvas.Pen()->SetColor(clBlue);
        canvas.Brush()->SetColor(clRed);
        canvas.Rectangle(r);
        canvas.Release();
        EXPECT_EQ(inkBox(img), c.ink) << c.style << " " << c.width;
        PixelSet brush = pixelsOf(img, clRed);
        EXPECT_EQ(brush, rectPixels(c.brush)) << c.style << " " << c.width;
        // Ink box minus brush area must be solid pen colour, so a gap between outline and filling
        // would fail here as well.
        PixelSet pen = rectPixels(c.ink);
        for (const auto &p : rectPixels(c.brush))
            pen.erase(p);
        EXPECT_EQ(pixelsOf(img, clBlue), pen) << c.style << " " << c.width;
    }
    // an inside-frame ellipse keeps to its box as well; a solid one reaches out by half
    for (TPenStyle style : {psInsideFrame, psSolid}) {
        QImage img = whiteImage(40, 40);
        TCanvas canvas(&img);
        canvas.Pen()->SetStyle(style);
        canvas.Pen()->SetWidth(5);
        canvas.Ellipse(TRect(10, 10, 30, 26));
        canvas.Release();
        const TRect ink = inkBox(img);
        if (style == psInsideFrame)
            EXPECT_TRUE(TRect(10, 10, 30, 26).Contains(TPoint(ink.Left, ink.Top)) && ink.Right <= 30 && ink.Bottom <= 26)
                << ink.Left << "," << ink.Top << "," << ink.Right << "," << ink.Bottom;
        else
            EXPECT_LT(ink.Left, 10);
    }
    // a box one pixel wide leaves no curve: a stroke as wide as the pen, centred
    QImage img = whiteImage(20, 30);
    TCanvas canvas(&img);
    canvas.Pen()->SetWidth(3);
    canvas.Brush()->SetStyle(bsClear);
    canvas.Ellipse(TRect(8, 10, 9, 20));
    canvas.Release();
    // The 1 x 10 box grows by one pixel on each side, half of the 3-pixel pen rounded down: x 7 to
    // 9 and y 9 to 20.
    EXPECT_EQ(inkBox(img), TRect(7, 9, 10, 21));
}

namespace {
// A widget that paints through a canvas bound to itself, as controls do in paintEvent.
class CanvasWidget : public QWidget
{
public:
    void paintEvent(QPaintEvent *) override
    {
        // Local to the paint event, since Qt allows painting on a widget only during that event;
        // the canvas is gone when the handler returns.
        TCanvas canvas(this);
        canvas.Brush()->SetColor(clWhite);
        canvas.FillRect(Rect(0, 0, width(), height()));
        canvas.Brush()->SetColor(clBlue);
        canvas.FillRect(Rect(1, 1, 4, 4));
        canvas.MoveTo(0, 6);
        canvas.LineTo(5, 6);
        painted = canvas.HandleAllocated();
    }
    bool painted = false;
};
} // namespace

TEST(Graphics, CanvasOnAWidgetDuringPaint)
{
    CanvasWidget w;
    w.resize(10, 8);
    QImage img = whiteImage(14, 10);
    // Green around and under the widget, so the white pixels counted at the end can only come from
    // the widget's own fill.
    img.fill(QColor(0, 255, 0));
    // render calls paintEvent directly, without the widget being shown, and shifts the output by
    // (2, 1). The expected rectangles below include that shift.
    w.render(&img, QPoint(2, 1));
    EXPECT_TRUE(w.painted);
    EXPECT_EQ(pixelsOf(img, clBlue), rectPixels(Rect(3, 2, 6, 5)));
    // The line runs over x 0 to 4 on row 6 of the widget, which becomes x 2 to 6 on row 7 of the
    // image.
    EXPECT_EQ(pixelsOf(img, clBlack), rectPixels(Rect(2, 7, 7, 8)));
    EXPECT_EQ(pixelsOf(img, clWhite).size(), 80u - 9u - 5u);
}
