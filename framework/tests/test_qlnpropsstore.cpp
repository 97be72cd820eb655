/*
 * Checks how a window's placement is kept in the registry, by writing values, showing a form that
 * has a store attached, and comparing the form's geometry and the values left behind. Loading
 * happens when the form is shown; saving happens on close, or on destruction if the form was not
 * closed or has moved since. Handlers on the store count the loads and saves, which tells a
 * repeated save from a single one. Most scenarios use a registry key of their own, while the
 * read-only pair shares one between a parent process and its child.
 */
#include "qlnlib/qlnPropsStore.h"

#include "qlntest/child_process.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/Registry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>

namespace {

// Tests append a subkey and a closing backslash to this, which keeps one scenario's saved
// placement from being loaded by another.
const QString kBase = QStringLiteral("Software\\Quillon\\QLN Windows Client\\test\\");

// Creates the key if needed and touches just the listed values; others already under the key stay.
// The function must return void because ASSERT_TRUE leaves it with a plain return, which does not
// stop the calling test.
void writeValues(const QString &key, std::initializer_list<std::pair<const char *, int>> values)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (const auto &[name, value] : values)
        reg.WriteInteger(QString::fromLatin1(name), value);
}

// An empty result stands for a missing key or value, which keeps it apart from a stored 0 and
// makes a comparison with any number fail.
std::optional<int> readValue(const QString &key, const char *name)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(QString::fromLatin1(name)))
        return std::nullopt;
    return reg.ReadInteger(QString::fromLatin1(name));
}

bool keyExists(const QString &key)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    return reg.KeyExists(key);
}

// A form with a store, as the shell attaches one to a screen.
struct StoredForm
{
    // No destructor frees the form: each test deletes it at the moment it wants to examine. This
    // struct must outlive the form, since the save during destruction counts into it.
    TForm *form;
    TqlnPropsStore *store;
    int saves = 0;
    int loads = 0;
    explicit StoredForm(const QString &key)
    {
        form = new TForm(nullptr);
        // 200 by 100 is the designed size, expected again wherever a stored size must not be
        // applied.
        form->SetClientWidth(200);
        form->SetClientHeight(100);
        store = new TqlnPropsStore(form);
        store->SetRegistryKey(key);
        store->OnSaveProps = [this](TObject *sender, TRegistry *r, const QString &k) {
            EXPECT_EQ(sender, store);
            EXPECT_EQ(r->RootKey(), HKEY_CURRENT_USER);
            ++saves;
        };
        store->OnLoadProps = [this](TObject *, TRegistry *, const QString &) { ++loads; };
    }
    // The user closing the window (the window system's close request).
    void userClose() { static_cast<QWidget *>(form)->close(); }
    void show()
    {
        form->Show();
        // Waits for the window system to expose the window, so that later checks see a window that
        // is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
};

} // namespace

TEST(PropsStore, BorderAndPositionRulesDecideWhatIsRestored)
{
    // A sizeable border lets the stored size through and a designed position lets the stored
    // position through, independently. The "dialog" row keeps its width of 200 instead of 330 but
    // moves to Left 40; the "centred" row takes 330 but not 40.
    const struct
    {
        const char *key;
        TFormBorderStyle border;
        TPosition position;
        bool sizeRestored;
        bool positionRestored;
    } cases[] = {
        {"sizeable", bsSizeable, poDesigned, true, true},
        {"toolwin", bsSizeToolWin, poDesigned, true, true},
        {"dialog", bsDialog, poDesigned, false, true},
        {"single", bsSingle, poDesigned, false, true},
        {"centred", bsSizeable, poScreenCenter, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = kBase + c.key + "\\";
        writeValues(key, {{"WindowLeft", 40}, {"WindowTop", 30}, {"WindowWidth", 330},
                          {"WindowHeight", 220}, {"WindowState", 0}});
        StoredForm f(key);
        f.form->SetBorderStyle(c.border);
        f.form->SetPosition(c.position);
        // Differs from the stored 40 and 30, so finding those values later proves that the store
        // moved the form.
        f.form->SetLeft(5);
        f.form->SetTop(6);
        f.show();
        EXPECT_EQ(f.loads, 1);
        EXPECT_TRUE(f.store->Loaded());
        if (c.sizeRestored) {
            EXPECT_EQ(f.form->ClientWidth(), 330);
            EXPECT_EQ(f.form->ClientHeight(), 220);
        } else {
            EXPECT_EQ(f.form->ClientWidth(), 200);
            EXPECT_EQ(f.form->ClientHeight(), 100);
        }
        if (c.positionRestored) {
            EXPECT_EQ(f.form->Left(), 40);
            EXPECT_EQ(f.form->Top(), 30);
        } else {
            EXPECT_NE(f.form->Left(), 40);
        }
        delete f.form;
    }
}

TEST(PropsStore, CloseThenDestroySavesOnceUnlessMovedInBetween)
{
    {
        StoredForm f(kBase + "once\\");
        f.show();
        f.form->SetBounds(12, 34, 250, 150);
        // Lets pending move and resize events be delivered before the window closes.
        QApplication::processEvents();
        f.userClose();
        EXPECT_EQ(f.saves, 1);
        // Nothing moved since the close, so destruction must not save a second time.
        delete f.form;
        EXPECT_EQ(f.saves, 1);
        EXPECT_EQ(readValue(kBase + "once\\", "WindowLeft"), 12);
        EXPECT_EQ(readValue(kBase + "once\\", "WindowTop"), 34);
        EXPECT_EQ(readValue(kBase + "once\\", "WindowWidth"), 250);
        EXPECT_EQ(readValue(kBase + "once\\", "WindowState"), 0);
    }
    {
        StoredForm f(kBase + "twice\\");
        f.show();
        f.userClose();
        EXPECT_EQ(f.saves, 1);
        // Shown again and moved after the close: the destroy saves again.
        f.show();
        // The move is what makes the second save due; the registry must then hold 77 and not the
        // position from the close.
        f.form->SetLeft(77);
        QApplication::processEvents();
        delete f.form;
        EXPECT_EQ(f.saves, 2);
        EXPECT_EQ(readValue(kBase + "twice\\", "WindowLeft"), 77);
    }
    {
        // Destroyed while open: the destroy is the save.
        StoredForm f(kBase + "open\\");
        f.show();
        f.form->SetLeft(55);
        QApplication::processEvents();
        delete f.form;
        EXPECT_EQ(f.saves, 1);
        EXPECT_EQ(readValue(kBase + "open\\", "WindowLeft"), 55);
    }
}

TEST(PropsStore, StoreOwnedElsewhereSavesWhenItsFormGoes)
{
    // Owned by this component and not by the form, the store outlives the form and has to notice
    // its destruction through SetForm().
    TComponent owner(nullptr);
    auto *store = new TqlnPropsStore(&owner);
    store->SetRegistryKey(kBase + "foreign\\");
    int saves = 0;
    store->OnSaveProps = [&](TObject *, TRegistry *, const QString &) { ++saves; };
    auto *form = new TForm(nullptr);
    store->SetForm(form);
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->SetLeft(66);
    QApplication::processEvents();
    delete form;
    EXPECT_EQ(saves, 1);
    // The store must let go of the form, or it would keep a pointer to a deleted object.
    EXPECT_EQ(store->Form(), nullptr);
    EXPECT_EQ(readValue(kBase + "foreign\\", "WindowLeft"), 66);
}

TEST(PropsStore, FormNeverShownNeverWrites)
{
    StoredForm f(kBase + "never\\");
    // Without a show nothing was loaded, so neither the close request nor the destruction may
    // save, or even create the key.
    f.userClose();
    delete f.form;
    EXPECT_EQ(f.saves, 0);
    EXPECT_EQ(f.loads, 0);
    EXPECT_FALSE(keyExists(kBase + "never\\"));
}

TEST(PropsStore, MaximisedKeepsItsNormalPlacementAndMinimisedComesBackNormal)
{
    const QString key = kBase + "state\\";
    {
        StoredForm f(key);
        f.show();
        f.form->SetBounds(20, 25, 260, 160);
        QApplication::processEvents();
        // Maximised after the bounds were set, so the saved state is 2 while width 260 and left 20
        // still describe the normal window. Saving the maximised size would leave nothing to
        // restore down to.
        f.form->SetWindowState(wsMaximized);
        QApplication::processEvents();
        f.userClose();
        delete f.form;
    }
    EXPECT_EQ(readValue(key, "WindowState"), 2);
    EXPECT_EQ(readValue(key, "WindowWidth"), 260);
    EXPECT_EQ(readValue(key, "WindowLeft"), 20);
    {
        StoredForm f(key);
        f.show();
        EXPECT_EQ(f.form->WindowState(), wsMaximized);
        delete f.form;
    }
    // Replaces the state alone; the placement from the first block stays. State 1 is minimised,
    // and it must come back as normal so that the user sees the window.
    writeValues(key, {{"WindowState", 1}});
    {
        StoredForm f(key);
        f.show();
        EXPECT_EQ(f.form->WindowState(), wsNormal);
        delete f.form;
    }
}

TEST(PropsStore, LoadHandlerErrorLeavesTheStoreUnloaded)
{
    StoredForm f(kBase + "error\\");
    f.store->OnLoadProps = [](TObject *, TRegistry *, const QString &) {
        throw Exception("bad value");
    };
    // Called directly, without a show, so that the handler's exception reaches the test instead of
    // passing through the window code.
    EXPECT_THROW(f.store->DoLoad(), Exception);
    EXPECT_FALSE(f.store->Loaded());
    f.store->OnLoadProps = nullptr;
    // The failed attempt must not count as a load: the same store can try again and then reports
    // itself loaded.
    f.store->DoLoad();
    EXPECT_TRUE(f.store->Loaded());
    delete f.form;
}

TEST(PropsStore, RestoredWindowLandsOnAScreenAtAFittingSize)
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *key;
        // The INT_MIN and INT_MAX rows cover positions where adding a width or height could
        // overflow an int. In the last row, a work area ending at x = 1919 gives a left of 1914,
        // so just 6 of the 330 columns would be visible and the window has to move.
        int left, top, width, height;
        bool keptAsStored;
    } cases[] = {
        {"asStored", 40, 30, 330, 220, true},
        {"farRightBelow", 5000, 4000, 330, 220, false},
        {"farLeftAbove", -3000, -2000, 330, 220, false},
        {"intMin", INT_MIN, INT_MIN, 330, 220, false},
        {"intMax", INT_MAX, INT_MAX, INT_MAX, INT_MAX, false},
        {"negativeSize", 40, 30, -50, -20, false},
        {"zeroSize", 40, 30, 0, 0, false},
        {"largerThanScreen", 40, 30, 100000, 100000, false},
        {"justOffTheRight", work.right() - 5, 30, 330, 220, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = kBase + "placement\\" + c.key + "\\";
        writeValues(key, {{"WindowLeft", c.left}, {"WindowTop", c.top}, {"WindowWidth", c.width},
                          {"WindowHeight", c.height}, {"WindowState", 0}});
        StoredForm f(key);
        // Sets the fallback: a stored width of 0 or -50 is ignored and the form keeps these 200
        // pixels.
        f.form->SetBounds(10, 10, 200, 100);
        f.show();
        // The frame includes the title bar and borders, so the checks for reach and fit cover the
        // whole window and not just its client area.
        const QRect frame = f.form->frameGeometry();
        if (c.keptAsStored) {
            EXPECT_EQ(f.form->Left(), c.left);
            EXPECT_EQ(f.form->ClientWidth(), c.width);
        }
        // The title bar is on a screen, far enough in to take hold of the window.
        bool reachable = false;
        for (QScreen *s : QGuiApplication::screens()) {
            // Cuts the frame's top row of pixels with the screen's work area; without overlap the
            // width is 0. At least 32 pixels must remain, or the full width of a narrower frame,
            // so 6 visible pixels would not pass.
            const QRect strip = QRect(frame.left(), frame.top(), frame.width(), 1) &
                                s->availableGeometry();
            reachable = reachable || strip.width() >= std::min(frame.width(), 32);
        }
        EXPECT_TRUE(reachable) << frame.x() << "," << frame.y();
        EXPECT_GT(f.form->ClientWidth(), 0);
        EXPECT_GT(f.form->ClientHeight(), 0);
        EXPECT_LE(frame.width(), work.width());
        EXPECT_LE(frame.height(), work.height());
        if (c.width <= 0) {
            EXPECT_EQ(f.form->ClientWidth(), 200) << "a size of no size keeps the designed one";
        }
        // What goes back to the registry is where the window is, not what was stored.
        const int left = f.form->Left(), width = f.form->ClientWidth();
        delete f.form;
        EXPECT_EQ(readValue(key, "WindowLeft"), left);
        EXPECT_EQ(readValue(key, "WindowWidth"), width);
    }
}

TEST(PropsStore, FormLimitsWinOverTheStoredSize)
{
    const QString key = kBase + "limits\\";
    // Only the size is stored here, so loading also has to cope with missing position and state
    // values. Width 50 is raised to the minimum of 150, and height 5000 is cut to the maximum of
    // 180.
    writeValues(key, {{"WindowWidth", 50}, {"WindowHeight", 5000}});
    StoredForm f(key);
    // Limits have to be in place before the show, because that is when the stored size is applied.
    f.form->setMinimumWidth(150);
    f.form->setMaximumHeight(180);
    f.show();
    EXPECT_EQ(f.form->Width(), 150);
    EXPECT_EQ(f.form->Height(), 180);
    delete f.form;
}

// With a registry that cannot be written (QLN_REGISTRY_READONLY=1) and the key present,
// showing, closing and destroying a form raises nothing; the events still run.
TEST(PropsStore, ReadOnlyRegistryChild)
{
    // Runs only in the child process started by the next test, which supplies the environment
    // variable and the stored values.
    QLN_SKIP_UNLESS_CHILD();
    ASSERT_EQ(qgetenv("QLN_REGISTRY_READONLY"), "1");
    // Two rounds cover both ways to save. The second one still reads 44 because the 66 set in the
    // first could not be written.
    for (const char *end : {"closed", "destroyed"}) {
        SCOPED_TRACE(end);
        StoredForm f(kBase + "readonly\\");
        f.show();
        EXPECT_EQ(f.form->Left(), 44); // reading works
        EXPECT_EQ(f.form->ClientWidth(), 310);
        f.form->SetLeft(66);
        QApplication::processEvents();
        // QByteArray compares the text; two plain character pointers would be compared by address.
        if (QByteArray(end) == "closed") {
            EXPECT_NO_THROW(f.userClose());
        }
        EXPECT_NO_THROW(delete f.form);
        // The save handler runs once either way: on the close, with the destruction adding
        // nothing, or on the destruction itself.
        EXPECT_EQ(f.saves, 1);
    }
}

TEST(PropsStore, ReadOnlyRegistrySkipsTheValuesSilently)
{
    const QString key = kBase + "readonly\\";
    // Written by this process while the registry is still writable; the child can only read these
    // values.
    writeValues(key, {{"WindowLeft", 44}, {"WindowTop", 33}, {"WindowWidth", 310},
                      {"WindowHeight", 210}, {"WindowState", 0}});
    const childtest::Result r =
        childtest::run("PropsStore.ReadOnlyRegistryChild", {"QLN_REGISTRY_READONLY=1"});
    EXPECT_TRUE(r.passed()) << r.output.toStdString();
    // A skipped child could look like a passed one, so its output must show that the test body
    // really ran.
    EXPECT_FALSE(r.output.contains("[  SKIPPED ]")) << r.output.toStdString();
    // Still 44 and not the child's 66: nothing was written.
    EXPECT_EQ(readValue(key, "WindowLeft"), 44);
}
