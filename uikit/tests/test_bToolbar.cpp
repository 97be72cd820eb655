/*
 * Drives TLustrelToolbar through a live form and checks where its buttons land, how they are
 * painted and how they react to mouse and keys. Each test starts from a BarFixture, which fills
 * the bar while alignment is off and then shows the form. Mouse and key input comes from QTest,
 * hot states from hand-made enter and leave events. Results are read back as properties or as
 * pixels of a grabbed image.
 */
#include "LustrelKit/bForm.h"
#include "LustrelKit/bToolbar.h"

#include "qlnplatform/ImgList.h"

#include "kit_test_util.h"

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

namespace {

struct BarFixture
{
    TLustrelForm form{nullptr};
    TLustrelToolbar *bar = nullptr;
    std::vector<TToolButton *> buttons;

    explicit BarFixture(int n = 3)
    {
        form.SetBounds(0, 0, 400, 200);
        bar = new TLustrelToolbar(&form);
        bar->SetParent(&form);
        // Alignment stays off while the buttons are added, so the Left values set below survive
        // until EnableAlign packs the row in one go.
        bar->DisableAlign();
        for (int i = 0; i < n; ++i) {
            auto *b = new TToolButton(&form);
            b->SetParent(bar);
            // Left only has to rise from button to button: 0, 30, 60 here become 0, 23, 46 once
            // the bar has laid them out.
            b->SetLeft(i * 30);
            b->SetCaption(QStringLiteral("Button %1").arg(i));
            buttons.push_back(b);
        }
        bar->EnableAlign();
        form.Show();
        waitFor([&] { return form.isVisible(); });
    }

    // Sends the event straight to the widget, so the hot state depends on neither the real cursor
    // nor the event queue; the three positions are the same point in widget, window and screen
    // coordinates.
    static void enter(QWidget *w)
    {
        QEnterEvent e(QPointF(3, 3), w->mapTo(w->window(), QPointF(3, 3)), w->mapToGlobal(QPointF(3, 3)));
        QCoreApplication::sendEvent(w, &e);
    }
    static void leave(QWidget *w)
    {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
};

QRgb rgb(TColor c) { return ColorToQColor(c).rgb() & 0xFFFFFF; }

} // namespace

TEST(LustrelToolbar, DefaultsAndLayout)
{
    BarFixture f;
    EXPECT_TRUE(f.bar->Transparent());
    EXPECT_TRUE(f.bar->Flat());
    EXPECT_EQ(f.bar->EdgeBorders(), TEdgeBorders());
    EXPECT_EQ(f.bar->Height(), 26);
    EXPECT_EQ(f.bar->Align(), alTop);
    EXPECT_FALSE(f.bar->LockResize());
    ASSERT_EQ(f.bar->ButtonCount(), 3);
    // buttons of ButtonWidth x ButtonHeight from the left, in their order
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.bar->Buttons(i), f.buttons[size_t(i)]);
        EXPECT_EQ(f.buttons[size_t(i)]->Left(), i * 23);
        EXPECT_EQ(f.buttons[size_t(i)]->Width(), 23);
        EXPECT_EQ(f.buttons[size_t(i)]->Height(), 22);
    }
    f.buttons[1]->SetStyle(tbsSeparator);
    // The separator gives back 15 of its 23 pixels, so the third button moves from 46 to 23 + 8 =
    // 31.
    EXPECT_EQ(f.buttons[1]->Width(), 8);
    EXPECT_EQ(f.buttons[2]->Left(), 31);
}

// Hot and pressed buttons get the kit's grey background with the gradient over the lower
// half (one band per row) and no edges; others show the window through the bar.
TEST(LustrelToolbar, HotAndPressedButtonsGetTheCustomBackground)
{
    BarFixture f;
    TToolButton *b = f.buttons[0];
    const int h = b->Height();
    const QImage before = shot(b);
    const QImage formShot = shot(&f.form);
    const QPoint at = b->mapTo(&f.form, QPoint(0, 0));
    EXPECT_EQ(before.pixel(0, 0) & 0xFFFFFF, formShot.pixel(at.x(), at.y()) & 0xFFFFFF);

    BarFixture::enter(b);
    ASSERT_TRUE(b->Hot());
    b->repaint();
    QImage img = shot(b);
    // TColor keeps red in the low byte, so 0xABA397 reads as red 0x97 = 151, green 0xA3 = 163,
    // blue 0xAB = 171.
    const QRgb top = rgb(TColor(0xABA397));
    EXPECT_EQ(top, qRgb(151, 163, 171) & 0xFFFFFF);
    for (int y = 0; y < h / 2; ++y)
        EXPECT_EQ(img.pixel(b->Width() - 2, y) & 0xFFFFFF, top) << y;
    // lower half: from one step after RGB(127, 140, 150) to exactly RGB(151, 163, 171)
    const int n = h - h / 2;
    // With h = 22 there are n = 11 gradient rows; red goes from 127 + 24 / 11, rounded to 129, at
    // i = 0 up to 127 + 24 = 151 at i = 10. The i + 1 leaves the start colour itself out and makes
    // the last row equal to the flat colour above.
    auto expected = [&](int i) {
        auto ch = [&](int s, int e) { return int(std::nearbyint(s + (i + 1) * double(e - s) / n)); };
        return qRgb(ch(127, 151), ch(140, 163), ch(150, 171)) & 0xFFFFFF;
    };
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(img.pixel(b->Width() - 2, h / 2 + i) & 0xFFFFFF, QRgb(expected(i))) << i;
    // no edge lines in the corners
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, top);
    EXPECT_EQ(img.pixel(b->Width() - 1, h - 1) & 0xFFFFFF, expected(n - 1));

    // leaving: the window shows again; pressing: the same background
    BarFixture::leave(b);
    b->repaint();
    EXPECT_EQ(shot(b).pixel(0, 0) & 0xFFFFFF, before.pixel(0, 0) & 0xFFFFFF);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    BarFixture::leave(b); // pressed even when the hot flag goes
    b->repaint();
    EXPECT_TRUE(b->Pressed());
    EXPECT_EQ(shot(b).pixel(b->Width() - 2, 1) & 0xFFFFFF, top);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
}

TEST(LustrelToolbar, ListCaptionsMoveTheGradientTwoRowsDown)
{
    BarFixture f;
    f.bar->SetShowCaptions(true);
    f.bar->SetList(true);
    TToolButton *b = f.buttons[0];
    BarFixture::enter(b);
    b->repaint();
    const QImage img = shot(b);
    const int h = b->Height();
    const QRgb top = rgb(TColor(0xABA397));
    // the flat colour reaches two rows past the middle, then the gradient starts darker
    EXPECT_EQ(img.pixel(1, h / 2 + 1) & 0xFFFFFF, top);
    // The two probes pin the boundary: without the shift, row h / 2 + 1 would already be gradient,
    // and with a larger one, row h / 2 + 2 would still be flat.
    EXPECT_NE(img.pixel(1, h / 2 + 2) & 0xFFFFFF, top);
    // with captions beside, buttons are as wide as their text
    EXPECT_GT(b->Width(), 40);
}

TEST(LustrelToolbar, CheckButtonsGroupsAndClicks)
{
    BarFixture f(4);
    int clicks = 0;
    for (auto *b : f.buttons) {
        b->SetStyle(tbsCheck);
        b->SetGrouped(true);
        b->OnClick = [&](TObject *) { ++clicks; };
    }
    f.buttons[3]->SetGrouped(false);
    QTest::mouseClick(f.buttons[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f.buttons[0]->Down());
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(f.buttons[1], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f.buttons[1]->Down());
    EXPECT_FALSE(f.buttons[0]->Down());
    // a grouped button stays down when clicked again
    QTest::mouseClick(f.buttons[1], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f.buttons[1]->Down());
    // the ungrouped one toggles on its own
    QTest::mouseClick(f.buttons[3], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(f.buttons[3], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(f.buttons[3]->Down());
    EXPECT_TRUE(f.buttons[1]->Down());
    // One click each for buttons 0 and 1, one for the repeated click that changed nothing, two for
    // button 3: OnClick fires even when Down stays as it was.
    EXPECT_EQ(clicks, 5);
    // released outside: no click
    QTest::mousePress(f.buttons[2], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(f.buttons[2], QPoint(60, 5));
    QTest::mouseRelease(f.buttons[2], Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(clicks, 5);
}

TEST(LustrelToolbar, UnlockingResizeSizesButtonsToTheirCaptions)
{
    BarFixture f;
    f.bar->SetShowCaptions(true);
    f.bar->SetList(true);
    f.buttons[0]->SetCaption(QStringLiteral("A"));
    f.buttons[1]->SetCaption(QStringLiteral("A much longer caption"));
    const int before = f.buttons[0]->Width();
    // DefaultsAndLayout finds LockResize false from the start, so this call must act on an
    // unchanged value: a setter returning early for equal values would leave the widths as they
    // were.
    f.bar->SetLockResize(false);
    for (auto *b : f.buttons)
        EXPECT_TRUE(b->AutoSize());
    EXPECT_LT(f.buttons[0]->Width(), before);
    EXPECT_GT(f.buttons[1]->Width(), f.buttons[0]->Width() + 50);
    EXPECT_TRUE(f.bar->AutoSize());
    EXPECT_EQ(f.bar->Height(), f.buttons[0]->Height());
}

TEST(LustrelToolbar, KeyboardWalksThePressableButtons)
{
    BarFixture f(4);
    f.buttons[1]->SetStyle(tbsSeparator);
    f.buttons[2]->SetEnabled(false);
    int clicks = 0;
    f.buttons[3]->OnClick = [&](TObject *) { ++clicks; };
    // Qt gives keyboard focus only inside the active window, and activation may take a while,
    // hence the wait before the first key.
    f.form.activateWindow();
    f.bar->SetFocus();
    ASSERT_TRUE(waitFor([&] { return f.bar->hasFocus(); }));
    EXPECT_EQ(f.bar->KeyboardButton(), f.buttons[0]);
    QTest::keyClick(f.bar, Qt::Key_Right); // over the separator and the disabled one
    EXPECT_EQ(f.bar->KeyboardButton(), f.buttons[3]);
    EXPECT_TRUE(f.buttons[3]->Hot());
    QTest::keyClick(f.bar, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(f.bar, Qt::Key_Home);
    EXPECT_EQ(f.bar->KeyboardButton(), f.buttons[0]);
    EXPECT_FALSE(f.buttons[3]->Hot());
}
