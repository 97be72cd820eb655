/*
 * Checks layout, mouse, focus, painting, ownership and messages of controls. Small subclasses open
 * up protected hooks such as Paint and AdjustClientRect and record what was called, and the tests
 * then compare bounds, pixels or logs with expected values. Layout tests work on a panel that is
 * not shown. Tests of painting and focus show a form first, and those that move the focus also
 * wait until its window is active. Controls are mostly owned by the form or panel of the test and
 * go with it.
 */
#include "qlnplatform/Controls.h"
#include "qlnplatform/Forms.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class TPanelish : public TCustomControl
{
    QLN_CLASS(TPanelish, TCustomControl)
    using TCustomControl::TCustomControl;

    // Changing this does not lay anything out by itself. Call Realign afterwards.
    int margin = 0;

protected:
    // Takes the margin off all four sides, so width and height shrink by twice its value.
    void AdjustClientRect(TRect &r) override { InflateRect(r, -margin, -margin); }
};

class TBox : public TGraphicControl
{
    QLN_CLASS(TBox, TGraphicControl)
    using TGraphicControl::TGraphicControl;
    int paints = 0;

protected:
    void Paint() override
    {
        ++paints;
        Canvas()->Brush()->SetColor(clBlue);
        // Fills only the top left corner, in the box's own coordinates, so that a test can see
        // whether the rest lets the parent through.
        Canvas()->FillRect(TRect(0, 0, 2, 2));
    }
};

class TMenuStub : public TCustomPopupMenu
{
    QLN_CLASS(TMenuStub, TCustomPopupMenu)
    using TCustomPopupMenu::TCustomPopupMenu;
    // Opens nothing and only records the call, so a test does not block on a real menu.
    void Popup(int X, int Y) override
    {
        at = QPoint(X, Y);
        ++shown;
    }
    QPoint at;
    int shown = 0;
};

// Paints a mark through the canvas, then throws when asked to.
template<typename Base>
class TFailingPaint : public Base
{
public:
    using Base::Base;
    bool fail = false;
    bool boundWhilePainting = false;

protected:
    void Paint() override
    {
        // Read inside Paint because the canvas is bound only during it. The this-> is needed since
        // Canvas comes from a base that depends on the template parameter.
        boundWhilePainting = this->Canvas()->HandleAllocated();
        this->Canvas()->Brush()->SetColor(clBlue);
        this->Canvas()->FillRect(TRect(0, 0, 2, 2));
        // Thrown after the mark is drawn, so a test can check that what was painted before the
        // error stays.
        if (fail)
            throw Exception(QStringLiteral("paint failed"));
    }
};

// Makes a control that the parent both owns and shows, so the caller need not free it.
TControl *child(TWinControl *parent, TAlign align, int w, int h, int l = 0, int t = 0)
{
    auto *c = new TCustomControl(parent);
    // The position is set before parent and alignment because it decides the place among siblings
    // of the same alignment. Aligning first would lose it.
    c->SetBounds(l, t, w, h);
    c->SetParent(parent);
    c->SetAlign(align);
    return c;
}

} // namespace

TEST(Controls, AlignmentOrderTopBottomLeftRightClient)
{
    TPanelish panel(nullptr);
    panel.SetBounds(0, 0, 200, 100);
    // The children are made in the reverse of the layout order, so the expected result cannot come
    // from creation order.
    TControl *client = child(&panel, alClient, 10, 10);
    TControl *right = child(&panel, alRight, 40, 10);
    TControl *left = child(&panel, alLeft, 30, 10);
    TControl *bottom = child(&panel, alBottom, 10, 10);
    TControl *top = child(&panel, alTop, 10, 20);

    struct Expect { TControl *c; TRect r; };
    // Top and bottom take the full width first, leaving 100 - 20 - 10 = 70 in height. Left and
    // right share that, and the client gets the remaining 200 - 30 - 40 = 130 in width.
    const Expect expected[] = {
        {top, Bounds(0, 0, 200, 20)},     {bottom, Bounds(0, 90, 200, 10)},
        {left, Bounds(0, 20, 30, 70)},    {right, Bounds(160, 20, 40, 70)},
        {client, Bounds(30, 20, 130, 70)},
    };
    for (const Expect &e : expected)
        EXPECT_EQ(e.c->BoundsRect(), e.r) << e.c->ClassName();

    // The parent grows: the layout follows.
    panel.SetBounds(0, 0, 300, 200);
    // The fixed sizes stay and the client takes the growth: 300 - 30 - 40 = 230 by 200 - 20 - 10 =
    // 170.
    EXPECT_EQ(client->BoundsRect(), Bounds(30, 20, 230, 170));
    EXPECT_EQ(bottom->BoundsRect(), Bounds(0, 190, 300, 10));

    // A hidden aligned control gives its space back.
    top->Hide();
    EXPECT_EQ(left->BoundsRect(), Bounds(0, 0, 30, 190));
    top->Show();
    EXPECT_EQ(left->BoundsRect(), Bounds(0, 20, 30, 170));

    // AdjustClientRect narrows what the aligned children share.
    panel.margin = 5;
    panel.Realign();
    // Five pixels go from each side, so the top control starts at 5, 5 and is 300 - 10 = 290 wide.
    EXPECT_EQ(top->BoundsRect(), Bounds(5, 5, 290, 20));
}

TEST(Controls, SameAlignmentStacksByPositionAndTheMovedOneWins)
{
    TPanelish panel(nullptr);
    panel.SetBounds(0, 0, 100, 100);
    TControl *a = child(&panel, alTop, 10, 10);
    TControl *b = child(&panel, alTop, 10, 15, 0, 50); // placed below a
    EXPECT_EQ(a->Top(), 0);
    // The 50 only put b after a. The layout then moves it up against a's lower edge, at 10.
    EXPECT_EQ(b->Top(), 10);
    // A new one at the top edge goes first, as the original does.
    TControl *c = child(&panel, alTop, 10, 5);
    EXPECT_EQ(c->Top(), 0);
    // c and a both stood at 0, and the newcomer won the tie, pushing a down by c's height of 5.
    EXPECT_EQ(a->Top(), 5);
    delete c;
    EXPECT_EQ(a->Top(), 0);
    // Moving b above a puts it first.
    b->SetTop(-1);
    // The -1 counts only for the order. The layout brings b back to 0, and a follows below its 15
    // pixels.
    EXPECT_EQ(b->Top(), 0);
    EXPECT_EQ(a->Top(), 15);
}

TEST(Controls, ClientCoordinatesSitInsideTheContentsMargins)
{
    TPanelish panel(nullptr);
    panel.SetBounds(0, 0, 100, 80);
    panel.setContentsMargins(4, 3, 4, 3);
    // The margins come off both sides: 100 - 4 - 4 = 92 and 80 - 3 - 3 = 74.
    EXPECT_EQ(panel.ClientRect(), TRect(0, 0, 92, 74));
    TControl *c = child(&panel, alClient, 1, 1);
    EXPECT_EQ(c->BoundsRect(), Bounds(0, 0, 92, 74));
    EXPECT_EQ(c->geometry(), QRect(4, 3, 92, 74)); // in widget terms, past the frame
    panel.SetClientWidth(50);
    // Setting the client width adds the margins back: 50 + 4 + 4.
    EXPECT_EQ(panel.Width(), 58);
}

TEST(Controls, AnchorsFollowTheParentsEdges)
{
    TPanelish panel(nullptr);
    panel.SetBounds(0, 0, 200, 100);
    // Leaves a gap of 10 to the right edge (200 - 170 - 20) and 10 to the bottom edge (100 - 80 -
    // 10). These gaps are what the anchors keep.
    TControl *rightBottom = child(&panel, alNone, 20, 10, 170, 80);
    rightBottom->SetAnchors(TAnchors(akRight | akBottom));
    TControl *stretch = child(&panel, alNone, 100, 10, 10, 10);
    stretch->SetAnchors(TAnchors(akLeft | akTop | akRight));
    TControl *fixed = child(&panel, alNone, 20, 10, 50, 50);

    panel.SetBounds(0, 0, 300, 150);
    EXPECT_EQ(rightBottom->BoundsRect(), Bounds(270, 130, 20, 10));
    // Anchored left and right, it keeps 10 on the left and 90 on the right, so the width becomes
    // 300 - 10 - 90 = 200.
    EXPECT_EQ(stretch->BoundsRect(), Bounds(10, 10, 200, 10));
    EXPECT_EQ(fixed->BoundsRect(), Bounds(50, 50, 20, 10));
}

TEST(Controls, ClicksMouseAndEnterLeave)
{
    TForm form(nullptr);
    form.SetBounds(10, 10, 200, 150);
    auto *c = new TCustomControl(&form);
    c->SetParent(&form);
    c->SetBounds(10, 10, 50, 40);
    form.Show();

    int clicks = 0, dbl = 0;
    QPoint down;
    // Starts as a button that no step here presses, so the later value must come from the handler.
    TMouseButton button = mbMiddle;
    c->OnClick = [&](TObject *sender) {
        EXPECT_EQ(sender, c);
        ++clicks;
    };
    c->OnDblClick = [&](TObject *) { ++dbl; };
    c->OnMouseDown = [&](TObject *, TMouseButton b, TShiftState, int x, int y) {
        button = b;
        down = QPoint(x, y);
    };
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button, mbLeft);
    EXPECT_EQ(down, QPoint(5, 6));

    // Pressed inside, released outside: no click.
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The control is 50 by 40, so this point lies outside it although the release is still sent to
    // it.
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
    EXPECT_EQ(clicks, 1);
    // The right button does not click.
    QTest::mouseClick(c, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // The press itself is still reported for the right button, only the click is left out.
    EXPECT_EQ(button, mbRight);

    QTest::mouseDClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(dbl, 1);

    int enters = 0, leaves = 0;
    c->OnMouseEnter = [&](TObject *) { ++enters; };
    c->OnMouseLeave = [&](TObject *) { ++leaves; };
    // Enter and leave are sent by hand, so the result does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(c, &enter);
    EXPECT_TRUE(c->MouseInClient());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(c, &leave);
    EXPECT_FALSE(c->MouseInClient());
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
}

TEST(Controls, OwnerAndParentAreSeparate)
{
    auto *owner = new TForm(nullptr);
    auto *host = new TForm(nullptr);
    auto *panel = new TCustomControl(owner);
    panel->SetParent(host);
    auto *button = new TCustomControl(owner);
    button->SetParent(panel);
    // Becomes null when the object is destroyed, which makes it possible to ask about a control
    // somebody else has freed.
    QPointer<TCustomControl> watch(button);

    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(host->ComponentCount(), 0);
    EXPECT_EQ(host->ControlCount(), 1);
    EXPECT_EQ(panel->Controls(0), button);
    // Found by going up through the parents, so the owner plays no part.
    EXPECT_EQ(GetParentForm(button), host);

    // Freeing the parent frees the children whoever owns them, and the owner forgets them.
    delete panel;
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(owner->ComponentCount(), 0);
    EXPECT_EQ(host->ControlCount(), 0);

    // Freeing the owner frees what it owns, wherever it is shown.
    auto *label = new TCustomControl(owner);
    label->SetParent(host);
    QPointer<TCustomControl> watchLabel(label);
    delete owner;
    EXPECT_TRUE(watchLabel.isNull());
    EXPECT_EQ(host->ControlCount(), 0);
    // The label has already left the host's list, so the host does not free it a second time.
    delete host;
}

TEST(Controls, FontAndColorFollowTheParentUntilSet)
{
    TPanelish panel(nullptr);
    auto *c = new TCustomControl(&panel);
    c->SetParent(&panel);
    panel.Font()->SetSize(14);
    EXPECT_TRUE(c->ParentFont());
    EXPECT_EQ(c->Font()->Size(), 14);
    // A change to the control's own font ends the following, so the parent's later 20 does not
    // reach it.
    c->Font()->SetSize(9);
    EXPECT_FALSE(c->ParentFont());
    panel.Font()->SetSize(20);
    EXPECT_EQ(c->Font()->Size(), 9);
    c->SetParentFont(true);
    // Following again takes over the parent's present size at once, not only its next change.
    EXPECT_EQ(c->Font()->Size(), 20);

    panel.SetColor(clRed);
    EXPECT_TRUE(c->ParentColor());
    EXPECT_EQ(c->Color(), clRed);
    c->SetColor(clLime);
    EXPECT_FALSE(c->ParentColor());
    panel.SetColor(clBlue);
    EXPECT_EQ(c->Color(), clLime);
}

TEST(Controls, GraphicControlPaintsOverItsParent)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 60, 40);
    form.SetColor(clRed);
    auto *box = new TBox(&form);
    box->SetParent(&form);
    box->SetBounds(10, 10, 8, 8);
    form.Show();
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);

    const QImage image = form.grab().toImage();
    EXPECT_GT(box->paints, 0);
    // The box stands at 10, 10 and paints 2 by 2, so pixels 10 and 11 are blue. Pixel 15 is inside
    // the box but was not painted.
    EXPECT_EQ(QColor(image.pixel(10, 10)), QColor(Qt::blue)); // painted by the box
    EXPECT_EQ(QColor(image.pixel(11, 11)), QColor(Qt::blue));
    EXPECT_EQ(QColor(image.pixel(15, 15)), QColor(Qt::red)); // the parent shows through
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::red));
}

// The paint scope binds the canvas for one paint, at the client origin, and releases it
// after, also when Paint throws; the error goes to the application and the next paint works.
TEST(Controls, PaintReleasesTheCanvasAlsoWhenPaintThrows)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 60, 40);
    form.SetColor(clRed);
    auto *graphic = new TFailingPaint<TGraphicControl>(&form);
    auto *windowed = new TFailingPaint<TCustomControl>(&form);
    // The two pointers have different types, so the list needs its element type spelled out.
    for (TControl *c : std::initializer_list<TControl *>{graphic, windowed})
        c->SetParent(&form);
    graphic->SetBounds(10, 10, 8, 8);
    windowed->SetBounds(30, 10, 8, 8);
    form.Show();
    TApplicationEvents events(nullptr);
    QStringList errors;
    events.OnException = [&](TObject *, const Exception &e) { errors << e.Message(); };
    // The failing pass comes first, so the second one shows that a canvas can be bound again after
    // an error.
    for (bool fail : {true, false}) {
        graphic->fail = windowed->fail = fail;
        const QImage image = form.grab().toImage();
        EXPECT_EQ(QColor(image.pixel(11, 11)), QColor(Qt::blue)) << fail;
        EXPECT_EQ(QColor(image.pixel(31, 11)), QColor(Qt::blue)) << fail;
        // Inside the second control, which starts at 30, 10, but past its mark, so the red of the
        // form is expected.
        EXPECT_EQ(QColor(image.pixel(33, 13)), QColor(Qt::red)) << fail;
        EXPECT_TRUE(graphic->boundWhilePainting);
        EXPECT_TRUE(windowed->boundWhilePainting);
        EXPECT_FALSE(graphic->Canvas()->HandleAllocated()) << fail;
        EXPECT_FALSE(windowed->Canvas()->HandleAllocated()) << fail;
    }
    // One error from each control, both from the failing pass.
    EXPECT_EQ(errors, QStringList({QStringLiteral("paint failed"), QStringLiteral("paint failed")}));
}

TEST(Controls, FocusTabOrderAndHandles)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto *a = new TCustomControl(&form);
    auto *b = new TCustomControl(&form);
    a->SetParent(&form);
    b->SetParent(&form);
    a->SetTabStop(true);
    b->SetTabStop(true);
    EXPECT_EQ(a->TabOrder(), 0);
    EXPECT_EQ(b->TabOrder(), 1);
    // Moving b to the front shifts a up by one, so the numbers stay without gaps or repeats.
    b->SetTabOrder(0);
    EXPECT_EQ(b->TabOrder(), 0);
    EXPECT_EQ(a->TabOrder(), 1);

    EXPECT_FALSE(a->CanFocus()); // the form is not shown yet
    // Asking for the focus when it cannot be taken is an error and not silently ignored, so
    // callers should test CanFocus first.
    EXPECT_THROW(a->SetFocus(), EInvalidOperation);
    EXPECT_FALSE(a->HandleAllocated());

    form.Show();
    // The window system activates a window some time after Show, and the focus checks below need
    // it active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(a->HandleAllocated());
    a->SetFocus();
    EXPECT_TRUE(a->Focused());
    EXPECT_EQ(form.ActiveControl(), a);
    a->Hide();
    EXPECT_THROW(a->SetFocus(), EInvalidOperation);
    a->Show();
    a->SetEnabled(false);
    EXPECT_FALSE(a->CanFocus());
}

TEST(Controls, EnterAndExitFollowTheFocusThroughContainers)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    QStringList log;
    auto make = [&](TWinControl *parent, const QString &name) {
        auto *c = new TCustomControl(&form);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(0, 0, 50, 20);
        c->SetTabStop(true);
        // The pointer is captured by value because the local variable is gone when the handler
        // runs. The log outlives the calls and is captured by reference.
        c->OnEnter = [&log, c](TObject *) { log << "enter " + c->Name(); };
        c->OnExit = [&log, c](TObject *) { log << "exit " + c->Name(); };
        return c;
    };
    TCustomControl *panel = make(&form, "panel");
    panel->SetBounds(0, 0, 200, 100);
    // The panel cannot be reached by Tab, yet it still gets enter and exit on behalf of its
    // children.
    panel->SetTabStop(false);
    TCustomControl *one = make(panel, "one");
    TCustomControl *two = make(panel, "two");
    TCustomControl *outside = make(&form, "outside");
    outside->SetTop(150);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    one->SetFocus();
    two->SetFocus();
    outside->SetFocus();
    // Going in runs from the outside to the inside, going out the other way. Between one and two
    // the focus stays within the panel, so the panel hears nothing.
    EXPECT_EQ(log, QStringList({"enter panel", "enter one", "exit one", "enter two", "exit two", "exit panel",
                                "enter outside"}));
}

TEST(Controls, PopupMenuShowsAndIsForgottenWhenFreed)
{
    TForm form(nullptr);
    auto *c = new TCustomControl(&form);
    c->SetParent(&form);
    auto *menu = new TMenuStub(&form);
    c->SetPopupMenu(menu);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 2), QPoint(31, 42));
    QCoreApplication::sendEvent(c, &e);
    EXPECT_EQ(menu->shown, 1);
    // The menu gets the global position of the event, not the position inside the control.
    EXPECT_EQ(menu->at, QPoint(31, 42));
    EXPECT_EQ(menu->PopupComponent(), c);
    delete menu;
    // Control and menu hold no ownership of each other, so the control has to drop its pointer
    // when the menu goes, or it would be left dangling.
    EXPECT_EQ(c->PopupMenu(), nullptr);
}

TEST(Controls, MessagesAndControlAtPos)
{
    struct TEcho : TCustomControl
    {
        using TCustomControl::TCustomControl;
        void Dispatch(TMessage &m) override { m.Result = LRESULT(m.Msg + m.WParam); }
    };
    TEcho echo(nullptr);
    EXPECT_EQ(echo.Perform(WM_USER + 3, 2), LRESULT(WM_USER + 5));
    // Without a WParam the sum is the message number itself.
    EXPECT_EQ(SendMessage(&echo, 0x2423), LRESULT(0x2423));
    // Measuring text needs no paint in progress.
    EXPECT_GT(echo.Canvas()->TextWidth("Quillon"), 0);

    TPanelish panel(nullptr);
    panel.SetBounds(0, 0, 100, 100);
    TControl *back = child(&panel, alNone, 50, 50, 0, 0);
    TControl *front = child(&panel, alNone, 50, 50, 25, 25);
    // The two overlap from 25 to 50, and where they do, the one on top is found.
    EXPECT_EQ(panel.ControlAtPos(TPoint(30, 30)), front);
    EXPECT_EQ(panel.ControlAtPos(TPoint(10, 10)), back);
    back->BringToFront();
    EXPECT_EQ(panel.ControlAtPos(TPoint(30, 30)), back);
    // The list runs from back to front, so bringing a control to the front moves it to the last
    // index.
    EXPECT_EQ(panel.Controls(1), back);
    EXPECT_EQ(panel.ControlAtPos(TPoint(90, 90)), nullptr);
}
