// Diagnostics in the qln.* logging categories: silent by default; with the rules on, a login,
// a session, a download with the session in its address, a settings store and a package
// are told - and never the password, its digest in any form, the database key or the
// session id.

#include "ReferenceServer.h"
#include "qlntest/scopes.h"

#include <qlnwin/authorize.h>
#include <qlnwin/login_app.h>

#include <qlnlib/qlndlg.h>
#include <qlnlib/qlnintf.h>
#include <qlnplatform/Classes.h>
#include <qlnplatform/Forms.h>
#include <qlnplatform/IdHTTP.h>
#include <qlnplatform/Logging.h>
#include <qlnplatform/Registry.h>
#include <qlnplatform/Streams.h>
#include <qlnplatform/SysUtils.h>
#include <qlnplatform/Wire.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using qln::testing::ReferenceServer;

namespace {

// Filled by capture(), emptied when a Capture is built, and read at the end of the second test. It
// is a global because a Qt message handler is a plain function pointer and carries no context of
// its own.
QStringList g_lines;

// The shell as far as the login needs it: the password's wire form as the main window makes it.
struct Shell : IMainForm
{
    void StartWorkspace() override {}
    void OpenSession() override {}
    void ShowHelp(const QString &, const QString &) override {}
    TQLNApp *GetPluginApp(const QString &) override { return nullptr; }
    void LoadScreens() override {}
    void SetStatus(const QString &) override {}
    void SetProgress(int, int) override {}
    int OpenScreen(const QString &, const QString &, const QString &) override { return 0; }
    void CheckScreenAccess(const QString &, const QString &) override {}
    void BeginWait() override {}
    void EndWait() override {}
    void SetPassword(const QString &password) override
    {
        // Upper-casing has to come before the Base64 step, because Base64 text is case-sensitive.
        // The 16 digest bytes become 32 hexadecimal characters and then 44 Base64 characters.
        CurrentPass = Base64Encode(
            QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5)
                                    .toHex()
                                    .toUpper()));
    }
    void ReloadInterface() override {}
    void LoadLogo() override {}
};

// Keeps only messages whose category begins with "qln.", stored as "category: message". Messages
// of other categories are dropped while this handler is installed; they are not passed on to the
// previous one.
void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category).startsWith("qln."))
        g_lines << QString::fromLatin1(context.category) + QStringLiteral(": ") + message;
}

// Scope guard: the destructor puts the former handler back and replaces the filter rules, so this
// also happens when an ASSERT leaves the test early. The constructor does not switch logging on;
// the test sets the rules itself.
struct Capture
{
    QtMessageHandler previous;
    Capture()
    {
        g_lines.clear();
        previous = qInstallMessageHandler(capture);
    }
    ~Capture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
};

TEST(Diagnostics, OffByDefault)
{
    // The variable can switch categories on from outside, and then the defaults could not be
    // observed.
    if (!qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set for this run";
    for (const QLoggingCategory *c :
         {&lcQlnHttp(), &lcQlnSoap(), &lcQlnLogin(), &lcQlnPlugins(), &lcQlnRegistry()}) {
        EXPECT_FALSE(c->isDebugEnabled()) << c->categoryName();
        EXPECT_FALSE(c->isInfoEnabled()) << c->categoryName();
    }
}

// Runs the real steps one after the other with capture on, then inspects g_lines twice: first that
// each category spoke, then that no secret occurs in a line.
TEST(Diagnostics, TellTheStepsAndNoSecret)
{
    const QString password = QStringLiteral("Geheim-Passwort-7");
    // The key is the same word as the login name, so the word alone proves nothing in a log line.
    // The list of secrets below therefore looks for it with "DB_KEY=" in front.
    const QString dbKey = QStringLiteral("demo");
    ReferenceServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    ASSERT_TRUE(
        server.admin({QStringLiteral("set-password"), QStringLiteral("demo"), password}, &error))
        << error.toStdString();
    QTemporaryDir registry;
    qputenv("QLN_REGISTRY_DIR", QFile::encodeName(registry.path())); // a store opened afresh

    // Built after the server is up, so messages from the setup above are not collected.
    Capture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("qln.*=true"));

    const QByteArray md5 =
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex();
    Shell shell;
    // Has to be in place before Login: CurrentPass, which InitSession sends below, is filled in
    // Shell::SetPassword.
    MainForm = &shell;
    // The server's login message and any other window, answered.
    const qln::MessageDlgFunc previousDialog =
        qln::setMessageDlgFunc([](const qln::MessageDlgRequest &) { return mrOk; });
    // A modal window runs an event loop of its own and would hold the test up. The timer keeps
    // firing in that loop and closes whatever modal window is active, every 20 ms.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    CurrentLang = QStringLiteral("eng");
    auto login = std::make_unique<TLoginApp>(nullptr);
    ASSERT_NO_THROW(login->Login(server.loginUrl(dbKey), QStringLiteral("demo"), password));
    QString refusal;
    // Opened directly on the login's SOAP client, to have a real session id for the download
    // address and for the search at the end. An empty id means refusal, with the reason in Base64.
    const QString session = GetLoginServerPort(login->SoapClient())
                                ->InitSession(CurrentUser, CurrentPass, CurrentLang, refusal);
    ASSERT_FALSE(session.isEmpty()) << Base64Decode(refusal).toStdString();
    // A wrong password, so that a refusal is told too.
    EXPECT_THROW(
        login->Login(server.loginUrl(dbKey), QStringLiteral("demo"), QStringLiteral("wrong")),
        Exception);

    TIdHTTP http;
    TMemoryStream body;
    // The outcome of the download does not matter here; what counts is that the request, with the
    // session id in its address, leaves its trace in the log.
    try {
        http.Get(
            server.baseUrl() +
                QStringLiteral("common/soap/scripts/getfile.php?filename=none.txt&SESSION_ID=") +
                session,
            body);
    } catch (const Exception &) {
        // a missing file: the failure is told as well
    }
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quillon\\Diagnostics"), true));
        reg.WriteString(QStringLiteral("LastUID"), QStringLiteral("demo"));
    }
    EXPECT_THROW(LoadPackage(registry.filePath(QStringLiteral("none.bpl"))), EPackageError);
    // The login object goes first, while the dialog hook and MainForm still exist. The globals are
    // then emptied for the tests that follow.
    login.reset();
    qln::setMessageDlgFunc(previousDialog);
    MainForm = nullptr;
    CurrentPass.clear();
    CurrentUser.clear();

    // The searched prefixes include the colon and space that capture() inserts, so a category
    // merely mentioned inside a message is less likely to count.
    const QString all = g_lines.join(u'\n');
    for (const char *category :
         {"qln.http: ", "qln.soap: ", "qln.login: ", "qln.registry: ", "qln.plugins: "})
        EXPECT_TRUE(all.contains(QLatin1String(category))) << category << " says nothing:\n"
                                                           << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("UserAuthorize"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("InitSession"))) << all.toStdString();
    // Parameter names stay readable while both values, the file name as well as the session id,
    // are replaced by an ellipsis.
    EXPECT_TRUE(all.contains(QStringLiteral("getfile.php?filename=…&SESSION_ID=…")))
        << all.toStdString();

    // The digest is listed as lower-case hexadecimal, upper-case hexadecimal and the Base64 wire
    // form; the session id as received and as decoded from Base64.
    const QStringList secrets = {password,
                                 QString::fromLatin1(md5),
                                 QString::fromLatin1(md5.toUpper()),
                                 Base64Encode(QString::fromLatin1(md5.toUpper())),
                                 session,
                                 Base64Decode(session),
                                 QStringLiteral("DB_KEY=") + dbKey};
    for (const QString &secret : secrets) {
        // Very short strings would match by chance, and an empty one is contained in every line.
        // Decoding the session id can give such a result when the id is not Base64 of anything.
        if (secret.size() < 4)
            continue;
        // Searched line by line, so that a failure shows the one line that gave the secret away.
        for (const QString &line : g_lines)
            EXPECT_FALSE(line.contains(secret, Qt::CaseInsensitive))
                << "\"" << secret.toStdString() << "\" in: " << line.toStdString();
    }
}

} // namespace
