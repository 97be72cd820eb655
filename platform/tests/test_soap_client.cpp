#include "net_test_server.h"

#include <qlnplatform/XMLDoc.h>
#include <qlnplatform/soap/SOAPHTTPClient.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace platform::soap;
using nettest::Reply;
using nettest::Request;
using nettest::Server;

namespace {

const QString kPort = QStringLiteral("ClientTestPort");

struct Pair
{
    QString key;
    qint32 value = 0;
    static const TRemotableClass &Remotable()
    {
        static const TRemotableClass info =
            TRemotableClass::Of<Pair>("Pair", {Member("key", &Pair::key), Member("value", &Pair::value)});
        return info;
    }
};

void registerPort()
{
    InvRegistry().RegisterInterface(kPort, QStringLiteral("urn:Client_Test"));
    InvRegistry().RegisterDefaultSOAPAction(kPort, QStringLiteral("urn:Client_Test#svc#%operationName%"));
}

QByteArray answer(const QByteArray &parts)
{
    return "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
           "<n:echoResponse xmlns:n=\"urn:Client_Test\">" +
           parts + "</n:echoResponse></e:Body></e:Envelope>";
}

// One typed operation over the client, as a proxy method is written.
QString echo(THTTPRIO &rio, const QString &text, Pair &pair)
{
    TSOAPCall call(kPort, QStringLiteral("echo"));
    call.In(QStringLiteral("text"), text);
    call.Out(QStringLiteral("pair"), pair);
    QString result;
    call.Result(result);
    rio.Invoke(call);
    return result;
}

} // namespace

TEST(SoapClient, OneCallPostsTheEnvelopeAndFiresTheEventsInOrder)
{
    registerPort();
    const QByteArray reply = answer("<return>ok:x</return><pair><key>k</key><extra/></pair>");
    Server server([&](const Request &) { return nettest::ok(reply, "text/xml; charset=utf-8"); });
    THTTPRIO rio;
    rio.SetURL(server.url(QStringLiteral("/svc.php?DB_KEY=demo")));
    QStringList order;
    rio.OnBeforeExecute = [&](const QString &method, QString &request) {
        order << "before:" + method;
        request.replace(QStringLiteral(">hello<"), QStringLiteral(">changed<"));
    };
    int lastRead = 0;
    rio.OnReceivingData = [&](int read, int total) {
        if (order.isEmpty() || order.last() != QLatin1String("receiving"))
            order << "receiving";
        lastRead = read;
        EXPECT_EQ(total, reply.size());
    };
    rio.OnAfterExecute = [&](const QString &method, TStream &response) {
        order << "after:" + method;
        EXPECT_EQ(response.Size(), reply.size());
    };
    rio.OnMemberDataNotReceived = [&](const QString &c, const QString &m) { order << "missing:" + c + "." + m; };
    rio.OnUnhandledNode = [&](const QString &n, const QString &) { order << "unhandled:" + n; };

    Pair pair;
    pair.value = 9;
    EXPECT_EQ(echo(rio, QStringLiteral("hello"), pair), QStringLiteral("ok:x"));
    EXPECT_EQ(pair.key, QStringLiteral("k"));
    EXPECT_EQ(pair.value, 9);
    EXPECT_EQ(lastRead, reply.size());
    EXPECT_EQ(order, QStringList({"before:echo", "receiving", "after:echo", "missing:Pair.value", "unhandled:extra"}));

    const Request r = server.requests().value(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/svc.php?DB_KEY=demo");
    EXPECT_EQ(r.header("SOAPAction"), "\"urn:Client_Test#svc#echo\"");
    EXPECT_EQ(r.header("User-Agent"), "Borland SOAP 1.2");
    EXPECT_EQ(r.header("Content-Type"), "text/xml");
    EXPECT_TRUE(r.body.contains("<text xsi:type=\"xsd:string\">changed</text>")) << r.body.toStdString();
}

TEST(SoapClient, FailuresAreToldApart)
{
    registerPort();
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    const QByteArray fault =
        "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>Wrong SOAPAction"
        "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    Server server([&](const Request &r) {
        if (r.target == "/fault")
            return nettest::status(500, "Internal Server Error", fault, "text/xml");
        if (r.target == "/html500")
            return nettest::status(500, "Internal Server Error", "<b>PHP Fatal error</b>");
        if (r.target == "/missing")
            return nettest::status(404, "Not Found", "nothing here");
        return nettest::ok("this is not xml <", "text/xml");
    });
    enum Kind { Transport, Fault, Decode };
    const struct
    {
        QString url;
        Kind kind;
        const char *text;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/svc.php").arg(closedPort), Transport, "Could not connect"},
        {server.url(QStringLiteral("/missing")), Transport, "404 Not Found"},
        {server.url(QStringLiteral("/html500")), Transport, "500 Internal Server Error"},
        {server.url(QStringLiteral("/fault")), Fault, "Wrong SOAPAction"},
        {server.url(QStringLiteral("/garbage")), Decode, "not well-formed"},
    };
    for (const auto &c : cases) {
        THTTPRIO rio;
        rio.SetURL(c.url);
        Pair pair;
        try {
            echo(rio, QStringLiteral("x"), pair);
            ADD_FAILURE() << "no error for " << c.url.toStdString();
        } catch (const ESOAPHTTPException &e) {
            EXPECT_EQ(c.kind, Transport) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.text))) << e.what();
        } catch (const ERemotableException &e) {
            EXPECT_EQ(c.kind, Fault) << e.what();
            EXPECT_EQ(e.Message(), QLatin1String(c.text));
        } catch (const ESOAPDecodeError &e) {
            EXPECT_EQ(c.kind, Decode) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.text))) << e.what();
        }
    }
}

TEST(SoapClient, CallsRunOnWorkersAndCanBeAbandonedFromAnotherThread)
{
    registerPort();
    Server server([&](const Request &r) {
        if (r.body.contains(">stall<")) {
            Reply stalled;
            stalled.stall = true;
            return stalled;
        }
        return nettest::ok(answer("<return>done</return>"), "text/xml");
    });

    // Several workers, each with its own client.
    std::vector<std::future<QString>> results;
    for (int i = 0; i < 4; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            THTTPRIO rio;
            rio.SetURL(server.url(QStringLiteral("/svc")));
            Pair pair;
            QString last;
            for (int n = 0; n < 20; ++n)
                last = echo(rio, QStringLiteral("x"), pair);
            return last;
        }));
    }
    for (auto &f : results)
        EXPECT_EQ(f.get(), QStringLiteral("done"));

    // A worker stuck on a silent server; the main thread abandons it and goes on at once. The
    // handle stays safe to call after the worker and its client are gone.
    std::function<void()> abandon;
    std::promise<std::function<void()>> handle;
    auto worker = std::async(std::launch::async, [&] {
        auto rio = std::make_unique<THTTPRIO>();
        rio->SetURL(server.url(QStringLiteral("/svc")));
        handle.set_value(rio->AbandonHandle());
        Pair pair;
        try {
            echo(*rio, QStringLiteral("stall"), pair);
            return QStringLiteral("finished");
        } catch (const ESOAPHTTPException &e) {
            return e.Message();
        }
    });
    abandon = handle.get_future().get();
    for (int i = 0; i < 500 && server.requests().size() < 81; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abandon();
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(worker.get().contains(QLatin1String("abandoned")));
    abandon(); // the client is gone: nothing happens
}

TEST(XmlDocument, ReadsTheScreensDocumentShape)
{
    TXMLDocument doc;
    EXPECT_FALSE(doc.Active());
    EXPECT_THROW(doc.DocumentElement(), EXMLDocError);
    doc.LoadFromXML(QStringLiteral("<root>\n  <app NAME=\"QQ==\" ID=\"MQ==\">\n    <s ID=\"Mg==\" NAME=\"Uw==\"/>\n"
                                   "  </app>\n  <app NAME=\"Qg==\" ID=\"Mw==\"/>text</root>"));
    EXPECT_TRUE(doc.Active());
    EXPECT_EQ(doc.DOMVendor(), QStringLiteral("MSXML"));
    const TXMLNode root = doc.DocumentElement();
    ASSERT_EQ(root.ChildNodes().Count(), 3);
    const TXMLNode app = root.ChildNodes()[0];
    EXPECT_EQ(app.Attributes(QStringLiteral("NAME")).toString(), QStringLiteral("QQ=="));
    EXPECT_TRUE(app.Attributes(QStringLiteral("NONE")).isNull());
    EXPECT_EQ(app.ChildNodes().Count(), 1);
    EXPECT_EQ(app.ChildNodes()[0].Attributes(QStringLiteral("ID")).toString(), QStringLiteral("Mg=="));
    EXPECT_EQ(root.ChildNodes()[1].ChildNodes().Count(), 0);
    EXPECT_EQ(root.ChildNodes()[2].Text(), QStringLiteral("text"));
    EXPECT_THROW(root.ChildNodes()[3], EXMLDocError);
    doc.SetActive(false);
    EXPECT_FALSE(doc.Active());

    try {
        doc.LoadFromXML(QStringLiteral("<root><a></root>"));
        FAIL();
    } catch (const EDOMParseError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("line 1"))) << e.what();
    }
    EXPECT_FALSE(doc.Active());
    EXPECT_THROW(doc.LoadFromXML(QString()), EDOMParseError);
}
