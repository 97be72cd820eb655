/*
 * Drives the application module against a fake shell: building script and report URLs, the string
 * and screen tables, language files, and the creation and destruction events. Much of the input
 * travels through globals such as QLN_Path, ServiceParams and CurrentLang, which a test sets
 * before it calls the module. Output that would open a window is caught by replacing the dialog,
 * message or report function, and the previous function is put back afterwards. Language files are
 * really written to disk, read by Localize and removed again.
 */
#include "fake_mainform.h"
#include "qlnlib/qln_app.h"
#include "qlnlib/qlndlg.h"
#include "qlnplatform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Takes over the message dialog for its own lifetime, noting the request and answering 1 at once,
// so no window waits for a user. The handler captures this, so a recorder must stay where it was
// built and must not be copied. The destructor puts the previous function back.
struct DialogRecorder
{
    QList<qln::MessageDlgRequest> requests;
    qln::MessageDlgFunc previous;
    DialogRecorder()
    {
        previous = qln::setMessageDlgFunc([this](const qln::MessageDlgRequest &r) {
            requests << r;
            return 1;
        });
    }
    ~DialogRecorder() { qln::setMessageDlgFunc(previous); }
};

// Creates the parent folder if needed and replaces an existing file. QFile closes on return, so
// the bytes are on disk before the caller reads them. A failed ASSERT leaves only this helper; the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(QLNApp, ScriptUrlIsTheSameWithAndWithoutTheTrailingSlash)
{
    FakeShell shell;
    TQLNApp app(nullptr);
    app.SetWebScript("authorize.php");
    const struct
    {
        QString appId, path, url;
    } cases[] = {
        {"", "http://h/qln", "http://h/qln/common/soap/scripts/authorize.php"},
        {"", "http://h/qln/", "http://h/qln/common/soap/scripts/authorize.php"},
        {"", "http://h\\qln\\", "http://h/qln/common/soap/scripts/authorize.php"},
        {"crm", "https://h:8443/q", "https://h:8443/q/crm/soap/authorize.php"},
        {"crm", "https://h:8443/q/", "https://h:8443/q/crm/soap/authorize.php"},
    };
    for (const auto &c : cases) {
        app.SetApp_id(c.appId);
        QLN_Path = c.path;
        EXPECT_EQ(app.GetQLN_URL(), c.url) << c.path.toStdString();
    }
}

TEST(QLNApp, InitSoapClientAddsTheQueryOnlyWhenThereIsOneAndFiresOnInit)
{
    FakeShell shell;
    QLN_Path = "http://h/qln/";
    TQLNApp app(nullptr);
    app.SetWebScript("authorize.php");
    int inits = 0;
    app.OnInit = [&](TObject *sender) {
        EXPECT_EQ(sender, &app);
        ++inits;
    };
    ServiceParams = "";
    EXPECT_TRUE(app.InitSoapClient());
    EXPECT_EQ(app.SoapClient()->URL(), "http://h/qln/common/soap/scripts/authorize.php");
    // The same module is initialised a second time, so the expected URL also shows that the query
    // is built afresh, with one "?" in front of the parameters.
    ServiceParams = "DB_KEY=demo&x=1";
    EXPECT_TRUE(app.InitSoapClient());
    EXPECT_EQ(app.SoapClient()->URL(),
              "http://h/qln/common/soap/scripts/authorize.php?DB_KEY=demo&x=1");
    // Counted before OnInit is replaced by the handler that throws: one call for each of the two
    // initialisations.
    EXPECT_EQ(inits, 2);
    // An error of OnInit leaves InitSoapClient unchanged.
    app.OnInit = [](TObject *) { throw Exception("init failed"); };
    EXPECT_THROW(app.InitSoapClient(), Exception);
    // The module's client keeps its design settings.
    EXPECT_EQ(app.SoapClient()->Agent(), "Borland SOAP 1.2");
    EXPECT_FALSE(app.SoapClient()->UseUTF8InHeader());
}

TEST(QLNApp, ScreenIconFromTheResourcesOrNil)
{
    TQLNApp app(nullptr);
    // Any image resource of the process will do: the kit's skins are linked in.
    auto icon = app.GetScreenIcon("BBTNTOPLEFT");
    ASSERT_NE(icon, nullptr);
    EXPECT_GT(icon->Width(), 0);
    // An unknown name gives null and no exception, both here and below with an application id and
    // a resource module set.
    EXPECT_EQ(app.GetScreenIcon("NO_SUCH_BITMAP"), nullptr);
    app.SetApp_id("crm");
    app.SetResourceModule(1);
    EXPECT_EQ(app.GetScreenIcon("NO_SUCH_BITMAP"), nullptr);
}

TEST(QLNApp, UnhandledNodeShowsItsXml)
{
    QStringList shown;
    auto previous = qln::setPlainMessageFunc([&](const QString &t) { shown << t; });
    TQLNApp app(nullptr);
    app.SoapClientConverter1UnhandledNode("extra", "<extra>1</extra>");
    EXPECT_EQ(shown, QStringList{"<extra>1</extra>"});
    // The replacement writes into the local list shown, so it must be gone before this test
    // returns.
    qln::setPlainMessageFunc(previous);
}

TEST(QLNApp, RegisterScreenKeepsHiddenScreensOutOfTheVisibleTable)
{
    TQLNApp app(nullptr);
    app.RegisterScreen("5", "TFoo", false);
    app.RegisterScreen("6", "TBar", true);
    EXPECT_TRUE(app.ScreenExists("5"));
    EXPECT_FALSE(app.ScreenVisible("5"));
    EXPECT_EQ(app.ScreenClass("5"), "TFoo");
    EXPECT_TRUE(app.ScreenVisible("6"));
    EXPECT_EQ(app.ScreenClass("unknown"), "");
    EXPECT_FALSE(app.ScreenExists("unknown"));
    // Registering again replaces; an empty class removes the id from the screen table.
    app.RegisterScreen("5", "TFoo2", false);
    EXPECT_EQ(app.ScreenClass("5"), "TFoo2");
    // Id 5 was replaced in place, so the table holds 5 and 6. Registering 5 with an empty class
    // then brings the count down to 1.
    EXPECT_EQ(app.Screens().Count(), 2);
    app.RegisterScreen("5", "", false);
    EXPECT_FALSE(app.ScreenExists("5"));
    EXPECT_EQ(app.Screens().Count(), 1);
}

TEST(QLNApp, StringTableLookupsFollowTheStringListRules)
{
    TQLNApp app(nullptr);
    app.AddLocString("Title", "one");
    EXPECT_EQ(app.GetLocString("title"), "one");
    EXPECT_EQ(app.GetLocString("TITLE"), "one");
    // A missing id gives an empty string, which a caller can't tell from an entry that was
    // removed.
    EXPECT_EQ(app.GetLocString("303"), "");
    app.AddLocString("TITLE", "two");
    EXPECT_EQ(app.LocStrings().Count(), 1);
    EXPECT_EQ(app.GetLocString("Title"), "two");
    // Through the interface, as plug-ins and the message box see it.
    ILocalization *loc = &app;
    EXPECT_EQ(loc->GetLocString("title"), "two");
}

TEST(QLNApp, XmlToLocStringsWithoutClearKeepsAndOverwrites)
{
    TQLNApp app(nullptr);
    app.AddLocString("1", "kept");
    app.AddLocString("2", "old");
    // Id 2 overwrites the entry added by hand, and of the two entries for id 3 the later one wins.
    // Ids 1, 2 and 3 remain, hence the count of 3.
    app.XmlToLocStrings("<strings><s ID=\"2\">new</s><s ID=\"3\">three</s>"
                        "<s ID=\"3\">again</s></strings>",
                        false);
    EXPECT_EQ(app.GetLocString("1"), "kept");
    EXPECT_EQ(app.GetLocString("2"), "new");
    EXPECT_EQ(app.GetLocString("3"), "again");
    EXPECT_EQ(app.LocStrings().Count(), 3);

    // The clear flag drops id 1 before id 9 is read. The element names differ from the first
    // document, so only the ID attribute and the text matter.
    app.XmlToLocStrings("<any><x ID=\"9\">nine</x></any>", true);
    EXPECT_EQ(app.GetLocString("1"), "");
    EXPECT_EQ(app.GetLocString("9"), "nine");

    // XML that does not parse raises an error and leaves the earlier entries in place.
    EXPECT_THROW(app.XmlToLocStrings("<broken>", false), Exception);
    EXPECT_EQ(app.GetLocString("9"), "nine");
}

TEST(QLNApp, LargeStringTablesKeepTheFirstMatchWithoutCase)
{
    QString xml = "<strings>";
    for (int i = 0; i < 10000; ++i)
        xml += QStringLiteral("<s ID=\"Id%1\">text %1</s>").arg(i);
    // The tail tries the index with hard cases: id7 differs from Id7 only in case and must
    // overwrite it, ID8 has no text and must remove Id8, and the last two names would be equal if
    // ß were folded to SS.
    xml += "<s ID=\"id7\">seven again</s><s ID=\"ID8\"></s><s ID=\"Straße\">a</s>"
           "<s ID=\"STRASSE\">b</s></strings>";
    TQLNApp app(nullptr);
    app.AddLocString("before", "kept");
    app.XmlToLocStrings(xml, false);
    EXPECT_EQ(app.GetLocString("before"), "kept");
    EXPECT_EQ(app.GetLocString("id0"), "text 0");
    EXPECT_EQ(app.GetLocString("ID9999"), "text 9999");
    EXPECT_EQ(app.GetLocString("iD7"), "seven again"); // the same entry, overwritten
    EXPECT_EQ(app.GetLocString("Id8"), "");            // an empty text removes it
    EXPECT_EQ(app.GetLocString("id9"), "text 9");      // and the entries after it still resolve
    EXPECT_EQ(app.GetLocString("Id10000"), "");
    // One entry added by hand, 10000 from the loop, one removed by the empty ID8, and two for
    // Straße and STRASSE: 10002. The second id7 adds nothing, as it overwrites.
    EXPECT_EQ(app.LocStrings().Count(), 1 + 10000 - 1 + 2);
    // Case folding as the string lists compare: ß is not SS.
    EXPECT_EQ(app.GetLocString("straße"), "a");
    EXPECT_EQ(app.GetLocString("strasse"), "b");

    // 300,000 entries, each looked up as it is added: one search of the table per entry
    // took over an hour here (and the test runner's time-out ends it), the index a moment.
    TQLNApp big(nullptr);
    for (int i = 0; i < 300000; ++i)
        big.AddLocString(QString::number(i), QStringLiteral("v"));
    EXPECT_EQ(big.LocStrings().Count(), 300000);
    EXPECT_EQ(big.GetLocString("299999"), "v");

    // Lines added raw keep the first of two equal names.
    qln::NameValueList list;
    // Add appends the line without looking for an equal name, so both spellings stay in the list
    // and the lookup returns the earlier one.
    list.Add("Name=first");
    list.Add("NAME=second");
    list.Add("no equals sign");
    EXPECT_EQ(list.Values("name"), "first");
    EXPECT_EQ(list.IndexOfName("no equals sign"), -1);
    // An empty value deletes the first matching line only. The second line then answers for the
    // name, so a name index has to be brought up to date after a removal.
    list.SetValues("name", "");
    EXPECT_EQ(list.Values("name"), "second");
    list.Clear();
    EXPECT_EQ(list.Values("name"), "");
}

TEST(QLNApp, LocalizeReadsTheLanguageFileLines)
{
    FakeShell shell;
    CurrentLang = "tst";
    const QString file = qln::languageFileName("", "tst");
    EXPECT_EQ(file, QCoreApplication::applicationDirPath() + "/localization.tst");
    // The id ends at the first tab or equals sign, and a later tab belongs to the text, so id 12
    // gives "A\tB". The doubled backslashes put a literal backslash and n into the file, which
    // Localize turns into CR LF.
    writeFile(file, "12\tA\tB\r\n7=One\\nTwo\n303\tReady\\n\n");
    TQLNApp app(nullptr);
    app.AddLocString("old", "gone");
    app.Localize();
    QFile::remove(file);
    EXPECT_EQ(app.GetLocString("12"), "A\tB");
    EXPECT_EQ(app.GetLocString("7"), "One\r\nTwo");
    EXPECT_EQ(app.GetLocString("303"), "Ready\r\n");
    // A language file that was read replaces the whole table, so entries added earlier are gone.
    EXPECT_EQ(app.GetLocString("old"), "");

    // Lines end at CR, LF or CR LF, mixed or alone.
    for (const char *text : {"1\tone\r2\ttwo\r3\tthree\r", "1\tone\n2\ttwo\r\n3\tthree",
                             "1\tone\r\n2\ttwo\r3\tthree\n"}) {
        writeFile(file, text);
        app.Localize();
        QFile::remove(file);
        // Three entries show that CR LF is taken as one line end and that a final line end adds no
        // empty entry. The second text has no line end after its last line, which must still be
        // read.
        EXPECT_EQ(app.LocStrings().Count(), 3) << text;
        EXPECT_EQ(app.GetLocString("1"), "one") << text;
        EXPECT_EQ(app.GetLocString("2"), "two") << text;
        EXPECT_EQ(app.GetLocString("3"), "three") << text;
    }
}

TEST(QLNApp, LocalizeOfAPluginUsesItsFolderAndWarnsWhenMissing)
{
    FakeShell shell;
    // The caption of the warning is looked up in the shell's strings under 352, as the module's
    // own table has no such entry.
    shell.form.strings = {{"352", "Warning"}};
    CurrentLang = "zz";
    TQLNApp app(nullptr);
    app.SetApp_id("demo");
    const QString file = qln::languageFileName("demo", "zz");
    EXPECT_EQ(file, platform::userDataDir() + "/Plugins/demo/demo.zz");
    app.AddLocString("1", "kept");
    DialogRecorder dlg;
    app.Localize();
    ASSERT_EQ(dlg.requests.size(), 1);
    EXPECT_EQ(dlg.requests[0].message, QDir::toNativeSeparators(file) + " not found");
    EXPECT_EQ(dlg.requests[0].type, mtWarning);
    EXPECT_EQ(dlg.requests[0].caption, "Warning");
    EXPECT_EQ(dlg.requests[0].buttons, QList<int>{IDOK});
    // A missing file leaves the table as it was. That differs from a refused language code, after
    // which the table is empty.
    EXPECT_EQ(app.GetLocString("1"), "kept");
}

TEST(QLNApp, RegistryPathCarriesTheApplicationId)
{
    TQLNApp app(nullptr);
    // With an empty id nothing stands between the two separators, so the path ends in two
    // backslashes. With "crm" the id fills that gap.
    EXPECT_EQ(app.GetRegistryPath(), "Software\\Quillon\\QLN Windows Client\\\\");
    app.SetApp_id("crm");
    EXPECT_EQ(app.GetRegistryPath(), "Software\\Quillon\\QLN Windows Client\\crm\\");
}

TEST(QLNApp, ReportUrlAlwaysEndsWithAmpersand)
{
    FakeShell shell;
    QLN_Path = "http://h/qln";
    TQLNApp app(nullptr);
    QString shown;
    auto previous = qln::setReportViewer([&](TQLNApp *owner, const QString &url) {
        EXPECT_EQ(owner, &app);
        shown = url;
    });
    app.OpenReport("r.php", "");
    EXPECT_EQ(shell.form.calls, QStringList{"OpenSession"});
    // The session id comes first, then ServiceParams, then the caller's parameters, each part
    // followed by an ampersand. Empty parts add nothing, so only "SID=S1&" is left here. The
    // second report opens a new session, hence S2 below.
    EXPECT_EQ(shown, "http://h/qln/common/soap/reports/r.php?SID=S1&");

    ServiceParams = "k=v";
    app.SetApp_id("crm");
    app.OpenReport("r.php", "a=1&b=2");
    EXPECT_EQ(shown, "http://h/qln/crm/reports/r.php?SID=S2&k=v&a=1&b=2&");

    // A session that cannot be opened stops the report before any viewer shows.
    shown.clear();
    shell.form.onOpenSession = [] { throw Exception("session refused"); };
    EXPECT_THROW(app.OpenReport("r.php", ""), Exception);
    EXPECT_TRUE(shown.isEmpty());
    qln::setReportViewer(previous);
}

namespace {
// A plug-in's module as the loader makes it: by class name, registering its screens in
// its creation event.
class TDemoApp : public TQLNApp
{
    QLN_CLASS(TDemoApp, TQLNApp)

    explicit TDemoApp(TComponent *AOwner) : TQLNApp(AOwner)
    {
        SetApp_id("DEMO");
        // Set in the constructor, so the handler is in place by the time the creation event fires.
        // It writes to the screen table, which must exist by then.
        OnCreate = [this](TObject *) {
            ++creations;
            RegisterScreen("1", "TDemoScreen", true);
        };
    }
    int creations = 0;
};
} // namespace

TEST(QLNApp, CreationEventOfAModuleMadeByClassNameFindsTheTables)
{
    RegisterClass<TDemoApp>();
    // The class was registered as TDemoApp, so finding it in capitals shows that the lookup
    // ignores case.
    TComponentClass cls = GetClass("TDEMOAPP");
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<TComponent> module(cls->Create(nullptr));
    auto *app = dynamic_cast<TDemoApp *>(module.get());
    ASSERT_NE(app, nullptr);
    // The screen is there before AfterConstruction is called by hand, so Create itself has fired
    // the creation event.
    EXPECT_EQ(app->ScreenClass("1"), "TDemoScreen");
    app->AfterConstruction(); // the event fires once only
    EXPECT_EQ(app->creations, 1);
}

TEST(QLNApp, DestroyEventStillSeesTheTables)
{
    // Declared outside the block because the handler fills it while app is being destroyed at the
    // block's end.
    QString seen;
    {
        TQLNApp app(nullptr);
        app.AddLocString("1", "last");
        app.OnDestroy = [&](TObject *sender) {
            seen = static_cast<TQLNApp *>(sender)->GetLocString("1");
        };
    }
    EXPECT_EQ(seen, "last");
}

TEST(QLNApp, MissingMemberWarnsWithClassAndMember)
{
    FakeShell shell;
    DialogRecorder dlg;
    TQLNApp app(nullptr);
    app.SoapClientConverter1MemberDataNotReceived("TUserInfo", "Company");
    ASSERT_EQ(dlg.requests.size(), 1);
    EXPECT_EQ(dlg.requests[0].message, "Class: TUserInfo\r\nMember: Company");
    EXPECT_EQ(dlg.requests[0].type, mtWarning);
}

TEST(QLNApp, LanguageCodesThatCouldLeaveTheFolderAreRefused)
{
    // A file the bad codes would reach if they were joined to the folder as they stand.
    const QString dir = QCoreApplication::applicationDirPath();
    // The code is appended after "localization.", so "x/../evil" would give
    // "localization.x/../evil". Some systems resolve ".." only through a folder that exists, so
    // localization.x is created to make the escape really reach the file evil. demo.x does the
    // same for the plug-in.
    QDir().mkpath(dir + "/localization.x");
    const QString data = platform::userDataDir();
    QDir().mkpath(data + "/Plugins/demo/demo.x");
    writeFile(dir + "/evil", "1\tstolen\n");
    writeFile(data + "/Plugins/demo/evil", "1\tstolen\n");
    // Accepted codes consist of ASCII letters, digits, hyphen and underscore. The length limit
    // lies between the two long codes: 16 characters pass and 17 are refused. Dots, separators,
    // spaces, line ends, percent signs and non-ASCII letters fail, as does an empty code.
    const struct
    {
        const char *lang;
        bool valid;
    } cases[] = {
        {"eng", true},          {"rus", true},          {"pt-BR", true},
        {"zh_Hant", true},      {"abcdefghij123456", true},
        {"", false},            {"abcdefghij1234567", false},
        {"x/../evil", false},   {"../x", false},        {"/../../tmp/evil", false},
        {"x\\..\\evil", false}, {"en g", false},        {"eng\n", false},
        {"e.ng", false},        {"рус", false},         {"eng%2F", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        const QString lang = QString::fromUtf8(c.lang);
        EXPECT_EQ(qln::validLanguageCode(lang), c.valid);
        EXPECT_EQ(qln::languageFileName("", lang).isEmpty(), !c.valid);
        // Valid codes need only the name checks above, as no language files are written for them
        // here.
        if (c.valid)
            continue;
        // The application and a plug-in build their file names from different folders, so a bad
        // code is tried on both.
        for (const char *appId : {"", "demo"}) {
            FakeShell shell;
            CurrentLang = lang;
            TQLNApp app(nullptr);
            app.SetApp_id(appId);
            app.AddLocString("1", "before");
            DialogRecorder dlg;
            app.Localize();
            ASSERT_EQ(dlg.requests.size(), 1);
            EXPECT_EQ(dlg.requests[0].type, mtWarning);
            EXPECT_NE(dlg.requests[0].message.indexOf("not a language code"), -1);
            EXPECT_EQ(app.GetLocString("1"), ""); // the table stays empty
        }
    }
    QFile::remove(dir + "/evil");
    QFile::remove(data + "/Plugins/demo/evil");
    // rmdir removes only an empty folder. The files named evil lie beside these folders, not
    // inside them.
    QDir(dir).rmdir("localization.x");
    QDir(data + "/Plugins/demo").rmdir("demo.x");
}
