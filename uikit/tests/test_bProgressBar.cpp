#include "LustrelKit/bAnimation.h"
#include "LustrelKit/bProgressBar.h"
#include "LustrelKit/bTimer.h"

#include "qlnplatform/Forms.h"

#include "kit_test_util.h"

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

TEST(LustrelProgressBar, BarWidthAndPixels)
{
    EXPECT_EQ(TLustrelProgressBar::barWidth(200, 50, 100), 99);
    EXPECT_EQ(TLustrelProgressBar::barWidth(200, 0, 100), 0);
    EXPECT_EQ(TLustrelProgressBar::barWidth(200, -5, 100), 0);
    EXPECT_EQ(TLustrelProgressBar::barWidth(200, 100, 100), 198);

    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    auto *pb = new TLustrelProgressBar(&form);
    pb->SetParent(&form);
    EXPECT_EQ(pb->Width(), 200);
    EXPECT_EQ(pb->Height(), 17);
    EXPECT_EQ(pb->Max(), 100);
    EXPECT_EQ(pb->Min(), 0);
    form.Show();
    waitFor([&] { return form.isVisible(); });
    const QImage empty = shot(pb);
    pb->SetPosition(50);
    const QImage half = shot(pb);
    // Frame 0xA0A0A0 around; the track's upper part starts at white-ish; row 7 is 0xE9E9E9.
    EXPECT_EQ(pixel(empty, 0, 0), TColor(0xA0A0A0));
    EXPECT_EQ(pixel(empty, 199, 16), TColor(0xA0A0A0));
    EXPECT_EQ(pixel(empty, 50, 7), TColor(0xE9E9E9));
    EXPECT_EQ(pixel(empty, 1, 1), RGB(253, 253, 253)); // one step from white (7 bands)
    EXPECT_EQ(pixel(empty, 1, 6), TColor(0xF2F2F2));    // the line covers the last band
    EXPECT_EQ(pixel(empty, 1, 14), TColor(0xFFFFFF));   // the lower part ends in white
    // The bar covers x = 1 .. 99 (99 pixels); drawn one row down, its 0xB1A99F line is
    // screen row 8 and its last upper band (exactly 0xBFB8B0) row 7.
    EXPECT_EQ(pixel(half, 1, 8), TColor(0xB1A99F));
    EXPECT_EQ(pixel(half, 99, 8), TColor(0xB1A99F));
    EXPECT_EQ(pixel(half, 100, 7), TColor(0xE9E9E9));
    EXPECT_EQ(pixel(half, 50, 7), TColor(0xBFB8B0));
    EXPECT_EQ(pixel(half, 50, 15), TColor(0xFFF4EB));
    EXPECT_EQ(pixel(half, 50, 0), TColor(0xA0A0A0));
}

TEST(LustrelAnimation, StripFramesAndDeactivation)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto *anim = new TLustrelAnimation(&form);
    anim->SetParent(&form);
    EXPECT_EQ(anim->Delay(), 100);
    EXPECT_EQ(anim->FrameCount(), 1);
    EXPECT_FALSE(anim->Active());
    // A 32 x 768 strip of 24 frames: each frame its own grey, a magenta key in the corner.
    QImage strip(32, 768, QImage::Format_RGB32);
    for (int f = 0; f < 24; ++f)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                strip.setPixel(x, f * 32 + y, qRgb(f * 10, f * 10, 100));
    strip.setPixel(0, 0, qRgb(255, 0, 255));
    TBitmap bmp;
    bmp.SetImage(strip);
    anim->SetBitmap(&bmp);
    EXPECT_EQ(anim->Width(), 32);
    EXPECT_EQ(anim->Height(), 768);
    anim->SetFrameCount(24);
    EXPECT_EQ(anim->Width(), 32);
    EXPECT_EQ(anim->Height(), 32);
    form.Show();
    waitFor([&] { return form.isVisible(); });
    EXPECT_EQ(qRed(shot(anim).pixel(10, 10)), 0);

    anim->SetDelay(10);
    anim->SetActive(true);
    int maxFrame = 0;
    bool wrapped = false;
    int last = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const int f = anim->Frame();
            maxFrame = std::max(maxFrame, f);
            if (f < last)
                wrapped = true;
            last = f;
            return wrapped;
        },
        10000));
    EXPECT_EQ(maxFrame, 23);
    anim->SetActive(false);
    EXPECT_EQ(anim->Frame(), 0);
    EXPECT_FALSE(anim->Timer()->Enabled());
}
