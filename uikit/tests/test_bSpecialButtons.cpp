/*
 * Drives the kit's check boxes and radio buttons with synthetic mouse and key events, then reads
 * back state, image, focus, tab stop and event counts. Apart from the test of defaults, which
 * needs no window, the tests build on a host that shows and activates a form first, because
 * keyboard focus only settles in an active window. State carries over from one step to the next
 * inside a test, so the steps depend on their order. The last test lets a handler delete the
 * control that is calling it and checks that nothing more is called afterwards.
 */
#include "LustrelKit/bSpecialButtons.h"

#include "qlnplatform/Forms.h"

#include "kit_test_util.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using kittest::waitFor;

namespace {

// Owns the form, and every control made through add() has that form as its owner, so the controls
// go away with the host at the end of a test or loop round.
struct Host
{
    TForm form{nullptr};
    Host()
    {
        form.SetBounds(100, 100, 300, 200);
        form.Show();
        waitFor([&] { return form.isVisible(); });
        form.activateWindow();
        waitFor([&] { return form.isActiveWindow(); });
    }
    template <typename T>
    T *add(TWinControl *parent, int x, int y, const QString &caption)
    {
        // The owner is the form even when the parent is a panel; only the parent decides where the
        // control sits and which radio group it belongs to.
        auto *c = new T(&form);
        c->SetParent(parent);
        // Passing the control's own width and height back moves it while keeping its default size.
        c->SetBounds(x, y, c->Width(), c->Height());
        c->SetCaption(caption);
        c->show();
        return c;
    }
};

} // namespace

TEST(LustrelCheckBox, DefaultsAndImages)
{
    TLustrelCheckBox cb(nullptr);
    EXPECT_EQ(cb.Width(), 97);
    EXPECT_EQ(cb.Height(), 15);
    EXPECT_EQ(cb.State(), cbUnchecked);
    EXPECT_FALSE(cb.AllowGrayed());
    EXPECT_FALSE(cb.ReadOnly());
    EXPECT_FALSE(cb.TabStop());
    EXPECT_EQ(cb.Cursor(), crHandPoint);
    EXPECT_EQ(cb.CurrentImage(), ciUnchecked);
    cb.SetChecked(true);
    EXPECT_EQ(cb.CurrentImage(), ciChecked);
    cb.SetEnabled(false);
    EXPECT_EQ(cb.CurrentImage(), ciDisabled);
    cb.SetChecked(false);
    EXPECT_EQ(cb.CurrentImage(), ciUnchecked); // disabled unchecked looks unchecked
}

TEST(LustrelCheckBox, ClickCycleWithGrayed)
{
    Host h;
    auto *cb = h.add<TLustrelCheckBox>(&h.form, 10, 10, QStringLiteral("&Remember me"));
    int changes = 0, clicks = 0;
    cb->OnChange = [&](TObject *) { ++changes; };
    cb->OnClick = [&](TObject *) { ++clicks; };
    cb->SetAllowGrayed(true);
    // Starting from unchecked, four clicks go through the whole cycle and one step into the next.
    // Each click changes the state, so both counters must end at 4.
    const TCheckBoxState expected[] = {cbGrayed, cbChecked, cbUnchecked, cbGrayed};
    for (TCheckBoxState s : expected) {
        QTest::mouseClick(cb, Qt::LeftButton, {}, QPoint(5, 7));
        EXPECT_EQ(cb->State(), s);
    }
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(clicks, 4);
    EXPECT_TRUE(cb->Focused()); // the press took the focus

    // Without AllowGrayed: unchecked <-> checked; Space toggles on release.
    cb->SetAllowGrayed(false);
    // The fourth click left the box grayed, a state the two-state cycle does not reach, so it is
    // reset to give the Space check a known start.
    cb->SetState(cbUnchecked);
    QTest::keyPress(cb, Qt::Key_Space);
    EXPECT_TRUE(cb->Down());
    EXPECT_EQ(cb->State(), cbUnchecked);
    QTest::keyRelease(cb, Qt::Key_Space);
    EXPECT_FALSE(cb->Down());
    EXPECT_TRUE(cb->Checked());

    // A release outside does not toggle.
    QTest::mousePress(cb, Qt::LeftButton, {}, QPoint(5, 7));
    // x = 200 lies well past the default width of 97, so the box gives up its pressed look while
    // the button is still held.
    QTest::mouseMove(cb, QPoint(200, 7));
    EXPECT_FALSE(cb->Down());
    QTest::mouseRelease(cb, Qt::LeftButton, {}, QPoint(200, 7));
    // The box is still checked from the Space step above; a toggle on this release would have
    // cleared it.
    EXPECT_TRUE(cb->Checked());
}

TEST(LustrelCheckBox, ReadOnlyTakesFocusButKeepsState)
{
    Host h;
    auto *other = h.add<TLustrelCheckBox>(&h.form, 10, 40, QStringLiteral("Other"));
    auto *cb = h.add<TLustrelCheckBox>(&h.form, 10, 10, QStringLiteral("Locked"));
    // Focus starts on the other box, so finding it on the read-only one later proves that the
    // click moved it.
    other->SetFocus();
    cb->SetReadOnly(true);
    QTest::mouseClick(cb, Qt::LeftButton, {}, QPoint(5, 7));
    EXPECT_FALSE(cb->Checked());
    EXPECT_TRUE(cb->Focused());
    QTest::keyClick(cb, Qt::Key_Space);
    EXPECT_FALSE(cb->Checked());
}

TEST(LustrelCheckBox, HoveredImageOnlyWhenChecked)
{
    Host h;
    auto *cb = h.add<TLustrelCheckBox>(&h.form, 10, 10, QStringLiteral("Hover"));
    QTest::mouseMove(cb, QPoint(30, 7));
    ASSERT_TRUE(waitFor([&] { return cb->Hot(); }));
    // Hovering alone does not change the picture of an unchecked box; the hovered image appears
    // once the box is checked as well.
    EXPECT_EQ(cb->CurrentImage(), ciUnchecked);
    cb->SetChecked(true);
    EXPECT_EQ(cb->CurrentImage(), ciHovered);
    // The mouse leaving (sent as the window system would).
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event before it returns, so the checks below need no wait.
    QCoreApplication::sendEvent(cb, &leave);
    EXPECT_FALSE(cb->Hot());
    EXPECT_EQ(cb->CurrentImage(), ciChecked);
}

TEST(LustrelRadio, GroupsByParentAndIndex)
{
    Host h;
    auto *panel = new TCustomControl(&h.form);
    panel->SetParent(&h.form);
    panel->SetBounds(150, 10, 140, 100);
    panel->show();
    auto *a = h.add<TLustrelRadio>(&h.form, 10, 10, QStringLiteral("A"));
    auto *b = h.add<TLustrelRadio>(&h.form, 10, 30, QStringLiteral("B"));
    auto *c = h.add<TLustrelRadio>(&h.form, 10, 50, QStringLiteral("C"));
    // Radios exclude each other only when both parent and group index match. A and B share both, C
    // differs in index and D in parent.
    c->SetGroupIndex(1);
    auto *elsewhere = h.add<TLustrelRadio>(panel, 10, 10, QStringLiteral("D"));
    EXPECT_EQ(a->Width(), 98);
    // D and C are checked before A and B, so if the groups leaked into each other, the later
    // checks would clear them and the last two expectations would fail.
    elsewhere->SetChecked(true);
    c->SetChecked(true);
    a->SetChecked(true);
    // The tab stop follows the checked state, which leaves Tab one stop in the group: the selected
    // radio.
    EXPECT_TRUE(a->TabStop());
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_FALSE(a->TabStop());
    EXPECT_TRUE(b->TabStop());
    EXPECT_TRUE(c->Checked());         // another group index
    EXPECT_TRUE(elsewhere->Checked()); // another parent

    // A click on an unchecked radio: the press focuses and so checks it.
    int changes = 0;
    a->OnChange = [&](TObject *) { ++changes; };
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(5, 7));
    EXPECT_TRUE(a->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_GE(changes, 1);

    // Checking it while it already has the focus (Space) raises OnChange twice.
    b->SetChecked(true);
    // Checking B from code took the check from A but left the focus there, which is the starting
    // point this case needs. The counter is cleared next, so that only the Space key is counted.
    ASSERT_TRUE(a->Focused());
    changes = 0;
    QTest::keyClick(a, Qt::Key_Space);
    EXPECT_TRUE(a->Checked());
    EXPECT_EQ(changes, 2);

    // ReadOnly radios ignore Space and clicks.
    b->SetReadOnly(true);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 7));
    EXPECT_TRUE(b->Focused());
}

TEST(LustrelRadio, TabbingOntoAnUncheckedRadioChecksIt)
{
    Host h;
    auto *first = h.add<TLustrelRadio>(&h.form, 10, 10, QStringLiteral("First"));
    auto *second = h.add<TLustrelRadio>(&h.form, 10, 30, QStringLiteral("Second"));
    first->SetChecked(true);
    EXPECT_TRUE(first->TabStop());
    EXPECT_FALSE(second->TabStop());
    // An unchecked radio is no tab stop by itself, so without this Tab would not land on the
    // second one.
    second->SetTabStop(true); // made reachable by Tab while unchecked
    first->SetFocus();
    ASSERT_TRUE(waitFor([&] { return first->Focused(); }));
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([&] { return second->Focused(); }));
    EXPECT_TRUE(second->Checked());
    EXPECT_FALSE(first->Checked());
    EXPECT_FALSE(first->TabStop());
}


// A handler may free the box or radio it was called for (a dialog that closes from OnClick or
// OnChange): the control stops there. A radio that is clicked unfocused is checked while Qt
// moves the focus to it, where freeing it cannot be survived by any control; so the radio is
// checked from code, the way a program selects a choice.
TEST(LustrelCheckBoxAndRadio, AHandlerMayFreeTheControl)
{
    enum Via { Mouse, Space, Accelerator, FromCode };
    enum From { FromClick, FromChange };
    struct Case
    {
        bool radio;
        Via via;
    };
    // Each way of triggering runs twice, once freeing from OnClick and once from OnChange: eight
    // rounds, each with a new host.
    const Case cases[] = {{false, Mouse}, {false, Space}, {false, Accelerator}, {true, FromCode}};
    for (const Case &k : cases) {
        for (From from : {FromClick, FromChange}) {
            SCOPED_TRACE(testing::Message() << (k.radio ? "radio" : "check box") << " via "
                                            << k.via << " from " << from);
            Host h;
            TCustomControl *c = nullptr;
            TNotifyEvent *onClick = nullptr, *onChange = nullptr;
            TLustrelRadio *r = nullptr;
            if (k.radio) {
                auto *other = h.add<TLustrelRadio>(&h.form, 10, 40, "&Other");
                other->SetChecked(true);
                r = h.add<TLustrelRadio>(&h.form, 10, 10, "&Radio");
                // Pointers to the event members let one handler be attached to either control
                // type. They point into the control, so they must not be used once it is freed.
                onClick = &r->OnClick;
                onChange = &r->OnChange;
                c = r;
            } else {
                auto *b = h.add<TLustrelCheckBox>(&h.form, 10, 10, "&Box");
                b->SetTabStop(true);
                onClick = &b->OnClick;
                onChange = &b->OnChange;
                c = b;
            }
            // QPointer turns null when the control is destroyed. A second call of the handler
            // would therefore delete null, which does nothing, and show up as calls == 2 instead
            // of a crash.
            QPointer<TCustomControl> alive(c);
            int calls = 0;
            auto freeIt = [&](TObject *) {
                ++calls;
                delete alive.data();
            };
            (from == FromClick ? *onClick : *onChange) = freeIt;
            switch (k.via) {
            case Mouse:
                QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(5, 5));
                break;
            case Space:
                c->SetFocus();
                ASSERT_TRUE(waitFor([&] { return c->hasFocus(); }));
                QTest::keyClick(c, Qt::Key_Space);
                break;
            case Accelerator:
                // The key goes to the form, not the box; Alt+B finds the box through the & in its
                // caption.
                QTest::keyClick(&h.form, Qt::Key_B, Qt::AltModifier);
                break;
            case FromCode:
                r->SetChecked(true);
                break;
            }
            // From here on c and r may dangle, so only the guarded pointer is read.
            EXPECT_TRUE(alive.isNull());
            EXPECT_EQ(calls, 1);
        }
    }
}
