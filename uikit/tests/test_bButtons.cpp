#include "LustrelKit/bButtons.h"
#include "LustrelKit/bForm.h"

#include "kit_test_util.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using kittest::pixel;
using kittest::shot;
using kittest::waitFor;

namespace {

struct ButtonForm
{
    TForm form{nullptr};
    TLustrelButton *button;
    TLustrelButton *other;
    ButtonForm()
    {
        form.SetBounds(100, 100, 300, 200);
        button = new TLustrelButton(&form);
        button->SetParent(&form);
        button->SetBounds(20, 20, 75, 25);
        button->SetCaption(QStringLiteral("Go"));
        other = new TLustrelButton(&form);
        other->SetParent(&form);
        other->SetBounds(120, 20, 75, 25);
        form.Show();
        waitFor([&] { return form.isVisible(); });
    }
};

} // namespace

TEST(LustrelButton, DefaultsAndRegion)
{
    TLustrelButton b(nullptr);
    EXPECT_EQ(b.Kind(), bkCustom);
    EXPECT_EQ(b.Layout(), blGlyphLeft);
    EXPECT_EQ(b.Margin(), -1);
    EXPECT_EQ(b.NumGlyphs(), 1);
    EXPECT_EQ(b.Spacing(), 4);
    EXPECT_EQ(b.Cursor(), crHandPoint);
    EXPECT_STREQ(b.ClassName(), "TLustrelButton");
    b.SetMargin(-5);
    EXPECT_EQ(b.Margin(), -1); // below -1 is ignored
    b.SetBounds(0, 0, 75, 25);
    const QRegion r = b.mask();
    EXPECT_FALSE(r.contains(QPoint(0, 0)));
    EXPECT_FALSE(r.contains(QPoint(74, 0)));
    EXPECT_FALSE(r.contains(QPoint(0, 24)));
    EXPECT_TRUE(r.contains(QPoint(3, 1)));
    EXPECT_TRUE(r.contains(QPoint(37, 12)));
    EXPECT_TRUE(r.contains(QPoint(0, 12)));
}

TEST(LustrelButton, GradientRowsOnScreen)
{
    ButtonForm f;
    const QImage up = shot(f.button);
    // Upper gradient rows 5..12 start one step from 0xFDFDFD and end in 0xF1F0F1; the
    // lower rows 12..19 end exactly in 0xEDECED.
    const int x = 8; // left of any caption text
    EXPECT_EQ(pixel(up, x, 5), RGB(251, 250, 251));
    EXPECT_EQ(pixel(up, x, 11), TColor(0xF1F0F1));
    EXPECT_EQ(pixel(up, x, 19), TColor(0xEDECED));
    EXPECT_NE(pixel(up, x, 12), TColor(0xF1F0F1));

    // Pressed: the split moves one row down (row 12 still upper, lower from 13).
    QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(37, 12));
    EXPECT_TRUE(f.button->Pressed());
    EXPECT_EQ(f.button->FrameSet(), 2);
    const QImage down = shot(f.button);
    EXPECT_EQ(pixel(down, x + 1, 12), TColor(0xF1F0F1));
    EXPECT_EQ(pixel(down, x + 1, 13), pixel(up, x, 12));
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(37, 12));
    EXPECT_FALSE(f.button->Pressed());
}

TEST(LustrelButton, FocusedUsesDFrameHotWinsAtOnce)
{
    ButtonForm f;
    f.form.activateWindow();
    f.button->SetFocus();
    ASSERT_TRUE(waitFor([&] { return f.button->Focused(); }));
    EXPECT_EQ(f.button->FrameSet(), 3);
    // The mouse over it switches to the hot set at once (no wait for a repaint).
    QTest::mouseMove(f.button, QPoint(30, 12));
    ASSERT_TRUE(waitFor([&] { return f.button->Hot(); }));
    EXPECT_EQ(f.button->FrameSet(), 1);
    QTest::mouseMove(&f.form, QPoint(250, 150));
    ASSERT_TRUE(waitFor([&] { return !f.button->Hot(); }));
    EXPECT_EQ(f.button->FrameSet(), 3);
    // A disabled button keeps the frame rules and paints the disabled state.
    f.button->SetEnabled(false);
    EXPECT_EQ(f.button->PaintState(), bsDisabled);
}

TEST(LustrelButton, KindsAndReadBack)
{
    struct Case
    {
        TLustrelButtonKind kind;
        const char *caption;
        bool isDefault, isCancel;
        int modalResult;
    };
    const Case cases[] = {
        {bkOK, "OK", true, false, mrOk},       {bkCancel, "Cancel", false, true, mrCancel},
        {bkHelp, "&Help", false, false, 0},    {bkYes, "&Yes", true, false, mrYes},
        {bkNo, "&No", false, true, mrNo},      {bkClose, "&Close", false, false, 0},
        {bkAbort, "Abort", false, false, mrAbort}, {bkRetry, "&Retry", false, false, mrRetry},
        {bkIgnore, "&Ignore", false, false, mrIgnore}, {bkAll, "&All", false, false, mrAll},
    };
    for (const Case &c : cases) {
        TLustrelButton b(nullptr);
        b.SetKind(c.kind);
        EXPECT_EQ(b.Kind(), c.kind);
        EXPECT_EQ(b.Caption(), QString::fromLatin1(c.caption));
        EXPECT_EQ(b.Default(), c.isDefault) << c.caption;
        EXPECT_EQ(b.Cancel(), c.isCancel) << c.caption;
        EXPECT_EQ(b.ModalResult(), c.modalResult) << c.caption;
        EXPECT_FALSE(b.IsCustomCaption());
    }
    TLustrelButton b(nullptr);
    b.SetKind(bkOK);
    b.SetModalResult(mrCancel);
    EXPECT_EQ(b.Kind(), bkCustom);
    b.SetModalResult(mrOk);
    EXPECT_EQ(b.Kind(), bkOK);
    TBitmap g(16, 16);
    b.SetGlyph(&g);
    EXPECT_EQ(b.Kind(), bkCustom); // a glyph of one's own makes it custom
    b.SetKind(bkCustom);
    EXPECT_EQ(b.Caption(), QStringLiteral("OK")); // custom only records
}

TEST(LustrelButton, ClickSetsModalResultAndCloseClosesTheForm)
{
    {
        ButtonForm f;
        int clicks = 0;
        f.button->OnClick = [&](TObject *) { ++clicks; };
        f.button->SetKind(bkOK);
        QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(37, 12));
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(f.form.ModalResult(), mrOk);
        // A double click counts as a second press: two clicks.
        f.form.SetModalResult(mrNone);
        // (press, release, double click, release, as the window system sends it)
        QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(37, 12));
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(37, 12),
                        f.button->mapToGlobal(QPointF(37, 12)), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QCoreApplication::sendEvent(f.button, &dbl);
        QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(37, 12));
        EXPECT_EQ(clicks, 3);
        // Released outside: no click.
        const int before = clicks;
        QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(37, 12));
        QTest::mouseMove(f.button, QPoint(200, 12));
        QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(200, 12));
        EXPECT_EQ(clicks, before);
    }
    {
        ButtonForm f;
        f.button->SetKind(bkClose);
        EXPECT_EQ(f.button->ModalResult(), 0);
        QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(37, 12));
        EXPECT_TRUE(waitFor([&] { return !f.form.isVisible(); }));
    }
    {
        // bkHelp without any help context up the chain clicks normally.
        ButtonForm f;
        int clicks = 0;
        f.button->SetKind(bkHelp);
        f.button->OnClick = [&](TObject *) { ++clicks; };
        f.button->Click();
        EXPECT_EQ(clicks, 1);
        int shown = 0;
        kit::setHelpHandler([&](int ctx) { shown = ctx; });
        f.form.setProperty("HelpContext", 42);
        f.button->Click();
        EXPECT_EQ(shown, 42);
        EXPECT_EQ(clicks, 1);
        kit::setHelpHandler(nullptr);
    }
}

TEST(LustrelButton, SpaceClicksOnRelease)
{
    ButtonForm f;
    int clicks = 0;
    f.button->OnClick = [&](TObject *) { ++clicks; };
    f.form.activateWindow();
    f.button->SetFocus();
    ASSERT_TRUE(waitFor([&] { return f.button->Focused(); }));
    QTest::keyPress(f.button, Qt::Key_Space);
    EXPECT_TRUE(f.button->Pressed());
    EXPECT_EQ(clicks, 0);
    QTest::keyRelease(f.button, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(f.button->Pressed());
}

// A handler may free the button it was called for (a dialog that closes from OnMouseUp):
// the button stops there, as Qt's own buttons do. Freed from OnMouseUp it is not clicked;
// freed from OnClick nothing after the click touches it.
TEST(LustrelButton, AHandlerMayFreeTheButton)
{
    enum Stage { FromMouseUp, FromClick };
    for (Stage stage : {FromMouseUp, FromClick}) {
        ButtonForm f;
        QPointer<TLustrelButton> button(f.button);
        int clicks = 0;
        auto freeIt = [&] { delete button.data(); };
        f.button->OnClick = [&](TObject *) {
            ++clicks;
            if (stage == FromClick)
                freeIt();
        };
        if (stage == FromMouseUp)
            f.button->OnMouseUp = [&](TObject *, TMouseButton, TShiftState, int, int) { freeIt(); };
        QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(37, 12));
        if (button)
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(37, 12));
        EXPECT_TRUE(button.isNull()) << stage;
        EXPECT_EQ(clicks, stage == FromClick ? 1 : 0) << stage;
        // the form goes on working
        int otherClicks = 0;
        f.other->OnClick = [&](TObject *) { ++otherClicks; };
        QTest::mouseClick(f.other, Qt::LeftButton, {}, QPoint(37, 12));
        EXPECT_EQ(otherClicks, 1) << stage;
    }
}
