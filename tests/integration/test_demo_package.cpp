// The DEMO package as the shell meets it: downloaded by the plug-in update from the reference
// server, loaded through the catalogue, its screens created by id and used against the server's
// DEMO service, and unloaded again.
#include "ReferenceServer.h"

#include <qlnwin/authorize.h>
#include <qlnwin/pdForm.h>
#include <qlnwin/plugins.h>

#include <LustrelKit/bButtons.h>
#include <LustrelKit/bEdit.h>
#include <LustrelKit/bLabel.h>
#include <LustrelKit/bMaskEdit.h>
#include <LustrelKit/bTreeView.h>
#include <qlnlib/QLNDateEdit.h>
#include <qlnlib/confirmdownload.h>
#include <qlnlib/downloader.h>
#include <qlnlib/qln_app.h>
#include <qlnlib/qln_screen.h>
#include <qlnlib/qlndlg.h>
#include <qlnlib/qlnintf.h>
#include <qlnplatform/DateTime.h>
#include <qlnplatform/Forms.h>
#include <qlnplatform/Graphics.h>
#include <qlnplatform/IdHTTP.h>
#include <qlnplatform/Paths.h>
#include <qlnplatform/SysUtils.h>
#include <qlnplatform/Wire.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFileDialog>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qln::testing::ReferenceServer;

namespace {

// The shell as far as the DEMO screens reach it: screens opened by id through the catalogue,
// the access check asked of the login service.
class Shell : public IMainForm, public ILocalization
{
public:
    // Not owned. The test sets it once the catalogue exists; GetPluginApp must not be called
    // earlier.
    TPluginList *plugins = nullptr;
    QStringList calls;
    // Owns the screen opened last; opening another destroys it. It stays null as long as no screen
    // has been opened.
    std::unique_ptr<TQLNScreen> opened;

    void StartWorkspace() override {}
    // Gets a session with the credentials that SetUp stored and leaves it in the global SessionId,
    // where the report address below finds it.
    void OpenSession() override
    {
        QString error;
        SessionId = GetLoginServerPort(QLN_Path + "common/soap/scripts/authorize.php?DB_KEY=demo")
                        ->InitSession(CurrentUser, CurrentPass, CurrentLang, error);
    }
    void ShowHelp(const QString &, const QString &) override {}
    TQLNApp *GetPluginApp(const QString &AppId) override { return plugins->FindPluginApp(AppId); }
    void LoadScreens() override {}
    void SetStatus(const QString &) override {}
    void SetProgress(int, int) override {}
    int OpenScreen(const QString &AppId, const QString &ScrId, const QString &Caption) override
    {
        calls << "OpenScreen:" + AppId + ":" + ScrId + ":" + Caption;
        // Creates the screen without an access check. Callers ask CheckScreenAccess first, and its
        // exception keeps them from getting here.
        opened.reset(CreateScreen(nullptr, GetPluginApp(AppId), ScrId));
        return 0;
    }
    void CheckScreenAccess(const QString &AppId, const QString &ScrId) override
    {
        calls << "CheckScreenAccess:" + AppId + ":" + ScrId;
        auto port = GetLoginServerPort(QLN_Path + "common/soap/scripts/authorize.php?DB_KEY=demo");
        // The two ids are encoded here, while user and password already are in Base64 from SetUp.
        // Encoding those again would make the login unknown to the server.
        const QString refusal = port->CheckScreenRights(Base64Encode(AppId), Base64Encode(ScrId),
                                                        CurrentUser, CurrentPass, CurrentLang);
        // An empty answer means access is granted. Otherwise it is the refusal text in Base64,
        // which becomes the exception's message.
        if (!refusal.isEmpty())
            throw Exception(Base64Decode(refusal));
    }
    // Only recorded, so that the Orders part can tell whether a call was wrapped in the busy
    // state.
    void BeginWait() override { calls << "BeginWait"; }
    void EndWait() override { calls << "EndWait"; }
    void SetPassword(const QString &) override {}
    void ReloadInterface() override {}
    void LoadLogo() override {}
    QString GetLocString(const QString &) override { return QString(); }
};

// Takes the place of the login: SetUp fills the globals that a login would leave behind and makes
// m_shell the main form. Message boxes and unhandled exceptions are collected in two lists, so a
// test can demand that both stay empty.
class DemoPackage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReferenceServer::Options options;
        // The macro is a string literal from the build, joined with the folder name at compile
        // time. The server thus offers the packages that were just built.
        options.pluginDirs << QStringLiteral(QLN_BINARY_DIR "/server-plugins");
        m_server = std::make_unique<ReferenceServer>(options);
        QString error;
        ASSERT_TRUE(m_server->start(&error)) << qPrintable(error);
        QLN_Path = m_server->baseUrl();
        ServiceParams.clear();
        CurrentLang = QStringLiteral("eng");
        // The same form that the login produces: the name in capitals, then Base64.
        CurrentUser = Base64Encode(QStringLiteral("DEMO"));
        // The MD5 digest as 32 hex digits in capitals, then Base64. The case matters because the
        // digits are encoded as text: lower-case ones would give a different string.
        CurrentPass = Base64Encode(QString::fromLatin1(
            QCryptographicHash::hash("demo", QCryptographicHash::Md5).toHex().toUpper()));
        MainForm = &m_shell;
        MainLocalization = &m_shell;
        // Each message is kept and answered with OK at once, since no one is there to close a
        // window.
        m_previousDialog = qln::setMessageDlgFunc([this](const qln::MessageDlgRequest &r) {
            m_messages << r.message;
            return mrOk;
        });
        // Exceptions handed to the application are collected here and do not fail the test by
        // themselves, so m_errors has to be checked after a click.
        Application->OnException = [this](TObject *, const Exception &E) {
            m_errors << E.Message();
        };
    }
    void TearDown() override
    {
        // The screen goes first, while the main form, the localisation and the handlers it could
        // still reach are in place.
        m_shell.opened.reset();
        qln::setMessageDlgFunc(m_previousDialog);
        Application->OnException = nullptr;
        MainForm = nullptr;
        MainLocalization = nullptr;
        QLN_Path.clear();
        CurrentUser.clear();
        CurrentPass.clear();
    }

    std::unique_ptr<ReferenceServer> m_server;
    Shell m_shell;
    QStringList m_messages;
    QStringList m_errors;
    qln::MessageDlgFunc m_previousDialog;
};

} // namespace

// One test because each stage needs the one before it: download, scan, screens, unload. Each
// screen lives in a block of its own, since its code is in the package and it must be destroyed
// before the package is unloaded.
TEST_F(DemoPackage, DownloadedLoadedUsedAndUnloaded)
{
    const QString data = platform::userDataDir();
    // A copy left by an earlier run could count as up to date, and then there would be nothing to
    // download.
    QDir(data + "/Plugins/DEMO").removeRecursively();

    // The update brings the package and its string table.
    {
        TPluginDownload *w = new TPluginDownload(nullptr);
        // True means there is something to fetch. Without this check the update could do nothing
        // and the test would go on with no package.
        ASSERT_TRUE(w->CheckPlugins());
        w->RunPluginUpdate();
        EXPECT_TRUE(w->LastError.isEmpty()) << qPrintable(w->LastError);
        w->Free();
    }
    // The module and the string table for CurrentLang, which SetUp set to "eng", arrive as
    // separate files.
    ASSERT_TRUE(QFile::exists(data + "/Plugins/DEMO/DEMO.bpl"));
    ASSERT_TRUE(QFile::exists(data + "/Plugins/DEMO/DEMO.eng"));

    // Held by pointer so that the unloading can be triggered and checked inside the test.
    auto plugins = std::make_unique<TPluginList>();
    m_shell.plugins = plugins.get();
    plugins->ScanPlugins();
    // Asked for in lower case although the package is DEMO: the lookup must not depend on case.
    TQLNApp *app = plugins->FindPluginApp("demo");
    ASSERT_NE(app, nullptr);
    EXPECT_STREQ(app->ClassName(), "TDEMOApp");
    EXPECT_EQ(app->SoapClient()->URL(), m_server->baseUrl() + "DEMO/soap/demo.php");
    EXPECT_EQ(app->GetLocString("1"), "Customers");
    // Visible does not mean allowed: screen 4 is listed here, yet the server refuses to open it
    // below.
    for (const char *id : {"1", "2", "3", "4"})
        EXPECT_TRUE(app->ScreenVisible(id)) << id;
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join("\n"));

    // Customers: a search on a worker with the wait window, the reply in the list.
    {
        std::unique_ptr<TQLNScreen> screen(CreateScreen(nullptr, app, "1"));
        ASSERT_NE(screen, nullptr);
        EXPECT_STREQ(screen->ClassName(), "TDemoCustomers");
        // static_cast checks no type, so name and type here have to match the screen's own. A
        // missing component stays null through the cast and is caught by the ASSERT.
        auto *edFilter = static_cast<TLustrelEdit *>(screen->FindComponent("edFilter"));
        auto *lbFilter = static_cast<TLabel *>(screen->FindComponent("lbFilter"));
        auto *btnSearch = static_cast<TLustrelButton *>(screen->FindComponent("btnSearch"));
        auto *lbCount = static_cast<TLabel *>(screen->FindComponent("lbCount"));
        ASSERT_TRUE(edFilter && lbFilter && btnSearch && lbCount);
        EXPECT_EQ(lbFilter->Caption(), "Filter:");
        screen->Show();

        // The caption is read right after the click, so Click may return only when the worker has
        // finished and its reply is on the screen.
        btnSearch->Click();
        EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
        EXPECT_EQ(lbCount->Caption(), "Customers found: 5");

        // Lower-case letters have to find "Мурманск": the search ignores case for Cyrillic too.
        edFilter->SetText(QStringLiteral("мурм"));
        btnSearch->Click();
        EXPECT_EQ(lbCount->Caption(), "Customers found: 1");
        auto *tv = static_cast<TLustrelTreeView *>(screen->FindComponent("tvCustomers"));
        ASSERT_NE(tv, nullptr);
        // One customer with two detail lines, city and balance. Entries left from the first search
        // with its five customers would raise the count.
        ASSERT_EQ(tv->Items()->Count(), 3);
        EXPECT_EQ(tv->Items()->Item(0)->Text(), "ООО «Северный ветер»");
        EXPECT_EQ(tv->Items()->Item(1)->Text(), "City: Мурманск");
        EXPECT_EQ(tv->Items()->Item(2)->Text(), "Balance: 0.00");

        // One letter: the field is pointed at and nothing is asked of the server.
        edFilter->SetText(QStringLiteral("x"));
        btnSearch->Click();
        ASSERT_EQ(m_messages.size(), 1);
        // The label turns red to point at the field.
        EXPECT_EQ(lbFilter->Font()->Color(), RGB(255, 0, 0));
        // Still the count of the previous search, so no new reply has replaced it.
        EXPECT_EQ(lbCount->Caption(), "Customers found: 1");

        // The audit log is the administrators': the server refuses it to demo.
        m_errors.clear();
        try {
            // A direct call with no message loop in between, so the refusal arrives here as an
            // exception and not in m_errors.
            static_cast<TLustrelButton *>(screen->FindComponent("btnAudit"))->Click();
            ADD_FAILURE() << "the audit log opened";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), "You have no right to open the screen \"Audit log\".");
        }
        EXPECT_TRUE(m_shell.calls.contains("CheckScreenAccess:DEMO:4"));
        // The refusal came before OpenScreen, so no screen was created.
        EXPECT_EQ(m_shell.opened, nullptr);
    }

    // Orders: the server's time through the module's own client (busy cursor in the shell).
    {
        m_errors.clear();
        std::unique_ptr<TQLNScreen> screen(CreateScreen(nullptr, app, "2"));
        ASSERT_NE(screen, nullptr);
        // The customer search may have left wait entries of its own. After this, those found below
        // come from the time request.
        m_shell.calls.clear();
        static_cast<TLustrelButton *>(screen->FindComponent("btnTime"))->Click();
        EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
        // The rest changes from run to run, so only the beginning is compared.
        EXPECT_TRUE(static_cast<TLabel *>(screen->FindComponent("lbTime"))
                        ->Caption()
                        .startsWith("The server's time: 20"));
        EXPECT_TRUE(m_shell.calls.contains("BeginWait"));
        EXPECT_TRUE(m_shell.calls.contains("EndWait"));
        // The price list, opened after the download: the open-or-save question answered Open.
        QString opened;
        // Takes the place of the system's file opening, so no outside program starts and the path
        // of the download becomes known.
        auto previousOpener = qln::setFileOpener([&](const QString &file) {
            opened = file;
            return true;
        });
        // The click on the download button does not return while the question is open. The timer
        // fires inside that window's event loop, looks for it every millisecond and answers it.
        QTimer answer;
        answer.setInterval(1);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *confirm = qobject_cast<TffConfirmDownload *>(top);
                    confirm && confirm->isVisible()) {
                    // Stopped before the click, so a further tick during its handling cannot press
                    // the button again.
                    answer.stop();
                    confirm->btnOpen->Click();
                }
            }
        });
        answer.start();
        static_cast<TLustrelButton *>(screen->FindComponent("btnDownload"))->Click();
        // If the question never appeared, the timer would still be running and could answer a
        // later window.
        answer.stop();
        qln::setFileOpener(previousOpener);
        EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
        ASSERT_FALSE(opened.isEmpty());
        QFile got(opened), want(m_server->filesDir() + "/price-list.csv");
        ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
        EXPECT_EQ(got.readAll(), want.readAll());
        // The file was left for the opener, which only noted its name, so the test removes it.
        QFile::remove(opened);

        // A file sent to the server's uploads/ folder.
        QTemporaryDir dir;
        // Cyrillic letters and spaces show that the name survives the way to the server and back
        // into the message.
        const QString local = dir.filePath("Отчёт за месяц.txt");
        QFile out(local);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // 6 bytes 20000 times make 120000. The CR LF pairs would expose a transfer that rewrites
        // line ends.
        const QByteArray body = QByteArray("line\r\n").repeated(20000);
        out.write(body);
        // Flushes the data to disk; the upload opens the file by its name and would otherwise miss
        // what is still buffered.
        out.close();
        // The file is picked in the open dialog.
        QTimer pick;
        pick.setInterval(1);
        // The same technique as for the download question: the dialog blocks the click, and the
        // timer works it from inside.
        QObject::connect(&pick, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<QFileDialog *>(top);
                    dialog && dialog->isVisible()) {
                    pick.stop();
                    dialog->selectFile(local);
                    // accept is protected in QFileDialog, so it is called by name through the
                    // meta-object.
                    QMetaObject::invokeMethod(dialog, "accept");
                }
            }
        });
        pick.start();
        static_cast<TLustrelButton *>(screen->FindComponent("btnUpload"))->Click();
        pick.stop();
        EXPECT_TRUE(m_errors.isEmpty()) << qPrintable(m_errors.join("\n"));
        QFile stored(m_server->filesDir() + "/uploads/Отчёт за месяц.txt");
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), body);
        EXPECT_EQ(static_cast<TLabel *>(screen->FindComponent("lbTransfer"))->Caption(),
                  "Отчёт за месяц.txt was sent to the server.");

        auto *meOrder = static_cast<TCustomLustrelMaskEdit *>(screen->FindComponent("meOrder"));
        meOrder->SetText(QStringLiteral("ORD-12345"));
        EXPECT_EQ(meOrder->EditText(), "ORD-12345");
        // The delivery date starts empty and takes a day.
        auto *deDelivery = static_cast<TQLNDateEdit *>(screen->FindComponent("deDelivery"));
        ASSERT_NE(deDelivery, nullptr);
        EXPECT_TRUE(deDelivery->IsNullDate());
        // Converted to the platform's date type and back below, so a day lost or gained on the way
        // would show.
        deDelivery->SetDate(platform::fromQDate(QDate(2026, 3, 9)));
        EXPECT_FALSE(deDelivery->IsNullDate());
        EXPECT_EQ(platform::toQDate(deDelivery->Date()), QDate(2026, 3, 9));
    }

    // Reports: a bad month is pointed at.
    {
        std::unique_ptr<TQLNScreen> screen(CreateScreen(nullptr, app, "3"));
        ASSERT_NE(screen, nullptr);
        auto *meMonth = static_cast<TCustomLustrelMaskEdit *>(screen->FindComponent("meMonth"));
        // The field starts with the current month.
        EXPECT_EQ(meMonth->EditText(), QDate::currentDate().toString("yyyy-MM"));
        // The right shape but no such month: the check has to look at the value, not just at the
        // digits.
        meMonth->SetText(QStringLiteral("2026-13"));
        // The one-letter search above left a message in the list, which would spoil the count.
        m_messages.clear();
        static_cast<TLustrelButton *>(screen->FindComponent("btnReport"))->Click();
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_EQ(m_messages[0], "Enter a month as YYYY-MM.");

        // A good month opens the application's report with a fresh session; the server
        // answers it.
        QString shown;
        // The viewer only notes the address, so the test can fetch the report itself.
        auto previousViewer =
            qln::setReportViewer([&](TQLNApp *, const QString &url) { shown = url; });
        meMonth->SetText(QStringLiteral("2026-11"));
        static_cast<TLustrelButton *>(screen->FindComponent("btnReport"))->Click();
        qln::setReportViewer(previousViewer);
        // Still the one message from the bad month; the good one added none.
        EXPECT_EQ(m_messages.size(), 1);
        ASSERT_FALSE(SessionId.isEmpty());
        // The session id is the one that Shell::OpenSession stored, so the report runs under a
        // session of this test.
        EXPECT_EQ(shown, m_server->baseUrl() + "DEMO/reports/orders.php?SID=" + SessionId +
                             "&month=2026-11&");
        TIdHTTP http;
        // Fetching the address shows that the server accepts the session and the month, not merely
        // that the text was put together correctly.
        const QByteArray page = http.Get(shown);
        EXPECT_EQ(http.ResponseCode(), 200);
        EXPECT_TRUE(page.contains("2026-11")) << page.left(200).constData();
    }

    // Unloaded at exit: nothing of the package stays.
    plugins.reset();
    // The registered classes point into the module's code, so none may remain findable after it is
    // unloaded. All screens are gone by now, as their blocks have ended.
    EXPECT_EQ(GetClass("TDEMOApp"), nullptr);
    EXPECT_EQ(GetClass("TDemoCustomers"), nullptr);
}
