// A keyboard user on a form of kit controls: Tab reaches every control that takes input,
// in order, and each one is used with its keys alone.

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bEdit.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bListView.h"
#include "LustrelKit/bSpecialButtons.h"
#include "LustrelKit/bToolbarEx.h"
#include "LustrelKit/bTreeView.h"
#include "LustrelKit/bWebLink.h"

#include "kit_test_util.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using kittest::waitFor;

namespace {

template <typename T>
T *put(TComponent *owner, TWinControl *parent, int x, int y, int w, int h, const QString &caption = QString())
{
    auto *c = new T(owner);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    if (!caption.isNull())
        c->SetCaption(caption);
    return c;
}

// The control the keyboard focus is in (a control's inner view counts as the control).
QWidget *focusedControl(const std::vector<QWidget *> &controls)
{
    QWidget *f = QApplication::focusWidget();
    for (QWidget *c : controls)
        if (f && (f == c || c->isAncestorOf(f)))
            return c;
    return f;
}

} // namespace

TEST(Keyboard, TabReachesEveryControlAndItsKeysWork)
{
    TLustrelForm form(nullptr);
    form.SetBounds(0, 0, 520, 420);
    auto *bar = put<TLustrelToolbarEx>(&form, &form, 0, 0, 520, 34);
    bar->DisableAlign();
    auto *print = put<TLustrelToolButton>(&form, bar, 0, 0, 60, 24, QStringLiteral("Print"));
    auto *save = put<TLustrelToolButton>(&form, bar, 70, 0, 60, 24, QStringLiteral("Save as..."));
    bar->EnableAlign();
    auto *edit = put<TLustrelEdit>(&form, &form, 10, 50, 150, 21);
    auto *check = put<TLustrelCheckBox>(&form, &form, 10, 80, 150, 17, QStringLiteral("&Remember me"));
    check->SetTabStop(true); // as the designed windows set it; the class default is off
    auto *r1 = put<TLustrelRadio>(&form, &form, 10, 100, 100, 17, QStringLiteral("&Fast"));
    auto *r2 = put<TLustrelRadio>(&form, &form, 10, 118, 100, 17, QStringLiteral("&SSL"));
    auto *r3 = put<TLustrelRadio>(&form, &form, 10, 136, 100, 17, QStringLiteral("&Other"));
    r1->SetChecked(true);
    auto *link = put<TLustrelWebLink>(&form, &form, 10, 160, 120, 14, QStringLiteral("Login instructions"));
    link->SetURL(QStringLiteral("https://example.org/help"));
    auto *tree = put<TLustrelTreeView>(&form, &form, 10, 180, 200, 100);
    tree->Items()->Add(nullptr, QStringLiteral("One"));
    tree->Items()->Add(nullptr, QStringLiteral("Two"));
    auto *list = put<TLustrelListView>(&form, &form, 220, 180, 200, 100);
    list->SetViewStyle(vsReport);
    list->Columns()->Add()->SetCaption(QStringLiteral("Name"));
    list->Items()->Add()->SetCaption(QStringLiteral("First"));
    list->Items()->Add()->SetCaption(QStringLiteral("Second"));
    auto *ok = put<TLustrelButton>(&form, &form, 420, 380, 75, 25, QStringLiteral("OK"));
    int opened = 0, clicks = 0, saves = 0;
    link->OnOpenLink = [&](TObject *, const QString &, bool, bool &Allow) {
        ++opened;
        Allow = false; // nothing starts a browser in a test
    };
    ok->OnClick = [&](TObject *) { ++clicks; };
    save->OnClick = [&](TObject *) { ++saves; };
    form.Show();
    form.activateWindow();
    ASSERT_TRUE(waitFor([&] { return form.isActiveWindow(); }));

    const std::vector<QWidget *> controls = {bar, edit, check, r1, r2, r3, link, tree, list, ok};
    bar->SetFocus();
    ASSERT_TRUE(waitFor([&] { return bar->hasFocus(); }));
    // Tab order: the panel, the edit, the check box, the checked radio, the link, the
    // tree, the list, the button; and round again
    const std::vector<QWidget *> order = {edit, check, r1, link, tree, list, ok, bar};
    for (QWidget *want : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focusedControl(controls), want) << want->metaObject()->className();
    }

    // the panel: arrows and Enter press a tool button
    EXPECT_EQ(bar->KeyboardButton(), print);
    QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Return);
    EXPECT_EQ(saves, 1);

    // the edit takes text
    edit->SetFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
    EXPECT_EQ(edit->Text().toStdString(), "demo");

    // Space toggles the check box; its accelerator does too, from anywhere on the form
    check->SetFocus();
    QTest::keyClick(check, Qt::Key_Space);
    EXPECT_TRUE(check->Checked());
    edit->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    EXPECT_FALSE(check->Checked());
    EXPECT_TRUE(check->Focused());

    // arrows walk the radio group and check as they go; the accelerator checks its radio
    r1->SetFocus();
    QTest::keyClick(r1, Qt::Key_Down);
    EXPECT_TRUE(r2->Focused());
    EXPECT_TRUE(r2->Checked());
    EXPECT_FALSE(r1->Checked());
    QTest::keyClick(r2, Qt::Key_Down);
    QTest::keyClick(r3, Qt::Key_Down); // wraps to the first
    EXPECT_TRUE(r1->Checked());
    QTest::keyClick(r1, Qt::Key_Up);
    EXPECT_TRUE(r3->Checked());
    QTest::keyClick(r3, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(r2->Checked());

    // Enter opens the link and does not press the default button
    ok->SetDefault(true);
    link->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitFor([&] { return link->hasFocus(); }));
    QTest::keyClick(link, Qt::Key_Return);
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(clicks, 0);

    // the views move with the arrows
    tree->SetFocus();
    tree->SetSelected(tree->Items()->Item(0));
    QTest::keyClick(tree->View(), Qt::Key_Down);
    EXPECT_EQ(tree->Selected(), tree->Items()->Item(1));
    list->SetFocus();
    list->SetItemIndex(0);
    QTest::keyClick(list->ReportView(), Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 1);
    // Enter in a view reaches the default button
    QTest::keyClick(list->ReportView(), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
}
