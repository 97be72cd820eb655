/*
 * Drives calls through the SOAP client against a test server whose handler lambda picks the reply,
 * then checks what was sent and what reached the caller. A port registration supplies the
 * namespace and action, a TSOAPCall binds the caller's variables by name, and Invoke posts the
 * request, runs the client's callbacks and fills those variables or throws. Registration therefore
 * has to come before a call is built. The cases cover event order, telling transport, fault and
 * decode errors apart, abandoning a call from another thread, and limits on size and nesting. Two
 * further tests use the XML document class alone, without a server.
 */
#include "net_test_server.h"

#include <qlnplatform/XMLDoc.h>
#include <qlnplatform/soap/SOAPHTTPClient.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace platform::soap;
using nettest::Reply;
using nettest::Request;
using nettest::Server;

namespace {

const QString kPort = QStringLiteral("ClientTestPort");

// Structure returned by the echo operation. The member names given in Remotable are the element
// names looked up in the reply, and the class name becomes the prefix in event texts such as
// Pair.value.
struct Pair
{
    QString key;
    qint32 value = 0;
    static const TRemotableClass &Remotable()
    {
        // A local static is built on first use, and the language makes other threads wait while
        // one initialises it. That matters here because several workers run calls with a Pair at
        // the same time.
        static const TRemotableClass info =
            TRemotableClass::Of<Pair>("Pair", {Member("key", &Pair::key), Member("value", &Pair::value)});
        return info;
    }
};

// Has to run before a TSOAPCall is made for kPort. Each test that makes calls runs it again, so
// repeating the registration must do no harm.
void registerPort()
{
    InvRegistry().RegisterInterface(kPort, QStringLiteral("urn:Client_Test"));
    // The placeholder is replaced by the name of the called operation: for echo the action becomes
    // urn:Client_Test#svc#echo, which the first test finds in the SOAPAction header, inside
    // quotes.
    InvRegistry().RegisterDefaultSOAPAction(kPort, QStringLiteral("urn:Client_Test#svc#%operationName%"));
}

// Wraps the given elements in a successful echo response. Only the prefixes e and n are declared,
// so the parts must not use others such as xsi; an undeclared prefix makes decoding fail.
QByteArray answer(const QByteArray &parts)
{
    return "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
           "<n:echoResponse xmlns:n=\"urn:Client_Test\">" +
           parts + "</n:echoResponse></e:Body></e:Envelope>";
}

// One typed operation over the client, as a proxy method is written.
QString echo(THTTPRIO &rio, const QString &text, Pair &pair)
{
    // The call is given the variables themselves: pair and result are written during Invoke, so
    // both must stay alive until it returns. If Invoke throws, the exception passes straight
    // through and no result is returned.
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
    // The reply leaves out the member value and adds the element extra, so a single call provokes
    // both the missing-member event and the unhandled-node event.
    const QByteArray reply = answer("<return>ok:x</return><pair><key>k</key><extra/></pair>");
    Server server([&](const Request &) { return nettest::ok(reply, "text/xml; charset=utf-8"); });
    THTTPRIO rio;
    rio.SetURL(server.url(QStringLiteral("/svc.php?DB_KEY=demo")));
    QStringList order;
    // The request text is handed over by reference before it is posted, so an edit made here
    // changes what goes out. The server must see changed although the caller passed hello.
    rio.OnBeforeExecute = [&](const QString &method, QString &request) {
        order << "before:" + method;
        request.replace(QStringLiteral(">hello<"), QStringLiteral(">changed<"));
    };
    int lastRead = 0;
    // Data may arrive in one piece or in several, so repeated notifications are folded into one
    // entry; otherwise the expected order would depend on how the network splits the reply.
    rio.OnReceivingData = [&](int read, int total) {
        if (order.isEmpty() || order.last() != QLatin1String("receiving"))
            order << "receiving";
        // Keeps the latest running count; after the call it must equal the full reply size, which
        // shows that progress is reported up to the last byte.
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
    // Differs from the default of 0, so the later check can tell a member left untouched from one
    // reset to its default.
    pair.value = 9;
    EXPECT_EQ(echo(rio, QStringLiteral("hello"), pair), QStringLiteral("ok:x"));
    EXPECT_EQ(pair.key, QStringLiteral("k"));
    EXPECT_EQ(pair.value, 9);
    EXPECT_EQ(lastRead, reply.size());
    EXPECT_EQ(order, QStringList({"before:echo", "receiving", "after:echo", "missing:Pair.value", "unhandled:extra"}));

    // With an empty list, value(0) gives a default Request instead of failing an index check, so
    // the comparisons below then report ordinary test failures.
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
    // Port 0 lets the system choose a free port. The inner block then destroys the probe, which
    // closes the listener, so a connection to that number finds nobody listening.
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
    // Two targets answer with status 500 and differ only in the body: a SOAP fault must surface as
    // the server's fault, while an HTML page must surface as a transport error carrying the status
    // line.
    Server server([&](const Request &r) {
        if (r.target == "/fault")
            return nettest::status(500, "Internal Server Error", fault, "text/xml");
        if (r.target == "/html500")
            return nettest::status(500, "Internal Server Error", "<b>PHP Fatal error</b>");
        if (r.target == "/missing")
            return nettest::status(404, "Not Found", "nothing here");
        // Reached by /garbage. Status and media type look right, so only the XML parser can
        // object, and the error has to be a decode error.
        return nettest::ok("this is not xml <", "text/xml");
    });
    enum Kind { Transport, Fault, Decode };
    // Each row pairs an address with the one exception type it must raise and a text its message
    // must hold. The catch blocks below compare the type caught with the type expected.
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
            // A fault is compared for equality because its message is exactly the faultstring. The
            // transport and decode messages carry more detail, so for them a fragment is enough.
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
            // The stall flag makes the server accept the request and stay silent, so the client is
            // held waiting for a reply until someone abandons the call.
            Reply stalled;
            stalled.stall = true;
            return stalled;
        }
        return nettest::ok(answer("<return>done</return>"), "text/xml");
    });

    // Several workers, each with its own client.
    std::vector<std::future<QString>> results;
    for (int i = 0; i < 4; ++i) {
        // The launch policy forces a real thread; the default policy could defer the work until
        // get and run the workers one after another. The server is captured by reference and
        // outlives them, because all four futures are read below.
        results.push_back(std::async(std::launch::async, [&] {
            THTTPRIO rio;
            rio.SetURL(server.url(QStringLiteral("/svc")));
            Pair pair;
            QString last;
            // Twenty calls on one client also check that a client can be used again after a
            // finished call. Together the four workers send 4 x 20 = 80 requests.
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
    // Carries the abandon function from the worker to the main thread. The worker sets it before
    // it starts the blocking call; set afterwards, it would never arrive while the server is
    // silent.
    std::promise<std::function<void()>> handle;
    auto worker = std::async(std::launch::async, [&] {
        // The client belongs to the worker and is destroyed when the lambda returns, which is what
        // makes the second use of the handle at the end a real test.
        auto rio = std::make_unique<THTTPRIO>();
        rio->SetURL(server.url(QStringLiteral("/svc")));
        handle.set_value(rio->AbandonHandle());
        Pair pair;
        try {
            // Abandoning must surface here as an ESOAPHTTPException. A normal return gives
            // finished, which does not hold the word looked for below, so the test would fail.
            echo(*rio, QStringLiteral("stall"), pair);
            return QStringLiteral("finished");
        } catch (const ESOAPHTTPException &e) {
            return e.Message();
        }
    });
    abandon = handle.get_future().get();
    // Waits until the stalled request has been recorded, number 81 after the 80 earlier ones, so
    // that the call is under way when it is abandoned. The wait ends after 500 x 10 ms, about five
    // seconds, in any case.
    for (int i = 0; i < 500 && server.requests().size() < 81; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abandon();
    // A bounded wait turns an abandon that does not work into a test failure at this line. Once
    // the future is ready the lambda has returned, so the client no longer exists.
    ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(worker.get().contains(QLatin1String("abandoned")));
    abandon(); // the client is gone: nothing happens
}

TEST(XmlDocument, ReadsTheScreensDocumentShape)
{
    TXMLDocument doc;
    EXPECT_FALSE(doc.Active());
    EXPECT_THROW(doc.DocumentElement(), EXMLDocError);
    // The line breaks and indentation between elements are not kept as nodes: the root counts
    // three children, two app elements and the trailing text, and the first app counts one.
    doc.LoadFromXML(QStringLiteral("<root>\n  <app NAME=\"QQ==\" ID=\"MQ==\">\n    <s ID=\"Mg==\" NAME=\"Uw==\"/>\n"
                                   "  </app>\n  <app NAME=\"Qg==\" ID=\"Mw==\"/>text</root>"));
    EXPECT_TRUE(doc.Active());
    EXPECT_EQ(doc.DOMVendor(), QStringLiteral("MSXML"));
    const TXMLNode root = doc.DocumentElement();
    ASSERT_EQ(root.ChildNodes().Count(), 3);
    const TXMLNode app = root.ChildNodes()[0];
    EXPECT_EQ(app.Attributes(QStringLiteral("NAME")).toString(), QStringLiteral("QQ=="));
    // An attribute that is absent gives a null value, which callers can tell from one that is
    // present.
    EXPECT_TRUE(app.Attributes(QStringLiteral("NONE")).isNull());
    EXPECT_EQ(app.ChildNodes().Count(), 1);
    EXPECT_EQ(app.ChildNodes()[0].Attributes(QStringLiteral("ID")).toString(), QStringLiteral("Mg=="));
    EXPECT_EQ(root.ChildNodes()[1].ChildNodes().Count(), 0);
    EXPECT_EQ(root.ChildNodes()[2].Text(), QStringLiteral("text"));
    // Three children have the indexes 0 to 2, so 3 is the first one out of range, and it must
    // throw instead of returning an empty node.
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

namespace {

// What a hostile or odd server may answer, and what the caller must see.
enum class Outcome { Value, Fault, Transport, Decode };

// The XML declaration is a parameter so that a case can name another encoding, or pass none and
// leave the charset to the Content-Type header or put a document type first.
QByteArray soapReply(const QByteArray &parts, const QByteArray &declaration = "<?xml version=\"1.0\"?>")
{
    return declaration +
           "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><e:Body>"
           "<n:textsResponse xmlns:n=\"urn:Client_Test\">" +
           parts + "</n:textsResponse></e:Body></e:Envelope>";
}

// The detail is filled with detailSize letters, so one builder gives both a long fault that must
// still be read and one that goes beyond the size limit.
QByteArray faultReply(const QByteArray &text, qsizetype detailSize)
{
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
           text + "</faultstring><detail>" + QByteArray(detailSize, 'd') +
           "</detail></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Builds a reply with a free choice of status line and headers. The head must end with a line
// break, because Content-Length and the blank line are appended directly; the body
// <html>moved</html> gives a length of 18.
Reply raw(const QByteArray &head, const QByteArray &body)
{
    return Reply{head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body};
}

} // namespace

TEST(SoapClient, HostileAndOddRepliesEndInTheRightKindOfError)
{
    registerPort();
    // Text must come through exactly: blanks and a lone newline are kept, the reference &#13;
    // stays a carriage return, a literal CR LF is read as one LF as XML demands, and leading zeros
    // in a reference are ignored, so hex 41 gives A.
    const QByteArray texts = "<a xsi:type=\"xsd:string\">  </a><b>\n</b><c>&#13;</c><d>x\r\ny</d><e>&#x0000000041;</e>";
    // 3000 empty elements against a limit of 1000 in the row that uses them; the byte size stays
    // far below the default limit, so only the element count can stop this reply.
    QByteArray dense;
    for (int i = 0; i < 3000; ++i)
        dense += "<i/>";
    // The elements are opened and never closed. The message must still speak of depth, so the
    // nesting limit has to act before the missing end tags are noticed.
    QByteArray deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<z>";
    const QByteArray cyrillic = "\xcf\xf0\xe8\xe2\xe5\xf2"; // "Привет" in windows-1251
    const struct
    {
        const char *what;
        Reply reply;
        Outcome outcome;
        QStringList value; // a, b, c, d, e; or the text the message holds
        // Zero means the error carries no HTTP status. The 500 fault that exceeds the size limit
        // expects zero too: the limit takes precedence over both the status and the fault inside.
        int status = 0;
        // Zero in this field or the next leaves the client's own default in force.
        qint64 maxSize = 0;
        qint64 maxElements = 0;
    } cases[] = {
        {"exact texts", nettest::ok(soapReply(texts), "text/xml"), Outcome::Value,
         {"  ", "\n", "\r", "x\ny", "A"}},
        {"fault with a long detail", nettest::status(500, "Internal Server Error", faultReply("Long trouble", 100000), "text/xml"),
         Outcome::Fault, {"Long trouble"}},
        {"gzip", nettest::ok(nettest::compressed(soapReply("<a>packed</a>"), true), "text/xml", "Content-Encoding: gzip\r\n"),
         Outcome::Value, {"packed"}},
        {"deflate", nettest::ok(nettest::compressed(soapReply("<a>packed</a>"), false), "text/xml", "Content-Encoding: deflate\r\n"),
         Outcome::Value, {"packed"}},
        {"charset only in the media type", nettest::ok(soapReply("<a>" + cyrillic + "</a>", ""), "text/xml; charset=\"windows-1251\""),
         Outcome::Value, {QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")}},
        {"declaration wins over the media type",
         nettest::ok(soapReply("<a>caf\xe9</a>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), "text/xml; charset=utf-8"),
         Outcome::Value, {QStringLiteral("caf\u00e9")}},
        {"307 without a body", raw("HTTP/1.1 307 Temporary Redirect\r\nLocation: http://new.example/svc.php\r\n", ""),
         Outcome::Transport, {"307 Temporary Redirect", "http://new.example/svc.php"}, 307},
        {"302 with a page", raw("HTTP/1.1 302 Found\r\nLocation: /login.html\r\nContent-Type: text/html\r\n", "<html>moved</html>"),
         Outcome::Transport, {"302 Found", "/login.html"}, 302},
        {"303 relative to the service", raw("HTTP/1.1 303 See Other\r\nLocation: moved/svc.php\r\n", ""),
         Outcome::Transport, {"303 See Other", "<base>moved/svc.php"}, 303},
        {"not HTTP", Reply{"SSH-2.0-OpenSSH_9.2\r\n\r\n", true}, Outcome::Transport, {"did not answer with HTTP"}},
        {"over the size bound", nettest::ok(soapReply("<a>" + QByteArray(300000, 'x') + "</a>"), "text/xml"),
         Outcome::Transport, {"larger than"}, 0, 200000},
        {"fault over the size bound", nettest::status(500, "Internal Server Error", faultReply("Too long", 300000), "text/xml"),
         Outcome::Transport, {"larger than"}, 0, 200000},
        {"too many elements", nettest::ok(soapReply("<a>x</a>" + dense), "text/xml"), Outcome::Transport, {"elements"}, 0, 0, 1000},
        {"nested without end", nettest::ok(soapReply(deep), "text/xml"), Outcome::Decode, {"deeply"}},
        {"document type", nettest::ok("<!DOCTYPE e:Envelope [<!ENTITY x \"y\">]>" + soapReply("<a>&x;</a>", ""), "text/xml"),
         Outcome::Decode, {"document type"}},
        {"undeclared prefix", nettest::ok(soapReply("<a q:nil=\"true\">v</a>"), "text/xml"), Outcome::Decode, {"prefix \"q\""}},
    };
    int index = 0;
    Server server([&](const Request &r) {
        // The target is the row number, so /7 is answered with row 7. The loop below must raise
        // its index once per row for request and expectation to match.
        const int i = r.target.mid(1).toInt();
        return cases[i].reply;
    });
    // A relative Location is reported made absolute.
    auto expand = [&](QString text) {
        return text.replace(QLatin1String("<base>"), server.url(QStringLiteral("/"))).replace(
            QRegularExpression(QStringLiteral("^/")), server.url(QStringLiteral("/")));
    };
    for (const auto &c : cases) {
        THTTPRIO rio;
        // The default limit is 64 MiB, 67108864 bytes, which the long fault of about 100000 bytes
        // stays well under.
        EXPECT_EQ(rio.MaxReplySize(), 64ll * 1024 * 1024);
        if (c.maxSize)
            rio.SetMaxReplySize(c.maxSize);
        if (c.maxElements)
            rio.SetMaxReplyElements(c.maxElements);
        rio.SetURL(server.url(QStringLiteral("/%1").arg(index++)));
        TSOAPCall call(kPort, QStringLiteral("texts"));
        QString a, b, d, e;
        QString cr;
        call.Out(QStringLiteral("a"), a);
        call.Out(QStringLiteral("b"), b);
        call.Out(QStringLiteral("c"), cr);
        call.Out(QStringLiteral("d"), d);
        call.Out(QStringLiteral("e"), e);
        // Stays at Value unless a catch block changes it, so a call that wrongly succeeds shows up
        // in the comparison of outcomes.
        Outcome got = Outcome::Value;
        QString message;
        try {
            rio.Invoke(call);
        } catch (const ESOAPHTTPException &x) {
            got = Outcome::Transport;
            message = x.Message();
            EXPECT_EQ(x.StatusCode(), c.status) << c.what;
            // Only redirects have a target to report. Row entry 1 holds it, since entry 0 is the
            // status text.
            if (c.status >= 300 && c.status < 400)
                EXPECT_EQ(x.Location(), expand(c.value.value(1))) << c.what;
        } catch (const ERemotableException &x) {
            got = Outcome::Fault;
            message = x.Message();
        } catch (const ESOAPDecodeError &x) {
            got = Outcome::Decode;
            message = x.Message();
        } catch (const Exception &x) {
            // An exception of another type has no matching outcome. The row is reported and
            // skipped, because got would still say Value and produce a misleading second failure.
            ADD_FAILURE() << c.what << ": " << x.ClassName() << " " << x.what();
            continue;
        }
        EXPECT_EQ(int(got), int(c.outcome)) << c.what << ": " << message.toStdString();
        if (c.outcome == Outcome::Value) {
            const QStringList values{a, b, cr, d, e};
            // Most rows send only the element a, so just as many values are compared as the row
            // lists; the other strings are not looked at.
            EXPECT_EQ(values.mid(0, c.value.size()), c.value) << c.what;
        } else {
            for (const QString &part : c.value)
                EXPECT_TRUE(message.contains(expand(part))) << c.what << ": " << message.toStdString();
        }
    }
    // The client asks for compression it can decode.
    EXPECT_EQ(server.requests().value(0).header("Accept-Encoding"), "gzip, deflate");
}

TEST(SoapClient, NothingButAnExceptionLeavesACall)
{
    registerPort();
    Server server([&](const Request &) { return nettest::ok(answer("<return>x</return>"), "text/xml"); });
    const struct
    {
        // Thrown from inside the after-execute callback, while Invoke is still running. The reply
        // itself is good, so the callback is the only source of the error.
        std::function<void()> raise;
        const char *expect;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "not enough memory"},
        {[] { throw std::runtime_error("odd"); }, "odd"},
        {[] { throw 42; }, "not known"},
    };
    for (const auto &c : cases) {
        THTTPRIO rio;
        rio.SetURL(server.url(QStringLiteral("/svc")));
        // Captures the row by reference, which is enough because the client is gone before the
        // loop moves on.
        rio.OnAfterExecute = [&](const QString &, TStream &) { c.raise(); };
        Pair pair;
        try {
            echo(rio, QStringLiteral("x"), pair);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            // A standard exception keeps a recognisable text, while the thrown integer has none to
            // pass on and must yield a general message.
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.expect))) << e.what();
        } catch (...) {
            ADD_FAILURE() << "something other than an Exception left the call (" << c.expect << ")";
        }
    }
}

TEST(XmlDocument, DepthIsBoundedAndTextIsExact)
{
    // Levels are numbered from the outside: nested(2) gives screen 0 around screen 1, with the
    // text in the innermost one. That numbering lets the test below prove which level it reached.
    auto nested = [](int levels) {
        QByteArray xml;
        for (int i = 0; i < levels; ++i)
            xml += "<screen ID=\"" + QByteArray::number(i) + "\">";
        xml += " &#13;x ";
        for (int i = 0; i < levels; ++i)
            xml += "</screen>";
        return xml;
    };
    TXMLDocument doc;
    QElapsedTimer timer;
    timer.start();
    try {
        doc.LoadFromXML(nested(100000));
        ADD_FAILURE() << "100000 levels accepted";
    } catch (const EDOMParseError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("nested too deeply"))) << e.what();
    }
    // The limit is in milliseconds and covers only the refusal of the 100000 levels.
    EXPECT_LT(timer.elapsed(), 5000) << "a hostile document is refused before it is built";
    EXPECT_THROW(doc.LoadFromXML(QString::fromLatin1(nested(10000))), EDOMParseError);
    EXPECT_FALSE(doc.Active());

    // The same document object loads again after two refusals, so a failed load must not spoil it.
    // 256 levels are accepted and 10000 are not; the limit lies somewhere between.
    doc.LoadFromXML(nested(256));
    TXMLNode node = doc.DocumentElement();
    // Starts at 1 because the root is already level 0; 255 steps down lead to the element whose ID
    // is 255.
    for (int i = 1; i < 256; ++i)
        node = node.ChildNodes()[0];
    EXPECT_EQ(node.Attributes(QStringLiteral("ID")).toString(), QStringLiteral("255"));
    EXPECT_EQ(node.Text(), QStringLiteral(" \rx "));
    // The outermost element has no text of its own, so its text is gathered from all the levels
    // below it.
    EXPECT_EQ(doc.DocumentElement().Text(), QStringLiteral(" \rx "));
    const QString xml = doc.XML();
    EXPECT_TRUE(xml.startsWith(QLatin1String("<screen ID=\"0\"><screen ID=\"1\">"))) << xml.left(80).toStdString();
    TXMLDocument again;
    again.LoadFromXML(xml);
    // Also checks how the carriage return is written. Written raw, it would be read back as a line
    // feed and the second output would differ from the first.
    EXPECT_EQ(again.XML(), xml);
}
