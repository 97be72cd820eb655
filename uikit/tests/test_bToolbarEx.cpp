/*
 * Checks how TLustrelToolbarEx arranges, sizes and draws its buttons and dividers, and how it
 * handles keys. The fixture supplies an empty bar; tests add controls with button() and divider(),
 * give them Left or Top values while alignment is off, and read the packed positions after
 * EnableAlign. Layout can be checked on a hidden form; show() is called by the tests that grab
 * pixels or need the focus.
 */
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bToolbarEx.h"

#include "qlnplatform/ImgList.h"

#include "kit_test_util.h"

#include <QTest>

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

namespace {

struct BarFixture
{
    TLustrelForm form{nullptr};
    TLustrelToolbarEx *bar = nullptr;

    BarFixture()
    {
        form.SetBounds(0, 0, 500, 200);
        bar = new TLustrelToolbarEx(&form);
        bar->SetParent(&form);
    }

    TLustrelToolButton *button(int width, const QString &caption = QString())
    {
        auto *b = new TLustrelToolButton(&form);
        b->SetParent(bar);
        b->SetWidth(width);
        // A null string, the default, leaves the control's own caption alone; an empty but
        // non-null one would still be set.
        if (!caption.isNull())
            b->SetCaption(caption);
        return b;
    }

    TLustrelToolbarExDivider *divider(bool spacer)
    {
        auto *d = new TLustrelToolbarExDivider(&form);
        d->SetParent(bar);
        d->SetSpacer(spacer);
        return d;
    }

    void show()
    {
        form.Show();
        waitFor([&] { return form.isVisible(); });
    }
};

} // namespace

TEST(LustrelToolbarEx, Defaults)
{
    BarFixture f;
    EXPECT_EQ(f.bar->Align(), alTop);
    EXPECT_EQ(f.bar->Padding(), 4);
    EXPECT_EQ(f.bar->ButtonWidth(), 27); // the initial height 33 - 6
    EXPECT_FALSE(f.bar->ButtonAutoSize());
    EXPECT_EQ(f.bar->DividerWidth(), 8);
    EXPECT_TRUE(f.bar->ShowDivider());
    EXPECT_EQ(f.bar->Images(), nullptr);
    EXPECT_EQ(f.bar->Height(), 33);
    EXPECT_EQ(f.bar->Width(), f.form.ClientWidth());
    EXPECT_TRUE(f.bar->IsHorizontal());
    // Built without owner or parent, so these are the divider's own defaults and not values handed
    // down by a bar.
    TLustrelToolbarExDivider d(nullptr);
    EXPECT_FALSE(d.Spacer());
    EXPECT_EQ(d.Width(), 8);
}

TEST(LustrelToolbarEx, ButtonsLineUpInsidePaddingTwoPixelsApart)
{
    BarFixture f;
    f.bar->SetHeight(34);
    // created out of order, as a designed window loads them: lined up by their Left
    f.bar->DisableAlign();
    auto *b3 = f.button(80);
    b3->SetLeft(300);
    auto *b1 = f.button(61);
    b1->SetLeft(0);
    auto *b2 = f.button(103);
    b2->SetLeft(100);
    f.bar->EnableAlign();
    // Each x is the previous x plus that button's width plus 2: 4, then 4 + 61 + 2 = 67, then 67 +
    // 103 + 2 = 172.
    struct Want
    {
        TControl *c;
        int x;
    } wants[] = {{b1, 4}, {b2, 67}, {b3, 172}};
    for (const Want &w : wants) {
        EXPECT_EQ(w.c->Left(), w.x);
        EXPECT_EQ(w.c->Top(), 4);
        EXPECT_EQ(w.c->Height(), 24); // 34 - 2 * 4 - 2 for the divider
    }
    EXPECT_EQ(b1->Width(), 61);
    EXPECT_EQ(b2->Width(), 103);
    // without the divider the buttons grow by the 2 pixels it took
    f.bar->SetShowDivider(false);
    EXPECT_EQ(b1->Height(), 26);
    // more padding moves them in
    f.bar->SetPadding(6);
    EXPECT_EQ(b1->Left(), 6);
    EXPECT_EQ(b2->Left(), 69);
    EXPECT_EQ(b1->Top(), 6);
}

TEST(LustrelToolbarEx, DividerDrawsDottedLinesAndSpacerLeavesAnEmptyGap)
{
    BarFixture f;
    f.bar->SetHeight(34);
    f.bar->DisableAlign();
    auto *b1 = f.button(40);
    auto *spacer = f.divider(true);
    auto *b2 = f.button(40);
    auto *dots = f.divider(false);
    auto *b3 = f.button(40);
    b1->SetLeft(0);
    spacer->SetLeft(50);
    b2->SetLeft(60);
    dots->SetLeft(110);
    b3->SetLeft(120);
    f.bar->EnableAlign();
    // Dividers are spaced like buttons: the spacer lands at 46, b2 at 56, the dotted divider at 98
    // and b3 at 108.
    EXPECT_EQ(spacer->Left(), 4 + 40 + 2);
    EXPECT_EQ(b2->Left(), spacer->Left() + 8 + 2);
    EXPECT_EQ(b3->Left(), dots->Left() + 8 + 2);
    f.show();

    const QImage img = shot(f.bar);
    // the spacer's strip: the form's wallpaper only (no dark dot)
    int dark = 0;
    for (int y = spacer->Top(); y < spacer->Top() + spacer->Height(); ++y)
        for (int x = spacer->Left(); x < spacer->Left() + spacer->Width(); ++x)
            dark += qGray(img.pixel(x, y)) < 60;
    EXPECT_EQ(dark, 0);
    // the dotted divider: a 2-pixel rectangle centred in its 8 x 24 area
    const int left = dots->Left() + 3, top = dots->Top();
    // Dots repeat every 3 rows: black ones in the left column at rows 2, 5 and so on up to 20,
    // light ones one pixel right and down at rows 3, 6 and so on up to 21. The pair is 2 wide in
    // an 8-pixel area, hence the offset (8 - 2) / 2 = 3.
    for (int y = top + 2; y < top + 24 - 2; y += 3)
        EXPECT_EQ(pixel(img, left, y), clBlack) << y;
    for (int y = top + 3; y < top + 24 - 1; y += 3)
        EXPECT_EQ(pixel(img, left + 1, y), TColor(0xE6E6E6)) << y;
    // The row under a black dot must differ, or a solid black line would pass the first loop too.
    EXPECT_NE(pixel(img, left, top + 3), clBlack);
    // the panel's own divider: two lines along its bottom
    const int H = f.bar->Height();
    for (int x = 0; x < f.bar->Width(); x += 17) {
        EXPECT_EQ(pixel(img, x, H - 2), TColor(0x858585)) << x;
        EXPECT_EQ(pixel(img, x, H - 1), TColor(0xC4C4C4)) << x;
    }
}

TEST(LustrelToolbarEx, ButtonAutoSizeMakesSquareButtons)
{
    BarFixture f;
    f.bar->DisableAlign();
    auto *b1 = f.button(61);
    auto *d = f.divider(false);
    auto *b2 = f.button(103);
    b1->SetLeft(0);
    d->SetLeft(70);
    b2->SetLeft(90);
    f.bar->EnableAlign();
    f.bar->SetDividerWidth(6);
    f.bar->SetButtonAutoSize(true);
    // The height changes after auto sizing is on, so the widths have to follow later resizes. They
    // take the bar's full height of 30, not the 20 left between the paddings and above the
    // divider, which puts the divider at 4 + 30 + 2 = 36 and b2 at 36 + 6 + 2 = 44.
    f.bar->SetHeight(30);
    EXPECT_EQ(f.bar->ButtonWidth(), 30);
    EXPECT_EQ(b1->Width(), 30);
    EXPECT_EQ(b2->Width(), 30);
    EXPECT_EQ(d->Width(), 6);
    EXPECT_EQ(b1->Left(), 4);
    EXPECT_EQ(d->Left(), 36);
    EXPECT_EQ(b2->Left(), 44);
}

TEST(LustrelToolbarEx, VerticalPanelStacksItsControls)
{
    BarFixture f;
    f.bar->SetAlign(alLeft);
    f.bar->SetWidth(34);
    ASSERT_FALSE(f.bar->IsHorizontal());
    f.bar->DisableAlign();
    auto *b1 = f.button(61);
    b1->SetHeight(25);
    auto *b2 = f.button(61);
    b2->SetHeight(30);
    b1->SetTop(0);
    b2->SetTop(50);
    f.bar->EnableAlign();
    EXPECT_EQ(b1->Left(), 4);
    EXPECT_EQ(b1->Top(), 4);
    // 34 - 2 * 4: unlike the height of a horizontal bar, the width gives up no 2 pixels for the
    // divider, though ShowDivider is still on.
    EXPECT_EQ(b1->Width(), 26);
    EXPECT_EQ(b2->Top(), 4 + 25 + 2);
    EXPECT_EQ(b2->Height(), 30);
    f.bar->SetButtonAutoSize(true);
    f.bar->SetWidth(40);
    // On a vertical bar auto sizing sets the height instead, again to the bar's full thickness.
    EXPECT_EQ(b1->Height(), 40);
}

TEST(LustrelToolbarEx, ImagesGoToEveryToolButtonAndAreTakenBackWhenFreed)
{
    BarFixture f;
    auto *b1 = f.button(40);
    auto *b2 = f.button(40);
    auto *images = new TImageList(&f.form);
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::red);
    images->Add(img);
    f.bar->SetImages(images);
    EXPECT_EQ(b1->Images(), images->Images());
    EXPECT_EQ(b2->Images(), images->Images());
    // Deleting the list has to reset the bar and both buttons; a pointer left behind in one of
    // them would dangle.
    delete images;
    EXPECT_EQ(f.bar->Images(), nullptr);
    EXPECT_EQ(b1->Images(), nullptr);
    EXPECT_EQ(b2->Images(), nullptr);
}

TEST(LustrelToolbarEx, KeyboardWalksAndPressesTheButtons)
{
    BarFixture f;
    f.bar->DisableAlign();
    auto *print = f.button(50, QStringLiteral("Print"));
    auto *page = f.button(50, QStringLiteral("Page setup..."));
    auto *save = f.button(50, QStringLiteral("Save as..."));
    print->SetLeft(0);
    page->SetLeft(60);
    save->SetLeft(120);
    page->SetEnabled(false);
    f.bar->EnableAlign();
    std::vector<TObject *> clicked;
    for (auto *b : {print, page, save})
        b->OnClick = [&](TObject *s) { clicked.push_back(s); };
    f.show();
    f.form.activateWindow();
    ASSERT_TRUE(f.bar->TabStop());
    // a mouse click on a button does not move the focus to the panel
    QTest::mouseClick(print, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(f.bar->Focused());
    EXPECT_EQ(clicked.size(), 1u);
    // The mouse click is forgotten, so that the list compared below holds key presses only.
    clicked.clear();

    f.bar->SetFocus();
    ASSERT_TRUE(waitFor([&] { return f.bar->hasFocus(); }));
    EXPECT_EQ(f.bar->KeyboardButton(), print);
    EXPECT_TRUE(print->KeyboardFocus());
    QTest::keyClick(f.bar, Qt::Key_Right); // skips the disabled one
    EXPECT_EQ(f.bar->KeyboardButton(), save);
    EXPECT_FALSE(print->KeyboardFocus());
    QTest::keyClick(f.bar, Qt::Key_Return);
    QTest::keyClick(f.bar, Qt::Key_Right); // wraps
    EXPECT_EQ(f.bar->KeyboardButton(), print);
    QTest::keyClick(f.bar, Qt::Key_Space);
    QTest::keyClick(f.bar, Qt::Key_End);
    EXPECT_EQ(f.bar->KeyboardButton(), save);
    // Return acted on save and Space on print; Right and End move without clicking.
    EXPECT_EQ(clicked, (std::vector<TObject *>{save, print}));
    // the hot look and the focus rectangle show which button the keys act on
    const QImage keyed = shot(save);
    // Clears the flag on the button directly, without moving the bar's keyboard position, so that
    // one button is grabbed in both looks.
    save->SetKeyboardFocus(false);
    save->repaint();
    const QImage plain = shot(save);
    EXPECT_NE(keyed, plain);
}
