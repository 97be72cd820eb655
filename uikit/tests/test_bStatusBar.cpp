/*
 * Checks the status bar pixel by pixel: the bar is painted, the picture is compared with the
 * background image the bar keeps in Cache(), and the pixels that differ are what the bar itself
 * drew. That region is then compared with one built by hand from separator dots and the opaque
 * pixels of the grip image, or its bounds are checked where text is involved. The tests paint
 * before they read the cache, since painting is what brings it up to date with the current size.
 */
#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bStatusBar.h"

#include "kit_test_util.h"

#include <QTest>

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

namespace {

// The border style is set before the bar is created and the form shown, so the bar is first
// painted with the style under test. The form owns the bar; the pointer here only refers to it.
struct BarFixture
{
    TLustrelForm form{nullptr};
    TLustrelStatusBar *bar = nullptr;

    explicit BarFixture(TFormBorderStyle style)
    {
        form.SetBorderStyle(style);
        form.SetBounds(0, 0, 400, 120);
        bar = new TLustrelStatusBar(&form);
        bar->SetParent(&form);
        form.Show();
        waitFor([&] { return form.isVisible(); });
    }

    QImage paint()
    {
        // repaint() draws at once instead of queueing an update, so changes made just before are
        // in the picture.
        bar->repaint();
        return shot(bar);
    }
};

// Pixels that differ from the window background under the bar.
QRegion changed(const QImage &img, const QImage &cache)
{
    // The mask drops the alpha byte, leaving only the colour to count. Both images must cover the
    // same area, as the loop takes its bounds from img and uses the same coordinates in cache.
    QRegion r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (cache.pixel(x, y) & 0xFFFFFF))
                r += QRect(x, y, 1, 1);
    return r;
}

// The grip image's opaque pixels placed at (x, y).
QRegion gripAt(int x, int y)
{
    // Magenta, 0xFF00FF, is the image's transparent key, so those pixels are left out of the
    // expected region.
    const QImage grip = LoadSkinImage(QStringLiteral("bSizeGrip")).convertToFormat(QImage::Format_RGB32);
    QRegion r;
    for (int gy = 0; gy < grip.height(); ++gy)
        for (int gx = 0; gx < grip.width(); ++gx)
            if ((grip.pixel(gx, gy) & 0xFFFFFF) != 0xFF00FF)
                r += QRect(x + gx, y + gy, 1, 1);
    return r;
}

} // namespace

TEST(LustrelStatusBar, Defaults)
{
    BarFixture f(bsSizeable);
    EXPECT_EQ(f.bar->Align(), alBottom);
    EXPECT_EQ(f.bar->Height(), 19);
    EXPECT_FALSE(f.bar->SizeGrip()); // the system's grip: the kit draws its own
    EXPECT_FALSE(f.bar->SimplePanel());
    EXPECT_EQ(f.bar->Top() + f.bar->Height(), f.form.ClientHeight());
    // Add() returns the base panel type, but the collection has to create the kit's own panel
    // class, which the cast confirms.
    TStatusPanel *p = f.bar->Panels()->Add();
    EXPECT_NE(dynamic_cast<TLustrelStatusPanel *>(p), nullptr);
    EXPECT_EQ(p->Style(), psOwnerDraw);
}

// Three panels: dotted separators before panels 2 and 3 only, the grip only in the third
// and only on a sizeable window.
TEST(LustrelStatusBar, SeparatorsBeforeLaterPanelsAndGripInTheLastOnSizeableWindow)
{
    for (TFormBorderStyle style : {bsSizeable, bsSingle, bsSizeToolWin, bsDialog}) {
        SCOPED_TRACE(int(style));
        BarFixture f(style);
        for (int i = 0; i < 3; ++i)
            f.bar->Panels()->Add()->SetWidth(100);
        const QImage img = f.paint();
        const QImage &cache = f.bar->Cache();
        ASSERT_FALSE(cache.isNull());
        const int W = f.bar->ClientWidth(), H = f.bar->ClientHeight();
        // Every panel after the first starts 2 pixels late to leave room for its separator: 100 +
        // 2 = 102 and 200 + 2 = 202. The last one runs to the client width W instead of stopping
        // at 300.
        EXPECT_EQ(f.bar->PanelRect(0), TRect(0, 2, 100, H));
        EXPECT_EQ(f.bar->PanelRect(1), TRect(102, 2, 200, H));
        EXPECT_EQ(f.bar->PanelRect(2), TRect(202, 2, W, H));

        QRegion expected;
        for (int i = 1; i < 3; ++i) {
            const TRect r = f.bar->PanelRect(i);
            // A separator is two dotted columns with a dot every third row. For a bar 19 high, the
            // light dots at r.Left fall on rows 2, 5, 8, 11, 14 and 17, the black ones one pixel
            // to the left on rows 1, 4, 7, 10, 13 and 16. The y < H test cuts off dots below the
            // bar.
            for (int y = r.Top; y < r.Bottom + 2 && y < H; y += 3)
                expected += QRect(r.Left, y, 1, 1);
            for (int y = r.Top - 1; y < r.Bottom + 1 && y < H; y += 3)
                expected += QRect(r.Left - 1, y, 1, 1);
            for (int y = r.Top; y < std::min(r.Bottom + 2, H); y += 3)
                EXPECT_EQ(pixel(img, r.Left, y), TColor(0xE6E6E6)) << i << " " << y;
            for (int y = r.Top - 1; y < r.Bottom + 1 && y < H; y += 3)
                EXPECT_EQ(pixel(img, r.Left - 1, y), clBlack) << i << " " << y;
        }
        const bool sizeable = style == bsSizeable || style == bsSizeToolWin;
        if (sizeable)
            expected += gripAt(W - 10, H - 10);
        // nothing else is drawn (the panels have no text)
        const QRegion diff = changed(img, cache);
        // The first check rejects any pixel drawn outside the separators and grip. The second,
        // that no expected pixel is missing, counts only for sizeable windows; for the others the
        // colour checks above already cover the dots.
        EXPECT_TRUE((diff - expected).isEmpty()) << (diff - expected).boundingRect().x();
        EXPECT_TRUE((expected - diff).isEmpty() || !sizeable)
            << (expected - diff).boundingRect().x() << "," << (expected - diff).boundingRect().y();
    }
}

TEST(LustrelStatusBar, PanelTextStartsAfterTheSeparatorAndEndsWithEllipsis)
{
    // A bsSingle window has no grip, so only separators and text can differ from the background.
    BarFixture f(bsSingle);
    f.bar->Panels()->Add()->SetWidth(60);
    f.bar->Panels()->Add()->SetWidth(60);
    f.bar->Panels()->Items(0)->SetText(QStringLiteral("A very long first panel text"));
    f.bar->Panels()->Items(1)->SetText(QStringLiteral("Second"));
    const QImage img = f.paint();
    const QRegion diff = changed(img, f.bar->Cache());
    // first panel: text from R.Left - 3 + 6, clipped before the separator
    const QRegion first = diff & QRect(0, 0, 60, 19);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_GE(first.boundingRect().left(), 3);
    EXPECT_LE(first.boundingRect().right(), 60 + 2);
    // second panel: from R.Left - 3 + 8 = 67 (separator pixels at 61 and 62 aside)
    const QRegion second = diff & QRect(64, 0, 400, 19);
    ASSERT_FALSE(second.isEmpty());
    // R.Left of the second panel is 60 + 2 = 62, and 62 - 3 + 8 = 67. This is a lower bound
    // because a glyph may begin slightly right of the text origin.
    EXPECT_GE(second.boundingRect().left(), 67);
}

TEST(LustrelStatusBar, SimplePanelWithBlankTextShowsOnlyBackgroundAndGrip)
{
    for (TFormBorderStyle style : {bsSizeable, bsSingle}) {
        SCOPED_TRACE(int(style));
        BarFixture f(style);
        // The panels are there to show that simple mode draws none of their separators.
        f.bar->Panels()->Add();
        f.bar->Panels()->Add();
        f.bar->SetSimplePanel(true);
        f.bar->SetSimpleText(QStringLiteral("   "));
        const QImage img = f.paint();
        const int W = f.bar->ClientWidth(), H = f.bar->ClientHeight();
        const QRegion diff = changed(img, f.bar->Cache());
        // In simple mode the grip sits 11 pixels from the right and bottom edges, not 10 as in the
        // last panel.
        const QRegion grip = style == bsSizeable ? gripAt(W - 11, H - 11) : QRegion();
        EXPECT_EQ(diff, grip);

        // with text, the text starts 4 pixels from the left
        f.bar->SetSimpleText(QStringLiteral("Loading..."));
        const QRegion text = changed(f.paint(), f.bar->Cache()) - grip;
        ASSERT_FALSE(text.isEmpty());
        EXPECT_GE(text.boundingRect().left(), 4);
        // The upper bound leaves 2 pixels for the blank space in front of the first letter.
        EXPECT_LE(text.boundingRect().left(), 6);
    }
}

TEST(LustrelStatusBar, CacheIsTheParentImageAndFollowsResize)
{
    BarFixture f(bsSizeable);
    f.bar->SetSimplePanel(true);
    f.paint();
    const QImage before = f.bar->Cache();
    ASSERT_EQ(before.size(), QSize(f.bar->ClientWidth(), f.bar->ClientHeight()));
    // the cache shows the form's wallpaper under the bar
    const QImage formShot = f.form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The cache has its origin at the bar's corner, so the sample point must be shifted into form
    // coordinates. No simple text is set, so that pixel shows plain background.
    const QPoint at = f.bar->mapTo(&f.form, QPoint(0, 0));
    EXPECT_EQ(before.pixel(10, 5) & 0xFFFFFF, formShot.pixel(at.x() + 10, at.y() + 5) & 0xFFFFFF);
    f.form.SetBounds(0, 0, 500, 150);
    // Lets pending layout events run before the bar is painted at its new width.
    QCoreApplication::processEvents();
    f.paint();
    EXPECT_EQ(f.bar->Cache().width(), f.bar->ClientWidth());
    EXPECT_EQ(f.bar->ClientWidth(), f.form.ClientWidth());
}
