/*
 * Checks the control bar's layout and painting, and the accelerator of a speed button. The bar
 * test first compares band rectangles worked out from the child buttons, then grabs the shown bar
 * into images and reads single pixels. Later grabs in that test build on property changes made
 * before them, so the order of its steps matters.
 */
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bControlBar.h"

#include "qlnplatform/Forms.h"

#include "kit_test_util.h"

#include <QTest>

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::waitFor;

TEST(LustrelBar, BandsFrameAndGrips)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 200);
    auto *bar = new TLustrelBar(&form);
    bar->SetParent(&form);
    EXPECT_EQ(bar->Align(), alTop);
    // The frame takes 7 pixels on each side: 14 go on top of the row height here, and 14 come off
    // the width of the client rectangle below.
    EXPECT_EQ(bar->Height(), bar->RowSize() + 14);
    EXPECT_TRUE(bar->ShowBottomDivider());
    EXPECT_FALSE(bar->Locked());
    EXPECT_EQ(bar->ClientRect(), TRect(0, 0, 400 - 14, bar->RowSize()));

    auto *a = new TLustrelToolButton(&form);
    a->SetParent(bar);
    a->SetBounds(0, 0, 40, 22);
    auto *b = new TLustrelToolButton(&form);
    b->SetParent(bar);
    b->SetBounds(0, 0, 50, 22);
    // Bands in the order added, each with 8 pixels of grip in front and 9 behind.
    const auto bands = bar->Bands();
    // A band is 8 + control width + 9 wide, so 40 gives 57 and 50 gives 67. The second band starts
    // at 57, which puts its button at 57 + 8 = 65. A 22-pixel button in the 26-pixel row leaves 2
    // above it.
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].Rect, TRect(0, 0, 57, 26));
    EXPECT_EQ(bands[1].Rect, TRect(57, 0, 57 + 67, 26));
    EXPECT_EQ(a->Left(), 8);
    EXPECT_EQ(b->Left(), 65);
    EXPECT_EQ(a->Top(), 2);

    int bandPaints = 0;
    bar->OnBandPaint = [&](TObject *, TControl *, TCanvas *, TRect &) { ++bandPaints; };
    form.Show();
    ASSERT_TRUE(waitFor([&] { return form.isVisible(); }));
    const QImage img = bar->grab().toImage();
    // One paint pass fires the handler once for each of the two bands. A further pass since the
    // handler was set would raise the count.
    EXPECT_EQ(bandPaints, 2);
    const int W = bar->Width(), H = bar->Height();
    // The sunken outline and the bottom divider of the 7-pixel frame.
    EXPECT_EQ(pixel(img, 6, 20), TColor(0x8D8D8D));
    EXPECT_EQ(pixel(img, 100, 6), TColor(0x8D8D8D));
    EXPECT_EQ(pixel(img, 5, 20), TColor(0xACACAC));
    EXPECT_EQ(pixel(img, W - 6, 20), TColor(0xD7D7D7));
    EXPECT_EQ(pixel(img, 100, H - 2), TColor(0x858585));
    EXPECT_EQ(pixel(img, 100, H - 1), TColor(0xC4C4C4));
    // The client background: 0xF0F0F0 above, the gradient ends in 0xD9D9D9 in the last row.
    EXPECT_EQ(pixel(img, 7 + 300, 7 + 3), TColor(0xF0F0F0));
    // Row 25 is the last of the 26 client rows. Column 300 lies right of both bands, which end at
    // 124, so bare background is read.
    EXPECT_EQ(pixel(img, 7 + 300, 7 + 25), TColor(0xD9D9D9));

    bar->SetShowBottomDivider(false);
    const QImage plain = bar->grab().toImage();
    EXPECT_NE(pixel(plain, 100, H - 2), TColor(0x858585));

    // Locked: no grip dots in front of the bands.
    const QImage unlocked = bar->grab().toImage();
    // The unlocked picture was taken after the divider went off, so the lock is the one setting
    // that differs between the two images.
    bar->SetLocked(true);
    const QImage locked = bar->grab().toImage();
    bool gripDiffers = false;
    // Columns 10 to 14 are client columns 3 to 7, inside the first band's 8-pixel grip. The frame
    // rows are left out.
    for (int y = 7; y < H - 7; ++y)
        for (int x = 7 + 3; x < 7 + 8; ++x)
            gripDiffers = gripDiffers || unlocked.pixel(x, y) != locked.pixel(x, y);
    EXPECT_TRUE(gripDiffers);
}

TEST(LustrelSpeedButton, AcceleratorClicks)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto *s = new TLustrelSpeedButton(&form);
    s->SetParent(&form);
    s->SetCaption(QStringLiteral("&Refresh"));
    int clicks = 0;
    s->OnClick = [&](TObject *) { ++clicks; };
    form.Show();
    ASSERT_TRUE(waitFor([&] { return form.isVisible(); }));
    // The lower-case key matches the capital R marked in the caption. True means that a control
    // took the key; another letter or a disabled button gives false and no click.
    EXPECT_TRUE(form.DialogChar(QLatin1Char('r'), TShiftState(ssAlt)));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(form.DialogChar(QLatin1Char('x'), TShiftState(ssAlt)));
    s->SetEnabled(false);
    EXPECT_FALSE(form.DialogChar(QLatin1Char('r'), TShiftState(ssAlt)));
    EXPECT_EQ(clicks, 1);
}
