// The program's start against the reference server: the login screen, the login itself with
// everything that can go wrong on the way, and the workspace it opens.
#include "shell_test_util.h"

#include "ReferenceServer.h"
#include "../../platform/tests/net_test_server.h"

#include "qlnwin/login_app.h"
#include "qlnwin/login_scr.h"
#include "qlnwin/main.h"

#include "qlnlib/qlnintf.h"

#include "LustrelKit/bStatusBar.h"

#include "qlnplatform/Wire.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

using namespace shelltest;
using qln::testing::ReferenceServer;

namespace {

// Converted once from the shell's own UTF-16 key constants, so the tests read and write exactly
// the keys the program uses.
const QString kHosts = QString::fromUtf16(shell::kHostsKey);
const QString kClient = QString::fromUtf16(shell::kClientKey);

// The tests read the recorded message boxes and the status label right after this call, so the
// whole login attempt has to be over when Click returns.
void click(TLoginScreen *s)
{
    // As the message loop delivers a click: a failure goes to the application's handler.
    try {
        // Without the catch below, a failed login would leave through the modal driver's callback
        // instead of becoming the message box that the tests count.
        s->btnEnter->Click();
    } catch (...) {
        Application->HandleException(s);
    }
}

// Sets the three typed fields only. The chosen host and the SSL box stay as they are, so a test
// that needs others sets them itself.
void fill(TLoginScreen *s, const QString &user, const QString &password, const QString &key)
{
    s->edUser->SetText(user);
    s->edPassword->SetText(password);
    s->edDBKey->SetText(key);
}

// A statement on the server's database (the server keeps it open; SQLite shares it).
void serverSql(const ReferenceServer &server, const char *sql)
{
    sqlite3 *db = nullptr;
    // A failed ASSERT leaves only this helper, not the calling test. The failure is recorded, but
    // the caller goes on with its next line.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(server.dataDir() + "/qln.sqlite3").constData(), &db), SQLITE_OK);
    // The server may hold a lock at this moment. SQLite then retries for up to 10 seconds instead
    // of answering SQLITE_BUSY at once.
    sqlite3_busy_timeout(db, 10000);
    char *err = nullptr;
    // sqlite3_exec runs every statement in the string, so a caller can pass several separated by
    // semicolons, as the odd-key test does with its two INSERTs.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // The message is SQLite's own allocation. sqlite3_free accepts null, so the success path needs
    // no test here.
    sqlite3_free(err);
    sqlite3_close(db);
}

// Every byte the client's settings hold, journals included.
QByteArray settingsBytes(const QString &dir)
{
    QByteArray all;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// A front for the reference server that can be slow, cut its answers or answer HTML.
class Front
{
public:
    // Pass forwards the server's reply unchanged, Slow holds it back for 400 ms, CutOff drops its
    // last third, and NotSoap answers by itself without asking the server.
    enum Mode { Pass, Slow, NotSoap, CutOff };
    explicit Front(int targetPort)
        : m_target(targetPort), m_server([this](const nettest::Request &r) { return answer(r); })
    {
    }
    void setMode(Mode m) { m_mode = m; }
    // Host, port and path without a scheme, ready for setHost. The tests reach the server through
    // the front just by storing this address.
    QString hostAddress() const { return QStringLiteral("127.0.0.1:%1/qln").arg(m_server.port()); }

private:
    // Forwards one request over a fresh connection with blocking socket calls, so it needs no
    // event loop of its own. The mode decides what becomes of the reply.
    nettest::Reply answer(const nettest::Request &r)
    {
        nettest::Reply reply;
        reply.close = true;
        if (m_mode == NotSoap) {
            // Status 200 on purpose: the client has to recognise from the content that this is no
            // SOAP reply, as the status code reports success.
            reply.raw = nettest::status(200, "OK", "<html><body>Welcome to nginx!</body></html>").raw;
            return reply;
        }
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_target));
        if (!s.waitForConnected(5000))
            return nettest::status(502, "Bad Gateway");
        // HTTP/1.0 with "Connection: close" rules out a chunked reply and makes the server close
        // after it. That close is how the loop below finds the end of the reply.
        QByteArray head = r.method + ' ' + r.target + " HTTP/1.0\r\n";
        // The client's other headers go through unchanged, Content-Length among them. Connection
        // is left out because the front adds its own, and two of them could contradict each other.
        for (const auto &h : r.headers)
            if (h.first.compare("Connection", Qt::CaseInsensitive) != 0)
                head += h.first + ": " + h.second + "\r\n";
        s.write(head + "Connection: close\r\n\r\n" + r.body);
        QByteArray raw;
        // Ends when the server closes the connection, or after 10 seconds without a new byte.
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(10000))
            raw += s.readAll();
        // Bytes that arrived together with the close are still in the socket's buffer, and the
        // loop has already stopped on the changed state.
        raw += s.readAll();
        if (m_mode == Slow)
            QThread::msleep(400); // the answer takes its time
        // Integer division: a reply of 1000 bytes loses 333 and keeps 667. The headers may still
        // announce the full length, so the client sees a reply that ends too early.
        if (m_mode == CutOff)
            raw.chop(raw.size() / 3);
        reply.raw = raw;
        return reply;
    }

    int m_target;
    // Atomic because a test changes the mode while the server is up and answer() may be running.
    // answer() reads it more than once, so change it between requests.
    std::atomic<Mode> m_mode{Pass};
    // Declared last, so the target and the mode exist before the first request can call answer()
    // and outlive the server at destruction.
    nettest::Server m_server;
};

// Each test gets its own settings, message box recorder and server. Creating the main form runs
// the login screen modally, so startClient installs the driver first and returns only when the
// login is over. Settings and server survive restart(), which is how the tests look at a second
// start.
class Workspace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // A fatal failure here makes gtest skip the test body but still run TearDown, where m_main
        // is then null.
        ASSERT_TRUE(m_server.start(&error)) << error.toStdString();
        setHost(m_server.hostAddress());
        // The test server offers no client program: the update question would end the start.
        writeInteger(HKEY_CURRENT_USER, kClient, "DisableUpdates", 1);
    }
    void TearDown() override
    {
        // The form goes while the driver, the recorder and the settings still exist, because the
        // fixture's members are destroyed only after TearDown.
        if (m_main)
            m_main->Free();
    }

    // Rewrites the single entry Host0, so there is one host to choose. A login screen that is
    // already open sees the change only after LoadHosts and then FillHosts.
    void setHost(const QString &url)
    {
        writeString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "HostName", "Demo server");
        writeString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "URL", url);
    }

    // The program's start: the login screen goes to onLogin, every other modal window is
    // answered with OK. Answers the main window (nil when its creation failed).
    TffMain *startClient(std::function<void(TLoginScreen *)> onLogin)
    {
        // Must be in place before CreateForm, which does not return until the login screen has
        // closed. The driver stays afterwards and answers later modal windows too, so onLogin is
        // copied into it.
        m_driver = std::make_unique<ModalDriver>([onLogin](TCustomForm *form, int) {
            if (auto *login = dynamic_cast<TLoginScreen *>(form)) {
                onLogin(login);
                return;
            }
            form->SetModalResult(mrOk);
        });
        m_main = Application->CreateForm<TffMain>();
        return m_main;
    }

    // Makes one attempt with the given values. They are captured by copy because the driver keeps
    // the callback after this function has returned.
    TffMain *loginAs(const QString &user, const QString &password, const QString &key)
    {
        return startClient([=](TLoginScreen *s) {
            fill(s, user, password, key);
            click(s);
        });
    }

    // Ends the program and prepares the next start in the same process. The recorded message boxes
    // are not cleared, so a test that counts them clears them itself.
    void restart()
    {
        if (m_main)
            m_main->Free();
        // Keeps TearDown from freeing the form a second time when no new start follows.
        m_main = nullptr;
        m_driver.reset();
        // The termination state belongs to the process, not to the form, so it would otherwise
        // carry over into the next start.
        platform::resetTerminated();
    }

    // Destruction runs in reverse order: driver, server and recorder go first, and the settings
    // they may depend on go last.
    ShellState m_state;
    MessageBoxes m_boxes;
    ReferenceServer m_server;
    std::unique_ptr<ModalDriver> m_driver;
    TffMain *m_main = nullptr;
};

} // namespace

TEST_F(Workspace, FirstLoginOpensTheWorkspaceAt180By500AndKeepsTheLastValues)
{
    // The usual password "demo" equals the login name and the key, which are stored, so the search
    // through the settings below would find it in any case. This one can occur only if the
    // password itself was written.
    ASSERT_TRUE(m_server.admin({"set-password", "demo", "Pa55-w0rd!"}));
    TffMain *main = loginAs("Demo", "Pa55-w0rd!", "demo");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->Running());
    EXPECT_TRUE(main->Showing());
    // The settings are empty at this point, so these are the default sizes and not remembered
    // ones.
    EXPECT_EQ(main->ClientWidth(), 180);
    EXPECT_EQ(main->ClientHeight(), 500);
    EXPECT_EQ(main->lbUser->Caption(), "Demo User");
    EXPECT_EQ(main->StatusBar1->SimpleText(), "Ready");
    EXPECT_TRUE(main->StatusBar1->Showing());
    // The bar lies inside the 500 pixels of client height: its lower edge meets the end of the
    // area and does not add to it.
    EXPECT_EQ(main->StatusBar1->BoundsRect().Bottom, main->ClientHeight());
    EXPECT_EQ(UserName, "Demo User");
    EXPECT_EQ(UserCompany, "Kestrune Demo Ltd.");
    EXPECT_EQ(main->Caption(), "Kestrune Demo Ltd. - Quillon Windows Client");
    // The login was typed as "Demo" but goes into calls in capitals and in Base64, here
    // "REVNTw==". The registry check below shows that LastUID keeps it as typed.
    EXPECT_EQ(CurrentUser, Base64Encode("DEMO"));
    EXPECT_EQ(CurrentDB, "demo");
    EXPECT_TRUE(main->ExitConfirmationRegistered());
    EXPECT_EQ(LoginScreen, nullptr);
    // seen and texts share their index, one entry per modal window: 0 is the login screen, 1 the
    // server's message. value() gives an empty string when an entry is missing, so the test fails
    // without an index error.
    EXPECT_EQ(m_driver->seen.value(0), "TLoginScreen");
    EXPECT_NE(m_driver->texts.value(1).indexOf("Welcome to the Quillon demo server"), -1);
    EXPECT_TRUE(m_boxes.requests.isEmpty()) << m_boxes.messages().join("; ").toStdString();
    // The whole registry key of the host is stored, neither its display name nor its URL.
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kClient, "LastHost"), kHosts + "\\Host0");
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kClient, "LastUID"), "Demo");
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kClient, "LastDBKey"), "demo");
    // Neither the password nor its digest is kept anywhere, journals included.
    const QByteArray settings = settingsBytes(m_state.registryDir());
    EXPECT_FALSE(settings.contains("Pa55-w0rd!"));
    EXPECT_FALSE(settings.contains(MD5Hex("Pa55-w0rd!").toLatin1()));
    // CurrentPass is the password in the form kept for later calls. It lives in memory only.
    EXPECT_FALSE(settings.contains(CurrentPass.toLatin1()));

    // The next start offers the login name and the key again, never the password.
    restart();
    // The expectations run inside the callback, while the screen is open. With name and key filled
    // in, the password is the one field left to type, so it has the focus.
    startClient([](TLoginScreen *s) {
        EXPECT_EQ(s->edUser->Text(), "Demo");
        EXPECT_EQ(s->edDBKey->Text(), "demo");
        EXPECT_EQ(s->edPassword->Text(), "");
        EXPECT_EQ(s->ActiveControl(), s->edPassword);
        s->Close();
    });
}

TEST_F(Workspace, StoredSizeComesBackExactlyCycleAfterCycle)
{
    TffMain *main = loginAs("demo", "demo", "demo");
    ASSERT_TRUE(main && main->Running());
    // Neither value is a default, so finding 333 by 457 after a restart proves that the size was
    // stored and read back.
    main->SetClientWidth(333);
    main->SetClientHeight(457);
    // If saving and loading disagreed by a single pixel, the width would be 334 in the first cycle
    // and drift further with each one.
    for (int cycle = 0; cycle < 10; ++cycle) {
        SCOPED_TRACE(cycle);
        restart();
        main = loginAs("demo", "demo", "demo");
        ASSERT_TRUE(main && main->Running());
        EXPECT_EQ(main->ClientWidth(), 333);
        EXPECT_EQ(main->ClientHeight(), 457);
    }
}

TEST_F(Workspace, CancelledLoginEndsWithoutTheMessageLoop)
{
    TffMain *main = startClient([](TLoginScreen *s) { s->Close(); });
    // The form is created even though the login was cancelled. Running() is what tells the two
    // outcomes apart, not a null pointer.
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->Running());
    EXPECT_FALSE(main->Showing());
    EXPECT_FALSE(main->ExitConfirmationRegistered());
    EXPECT_TRUE(m_boxes.requests.isEmpty());
    EXPECT_EQ(LoginScreen, nullptr);
    // Starts as true so that the test passes only if readString reports the value as absent. The
    // same pattern is used for the refused logins below.
    bool stored = true;
    readString(HKEY_CURRENT_USER, kClient, "LastUID", &stored);
    EXPECT_FALSE(stored);
}

TEST_F(Workspace, ExitAsksFirstAndNoKeepsTheProgramRunning)
{
    TffMain *main = loginAs("demo", "demo", "demo");
    ASSERT_TRUE(main && main->Running());
    // Set after the login, so it applies to the exit question alone.
    m_boxes.answer = IDNO;
    main->mnuExit->trigger();
    ASSERT_EQ(m_boxes.requests.size(), 1);
    EXPECT_EQ(m_boxes.requests[0].message, "Do you really want to exit the Quillon Windows Client?");
    EXPECT_EQ(m_boxes.requests[0].type, mtConfirmation);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(main->Showing());
    m_boxes.answer = IDYES;
    // The second exit item has to lead to the same question and end the program on Yes.
    main->mnuExit2->trigger();
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(Workspace, ClosingWithoutANotificationAreaMinimises)
{
    TffMain *main = loginAs("demo", "demo", "demo");
    ASSERT_TRUE(main && main->Running());
    ASSERT_FALSE(TTrayIcon::Available()); // the offscreen desktop has none
    const int before = m_driver->count();
    main->Close();
    EXPECT_EQ(main->WindowState(), wsMinimized);
    // Without a tray icon a hidden window could not be brought back, so it has to stay visible and
    // merely be minimised.
    EXPECT_TRUE(main->Visible());
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(m_driver->count(), before); // no notice to read
    main->mnuOpen->trigger();
    EXPECT_EQ(main->WindowState(), wsNormal);
}

TEST_F(Workspace, ServiceParamsFromTheServerServeTheNextCalls)
{
    // Typed in capitals; the server names the key "demo" in its ServiceParams.
    TffMain *main = loginAs("demo", "demo", "DEMO");
    ASSERT_TRUE(main && main->Running());
    EXPECT_EQ(ServiceParams, "DB_KEY=demo");
    // Script paths are appended to QLN_Path directly, so a missing slash would break each address
    // built from it.
    EXPECT_TRUE(QLN_Path.endsWith('/'));
    QStringList queries;
    for (const QJsonObject &line : m_server.requestLog())
        queries << line.value("operation").toString() + "?" + line.value("query").toString();
    // The first call can only carry the key as typed. The second already uses the parameters from
    // the first reply. Only two entries are compared because the start may make further calls.
    EXPECT_EQ(queries.mid(0, 2), (QStringList{"UserAuthorize?DB_KEY=DEMO", "GetLoginMessage?DB_KEY=demo"}));
    // A call made long after the login shows that the server's spelling of the key stays in use.
    main->OpenSession();
    EXPECT_FALSE(SessionId.isEmpty());
    EXPECT_EQ(m_server.requestLog().last().value("query").toString(), "DB_KEY=demo");
}

TEST_F(Workspace, DatabaseKeyReachesTheServerAsTyped)
{
    // The key has to exist and be granted to the user. With the first row alone the login would be
    // refused.
    serverSql(m_server, "INSERT INTO db_keys VALUES ('a&b #+c', 'Odd key');"
                        "INSERT INTO user_db_keys VALUES ('DEMO', 'a&b #+c');");
    TffMain *main = loginAs("demo", "demo", "a&b #+c");
    ASSERT_TRUE(main && main->Running()) << m_boxes.messages().join("; ").toStdString();
    // & becomes %26, the space %20, # %23 and + %2B. Sent raw, & would end the parameter, # would
    // start a fragment and + could be read as a space.
    EXPECT_EQ(m_server.requestLog().first().value("query").toString(), "DB_KEY=a%26b%20%23%2Bc");
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kClient, "LastDBKey"), "a&b #+c");
}

TEST_F(Workspace, AdministratorWelcomeComesBeforeTheServerMessage)
{
    // The database holds login names in capitals, although the test types "admin".
    serverSql(m_server, "UPDATE users SET login_message = 'Backup tonight.' WHERE login = 'ADMIN'");
    TffMain *main = loginAs("admin", "admin", "demo");
    ASSERT_TRUE(main && main->Running());
    // Guards the direct indexes below: 0 is the login screen, 1 the administrator's welcome, 2 the
    // server's message.
    ASSERT_GE(m_driver->count(), 3);
    EXPECT_EQ(m_driver->seen[1], "TffAdminWelcome");
    EXPECT_NE(m_driver->texts[1].indexOf("You are logged in as an administrator."), -1);
    EXPECT_NE(m_driver->texts[2].indexOf("Backup tonight."), -1) << m_driver->texts[2].toStdString();
}

TEST_F(Workspace, ServerRefusalsAreShownAndNothingIsStoredUntilALoginSucceeds)
{
    // A wrong password and an unknown name give the same text. Olga's name and password are right,
    // but she lacks this key, and her refusal comes in Russian.
    const struct
    {
        const char *user, *password, *key, *text;
    } refusals[] = {
        {"demo", "wrong", "demo", "Wrong login name or password."},
        {"nobody", "demo", "demo", "Wrong login name or password."},
        {"demo", "demo", "nosuchkey", "Unknown database key \"nosuchkey\"."},
        {"olga", "olga", "demo", "У вас нет доступа к этой базе данных."}, // in her language
    };
    int attempts = 0;
    // All attempts run on one open login screen, so each refusal must leave it usable for the
    // next.
    TffMain *main = startClient([&](TLoginScreen *s) {
        for (const auto &r : refusals) {
            SCOPED_TRACE(r.text);
            // Makes the count of 1 below belong to this attempt alone.
            m_boxes.requests.clear();
            fill(s, r.user, r.password, r.key);
            click(s);
            ++attempts;
            // A failure here leaves only the callback, before the good login at its end, so the
            // checks after startClient fail as well.
            ASSERT_EQ(m_boxes.requests.size(), 1);
            EXPECT_EQ(m_boxes.requests[0].message, QString::fromUtf8(r.text));
            EXPECT_EQ(m_boxes.requests[0].type, mtError);
            EXPECT_EQ(s->lbStatus->Caption(), QString::fromUtf8(r.text));
            // A modal result other than mrNone would close the screen, and the user could not try
            // again.
            EXPECT_EQ(s->ModalResult(), mrNone);
            bool stored = true;
            readString(HKEY_CURRENT_USER, kClient, "LastUID", &stored);
            EXPECT_FALSE(stored);
        }
        fill(s, "demo", "demo", "demo");
        click(s);
    });
    EXPECT_EQ(attempts, 4);
    ASSERT_TRUE(main && main->Running());
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kClient, "LastUID"), "demo");
}

TEST_F(Workspace, ConnectionFailuresSayWhereAndWhyAndTheNextAttemptWorks)
{
    Front front(m_server.port());
    // Listening on port 0 gets a free port from the system. Once closed, that port has no
    // listener, so connecting to it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closed.serverPort();
    closed.close();
    // The mode matters only for the entries that use the front's address; the first two never
    // reach the front. The top-level domain .invalid is reserved and never resolves.
    const struct
    {
        const char *label;
        QString host;
        Front::Mode mode;
        const char *reason; // part of the message after the address
    } failures[] = {
        {"server not running", QStringLiteral("127.0.0.1:%1/qln").arg(closedPort), Front::Pass, "refused"},
        {"name not found", "no-such-host.invalid/qln", Front::Pass, "could not be found"},
        {"not a SOAP reply", front.hostAddress(), Front::NotSoap, ""},
        {"reply cut off", front.hostAddress(), Front::CutOff, ""},
    };
    TffMain *main = startClient([&](TLoginScreen *s) {
        for (const auto &f : failures) {
            SCOPED_TRACE(f.label);
            setHost(f.host);
            // The order matters: LoadHosts rereads the changed registry entry, and FillHosts then
            // puts the new list on the open screen.
            LoginApp->LoadHosts();
            s->FillHosts();
            front.setMode(f.mode);
            m_boxes.requests.clear();
            fill(s, "demo", "demo", "demo");
            click(s);
            ASSERT_EQ(m_boxes.requests.size(), 1);
            const QString message = m_boxes.requests[0].message;
            EXPECT_NE(message.indexOf(f.host.section(QLatin1Char('/'), 0, 0)), -1) << message.toStdString();
            EXPECT_NE(message.indexOf(f.reason), -1) << message.toStdString();
            EXPECT_EQ(s->lbStatus->Caption(), message);
            EXPECT_EQ(s->ModalResult(), mrNone);
            EXPECT_TRUE(s->Showing());
        }
        // The server answers slowly now: the login still goes through, in the same run.
        setHost(front.hostAddress());
        LoginApp->LoadHosts();
        s->FillHosts();
        front.setMode(Front::Slow);
        m_boxes.requests.clear();
        // The fields are not filled again: they still hold the values from the last failed
        // attempt.
        click(s);
    });
    ASSERT_TRUE(main && main->Running()) << m_boxes.messages().join("; ").toStdString();
    EXPECT_TRUE(m_boxes.requests.isEmpty());
    bool stored = false;
    EXPECT_EQ(readString(HKEY_CURRENT_USER, kClient, "LastUID", &stored), "demo");
}

TEST(WorkspaceTls, RefusedCertificateIsReportedAndTheKnownCaLogsIn)
{
    ShellState state;
    MessageBoxes boxes;
    // TLS has to be chosen when the server is constructed, and the fixture's server takes no
    // options. This test therefore builds its own surroundings and frees the main form itself.
    ReferenceServer::Options options;
    options.tls = true;
    ReferenceServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    writeString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "HostName", "Secure");
    writeString(HKEY_LOCAL_MACHINE, kHosts + "\\Host0", "URL", server.hostAddress());
    writeInteger(HKEY_CURRENT_USER, kClient, "DisableUpdates", 1);
    const QByteArray oldCa = qgetenv("QLN_CA_FILE");
    // A CA file set in the environment from outside could let the first attempt succeed, so the
    // variable is removed until the second one.
    qunsetenv("QLN_CA_FILE");
    ModalDriver driver([&](TCustomForm *form, int) {
        auto *s = dynamic_cast<TLoginScreen *>(form);
        if (!s) {
            form->SetModalResult(mrOk);
            return;
        }
        fill(s, "demo", "demo", "demo");
        // Selects https for the address; the stored host carries no such choice.
        s->rSSL->SetChecked(true);
        click(s); // the test CA is unknown here
        ASSERT_EQ(boxes.requests.size(), 1);
        const QString message = boxes.requests[0].message;
        EXPECT_TRUE(message.startsWith("Can't connect to QLN Server at <https://127.0.0.1:")) << message.toStdString();
        EXPECT_NE(message.indexOf("certificate"), -1) << message.toStdString();
        // Set while the program is running: the second attempt has to read the variable anew and
        // not reuse what the first one found.
        qputenv("QLN_CA_FILE", QFile::encodeName(server.caFile()));
        boxes.requests.clear();
        click(s);
    });
    TffMain *main = Application->CreateForm<TffMain>();
    // Put back before the assertions, because a failing ASSERT returns at once and would leave
    // this server's CA set for later tests.
    qputenv("QLN_CA_FILE", oldCa);
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->Running()) << boxes.messages().join("; ").toStdString();
    EXPECT_TRUE(QLN_Path.startsWith("https://"));
    main->Free();
}

TEST_F(Workspace, LanguageWithoutATableWarnsAndABadCodeIsRefused)
{
    const struct
    {
        const char *lang;
        const char *warning;
    } cases[] = {
        {"deu", "localization.deu not found"},
        {"../../x", "not a language code"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        // The temporary byte array lives until the end of this full expression, so the pointer
        // stays valid for the whole call.
        serverSql(m_server, QStringLiteral("UPDATE users SET lang = '%1' WHERE login = 'DEMO'")
                                .arg(c.lang)
                                .toUtf8()
                                .constData());
        m_boxes.requests.clear();
        TffMain *main = loginAs("demo", "demo", "demo");
        // An unusable language costs the texts, not the login: the program has to run all the
        // same.
        ASSERT_TRUE(main && main->Running());
        EXPECT_EQ(CurrentLang, c.lang);
        ASSERT_FALSE(m_boxes.requests.isEmpty());
        EXPECT_EQ(m_boxes.requests[0].type, mtWarning);
        EXPECT_NE(m_boxes.requests[0].message.indexOf(c.warning), -1)
            << m_boxes.requests[0].message.toStdString();
        EXPECT_EQ(LoginApp->GetLocString("303"), ""); // every text empty
        // loginAs overwrites m_main, so the form has to be freed before the next round. The next
        // login then fetches the changed language.
        restart();
    }
}
