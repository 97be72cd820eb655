// Calls through the framework against the reference server on a loopback port.
#ifdef QLN_HAVE_REFERENCE_SERVER

#include "fake_mainform.h"
#include "qlnlib/qln_app.h"
#include "qlnlib/qlninvoke.h"

#include "ReferenceServer.h"
#include "qlntest/shared_server.h"

#include "LustrelKit/bButtons.h"

#include "qlnplatform/Forms.h"
#include "qlnplatform/soap/SOAPHTTPClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

using platform::soap::TSOAPCall;
using qln::testing::ReferenceServer;

namespace {

// The service of the server's demo application, as a plug-in declares it.
void registerDemoPort()
{
    static const bool done = [] {
        platform::soap::InvRegistry().RegisterInterface("DemoServerPort", "urn:SOAP_Demo_Server");
        platform::soap::InvRegistry().RegisterDefaultSOAPAction(
            "DemoServerPort", "urn:SOAP_Demo_Server#soap_demo_server#%operationName%");
        return true;
    }();
    (void)done;
}

QString callEcho(THTTPRIO *rio, const QString &operation, const QString &text, int ms = -1)
{
    TSOAPCall call("DemoServerPort", operation);
    call.In("text", text);
    if (ms >= 0)
        call.In("milliseconds", ms);
    QString result;
    call.Result(result);
    rio->Invoke(call);
    return result;
}

class ServerCalls : public qlntest::SharedServerTest<ServerCalls>
{
protected:
    static void SetUpTestSuite()
    {
        SharedServerTest::SetUpTestSuite();
        registerDemoPort();
    }
    void SetUp() override
    {
        ASSERT_NE(s_server, nullptr) << "reference server did not start: " << s_error.toStdString();
        QLN_Path = s_server->baseUrl();
    }
    QString demoUrl() const { return s_server->baseUrl() + "DEMO/soap/demo.php"; }

    FakeShell shell;
};

} // namespace

TEST_F(ServerCalls, ModuleCallShowsBusyCursorThenProgressThenNormalCursor)
{
    TQLNApp app(nullptr);
    app.SetApp_id("DEMO");
    app.SetWebScript("demo.php");
    QLN_Path = s_server->baseUrl().chopped(1); // without its slash: the same script URL
    ServiceParams = "DB_KEY=demo";
    ASSERT_TRUE(app.InitSoapClient());
    EXPECT_EQ(app.SoapClient()->URL(), demoUrl() + "?DB_KEY=demo");

    // The shell repaints its status line from SetProgress; that must not end the wait.
    shell.form.onProgress = [] { QApplication::processEvents(); };
    const QString text(20000, QChar('q'));
    EXPECT_EQ(callEcho(app.SoapClient(), "Echo", text), text);
    QApplication::processEvents();

    const QStringList &calls = shell.form.calls;
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.first(), "BeginWait");
    EXPECT_EQ(calls.last(), "EndWait");
    EXPECT_EQ(shell.form.count("BeginWait"), 1);
    EXPECT_EQ(shell.form.count("EndWait"), 1);
    EXPECT_GE(shell.form.count("SetProgress:"), 1);
    for (int i = 1; i + 1 < calls.size(); ++i)
        EXPECT_TRUE(calls[i].startsWith("SetProgress:")) << calls[i].toStdString();

    bool logged = false;
    for (const QJsonObject &line : s_server->requestLog())
        logged = logged || line.value("path").toString().contains("/DEMO/soap/demo.php") ||
                 line.value("uri").toString().contains("/DEMO/soap/demo.php");
    EXPECT_TRUE(logged);
}

TEST_F(ServerCalls, FailedModuleCallDoesNotLeaveTheBusyCursorOn)
{
    TQLNApp app(nullptr);
    app.SetWebScript("authorize.php");
    QLN_Path = "http://127.0.0.1:1/qln/"; // nobody listens there
    ASSERT_TRUE(app.InitSoapClient());
    EXPECT_THROW(callEcho(app.SoapClient(), "Echo", "x"), ESOAPHTTPException);
    EXPECT_EQ(shell.form.calls, QStringList{"BeginWait"});
    // Once the caller is back in the event loop (showing the error), the cursor is normal.
    QElapsedTimer t;
    t.start();
    while (shell.form.count("EndWait") == 0 && t.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(shell.form.calls, (QStringList{"BeginWait", "EndWait"}));

    // A call that succeeds ends the wait once, also after the event loop has run.
    shell.form.calls.clear();
    QLN_Path = s_server->baseUrl();
    app.SetApp_id("DEMO");
    app.SetWebScript("demo.php");
    ASSERT_TRUE(app.InitSoapClient());
    EXPECT_EQ(callEcho(app.SoapClient(), "Echo", "y"), "y");
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(shell.form.count("EndWait"), 1);
}

TEST_F(ServerCalls, InvokeKeepsTheWindowResponsiveWhileTheServerWorks)
{
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    QString result;
    QElapsedTimer elapsed;
    elapsed.start();
    InvokeSOAPMethod(demoUrl(),
                     [&](THTTPRIO *rio, QVariantList &args) {
                         result = callEcho(rio, "SlowEcho", args[0].toString(), args[1].toInt());
                     },
                     {QStringLiteral("slow call"), 1500});
    EXPECT_EQ(result, "slow call");
    EXPECT_GE(elapsed.elapsed(), 1400);
    // The main thread kept handling its events all along (a tick every 20 ms).
    EXPECT_GE(ticks, 20);
    // The worker's client is its own: the shell saw no busy cursor and no progress.
    EXPECT_TRUE(shell.form.calls.isEmpty());
}

TEST_F(ServerCalls, AbandonedCallEndsWithoutWaitingForTheServer)
{
    std::atomic<bool> failed{false};
    QTimer clicker;
    clicker.setInterval(20);
    QElapsedTimer sinceShown;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *wait = dynamic_cast<TqlnWait *>(w);
            if (wait && wait->isVisible()) {
                if (!sinceShown.isValid())
                    sinceShown.start();
                if (sinceShown.elapsed() > 300) { // the call is under way at the server
                    clicker.stop();
                    wait->Button1->Click();
                }
            }
        }
    });
    clicker.start();
    QElapsedTimer elapsed;
    elapsed.start();
    InvokeSOAPMethod(demoUrl(),
                     [&](THTTPRIO *rio, QVariantList &) {
                         try {
                             callEcho(rio, "SlowEcho", "abandoned", 10000);
                         } catch (const ESOAPHTTPException &) {
                             failed = true;
                             throw;
                         }
                     },
                     {});
    EXPECT_LT(elapsed.elapsed(), 5000);
    // The connection was closed: the worker ends long before the server's ten seconds.
    QElapsedTimer bound;
    bound.start();
    while (qln::abandonedWorkers() > 0 && bound.elapsed() < 8000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(qln::abandonedWorkers(), 0);
    EXPECT_LT(elapsed.elapsed(), 9000);
    EXPECT_TRUE(failed);
}

#endif
