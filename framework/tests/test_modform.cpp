/*
 * Exercises how a dialog ties itself to another window: which window it attaches to, how
 * activating that window brings the dialog back, and what becomes of the window's hook once the
 * dialog is deleted. The tests read and set the hook directly, so they can stand in for components
 * that came before or after the dialog. The last test covers a form that frees itself when closed.
 */
#include "qlnlib/modForm.h"
#include "qlnlib/tabfrm.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives false if the window is not exposed within Qt's default time. Callers assert on it, since
// the activation checks that follow need a window on screen.
bool showAndExpose(TForm *f)
{
    f->Show();
    return QTest::qWaitForWindowExposed(f);
}

} // namespace

TEST(ModFrm, ActivatingTheOwnerBringsTheDialogBack)
{
    TForm owner(nullptr);
    auto *dialog = new TModFrm(&owner);
    EXPECT_EQ(dialog->AttachedWindow(), &owner);
    EXPECT_EQ(dialog->ClientWidth(), 322);
    ASSERT_TRUE(showAndExpose(&owner));
    ASSERT_TRUE(showAndExpose(dialog));
    // The user clicks the owner: the window system activates it, the dialog comes back.
    owner.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 2000));
    delete dialog;
    // Restored: the owner can be active again.
    owner.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &owner; }, 2000));
}

TEST(ModFrm, RestoresThePreviousHandlingOnlyWhenNothingReplacedIt)
{
    TForm owner(nullptr);
    QObject earlier;
    qln::setCurrentWindowHook(&owner, &earlier);

    auto *first = new TModFrm(&owner);
    QObject *firstHook = qln::currentWindowHook(&owner);
    EXPECT_NE(firstHook, &earlier);
    delete first; // nothing replaced it: the earlier handling is back
    EXPECT_EQ(qln::currentWindowHook(&owner), &earlier);

    auto *second = new TModFrm(&owner);
    QObject later; // another component subclasses the window after the dialog
    qln::setCurrentWindowHook(&owner, &later);
    delete second;
    EXPECT_EQ(qln::currentWindowHook(&owner), &later);
    // Locals are destroyed in reverse order, so later and earlier go before owner. Emptying the
    // hook first keeps it from naming either of them while owner is torn down.
    qln::setCurrentWindowHook(&owner, nullptr);
}

TEST(ModFrm, OwnerThatIsNoFormAttachesNothing)
{
    TComponent owner(nullptr);
    TModFrm dialog(&owner);
    EXPECT_EQ(dialog.AttachedWindow(), nullptr);
}

TEST(ModForm2, AttachesToTheWindowActiveBeforeIt)
{
    TForm active(nullptr);
    ASSERT_TRUE(showAndExpose(&active));
    active.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &active; }, 2000));
    // With no owner given, the attached window can only come from the active one, so the wait
    // above must succeed first.
    TModForm2 dialog(nullptr);
    EXPECT_EQ(dialog.AttachedWindow(), &active);
}

TEST(TabForm, ClosingFreesTheWindow)
{
    // QPointer turns null when its object is destroyed, which lets the wait below see the form go.
    QPointer<TTabForm> form = new TTabForm(nullptr);
    EXPECT_EQ(form->ClientWidth(), 696);
    EXPECT_EQ(form->ClientHeight(), 480);
    ASSERT_TRUE(showAndExpose(form));
    form->Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 2000));
}
