// The login module without a server: the address rules, the user id, the string table and
// the host records as the registry holds them.
#include "shell_test_util.h"

#include "qlnwin/hostslist.h"
#include "qlnwin/login_app.h"

#include "qlnlib/qln_app.h"
#include "qlnlib/qlnintf.h"

#include "qlnplatform/Wire.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace shelltest;

namespace {

const QString kHosts = QString::fromUtf16(shell::kHostsKey);

// The module has no owner, so the returned pointer alone frees it. AfterConstruction is called
// here because make_unique runs just the constructor. A ShellState should already exist, so that
// the module works on the test's registry.
std::unique_ptr<TLoginApp> makeLoginApp()
{
    auto app = std::make_unique<TLoginApp>(nullptr);
    app->AfterConstruction();
    return app;
}

// Keeps the order of the loaded list, which the tests compare as it stands.
QStringList hostNames(TLoginApp &app)
{
    QStringList names;
    for (int i = 0; i < app.Hosts()->Count(); ++i)
        names << app.Hosts()->Strings(i);
    return names;
}

} // namespace

TEST(LoginApp, ServerAddressGivesServiceParamsAndAPathEndingInSlash)
{
    ShellState state;
    auto app = makeLoginApp();
    const struct
    {
        const char *url;
        const char *params;
        const char *path; // nullptr: refused
    } cases[] = {
        {"https://host.example/qln/login.php?DB_KEY=north", "DB_KEY=north", "https://host.example/qln/"},
        {"http://127.0.0.1:8080/qln/login.php?DB_KEY=", "DB_KEY=", "http://127.0.0.1:8080/qln/"},
        {"http://h/a/b/login.php?DB_KEY=k&x=/y", "DB_KEY=k&x=/y", "http://h/a/b/"},
        {"http://h/login.php?", "", "http://h/"},
        {"http://host.example/qln/login.php", "", nullptr}, // no "?"
        {"host?x", "x", nullptr},                           // no "/" before it
        {"", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // A null path marks an address that must be refused; params is not looked at for such a
        // case.
        if (!c.path) {
            try {
                app->SetServerAddress(c.url);
                ADD_FAILURE() << "accepted";
            } catch (const Exception &e) {
                // The expected text comes from the program's own function, so the test does not
                // depend on its wording.
                EXPECT_EQ(e.Message(), shell::cantConnectMessage(c.url));
            }
            continue;
        }
        app->SetServerAddress(c.url);
        EXPECT_EQ(ServiceParams, c.params);
        EXPECT_EQ(QLN_Path, c.path);
        EXPECT_TRUE(QLN_Path.endsWith('/'));
        EXPECT_EQ(app->GetQLN_URL(), QString(c.path) + "common/soap/scripts/authorize.php");
    }
}

TEST(LoginApp, LoginNameIsSentInUpperCaseWhateverTheTyping)
{
    ShellState state;
    FakeMain main;
    MessageBoxes boxes;
    auto app = makeLoginApp();
    // No server listens on port 9: the login fails after the user id is set.
    const QString url = "http://127.0.0.1:9/qln/login.php?DB_KEY=demo";
    QStringList ids;
    for (const char *typed : {"demo", "DEMO", "Demo", "dEmO"}) {
        // The login must throw on each turn, and the globals are read afterwards. They keep the
        // user id of the failed attempt.
        EXPECT_THROW(app->Login(url, typed, "pw"), Exception);
        ids << CurrentUser;
        // _CurrentUser holds the plain upper-case name, while CurrentUser, collected above, holds
        // its Base64 form.
        EXPECT_EQ(_CurrentUser, "DEMO");
    }
    // Four ways of typing one name must give four equal ids.
    EXPECT_EQ(ids, QStringList(4, Base64Encode("DEMO")));
    // Upper case of the whole alphabet, not only ASCII.
    EXPECT_THROW(app->Login(url, QString::fromUtf8("иван"), "pw"), Exception);
    EXPECT_EQ(_CurrentUser, QString::fromUtf8("ИВАН"));
}

TEST(LoginApp, LocalizeEmptiesTheTableAndWarnsWhenTheFileIsMissing)
{
    ShellState state;
    auto app = makeLoginApp();
    MessageBoxes boxes;
    CurrentLang = "eng";
    app->Localize();
    EXPECT_TRUE(boxes.requests.isEmpty());
    EXPECT_EQ(app->GetLocString("303"), "Ready");
    EXPECT_EQ(app->GetLocString("514"), "A new version of the client is available at %s.\r\nDo you want "
                                        "to install it now?");
    CurrentLang = "rus";
    app->Localize();
    // Loading a second language replaces the text of id 303 and does not keep the English one.
    EXPECT_EQ(app->GetLocString("303"), QString::fromUtf8("Готово"));

    // This follows a successful load, since only a filled table can show that a failed load
    // empties it.
    CurrentLang = "zzz";
    app->Localize();
    // ASSERT ends the test here if the count is wrong, because the lines below read the first
    // request.
    ASSERT_EQ(boxes.requests.size(), 1);
    EXPECT_EQ(boxes.requests[0].type, mtWarning);
    EXPECT_EQ(boxes.requests[0].message,
              QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/localization.zzz") +
                  " not found");
    EXPECT_EQ(app->GetLocString("303"), ""); // every text empty now
}

// Each block makes its own ShellState, so it starts with an empty registry and without the
// variables for the default host.
TEST(LoginApp, HostsFromTheRegistryWithTheDefaultWhenNoneIsStored)
{
    {
        SCOPED_TRACE("nothing stored");
        ShellState state;
        auto app = makeLoginApp();
        // The default record counts, so an empty registry gives 1 and not 0.
        EXPECT_EQ(app->LoadHosts(), 1);
        EXPECT_EQ(app->Hosts()->Objects(0)->HostName, "www.quillon.example");
        EXPECT_EQ(app->Hosts()->Objects(0)->URL, "www.quillon.example/qln");
        EXPECT_EQ(app->Hosts()->Objects(0)->KeyPath, kHosts + "\\Host0");
        // The default is also written back to the registry, not just put in the list.
        EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "URL"), "www.quillon.example/qln");
    }
    {
        SCOPED_TRACE("default from the environment");
        ShellState state;
        // Set after ShellState is made, because its constructor unsets both variables.
        qputenv("QLN_DEFAULT_HOST_NAME", "Quillon demo server");
        qputenv("QLN_DEFAULT_HOST_URL", "127.0.0.1:18480/qln");
        auto app = makeLoginApp();
        app->LoadHosts();
        EXPECT_EQ(app->Hosts()->Objects(0)->HostName, "Quillon demo server");
        EXPECT_EQ(app->Hosts()->Objects(0)->URL, "127.0.0.1:18480/qln");
        EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "HostName"), "Quillon demo server");
    }
    {
        SCOPED_TRACE("stored records, one without URL");
        ShellState state;
        writeString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "HostName", "Zeta");
        writeString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "URL", "zeta.example/qln");
        writeString(HKEY_LOCAL_MACHINE, kHosts + "\\Host1", "HostName", "alpha.example");
        auto app = makeLoginApp();
        EXPECT_EQ(app->LoadHosts(), 2);
        EXPECT_EQ(hostNames(*app), (QStringList{"Zeta", "alpha.example"})); // registry order
        // Host1 was stored without an address, so its name serves as one.
        EXPECT_EQ(app->Hosts()->Objects(1)->URL, "alpha.example");
        EXPECT_EQ(app->Hosts()->Objects(1)->KeyPath, kHosts + "\\Host1");
    }
    {
        SCOPED_TRACE("an unwritable registry keeps the default unsaved");
        ShellState state;
        qputenv("QLN_REGISTRY_READONLY", "1");
        auto app = makeLoginApp();
        EXPECT_EQ(app->LoadHosts(), 1);
        EXPECT_EQ(app->Hosts()->Objects(0)->HostName, "www.quillon.example");
        // Starts as true, so the check below passes only if readString really sets it to false.
        bool stored = true;
        readString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "HostName", &stored);
        EXPECT_FALSE(stored);
    }
}

TEST(LoginApp, GarbageInTheHostsKeyLoadsWithoutACrash)
{
    ShellState state;
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kHosts + "\\Host0", true));
        reg.WriteInteger("HostName", 42); // wrong type: skipped
        // The leading backslash makes the path start at the root of the hive. Without it,
        // TRegistry would look for the path below the key opened just before.
        ASSERT_TRUE(reg.OpenKey("\\" + kHosts + "\\Host1", true));
        reg.WriteString("HostName", "");   // empty name: kept
        reg.WriteBinaryData("URL", QByteArray("\x01\x02", 2)); // wrong type: skipped
        ASSERT_TRUE(reg.OpenKey("\\" + kHosts + "\\Host2", true));
        reg.WriteString("HostName", "");
        ASSERT_TRUE(reg.OpenKey("\\" + kHosts + "\\Empty", true)); // no values at all
        ASSERT_TRUE(reg.OpenKey("\\" + kHosts + "\\Host3", true));
        reg.WriteString("HostName", "ok");
        reg.WriteInteger("URL", 5);
        ASSERT_TRUE(reg.OpenKey("\\" + kHosts + "\\Host4", true));
        reg.WriteString("HostName", "good");
        reg.WriteString("URL", QString(5000, 'u'));
    }
    auto app = makeLoginApp();
    // Six records were written and three load: two with an empty name, and "good" with its address
    // of 5000 characters. The record named "ok" is left out, its address being a number.
    EXPECT_EQ(app->LoadHosts(), 3);
    EXPECT_EQ(hostNames(*app), (QStringList{"", "", "good"}));

    // A thousand records.
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        for (int i = 0; i < 1000; ++i) {
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\%1\\Many%2").arg(kHosts).arg(i), true));
            reg.WriteString("HostName", QStringLiteral("Host number %1").arg(i));
        }
    }
    // The second load replaces the list: 3 records from before and 1000 new ones make 1003. Adding
    // to the old list would give 1006.
    EXPECT_EQ(app->LoadHosts(), 1003);
    // Index 1002 is the last of the 1003 entries. The thousand records have no address, so the
    // name stands in for it.
    EXPECT_EQ(app->Hosts()->Objects(1002)->URL, app->Hosts()->Objects(1002)->HostName);
}

TEST(LoginApp, NewRecordTakesTheSmallestFreeNumber)
{
    // Gaps are filled from 0 upwards, so Host0 and Host2 give Host1, and Host5 alone gives Host0.
    // A key such as "Other" takes up no number. The function works on the list of names alone, so
    // no registry is set up.
    const struct
    {
        QStringList keys;
        const char *expected;
    } cases[] = {
        {{}, "Host0"},
        {{"Host0"}, "Host1"},
        {{"Host0", "Host2"}, "Host1"},
        {{"Host0", "Host1", "Host2"}, "Host3"},
        {{"Host1", "Host2"}, "Host0"},
        {{"host0", "HOST1"}, "Host2"}, // names compare without case, as the registry does
        {{"Host0", "Other"}, "Host1"},
        {{"Host5"}, "Host0"},
    };
    for (const auto &c : cases) {
        // The joined keys name the failing case in the test's output; for the first case, which
        // has none, the text is empty.
        SCOPED_TRACE(c.keys.join(",").toStdString());
        EXPECT_EQ(shell::newHostKeyName(c.keys), c.expected);
    }
}
