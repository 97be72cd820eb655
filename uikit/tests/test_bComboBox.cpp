// The skinned combo box: frame and arrow pixels, the text area the frame leaves alone,
// items with objects, and the events of keys and mouse.

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bComboBox.h"
#include "LustrelKit/bForm.h"

#include "kit_test_util.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a shown form with a combo box of three items, in the style the combo box starts
// with. The handlers write a word per event into one list, so a test can check which events came
// and in what order, and clears the list between steps.
struct ComboFixture : ::testing::Test
{
    std::unique_ptr<TLustrelForm> form;
    TLustrelComboBox *combo = nullptr;
    QStringList events;

    void SetUp() override
    {
        form = std::make_unique<TLustrelForm>(nullptr);
        form->SetBounds(0, 0, 320, 200);
        combo = new TLustrelComboBox(form.get());
        combo->SetParent(form.get());
        combo->SetBounds(20, 30, 160, 22);
        combo->OnChange = [this](TObject *) { events << "change"; };
        combo->OnSelect = [this](TObject *) { events << "select"; };
        combo->OnClick = [this](TObject *) { events << "click"; };
        combo->OnDropDown = [this](TObject *) { events << "dropdown"; };
        combo->OnCloseUp = [this](TObject *) { events << "closeup"; };
        combo->OnKeyDown = [this](TObject *, quint16 &key, TShiftState) {
            // The number is the virtual key code, so the Down key is logged as "key40". The key
            // comes by reference, which lets a handler change it.
            events << QStringLiteral("key%1").arg(key);
        };
        combo->Items()->Add("alpha");
        combo->Items()->Add("beta");
        combo->Items()->Add("gamma");
        form->Show();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // form that was not shown.
        ASSERT_TRUE(kittest::waitFor([&] { return form->isVisible(); }));
    }
    void TearDown() override
    {
        // An open list is closed while the combo box still exists. After that the form is deleted
        // and takes the combo box, which it owns, along.
        if (combo && combo->DroppedDown())
            combo->SetDroppedDown(false);
        form.reset();
    }
    // Keys reach the combo box only in an active window, hence the activation first. A failed wait
    // ends just this helper; the calling test records the failure and goes on.
    void focusCombo()
    {
        form->activateWindow();
        combo->SetFocus();
        ASSERT_TRUE(kittest::waitFor([&] { return combo->Focused(); }));
    }
    // Where simulated keys have to go. The editable style has an inner edit that holds the focus;
    // without one, the combo widget takes the keys itself. Ask again after a style change, as the
    // answer can differ.
    QWidget *keyTarget() const
    {
        return combo->EditWidget() ? static_cast<QWidget *>(combo->EditWidget()) : combo->ComboWidget();
    }
};

} // namespace

TEST(bComboBox, Defaults)
{
    // Built without owner or parent, so these are the values of the constructor alone.
    TLustrelComboBox c(nullptr);
    EXPECT_TRUE(c.AutoComplete());
    EXPECT_FALSE(c.AutoDropDown());
    EXPECT_FALSE(c.AutoCloseUp());
    EXPECT_EQ(c.Style(), csDropDown);
    EXPECT_EQ(c.CharCase(), ecNormal);
    EXPECT_EQ(c.DropDownCount(), 8);
    EXPECT_EQ(c.ItemIndex(), -1);
    EXPECT_EQ(c.MaxLength(), 0);
    EXPECT_FALSE(c.Sorted());
    EXPECT_TRUE(c.TabStop());
    EXPECT_EQ(c.Color(), clWhite);
    EXPECT_EQ(c.Width(), 145);
    EXPECT_EQ(c.Height(), 21);
    EXPECT_EQ(c.BevelKind(), bkNone);
    // The drop-down count has to reach the Qt widget too, as that is what limits the height of the
    // list.
    EXPECT_EQ(c.ComboWidget()->maxVisibleItems(), 8);
}

TEST_F(ComboFixture, FlatArrowGreyWhenDisabled)
{
    const TRect b = combo->ButtonRect();
    // For the 160 by 22 control this is 142, 4, 157, 18. The sample points below are offsets from
    // its top left corner: (150, 10) lies in the arrow, (150, 14) under its tip and (144, 10) to
    // its left.
    EXPECT_EQ(b, TRect(160 - 18, 4, 160 - 3, 22 - 4));
    QImage img = kittest::shot(combo);
    EXPECT_EQ(kittest::pixel(img, b.Left + 8, b.Top + 6), TColor(0xAAAAAA)); // inside the triangle
    EXPECT_EQ(kittest::pixel(img, b.Left, b.Top + 3), TColor(0xCCCCCC));     // the line on its left
    EXPECT_EQ(kittest::pixel(img, b.Left + 8, b.Top + 10), clWhite);         // below the tip
    EXPECT_EQ(kittest::pixel(img, b.Left + 2, b.Top + 6), clWhite);          // beside it
    combo->SetEnabled(false);
    QCoreApplication::processEvents();
    img = kittest::shot(combo);
    EXPECT_EQ(kittest::pixel(img, b.Left + 8, b.Top + 6), TColor(0xCCCCCC));
    // The frame's corner shows the form behind it, not the control's colour.
    EXPECT_NE(kittest::pixel(img, 0, 0), clWhite);
}

TEST_F(ComboFixture, TextAreaIsNeverCoveredByTheFrame)
{
    // An owner-drawn list paints the whole edit area red: every pixel of the text area
    // stays red and the frame starts right outside it.
    struct Red : TLustrelComboBox
    {
        using TLustrelComboBox::TLustrelComboBox;
        // Ignores item and state and fills the whole rectangle it is given, so the picture shows
        // how far an item's painting reaches and whether the frame is drawn over it.
        void DrawItem(int, const TRect &r, TOwnerDrawState) override
        {
            Canvas()->Brush()->SetColor(clRed);
            Canvas()->FillRect(r);
        }
    };
    auto *red = new Red(form.get());
    red->SetParent(form.get());
    red->SetStyle(csOwnerDrawFixed);
    red->SetBounds(20, 80, 200, 24);
    red->Items()->Add("x");
    red->SetItemIndex(0);
    QCoreApplication::processEvents();
    const QImage img = kittest::shot(red);
    const TRect t = red->TextRect();
    // 4, 4, 178, 20 for this size. Right and bottom are exclusive, so the loops stop before them
    // and cover 174 by 16 pixels, and t.Right is the first column outside.
    EXPECT_EQ(t, TRect(4, 4, 200 - 22, 24 - 4));
    int notRed = 0;
    for (int y = t.Top; y < t.Bottom; ++y)
        for (int x = t.Left; x < t.Right; ++x)
            notRed += kittest::pixel(img, x, y) != clRed;
    EXPECT_EQ(notRed, 0);
    EXPECT_EQ(kittest::pixel(img, t.Right, 10), clWhite); // the frame's fill beside it
    EXPECT_NE(kittest::pixel(img, t.Left - 1, 10), clRed);
    EXPECT_NE(kittest::pixel(img, 10, t.Top - 1), clRed);
    EXPECT_NE(kittest::pixel(img, 10, t.Bottom), clRed);

    // The editable style's edit sits exactly on the text area.
    combo->SetStyle(csDropDown);
    // A null edit would crash the next line, so the test stops here if the style has none.
    ASSERT_NE(combo->EditWidget(), nullptr);
    EXPECT_EQ(TRect::FromQRect(combo->EditWidget()->geometry()), combo->TextRect());
}

TEST_F(ComboFixture, ItemsKeepObjectsAndSelection)
{
    combo->SetStyle(csDropDownList);
    EXPECT_EQ(combo->ItemIndex(), -1); // items added, nothing selected
    EXPECT_EQ(combo->Text(), "");
    // Used only for its address, to see that an object stays with its string. It is a local
    // variable, so the list must not delete it.
    TStringList tag;
    combo->Items()->AddObject("delta", &tag);
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Text(), "beta");
    // An item inserted before the selection keeps the same item selected.
    combo->Items()->Insert(0, "aaa");
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "beta");
    // Sorting moves delta to index 3, and its object has to move with it; the selection stays on
    // beta.
    combo->SetSorted(true);
    EXPECT_EQ(combo->Items()->toQStringList(), QStringList({"aaa", "alpha", "beta", "delta", "gamma"}));
    EXPECT_EQ(combo->Items()->Objects(3), &tag);
    EXPECT_EQ(combo->Text(), "beta");
    // In a drop-down list the text picks an item, ignoring case.
    combo->SetText("GAMMA");
    EXPECT_EQ(combo->ItemIndex(), 4);
    EXPECT_EQ(combo->Text(), "gamma");
    // A text that matches no item is ignored in this style, and gamma at index 4 stays selected.
    combo->SetText("nothing like it");
    EXPECT_EQ(combo->ItemIndex(), 4);
    // Deleting the selected item leaves nothing selected.
    combo->Items()->Delete(4);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    // An index past the end leaves nothing selected and raises no error.
    combo->SetItemIndex(17);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_TRUE(events.isEmpty()) << events.join(' ').toStdString(); // no user events from code
}

TEST_F(ComboFixture, KeysSelectDropAndClose)
{
    combo->SetStyle(csDropDownList);
    focusCombo();
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 0);
    // The full order for one key: the key handler first, before the selection moves, then click,
    // change and select. From no selection, Down goes to the first item.
    EXPECT_EQ(events, QStringList({"key40", "click", "change", "select"}));
    events.clear();
    QTest::keyClick(keyTarget(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(kittest::waitFor([&] { return combo->DroppedDown(); }));
    EXPECT_TRUE(events.contains("dropdown"));
    events.clear();
    // While the list is open the keys go to its view, not to the combo box.
    QWidget *list = combo->ComboWidget()->view();
    // Down moves only the highlight to beta. The choice is made on closing, so Escape leaves alpha
    // selected and no change is reported.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_TRUE(kittest::waitFor([&] { return !combo->DroppedDown(); }));
    EXPECT_EQ(combo->ItemIndex(), 0); // Escape keeps the old choice
    EXPECT_TRUE(events.contains("closeup"));
    EXPECT_FALSE(events.contains("change"));
    events.clear();
    QTest::keyClick(keyTarget(), Qt::Key_F4);
    ASSERT_TRUE(kittest::waitFor([&] { return combo->DroppedDown(); }));
    // The highlight starts again from alpha, the current item, so one Down and Return pick beta at
    // index 1.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(kittest::waitFor([&] { return !combo->DroppedDown(); }));
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "beta");
    EXPECT_TRUE(events.contains("change"));
    EXPECT_TRUE(events.contains("select"));
    // A key handler can take a key away from the combo box.
    combo->OnKeyDown = [](TObject *, quint16 &key, TShiftState) { key = 0; };
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 1);
}

TEST_F(ComboFixture, AutoCloseUpPicksWithTheKeys)
{
    combo->SetStyle(csDropDownList);
    combo->SetAutoCloseUp(true);
    combo->SetItemIndex(0);
    focusCombo();
    combo->SetDroppedDown(true);
    ASSERT_TRUE(kittest::waitFor([&] { return combo->DroppedDown(); }));
    // A single Down both picks beta and closes the list, with no Return needed, unlike the default
    // behaviour in KeysSelectDropAndClose.
    QTest::keyClick(combo->ComboWidget()->view(), Qt::Key_Down);
    ASSERT_TRUE(kittest::waitFor([&] { return !combo->DroppedDown(); }));
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_TRUE(events.contains("select"));
}

TEST_F(ComboFixture, TypingInTheEditableStyle)
{
    combo->SetCharCase(ecUpperCase);
    combo->SetMaxLength(6);
    focusCombo();
    QTest::keyClicks(keyTarget(), "gam");
    // Only the first three letters are compared, because automatic completion is still on and may
    // have added the rest of an item.
    EXPECT_EQ(combo->EditWidget()->text().left(3), "GAM");
    EXPECT_TRUE(combo->Text().startsWith("GAM"));
    EXPECT_GE(events.count("change"), 3);
    // Completion is off from here, so the text holds just what was typed: nine letters are cut to
    // six, and "BETAMA" matches no item.
    combo->SetAutoComplete(false);
    combo->SetText("");
    QTest::keyClicks(keyTarget(), "betamaxxx");
    EXPECT_EQ(combo->Text(), "BETAMA"); // six at most
    EXPECT_EQ(combo->ItemIndex(), -1);
    // The exact spelling of an item selects it.
    combo->SetCharCase(ecNormal);
    combo->SetText("");
    QTest::keyClicks(keyTarget(), "beta");
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "beta");
}

TEST_F(ComboFixture, AutoCompleteAndAutoDropDown)
{
    combo->SetAutoDropDown(true);
    focusCombo();
    QTest::keyClicks(keyTarget(), "ga");
    ASSERT_TRUE(kittest::waitFor([&] { return combo->DroppedDown(); }));
    // Typing goes on into the edit while the list is open.
    QTest::keyClick(combo->ComboWidget()->view(), Qt::Key_M);
    EXPECT_TRUE(combo->EditWidget()->text().startsWith("gam")) << combo->EditWidget()->text().toStdString();
    combo->SetDroppedDown(false);
}

TEST_F(ComboFixture, MouseOpensTheListAndPicks)
{
    // The list ignores a release within a double-click time of opening.
    const int interval = QApplication::doubleClickInterval();
    QApplication::setDoubleClickInterval(0);
    const TRect b = combo->ButtonRect();
    QTest::mouseClick(combo->ComboWidget(), Qt::LeftButton, {}, QPoint(b.Left + 7, b.Top + 6));
    ASSERT_TRUE(kittest::waitFor([&] { return combo->DroppedDown(); }));
    EXPECT_EQ(events.first(), "dropdown");
    QAbstractItemView *view = combo->ComboWidget()->view();
    // Lets the opened list finish its layout, as the click position is taken from the item's
    // rectangle. That rectangle is in viewport coordinates, so the click goes to the viewport.
    QCoreApplication::processEvents();
    const QRect item = view->visualRect(view->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_TRUE(kittest::waitFor([&] { return !combo->DroppedDown(); }));
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->Text(), "gamma");
    EXPECT_TRUE(events.contains("select"));
    EXPECT_TRUE(events.contains("closeup"));
    QApplication::setDoubleClickInterval(interval);
}

TEST_F(ComboFixture, EnterReachesTheDefaultButton)
{
    auto *ok = new TLustrelButton(form.get());
    ok->SetParent(form.get());
    ok->SetBounds(200, 30, 75, 25);
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject *) { ++clicks; };
    // The combo box must let Return through in both styles, one click each. Focus and key target
    // are taken anew in each round because the style decides whether there is an inner edit.
    for (TComboBoxStyle style : {csDropDown, csDropDownList}) {
        combo->SetStyle(style);
        focusCombo();
        QTest::keyClick(keyTarget(), Qt::Key_Return);
    }
    EXPECT_EQ(clicks, 2);
}
