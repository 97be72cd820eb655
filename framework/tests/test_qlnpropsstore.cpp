#include "qlnlib/qlnPropsStore.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/Registry.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kBase = QStringLiteral("Software\\Quillon\\QLN Windows Client\\test\\");

void writeValues(const QString &key, std::initializer_list<std::pair<const char *, int>> values)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (const auto &[name, value] : values)
        reg.WriteInteger(QString::fromLatin1(name), value);
}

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
    TForm *form;
    TqlnPropsStore *store;
    int saves = 0;
    int loads = 0;
    explicit StoredForm(const QString &key)
    {
        form = new TForm(nullptr);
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
};

} // namespace

TEST(PropsStore, BorderAndPositionRulesDecideWhatIsRestored)
{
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
        QApplication::processEvents();
        f.userClose();
        EXPECT_EQ(f.saves, 1);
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
    EXPECT_EQ(store->Form(), nullptr);
    EXPECT_EQ(readValue(kBase + "foreign\\", "WindowLeft"), 66);
}

TEST(PropsStore, FormNeverShownNeverWrites)
{
    StoredForm f(kBase + "never\\");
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
    EXPECT_THROW(f.store->DoLoad(), Exception);
    EXPECT_FALSE(f.store->Loaded());
    f.store->OnLoadProps = nullptr;
    f.store->DoLoad();
    EXPECT_TRUE(f.store->Loaded());
    delete f.form;
}
