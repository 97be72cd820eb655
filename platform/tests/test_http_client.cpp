/*
 * Runs TIdHTTP, the multipart form stream and the TStream classes against small local servers and
 * temporary files. Each HTTP test hands a Server a function that turns a Request into a Reply,
 * performs transfers, and then compares what the client stored or threw with what the server
 * recorded in requests() and connections(). Bodies come from pattern(), so lost or shifted bytes
 * show up in a comparison. PieceStream shows how a download is cut into pieces and can break it
 * off, while parseMultipart() takes an uploaded body apart again. Data that a handler captures by
 * reference has to be declared before its server, so that it outlives it.
 */
#include "net_test_server.h"

#include <qlnplatform/IdHTTP.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using nettest::Reply;
using nettest::Request;
using nettest::Server;

namespace {

// Gives the same bytes for the same size. The i / 251 term keeps the sequence from repeating every
// 256 bytes: byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1. It comes round only after 251 *
// 256 = 64256 bytes, so a dropped or doubled block of a usual buffer size changes the data.
QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

// Records every piece written, the way a progress stream sees them.
class PieceStream : public TMemoryStream
{
public:
    qint64 Write(const void *buffer, qint64 count) override
    {
        // Counted before the check below, so a piece that is refused is still listed although it
        // is not stored.
        pieces.append(count);
        // Size() is the size before this piece. The piece that reaches the limit is therefore
        // stored and the next one throws, which leaves at least abortAfter bytes in the stream. A
        // negative limit switches this off.
        if (abortAfter >= 0 && Size() >= abortAfter)
            throw EAbort(QStringLiteral("cancelled"));
        return TMemoryStream::Write(buffer, count);
    }
    QList<qint64> pieces;
    qint64 abortAfter = -1;
};

// Parses a multipart body into (headers, content) parts; fails the test on a bad frame.
QList<QPair<QByteArray, QByteArray>> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    QList<QPair<QByteArray, QByteArray>> parts;
    const QByteArray delimiter = "--" + boundary;
    EXPECT_TRUE(body.startsWith(delimiter + "\r\n"));
    // Skips the opening delimiter and its CR LF; from here on pos stands at the first header byte
    // of a part.
    qsizetype pos = delimiter.size() + 2;
    for (;;) {
        // The CR LF before a delimiter belongs to the frame and not to the content, so it is part
        // of the search text. Content that itself ends in CR LF keeps its own.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0) {
            ADD_FAILURE() << "no closing delimiter";
            return parts;
        }
        const QByteArray part = body.mid(pos, next - pos);
        // The first blank line ends the headers; later blank lines stay in the content, which
        // starts four bytes after the split.
        const qsizetype split = part.indexOf("\r\n\r\n");
        EXPECT_GE(split, 0);
        parts.append({part.left(split), part.mid(split + 4)});
        // Moves past the CR LF and the delimiter to the two bytes that tell whether this was the
        // last one.
        pos = next + 2 + delimiter.size();
        // Two dashes close the body. Whatever follows is not looked at here, so callers check the
        // end of the body themselves.
        if (body.mid(pos, 2) == "--")
            break;
        EXPECT_EQ(body.mid(pos, 2), QByteArray("\r\n"));
        pos += 2;
    }
    return parts;
}

// The upload window's correction: the first closing marker in a piece (less its first two
// characters) is moved two bytes forward and followed by CR LF.
void installCorrection(TIdConnectionIntercept &intercept, const QByteArray &marker, int *applied)
{
    // The marker is captured by value, but applied is a plain pointer, so the counter must live as
    // long as the intercept can be called.
    intercept.OnSend = [marker, applied](TIdConnectionIntercept *, TMemoryStream &buffer) {
        QByteArray bytes(buffer.Memory(), buffer.Size());
        const qsizetype p = bytes.indexOf(marker);
        // Needs two bytes in front of the marker to write into. A marker at offset 0, where a
        // piece begins with it, is left alone and not counted.
        if (p >= 2) {
            // The length of the buffer does not change. With a 10-byte marker at p = 100, the
            // marker now fills 98 to 107, and CR LF fills 108 and 109, the last two bytes of its
            // old place.
            std::memmove(buffer.Memory() + p - 2, marker.constData(), size_t(marker.size()));
            buffer.Memory()[p - 2 + marker.size()] = '\r';
            buffer.Memory()[p - 1 + marker.size()] = '\n';
            ++*applied;
        }
    };
}

} // namespace

TEST(HttpClient, GetStreamsTheBodyInPiecesWithTheComponentHeaders)
{
    // The odd 17 bytes make the last piece end off any block boundary.
    const QByteArray body = pattern(3 * 1024 * 1024 + 17);
    Server server([&](const Request &) { return nettest::ok(body, "application/octet-stream"); });
    TIdHTTP http;
    PieceStream stream;
    http.Get(server.url(QStringLiteral("/getfile.php?filename=a b+c")), stream);

    EXPECT_EQ(stream.Bytes(), body);
    EXPECT_GT(stream.pieces.size(), 4) << "the body must arrive piece by piece";
    EXPECT_EQ(http.ResponseCode(), 200);
    // value(0) gives a default Request when nothing arrived, so the checks below fail instead of
    // reading past the list.
    const Request r = server.requests().value(0);
    EXPECT_EQ(r.method, "GET");
    // Without hoForceEncodeParams the space is encoded but the plus sign is left as it was given.
    EXPECT_EQ(r.target, "/getfile.php?filename=a%20b+c");
    EXPECT_EQ(r.header("Accept"), "text/html, */*");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(r.header("Content-Type"), "text/html");
}

TEST(HttpClient, ForceEncodeParamsKeepsBase64ValuesIntact)
{
    Server server([](const Request &) { return nettest::ok("x"); });
    TIdHTTP http;
    // A plus sign in a query is commonly decoded as a space, which would spoil a Base64 value. The
    // option turns it into %2B, while the slash and the equals signs pass unchanged.
    http.SetHTTPOptions(hoForceEncodeParams);
    http.Get(server.url(QStringLiteral("/getplugin.php?path=ab+/c==")));
    EXPECT_EQ(server.requests().value(0).target, "/getplugin.php?path=ab%2B/c==");
}

// The rows fix these rules: an existing escape such as %41 is not encoded twice, while a lone
// percent sign becomes %25. Forcing changes a plus sign only after the question mark and also
// encodes the hash sign. Characters outside ASCII become their UTF-8 bytes in either case shown.
TEST(HttpClient, EncodeUrlTable)
{
    struct Case
    {
        const char *in;
        bool force;
        const char *out;
    } cases[] = {
        {"http://h/p?a=1&b=2", false, "http://h/p?a=1&b=2"},
        {"http://h/p?f=a b", false, "http://h/p?f=a%20b"},
        {"http://h/p?f=%41", true, "http://h/p?f=%41"},
        {"http://h/p?f=100%", true, "http://h/p?f=100%25"},
        {"http://h/a+b?f=x+y#z", true, "http://h/a+b?f=x%2By%23z"},
        {"http://h/p?f=x+y#z", false, "http://h/p?f=x+y#z"},
        {"http://h/p?f=\xc3\xa9", false, "http://h/p?f=%C3%A9"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::http::encodeUrl(QString::fromUtf8(c.in), c.force), QByteArray(c.out)) << c.in;
}

TEST(HttpClient, HttpErrorsRaiseProtocolExceptionsAndWriteNothing)
{
    Server server([](const Request &) { return nettest::status(404, "Not Found", "<html>missing</html>"); });
    TIdHTTP http;
    TMemoryStream stream;
    try {
        http.Get(server.url(QStringLiteral("/getfile.php?filename=none")), stream);
        FAIL() << "no exception";
    } catch (const EIdHTTPProtocolException &e) {
        EXPECT_EQ(e.ErrorCode(), 404);
        // The body of the error answer travels in the exception, so a caller can show it without
        // finding it in the target stream.
        EXPECT_EQ(e.ErrorMessage(), "<html>missing</html>");
        EXPECT_TRUE(e.Message().contains(QStringLiteral("127.0.0.1:%1").arg(server.port()))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("404 Not Found"))) << e.what();
    }
    // A caller saving a download must not end up with the error page as its file.
    EXPECT_EQ(stream.Size(), 0);
}

TEST(HttpClient, TransportFailuresRaiseEIdException)
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. Leaving the block closes the listener, so the
        // first case connects to a port where nothing listens any more.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    Server resetting([](const Request &) {
        Reply r;
        r.abortNow = true;
        return r;
    });
    Server truncating([](const Request &) {
        Reply r = nettest::ok(QByteArray(1000, 'x'));
        // Cuts the last 500 of the 1000 body bytes and then closes, so the answer breaks off
        // inside its body after complete headers.
        r.raw.chop(500);
        r.close = true;
        return r;
    });
    const struct
    {
        QString url;
        const char *expect;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort), "Could not connect"},
        {resetting.url(), "closed unexpectedly"},
        {truncating.url(), "closed unexpectedly"},
        {QStringLiteral("ftp://127.0.0.1/x"), "not a valid http or https address"},
    };
    for (const auto &c : cases) {
        // A new component for each case, so that one failure cannot influence the next.
        TIdHTTP http;
        try {
            http.Get(c.url);
            ADD_FAILURE() << "no exception for " << c.url.toStdString();
        } catch (const EIdException &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.expect))) << e.what();
        }
    }
}

TEST(HttpClient, AnExceptionFromTheStreamStopsTheTransferUnchanged)
{
    // Far larger than the 512 KB limit, so that most of the body is still outstanding when the
    // stream throws.
    const QByteArray body = pattern(8 * 1024 * 1024);
    Server server([&](const Request &) { return nettest::ok(body); });
    TIdHTTP http;
    PieceStream stream;
    stream.abortAfter = 512 * 1024;
    // The stream's own exception type has to come out of Get(), not an EIdException wrapped around
    // it, so callers can tell a cancel from a failure.
    EXPECT_THROW(http.Get(server.url(), stream), EAbort);
    const qint64 written = stream.Size();
    // Write() tests the limit before storing, so the size has reached it by the time of the throw
    // and may exceed it by part of a piece.
    EXPECT_GE(written, 512 * 1024);
    EXPECT_LT(written, body.size());
    EXPECT_EQ(stream.Bytes(), body.left(written));
    // Nothing more arrives later, and the half-read connection is not kept.
    EXPECT_EQ(stream.Size(), written);
    EXPECT_FALSE(http.Connected());
    // The component works again afterwards.
    stream.abortAfter = -1;
    // Drops the partial body, so the size checked below counts the second transfer alone.
    stream.Clear();
    http.Get(server.url(), stream);
    EXPECT_EQ(stream.Size(), body.size());
}

TEST(HttpClient, KeepsConnectionsAndCookiesUntilDisconnect)
{
    // The path /set hands out a cookie; other paths echo the Cookie header they received, which
    // makes the client's cookie store visible in the answer.
    Server server([](const Request &r) {
        if (r.target == "/set")
            return nettest::ok("set", "text/plain", "Set-Cookie: sid=42; Path=/\r\n");
        return nettest::ok("cookie=" + r.header("Cookie"));
    });
    TIdHTTP http;
    http.Get(server.url(QStringLiteral("/set")));
    EXPECT_TRUE(http.Connected());
    EXPECT_EQ(http.Get(server.url(QStringLiteral("/get"))), "cookie=sid=42");
    // Both requests so far have used the same connection.
    EXPECT_EQ(server.connections(), 1);
    http.Disconnect();
    EXPECT_FALSE(http.Connected());
    // Disconnect() drops the connection but not the cookies: the request opens a second connection
    // and still sends sid=42.
    EXPECT_EQ(http.Get(server.url(QStringLiteral("/get"))), "cookie=sid=42");
    EXPECT_EQ(server.connections(), 2);

    TIdHTTP noCookies;
    noCookies.SetAllowCookies(false);
    noCookies.Get(server.url(QStringLiteral("/set")));
    // With cookies refused, the one from /set is not kept, and the echo is empty after the equals
    // sign.
    EXPECT_EQ(noCookies.Get(server.url(QStringLiteral("/get"))), "cookie=");
}

TEST(HttpClient, AbortFromAnotherThreadEndsAStalledRequest)
{
    Server server([](const Request &) {
        Reply r;
        r.stall = true;
        return r;
    });
    TIdHTTP http;
    std::thread canceller([&] {
        // Waits until the request has reached the server, for at most about 500 * 10 ms = 5 s, so
        // that Abort() hits a running transfer and not one that has yet to start.
        for (int i = 0; i < 500 && server.requests().isEmpty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        http.Abort();
    });
    EXPECT_THROW(http.Get(server.url()), EIdException);
    // EXPECT_THROW also catches exceptions of other types, so this line is reached either way. A
    // std::thread destroyed while still joinable would end the whole program.
    canceller.join();
}

TEST(HttpClient, MultipartPostSendsTheFileExactWithOrWithoutTheUploadCorrection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    const QByteArray content = pattern(300 * 1024 + 3);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    Server server([](const Request &) { return nettest::ok("stored"); });
    // The second limit of 1 GB is larger than the whole form, so std::min leaves the component's
    // own piece size in force. Together with the inner loop this gives four uploads.
    for (qint64 pieceLimit : {qint64(1024), qint64(1 << 30)}) {
      for (bool correct : {true, false}) {
        // The upload stream reads at most 1024 bytes per piece; the component reads larger ones.
        class Limited : public TIdMultiPartFormDataStream
        {
        public:
            qint64 limit = 0;
            QList<qint64> reads;
            qint64 Read(void *buffer, qint64 count) override
            {
                const qint64 n = TIdMultiPartFormDataStream::Read(buffer, std::min(count, limit));
                reads.append(n);
                return n;
            }
        } stream;
        // Has to be set before the upload: with the default of 0, Read() would return nothing,
        // which means end of stream.
        stream.limit = pieceLimit;
        stream.AddFile(QStringLiteral("userfile"), path, QString());
        const QByteArray closing = stream.PrepareStreamForDispatch().toLatin1();
        // The request is to send the form from its first byte.
        stream.SetPosition(0);
        const qint64 size = stream.Size();

        TIdHTTP http;
        http.SetProtocolVersion(pv1_0);
        http.SetHTTPOptions(hoInProcessAuth);
        TIdConnectionIntercept intercept;
        int applied = 0;
        // The closing text begins with CR LF; mid(2) drops it, so the marker starts at the dashes.
        // That is also where the stream starts a new piece, so the marker sits at offset 0 and the
        // correction finds nothing to move.
        installCorrection(intercept, closing.mid(2), &applied);
        if (correct)
            http.SetIntercept(&intercept);
        TMemoryStream answer;
        http.Post(server.url(QStringLiteral("/putfile.php?filename=r.txt")), stream, answer);

        EXPECT_EQ(answer.Bytes(), "stored");
        EXPECT_EQ(applied, 0) << "the closing boundary always starts a piece";
        // The server is shared by the four uploads, so the last request is the one just made.
        const Request r = server.requests().constLast();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.version, "HTTP/1.0");
        EXPECT_EQ(r.header("Content-Length").toLongLong(), size);
        EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; boundary=" + stream.Boundary());
        EXPECT_TRUE(r.body.endsWith(closing + "\r\n")) << "the form the correction used to make";
        const auto parts = parseMultipart(r.body, stream.Boundary());
        ASSERT_EQ(parts.size(), 1);
        EXPECT_TRUE(parts[0].first.contains("name=\"userfile\"; filename=\"report.txt\""));
        EXPECT_TRUE(parts[0].first.contains("Content-Type: text/plain"));
        // The content is the same with and without the intercept, byte for byte.
        EXPECT_EQ(parts[0].second, content);
        if (pieceLimit == 1024) {
            for (qint64 n : stream.reads)
                EXPECT_LE(n, 1024);
        }
      }
    }
}

TEST(MultipartStream, ReadsInAnyPieceSizeGiveTheSameBodyAndStartAPieceWithTheClosingBoundary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(5000));
    }
    TIdMultiPartFormDataStream reference;
    reference.AddFormField(QStringLiteral("name"), QStringLiteral("value \"q\""));
    reference.AddFile(QStringLiteral("userfile"), path, QString());
    // A part without content still needs its headers and its frame.
    reference.AddData(QStringLiteral("empty"), QStringLiteral("e.bin"), QString(), QByteArray());
    const qint64 size = reference.Size();
    QByteArray whole(size, 0);
    reference.ReadBuffer(whole.data(), size);
    const QByteArray tail = reference.PrepareStreamForDispatch().toLatin1() + "\r\n";
    EXPECT_TRUE(whole.endsWith(tail));
    EXPECT_TRUE(whole.contains("name=\"name\"\r\n\r\nvalue \"q\"\r\n"));
    EXPECT_TRUE(whole.contains("Content-Type: application/octet-stream"));
    // Read() reports the end with 0, whereas ReadBuffer() throws when it cannot fill the request.
    EXPECT_EQ(reference.Read(whole.data(), 10), 0) << "nothing after the end";

    // The tail starts at size - tail.size() with the CR LF that ends the last part; two bytes on
    // are the dashes of the closing boundary.
    const qint64 boundaryAt = size - tail.size() + 2; // the closing boundary, after CR LF
    // Runs from single bytes to a piece larger than the whole body. Even the largest must be cut
    // short before the closing boundary, so a short read does not mean the end.
    for (qint64 piece : {1, 7, 64, 1024, 4096, 100000}) {
        reference.SetPosition(0);
        QByteArray got;
        QList<qint64> starts;
        char buffer[100000];
        for (;;) {
            // Notes the offset at which the coming piece starts; the last entry is the end of the
            // body, where the read returns 0.
            starts.append(got.size());
            const qint64 n = reference.Read(buffer, piece);
            if (n == 0)
                break;
            ASSERT_LE(n, piece);
            got.append(buffer, n);
        }
        EXPECT_EQ(got, whole) << piece;
        EXPECT_TRUE(starts.contains(boundaryAt)) << "a piece starts with the closing boundary, " << piece;
    }
    // Seeking into the middle reads on from there.
    reference.Seek(-100, soEnd);
    QByteArray end(100, 0);
    reference.ReadBuffer(end.data(), 100);
    EXPECT_EQ(end, whole.right(100));

    TIdMultiPartFormDataStream missing;
    EXPECT_THROW(missing.AddFile(QStringLiteral("userfile"), dir.filePath(QStringLiteral("none")), QString()),
                 EFOpenError);
    // The form is filled through its Add methods only, and a direct write is refused.
    EXPECT_THROW(missing.Write("x", 1), EWriteError);
}

TEST(MultipartStream, APartHoldingTheBoundaryGetsAnotherOne)
{
    QTemporaryDir dir;
    TIdMultiPartFormDataStream stream;
    const QByteArray first = stream.Boundary();
    stream.AddFormField(QStringLiteral("note"), QStringLiteral("plain"));
    // A part that does not contain the boundary leaves it as it was.
    EXPECT_EQ(stream.Boundary(), first);
    // A file that holds the boundary's delimiter and closing text, far from the start and
    // across the scan's block edge.
    QByteArray content = pattern(3 << 20);
    const QByteArray evil = "\r\n--" + first + "--\r\n";
    // Overwrites as many bytes as it inserts, so the content stays at 3 MB. The text starts ten
    // bytes before the 1 MB mark and runs across it, so a scan that looked at each block alone
    // would miss it.
    content.replace((1 << 20) - 10, evil.size(), evil);
    const QString path = dir.filePath(QStringLiteral("evil.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const qint64 sizeBefore = stream.Size();
    stream.AddFile(QStringLiteral("userfile"), path, QString());
    EXPECT_NE(stream.Boundary(), first);
    // With an equal length, the exchange leaves the size of the parts already added unchanged.
    EXPECT_EQ(stream.Boundary().size(), first.size());
    EXPECT_TRUE(stream.PrepareStreamForDispatch().contains(QString::fromLatin1(stream.Boundary())));
    QByteArray whole(stream.Size(), 0);
    stream.SetPosition(0);
    stream.ReadBuffer(whole.data(), whole.size());
    EXPECT_GT(whole.size(), sizeBefore);
    const auto parts = parseMultipart(whole, stream.Boundary());
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].second, "plain");
    EXPECT_EQ(parts[1].second, content);
    // The note part was added under the first boundary and must now be framed with the new one.
    // The old text may remain only inside the file, where two dashes follow it and not a header.
    EXPECT_FALSE(whole.contains("--" + first + "\r\nContent-Disposition"));
}

TEST(Streams, MemoryAndFileStreamsBehaveAlike)
{
    QTemporaryDir dir;
    TMemoryStream memory;
    TFileStream file(dir.filePath(QStringLiteral("f.bin")), fmCreate);
    // Both are used through the TStream base, so the same calls must give the same results.
    for (TStream *s : {static_cast<TStream *>(&memory), static_cast<TStream *>(&file)}) {
        s->WriteBuffer("hello world", 11);
        EXPECT_EQ(s->Size(), 11);
        // Seek() returns the new position: 11 - 5 = 6, the start of "world".
        EXPECT_EQ(s->Seek(-5, soEnd), 6);
        char buf[16] = {0};
        // Asking for more than is left is no error for Read(); it returns the 5 bytes there are.
        // The zeroed buffer ends the string for the comparison below.
        EXPECT_EQ(s->Read(buf, 16), 5);
        EXPECT_STREQ(buf, "world");
        s->SetSize(5);
        EXPECT_EQ(s->Size(), 5);
        s->SetPosition(0);
        // Only 5 bytes remain after the cut, and ReadBuffer() must deliver all 6 or throw.
        EXPECT_THROW(s->ReadBuffer(buf, 6), EReadError);
    }
    EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("missing")), fmOpenRead), EFOpenError);
    // Creating and opening fail with different exception types, so callers can tell them apart.
    EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("no/such/dir/x")), fmCreate), EFCreateError);
}

TEST(HttpClient, ReentryFromAProgressHandlerIsRefusedAndDisconnectStops)
{
    // Progress handlers pump the event loop, so a click may reach the same component mid-transfer.
    const QByteArray body = pattern(4 * 1024 * 1024);
    Server server([&](const Request &) { return nettest::ok(body); });
    TIdHTTP http;
    class Reentering : public TMemoryStream
    {
    public:
        TIdHTTP *http = nullptr;
        QString url;
        QString refused;
        bool disconnect = false;
        qint64 Write(const void *buffer, qint64 count) override
        {
            // Tries the nested request until one has been refused; after that the message is set
            // and later pieces skip it, in the second transfer too.
            if (refused.isEmpty()) {
                // The refusal must be caught here, because an exception that leaves Write() would
                // end the outer transfer.
                try {
                    http->Get(url);
                } catch (const EIdException &e) {
                    refused = e.Message();
                }
            }
            // The current piece is still stored after the call; it is the outer Get() that then
            // fails with an EIdException.
            if (disconnect)
                http->Disconnect();
            return TMemoryStream::Write(buffer, count);
        }
    } stream;
    stream.http = &http;
    stream.url = server.url();
    http.Get(server.url(), stream);
    EXPECT_TRUE(stream.refused.contains(QLatin1String("busy"))) << stream.refused.toStdString();
    // The refused request has not disturbed the running one, which delivers its whole body.
    EXPECT_EQ(stream.Size(), body.size());

    stream.Clear();
    stream.disconnect = true;
    EXPECT_THROW(http.Get(server.url(), stream), EIdException);
    EXPECT_LT(stream.Size(), body.size());
    EXPECT_FALSE(http.Connected());
}

TEST(HttpClient, ACompressedAnswerIsDecodedSoTheStoredBytesAreTheFile)
{
    const QByteArray file = pattern(200 * 1024);
    // Answers compressed whatever the request asked for, so decoding must follow the
    // Content-Encoding of the answer and not the client's own Accept-Encoding.
    Server server([&](const Request &r) {
        if (r.target == "/plain")
            return nettest::ok(file, "application/octet-stream");
        const bool gzip = r.target == "/gzip";
        return nettest::ok(nettest::compressed(file, gzip), "application/octet-stream",
                           gzip ? "Content-Encoding: gzip\r\n" : "Content-Encoding: deflate\r\n");
    });
    for (const char *path : {"/plain", "/gzip", "/deflate"}) {
        TIdHTTP http;
        PieceStream stream;
        http.Get(server.url(QString::fromLatin1(path)), stream);
        EXPECT_EQ(stream.Bytes(), file) << path;
    }
    // A file is asked for as it is; a caller may allow compression.
    EXPECT_EQ(server.requests().value(0).header("Accept-Encoding"), "identity");
    TIdHTTP page;
    page.Request().AcceptEncoding = QStringLiteral("gzip, deflate");
    EXPECT_EQ(page.Get(server.url(QStringLiteral("/gzip"))), file);
    EXPECT_EQ(server.requests().last().header("Accept-Encoding"), "gzip, deflate");
}

TEST(HttpClient, RedirectsStayOnTheSchemeWhateverItsCaseAndEachFailureSaysWhatFailed)
{
    const nettest::TestCertificate certificate;
    ASSERT_TRUE(certificate.isValid()) << "openssl could not make a test certificate";
    Server plain([](const Request &r) {
        if (r.target == "/garbage") {
            Reply reply;
            reply.raw = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
            reply.close = true;
            return reply;
        }
        // The target of the redirect comes in a request header, because this server is made before
        // the secure one, whose address is not known yet.
        if (r.target == "/up")
            return Reply{"HTTP/1.1 302 Found\r\nLocation: " + r.header("X-Target") + "\r\nContent-Length: 0\r\n\r\n"};
        return nettest::ok("plain file");
    });
    Server secure(
        [&](const Request &r) {
            if (r.target == "/down")
                return Reply{"HTTP/1.1 302 Found\r\nLocation: " + plain.url(QStringLiteral("/file")).toUtf8() +
                             "\r\nContent-Length: 0\r\n\r\n"};
            return nettest::ok("secure file");
        },
        &certificate);
    // Builds a new client for each call, so no connection or header carries over from one address
    // to the next.
    auto get = [&](const QString &url, const QByteArray &target = {}) {
        TIdHTTP http;
        TIdSSLIOHandlerSocket tls;
        // Names the test certificate as the authority to check against, so the secure server can
        // be verified.
        tls.SetCAFile(certificate.certFile());
        http.SetIOHandler(&tls);
        if (!target.isEmpty())
            http.Request().CustomHeaders.append({"X-Target", target});
        return QString::fromUtf8(http.Get(url));
    };
    EXPECT_EQ(get(secure.url(QStringLiteral("/file"))), QStringLiteral("secure file"));
    // Plain to secure is followed; secure to plain never, however the scheme is written.
    EXPECT_EQ(get(plain.url(QStringLiteral("/up")), secure.url(QStringLiteral("/file")).toUtf8()),
              QStringLiteral("secure file"));
    const QString down = secure.url(QStringLiteral("/down"));
    // Tries the scheme in lower, upper and mixed case. The path is put back to lower case after
    // toUpper(), because the server compares it exactly; mid(5) drops the five letters of "https".
    for (const QString &url : {down, down.toUpper().replace(QLatin1String("/DOWN"), QLatin1String("/down")),
                               QStringLiteral("hTTpS") + down.mid(5)}) {
        try {
            const QString body = get(url);
            ADD_FAILURE() << url.toStdString() << " followed to plain http: " << body.toStdString();
        } catch (const EIdException &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("redirected"))) << e.what();
            EXPECT_TRUE(e.Message().contains(plain.url(QStringLiteral("/file")))) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String("never moves to plain http"))) << e.what();
        }
    }
    // The one request is /up from above. This must be checked before /garbage adds another.
    EXPECT_TRUE(plain.requests().size() == 1) << "nothing reached the plain server from the secure one";

    // An answer that is not HTTP is told apart from an address that is not one.
    try {
        get(plain.url(QStringLiteral("/garbage")));
        ADD_FAILURE() << "no error for a reply that is not HTTP";
    } catch (const EIdException &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("did not answer with HTTP"))) << e.what();
    }
}

TEST(HttpClient, AnOptionLibcurlRefusesFailsTheTransferWithItsName)
{
    Server server([](const Request &) { return nettest::ok("x"); });
    TIdHTTP http;
    // libcurl takes no string option longer than 8 MB; unchecked, the request went without one.
    http.Request().UserAgent = QString(9'000'000, QLatin1Char('a'));
    try {
        http.Get(server.url());
        ADD_FAILURE() << "a refused option went unnoticed";
    } catch (const EIdException &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("USERAGENT"))) << e.what();
    }
    // The transfer fails before anything is sent, not after a request without the option.
    EXPECT_TRUE(server.requests().isEmpty());
    // The same component is used again, so a refused option must not stick to it.
    http.Request().UserAgent = QStringLiteral("agent");
    EXPECT_EQ(http.Get(server.url()), "x") << "the next transfer starts clean";
}
