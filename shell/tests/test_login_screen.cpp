// The login screen without a server: how a host record's address becomes the login address,
// the host box, and the values offered from the last login.
#include "shell_test_util.h"

#include "qlnwin/login_app.h"
#include "qlnwin/login_scr.h"


#include <gtest/gtest.h>

#include <memory>

using namespace shelltest;

namespace {

// Both paths lack a root key, which is named separately at each write. In this file the host
// records go under HKEY_LOCAL_MACHINE and the last login's values under HKEY_CURRENT_USER.
const QString kHosts = QString::fromUtf16(shell::kHostsKey);
const QString kClient = QString::fromUtf16(shell::kClientKey);

// The login module as the main window makes it, with the records given (name, address).
struct LoginFixture
{
    // Members are built in this order and destroyed in reverse, so state and main exist before app
    // is made and outlive it.
    ShellState state;
    FakeMain main;
    std::unique_ptr<TLoginApp> app;
    // Owned by the fixture. A test that deletes the screen itself must set this to nullptr, or the
    // destructor deletes it a second time.
    TLoginScreen *screen = nullptr;

    explicit LoginFixture(const QList<QPair<QString, QString>> &hosts)
    {
        // The position in the list becomes the record's key name: the first pair is Host0, the
        // third Host2. The tests rely on this when they name a record as the last host.
        for (int i = 0; i < hosts.size(); ++i) {
            writeString(HKEY_LOCAL_MACHINE, kHosts + QStringLiteral("\\Host%1").arg(i), "HostName",
                        hosts[i].first);
            writeString(HKEY_LOCAL_MACHINE, kHosts + QStringLiteral("\\Host%1").arg(i), "URL",
                        hosts[i].second);
        }
        // The records must be in the registry by now, because LoadHosts reads them below.
        // AfterConstruction is called by hand, and the global LoginApp is set before the hosts are
        // loaded.
        app = std::make_unique<TLoginApp>(nullptr);
        app->AfterConstruction();
        LoginApp = app.get();
        app->LoadHosts();
    }
    // Replaces the stored pointer without deleting the screen it held, so a test that opens twice
    // has to delete the first screen before the second call.
    TLoginScreen *open()
    {
        screen = new TLoginScreen(nullptr);
        screen->SetApp(app.get());
        screen->InsertToParent(nullptr);
        return screen;
    }
    ~LoginFixture()
    {
        // This body runs before the members are destroyed, so the screen goes while app and main
        // still exist, and LoginApp is cleared before its object is freed.
        delete screen;
        LoginApp = nullptr;
    }
};

QStringList boxItems(TLoginScreen *s)
{
    QStringList items;
    for (int i = 0; i < s->cbURL->Items()->Count(); ++i)
        items << s->cbURL->Items()->Strings(i);
    return items;
}

} // namespace

TEST(LoginScreen, HostAddressesBecomeServerPartsAndKeys)
{
    LoginFixture f({});
    TLoginScreen *s = f.open();
    const struct
    {
        const char *url;
        const char *server;
        // An empty string is not the same as nullptr: an address ending in "DB_KEY=" clears the
        // field and disables it.
        const char *key; // nullptr: the key field stays the user's (enabled)
    } cases[] = {
        {"https://host.example/qln/login.php?DB_KEY=north", "host.example/qln", "north"},
        {"HTTP://Host.Example/Login.PHP?db_key=K1", "Host.Example", "K1"},
        {"host.example/qln/login.php?DB_KEY=", "host.example/qln", ""},
        {"host.example/qln/", "host.example/qln", nullptr},
        {"http://127.0.0.1:18480/qln", "127.0.0.1:18480/qln", nullptr},
        {"host.example\\", "host.example", nullptr},
        {"www.quillon.example", "www.quillon.example/qln", nullptr},
        {"https://www.quillon.example/", "www.quillon.example/qln", nullptr},
        {"www.quillon.example/qln", "www.quillon.example/qln", nullptr},
        {"WWW.QUILLON.EXAMPLE/QLN", "WWW.QUILLON.EXAMPLE/QLN", nullptr},
        {"acme.quillon-hosting.example", "acme.quillon-hosting.example/qln", nullptr},
        {"quillon.example.other.net", "quillon.example.other.net/qln", nullptr},
        {"", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        THostInfo host;
        host.URL = c.url;
        // Put back in every round, so that a key left by the row before cannot pass for the
        // user's. The enabled state does carry over: the row after "DB_KEY=" checks that parsing
        // enables the field again.
        s->edDBKey->SetText("typed");
        QString fast, server;
        s->ParseHostAddress(&host, fast, server);
        // A pattern with places for server and key. It starts with http even for the https rows,
        // as the record's own scheme is dropped.
        EXPECT_EQ(fast, "http://%s/login.php?DB_KEY=%s");
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(s->edDBKey->Enabled(), c.key == nullptr);
        EXPECT_EQ(s->edDBKey->Text(), c.key ? c.key : "typed");
    }
}

TEST(LoginScreen, TransportComesFromTheRadioButtonsAndTheKeyIsPercentEncoded)
{
    LoginFixture f({qMakePair(QString("Main"), QString("https://host.example/qln/"))});
    TLoginScreen *s = f.open();
    ASSERT_EQ(s->cbURL->ItemIndex(), 0); // the only record is selected
    s->edDBKey->SetText("demo");
    EXPECT_EQ(s->LoginAddress(), "http://host.example/qln/login.php?DB_KEY=demo");
    s->rSSL->SetChecked(true);
    EXPECT_FALSE(s->rFast->Checked());
    EXPECT_EQ(s->LoginAddress(), "https://host.example/qln/login.php?DB_KEY=demo");
    // Checking rSSL had cleared rFast, so now neither button is checked and the address is the
    // bare server part, with no scheme, script or key.
    s->rSSL->SetChecked(false);
    EXPECT_EQ(s->LoginAddress(), "host.example/qln");

    s->rFast->SetChecked(true);
    // Letters, digits and "-", "_", ".", "~" stay as they are; the rest is encoded from its UTF-8
    // bytes. The five Cyrillic letters take two bytes apiece and give ten escapes.
    const struct
    {
        QString key;
        const char *onWire;
    } keys[] = {
        {"a&b", "a%26b"},
        {"x#y", "x%23y"},
        {"1+1", "1%2B1"},
        {"two words", "two%20words"},
        {"k=v/w?z", "k%3Dv%2Fw%3Fz"},
        {QString::fromUtf8("Север"), "%D0%A1%D0%B5%D0%B2%D0%B5%D1%80"},
        {"plain-key_1.~", "plain-key_1.~"},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.onWire);
        s->edDBKey->SetText(k.key);
        EXPECT_EQ(s->LoginAddress(), QString("http://host.example/qln/login.php?DB_KEY=") + k.onWire);
    }
}

TEST(LoginScreen, HostBoxIsSortedAndOffersTheLastValuesAgain)
{
    LoginFixture f({{"gamma", "g.example"}, {"Alpha", "a.example"}, {"beta", "b.example/login.php?DB_KEY=bk"}});
    EXPECT_EQ(f.app->Hosts()->Strings(0), "gamma"); // the module keeps the registry order
    {
        SCOPED_TRACE("first start: first item, login name to type");
        TLoginScreen *s = f.open();
        EXPECT_EQ(boxItems(s), (QStringList{"Alpha", "beta", "gamma"}));
        EXPECT_EQ(s->cbURL->ItemIndex(), 0);
        EXPECT_TRUE(s->btnEnter->Enabled());
        EXPECT_FALSE(s->lbSignUp->Visible());
        EXPECT_EQ(s->ActiveControl(), s->edUser);
        delete s;
        f.screen = nullptr;
    }
    // The last host is stored as the full registry path of its record, not as its name or place in
    // the box. Host2 is "beta", the third record but the second item after sorting.
    writeString(HKEY_CURRENT_USER, kClient, "LastHost", kHosts + "\\Host2");
    writeString(HKEY_CURRENT_USER, kClient, "LastUID", "Someone");
    writeString(HKEY_CURRENT_USER, kClient, "LastDBKey", "north");
    {
        SCOPED_TRACE("the last host, login name and key");
        TLoginScreen *s = f.open();
        EXPECT_EQ(s->cbURL->Items()->Strings(s->cbURL->ItemIndex()), "beta");
        EXPECT_EQ(s->edUser->Text(), "Someone");
        EXPECT_EQ(s->edPassword->Text(), "");
        EXPECT_EQ(s->edDBKey->Text(), "bk"); // the host's own key wins over the last one
        EXPECT_FALSE(s->edDBKey->Enabled());
        EXPECT_EQ(s->ActiveControl(), s->edPassword);
        delete s;
        f.screen = nullptr;
    }
    // If case were ignored, this would find Host0, "gamma", at index 2. Without a match the first
    // item, "Alpha", is selected, and as its address has no key the last key is offered.
    writeString(HKEY_CURRENT_USER, kClient, "LastHost", kHosts + "\\HOST0"); // case matters
    {
        TLoginScreen *s = f.open();
        EXPECT_EQ(s->cbURL->ItemIndex(), 0);
        EXPECT_EQ(s->edDBKey->Text(), "north");
        EXPECT_TRUE(s->edDBKey->Enabled());
    }
}

TEST(LoginScreen, NoHostLeavesOnlyTheHelpLink)
{
    LoginFixture f({});
    // Makes the list empty whatever LoadHosts put there for a registry without records.
    f.app->ClearHosts();
    TLoginScreen *s = f.open();
    EXPECT_EQ(s->cbURL->Items()->Count(), 0);
    EXPECT_FALSE(s->btnEnter->Enabled());
    EXPECT_TRUE(s->lbSignUp->Visible());
    EXPECT_EQ(s->SelectedHost(), nullptr);
    // The handler is called directly because the button is disabled.
    s->btnEnterClick(s); // nothing selected: nothing happens
    EXPECT_EQ(s->ModalResult(), mrNone);
}
