/*
 * Checks the kit's containers by numbers: where child controls end up, and which pixels or alpha
 * values the painting gives. The layout tests change one property at a time on the same form and
 * read child positions after each change, so every step builds on the state the one before it
 * left. The painting tests draw into an image or read a ready overlay, which needs no window; only
 * the last part of the group box test shows a form to check the blended result.
 */
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bContainer.h"
#include "LustrelKit/bControlFrame.h"
#include "LustrelKit/bGroupBox.h"
#include "LustrelKit/bLabel.h"

#include "qlnplatform/Forms.h"

#include "kit_test_util.h"

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

TEST(LustrelContainer, DefaultsAndArrangement)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 200);
    auto *c = new TLustrelContainer(&form);
    c->SetParent(&form);
    EXPECT_FALSE(c->AutoAlign());
    EXPECT_EQ(c->HorizontalAlign(), adRight);
    EXPECT_EQ(c->VerticalAlign(), adBottom);
    EXPECT_EQ(c->HorizontalOffset(), 10);
    EXPECT_EQ(c->VerticalOffset(), 10);
    EXPECT_TRUE(c->Transparent());
    c->SetBounds(0, 0, 300, 45);
    auto *ok = new TLustrelButton(&form);
    ok->SetParent(c);
    ok->SetBounds(0, 0, 75, 25);
    auto *cancel = new TLustrelButton(&form);
    cancel->SetParent(c);
    cancel->SetBounds(80, 0, 75, 25);
    auto *label = new TLabel(&form);
    label->SetParent(c);
    label->SetBounds(3, 3, 40, 13);

    // AutoAlign off: nothing moves whatever the other properties say.
    c->SetHorizontalAlign(adLeft);
    c->SetHorizontalAlign(adRight);
    EXPECT_EQ(ok->Left(), 0);
    EXPECT_EQ(cancel->Left(), 80);

    // The buttons move as one group and keep their spacing of 80. The right edge goes to 300 - 10
    // = 290, so cancel starts at 215 and ok at 135.
    c->SetAutoAlign(true);
    EXPECT_EQ(ok->Left(), 135);
    EXPECT_EQ(cancel->Left(), 215);
    EXPECT_EQ(cancel->Left() + cancel->Width(), 290);
    EXPECT_EQ(ok->Top(), 45 - 25 - 10);
    EXPECT_EQ(label->Left(), 3); // graphic controls stay
    EXPECT_EQ(label->Top(), 3);

    // Resizing re-arranges; left/top put the first control at the offsets.
    c->SetBounds(0, 0, 400, 45);
    EXPECT_EQ(cancel->Left() + cancel->Width(), 390);
    c->SetHorizontalAlign(adLeft);
    c->SetVerticalAlign(adTop);
    EXPECT_EQ(ok->Left(), 10);
    EXPECT_EQ(cancel->Left(), 90);
    EXPECT_EQ(ok->Top(), 10);
    // With no horizontal alignment a new offset has no effect, and the controls stay where the
    // last arrangement put them.
    c->SetHorizontalAlign(adHNone);
    c->SetHorizontalOffset(50);
    EXPECT_EQ(ok->Left(), 10);
}

TEST(LustrelControlFrame, ClientAreaPerModeAndPaddingReset)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto *frame = new TLustrelControlFrame(&form);
    frame->SetParent(&form);
    frame->SetBounds(10, 10, 200, 100);
    EXPECT_EQ(frame->Padding(), 4);
    EXPECT_EQ(frame->Margin(), 7);
    EXPECT_EQ(frame->Mode(), fmRounded);
    EXPECT_EQ(frame->Color(), clWhite);
    auto *child = new TLustrelControlFrame(&form);
    child->SetParent(frame);
    child->SetAlign(alClient);
    // Margin 7 and padding 4 make 11, and the rounded mode takes 4 more on each side, hence 15 and
    // a width less 30. The thin mode adds nothing: 7 + 2 = 9.
    EXPECT_EQ(child->Left(), 15);
    EXPECT_EQ(child->Top(), 15);
    EXPECT_EQ(child->Width(), 200 - 30);

    // A value that neither mode uses, so the check after the mode change can tell a reset from a
    // value that was kept.
    frame->SetPadding(6);
    frame->SetMode(fmThin);
    EXPECT_EQ(frame->Padding(), 2); // reset by the mode, whatever it was
    EXPECT_EQ(child->Left(), 9);
    EXPECT_EQ(child->Top(), 9);
    frame->SetPadding(5);
    frame->SetMode(fmRounded);
    EXPECT_EQ(frame->Padding(), 4);
    EXPECT_EQ(child->Left(), 15);
}

TEST(LustrelControlFrame, ThinFramePixels)
{
    QImage img(40, 30, QImage::Format_RGB32);
    // A dark grey that the frame does not use marks the pixels it has left alone.
    img.fill(qRgb(9, 9, 9));
    TCanvas c(&img);
    // Right and bottom are exclusive: the last painted column is 32 and the last row 22, so x = 33
    // must still be background.
    const TRect F(7, 7, 33, 23);
    kit::paintControlFrame(c, F, fmThin, clWhite);
    c.Release();
    EXPECT_EQ(pixel(img, 7, 7), TColor(0x7C7C7C));
    EXPECT_EQ(pixel(img, 7, 21), TColor(0x7C7C7C));
    EXPECT_EQ(pixel(img, 32, 7), TColor(0x7C7C7C));
    EXPECT_EQ(pixel(img, 7, 22), TColor(0x7C7C7C));
    EXPECT_EQ(pixel(img, 33, 7), RGB(9, 9, 9)); // the end point is left out
    EXPECT_EQ(pixel(img, 20, 22), TColor(0xD6D6D6));
    EXPECT_EQ(pixel(img, 32, 15), TColor(0xD6D6D6));
    EXPECT_EQ(pixel(img, 8, 15), TColor(0xCCCCCC));
    EXPECT_EQ(pixel(img, 20, 8), TColor(0xCCCCCC));
    EXPECT_EQ(pixel(img, 20, 21), TColor(0xF2F2F2));
    EXPECT_EQ(pixel(img, 31, 15), TColor(0xF2F2F2));
    EXPECT_EQ(pixel(img, 20, 15), TColor(0xFFFFFF));
    EXPECT_EQ(pixel(img, 6, 6), RGB(9, 9, 9));
}

TEST(LustrelGroupBox, TranslucentPanelRoundedCornersAndStrip)
{
    // The last argument is the height of the caption strip, 0 for none. The body's alpha is scaled
    // by 100/256: full 255 becomes 99 and the softened edge value 127 becomes 49. Inside the strip
    // both stay unscaled.
    const QImage o = kit::groupBoxOverlay(50, 40, 0);
    EXPECT_EQ(qAlpha(o.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(o.pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(o.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(o.pixel(3, 0)), 0x7F * 100 / 256);
    EXPECT_EQ(qAlpha(o.pixel(49, 39)), 0);
    EXPECT_EQ(qAlpha(o.pixel(46, 39)), 0x7F * 100 / 256);
    EXPECT_EQ(qAlpha(o.pixel(25, 20)), 255 * 100 / 256);
    const QImage s = kit::groupBoxOverlay(50, 40, 20);
    EXPECT_EQ(qAlpha(s.pixel(25, 10)), 255);
    EXPECT_EQ(qAlpha(s.pixel(3, 0)), 0x7F);
    EXPECT_EQ(qAlpha(s.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(s.pixel(25, 25)), 99);

    // On screen: over a black form the body is about 99 grey, the strip white.
    TForm form(nullptr);
    form.SetParentColor(false);
    form.SetColor(clBlack);
    form.SetBounds(0, 0, 300, 200);
    auto *gb = new TLustrelGroupBox(&form);
    gb->SetParent(&form);
    gb->SetBounds(10, 10, 185, 105);
    auto *child = new TLustrelControlFrame(&form);
    child->SetParent(gb);
    child->SetAlign(alClient);
    EXPECT_EQ(child->Top(), 10); // no caption: 10 from the top
    gb->SetCaption(QStringLiteral("Options"));
    EXPECT_GT(child->Top(), 10);
    form.Show();
    waitFor([&] { return form.isVisible(); });
    const QImage img = shot(gb);
    // White at alpha 99 over black gives a grey of about 99; the tolerance of 2 allows for
    // rounding in the blending.
    EXPECT_NEAR(qRed(img.pixel(90, 90)), 99, 2);
    EXPECT_EQ(img.pixel(150, 6) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, 0u);
}
