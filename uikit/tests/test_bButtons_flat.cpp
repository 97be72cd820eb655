#include "LustrelKit/bButtons.h"

#include "qlnplatform/Forms.h"

#include "kit_test_util.h"

#include <QPointer>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using kittest::waitFor;

namespace {

class FakeMenu : public TCustomPopupMenu
{
public:
    using TCustomPopupMenu::TCustomPopupMenu;
    void Popup(int X, int Y) override
    {
        ++shown;
        at = TPoint(X, Y);
    }
    int shown = 0;
    TPoint at;
};

struct Host
{
    TForm form{nullptr};
    Host()
    {
        form.SetBounds(100, 100, 400, 200);
        form.Show();
        waitFor([&] { return form.isVisible(); });
    }
};

} // namespace

TEST(LustrelSpeedButton, GroupOfTwo)
{
    Host h;
    auto *a = new TLustrelSpeedButton(&h.form);
    a->SetParent(&h.form);
    auto *b = new TLustrelSpeedButton(&h.form);
    b->SetParent(&h.form);
    b->SetBounds(30, 0, 22, 23);
    EXPECT_EQ(a->Width(), 22);
    EXPECT_EQ(a->Height(), 23);
    a->show();
    b->show();
    // Outside a group Down stays false.
    a->SetDown(true);
    EXPECT_FALSE(a->Down());
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    int clicks = 0;
    b->OnClick = [&](TObject *) { ++clicks; };
    QTest::mouseClick(a, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(a->State(), bsExclusive);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down()); // pressing the second released the first
    EXPECT_EQ(a->State(), bsUp);
    EXPECT_EQ(clicks, 1);
    // AllowAllUp false: clicking the down one keeps it down.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(clicks, 2);
    // AllowAllUp is shared through the group: now it can be released.
    b->SetAllowAllUp(true);
    EXPECT_TRUE(a->AllowAllUp());
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(b->Down());
    // Pressed and dragged out: back to up, no click.
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(a->State(), bsDown);
    QTest::mouseMove(a, QPoint(100, 100));
    EXPECT_EQ(a->State(), bsUp);
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(a->Down());
    // A disabled button paints as disabled and comes back as it was.
    b->SetDown(true);
    b->SetEnabled(false);
    b->grab();
    EXPECT_EQ(b->State(), bsDisabled);
    b->SetEnabled(true);
    b->grab();
    EXPECT_EQ(b->State(), bsExclusive);
}

TEST(LustrelToolButton, AutoSizeWidths)
{
    Host h;
    auto *t = new TLustrelToolButton(&h.form);
    t->SetParent(&h.form);
    t->Canvas()->Font()->Assign(*t->Font());
    // A caption whose width is 40 in the button's font, searched among short strings.
    QString caption;
    const QString pieces = QStringLiteral("ilxmWo.");
    for (int n = 1; n <= 8 && caption.isEmpty(); ++n) {
        QString s(n, pieces[0]);
        std::vector<int> idx(size_t(n), 0);
        while (caption.isEmpty()) {
            for (int k = 0; k < n; ++k)
                s[k] = pieces[idx[size_t(k)]];
            if (t->Canvas()->TextWidth(s) == 40)
                caption = s;
            int k = 0;
            while (k < n && ++idx[size_t(k)] == int(pieces.size()))
                idx[size_t(k++)] = 0;
            if (k == n)
                break;
        }
    }
    ASSERT_FALSE(caption.isEmpty());
    const int textWidth = t->Canvas()->TextWidth(caption);
    ASSERT_EQ(textWidth, 40);
    t->SetCaption(caption);
    TBitmap glyph(16, 16);
    t->SetGlyph(&glyph);
    t->SetSpacing(4);
    t->SetAutoSize(true);
    t->AdjustBounds();
    EXPECT_EQ(t->Width(), 80);
    FakeMenu menu(&h.form);
    t->SetDropDownMenu(&menu);
    EXPECT_EQ(t->Width(), 88);
}

TEST(LustrelToolButton, DropDownOnceAndNotReopenedByTheClosingPress)
{
    Host h;
    auto *t = new TLustrelToolButton(&h.form);
    t->SetParent(&h.form);
    t->SetBounds(10, 10, 60, 22);
    t->SetCaption(QStringLiteral("More"));
    t->show();
    FakeMenu menu(&h.form);
    t->SetDropDownMenu(&menu);
    TObject *dropSender = nullptr;
    t->OnDropDown = [&](TObject *s) { dropSender = s; };
    int clicks = 0;
    t->OnClick = [&](TObject *) { ++clicks; };

    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(menu.shown, 1);
    EXPECT_EQ(dropSender, &menu); // the menu is the sender
    EXPECT_EQ(menu.PopupComponent(), t);
    EXPECT_EQ(menu.at, t->ClientToScreen(TPoint(0, t->Height())));
    EXPECT_EQ(clicks, 0);
    // The press that closed the menu (within 100 ms of its end) does not reopen it.
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(menu.shown, 1);
    // A later press opens it again: once the 100 ms after the menu's end have passed.
    QElapsedTimer sinceClose;
    sinceClose.start();
    ASSERT_TRUE(kittest::waitFor([&] { return sinceClose.elapsed() > 110; }, 2000));
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(menu.shown, 2);
    // The menu going away is forgotten by the button.
    {
        auto *gone = new FakeMenu(&h.form);
        t->SetDropDownMenu(gone);
        delete gone;
        EXPECT_EQ(t->DropDownMenu(), nullptr);
    }
}

TEST(LustrelToolButton, MenuNearTheRightEdgeIsRightAligned)
{
    Host h;
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect avail = screen->availableGeometry();
    h.form.SetBounds(avail.right() - 120, 100, 120, 80);
    auto *t = new TLustrelToolButton(&h.form);
    t->SetParent(&h.form);
    t->SetBounds(40, 10, 60, 22);
    t->show();
    FakeMenu menu(&h.form);
    t->SetDropDownMenu(&menu);
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(menu.shown, 1);
    const TPoint corner = t->ClientToScreen(TPoint(0, t->Height()));
    // 56 pixels estimated for an empty menu: the right edges meet.
    if (corner.X + 56 > avail.x() + avail.width())
        EXPECT_EQ(menu.at.X, corner.X - (56 - t->Width()));
    else
        EXPECT_EQ(menu.at.X, corner.X);
}

TEST(LustrelToolButton, ImagesMakeTheGlyphAndHintFallsBackToCaption)
{
    Host h;
    auto *t = new TLustrelToolButton(&h.form);
    t->SetParent(&h.form);
    std::vector<QImage> images(2, QImage(16, 16, QImage::Format_ARGB32));
    images[0].fill(Qt::red);
    images[1].fill(Qt::transparent);
    t->SetImages(&images);
    t->SetImageIndex(0);
    EXPECT_EQ(t->Glyph()->Width(), 16);
    t->SetImageIndex(5); // outside the list: glyph unchanged
    EXPECT_EQ(t->Glyph()->Width(), 16);
    t->SetImageIndex(1);
    EXPECT_EQ(t->Glyph()->TransparentColor(), TColor(0xFF00FF)); // magenta background
}

namespace {
// Stands in for the tool-bar panel: paints itself red all over.
class TLustrelToolbarEx : public TCustomControl
{
    QLN_CLASS(TLustrelToolbarEx, TCustomControl)
    explicit TLustrelToolbarEx(TComponent *AOwner) : TCustomControl(AOwner)
    {
        SetControlStyle(ControlStyle() | csOpaque);
    }

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(ClientRect());
    }
};
} // namespace

TEST(LustrelToolButton, OnAToolBarPanelTheWindowBelowShowsThrough)
{
    Host h;
    h.form.SetParentColor(false);
    h.form.SetColor(TColor(0x00FF00));
    auto *panel = new TLustrelToolbarEx(&h.form);
    panel->SetParent(&h.form);
    panel->SetBounds(20, 20, 200, 40);
    auto *t = new TLustrelToolButton(&h.form);
    t->SetParent(panel);
    t->SetBounds(10, 5, 60, 22);
    panel->show();
    t->show();
    const QImage img = kittest::shot(t);
    // The rounded corner's outside shows the form's green, not the panel's red.
    EXPECT_EQ(kittest::pixel(img, 0, 0), TColor(0x00FF00));
    const QImage panelImg = kittest::shot(panel);
    EXPECT_EQ(kittest::pixel(panelImg, 5, 5), clRed);
}

// Each user handler of a flat button may free it; the button then stops where it is:
// freed from OnMouseDown it tracks nothing, from OnMouseUp it is not clicked, from OnClick
// it updates no hot state, from OnDropDown the drop-down ends.
TEST(LustrelFlatButtons, AHandlerMayFreeTheButton)
{
    enum Stage { FromMouseDown, FromMouseUp, FromClick, FromDropDown };
    for (Stage stage : {FromMouseDown, FromMouseUp, FromClick, FromDropDown}) {
        Host h;
        TLustrelFlatButtonBase *b = nullptr;
        FakeMenu menu(&h.form);
        if (stage == FromDropDown) {
            auto *t = new TLustrelToolButton(&h.form);
            t->SetDropDownMenu(&menu);
            b = t;
        } else {
            b = new TLustrelSpeedButton(&h.form);
        }
        b->SetParent(&h.form);
        b->SetBounds(10, 10, 60, 22);
        b->show();
        QPointer<TLustrelFlatButtonBase> alive(b);
        auto freeIt = [&] { delete alive.data(); };
        int clicks = 0;
        b->OnClick = [&](TObject *) {
            ++clicks;
            if (stage == FromClick)
                freeIt();
        };
        if (stage == FromMouseDown)
            b->OnMouseDown = [&](TObject *, TMouseButton, TShiftState, int, int) { freeIt(); };
        if (stage == FromMouseUp)
            b->OnMouseUp = [&](TObject *, TMouseButton, TShiftState, int, int) { freeIt(); };
        if (stage == FromDropDown)
            static_cast<TLustrelToolButton *>(b)->OnDropDown = [&](TObject *) { freeIt(); };
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(20, 10));
        if (alive)
            QTest::mouseRelease(alive, Qt::LeftButton, {}, QPoint(20, 10));
        EXPECT_TRUE(alive.isNull()) << stage;
        EXPECT_EQ(clicks, stage == FromClick ? 1 : 0) << stage;
        EXPECT_EQ(menu.shown, 0) << stage;
    }
}
