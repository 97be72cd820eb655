// The network run-time against the reference server: every operation of both service ports,
// transfers with progress and cancel, and the transport failures, over HTTP and HTTPS.
#include "ReferenceServer.h"

#include <qlnplatform/IdHTTP.h>
#include <qlnplatform/XMLDoc.h>
#include <qlnwin/authorize.h>
#include <qlnwin/pl_webservice.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qln::testing::ReferenceServer;

namespace {

// Goes through UTF-8, so text outside ASCII survives. The Base64 result is pure ASCII, which makes
// the Latin-1 conversion lossless.
QString b64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Inverse of b64(). QByteArray::fromBase64 skips characters that are not Base64 instead of
// failing, so a non-empty result alone does not prove that the input was encoded.
QString unb64(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromBase64(text.toLatin1()));
}

// The wire forms the login module sends: the login upper-cased, the password as the Base64 of
// its upper-case hexadecimal MD5 digest.
QString userId(const QString &typed)
{
    // Upper-case first, then encode: "demo" becomes "DEMO" and then "REVNTw==".
    return b64(typed.toUpper());
}

QString passwordForm(const QString &password)
{
    // The length does not depend on the password: 16 digest bytes give 32 hexadecimal characters,
    // and these give 44 Base64 characters.
    return b64(QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper()));
}

// Reproducible content whose first bytes are 0, 131 and 6. The product alone would repeat every
// 256 bytes; the i / 4093 term shifts the sequence by one every 4093 bytes, so a lost or swapped
// block shows in a comparison.
QByteArray pattern(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 4093) & 0xFF);
    return data;
}

// The parameter chooses the scheme, true for HTTPS, so each test body runs once per scheme. A
// server is started for each test, and its request log therefore holds only that test's calls.
class NetworkServices : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        m_programDir.reset(new QTemporaryDir);
        // The file has to be written and closed before the server starts, since its path is handed
        // over in the options. A failed ASSERT in SetUp keeps the test body from running.
        m_program = m_programDir->filePath(QStringLiteral("qlnwin"));
        QFile f(m_program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(40000));
        f.close();

        ReferenceServer::Options options;
        options.tls = GetParam();
        options.clientProgram = m_program;
        m_server = std::make_unique<ReferenceServer>(options);
        QString error;
        ASSERT_TRUE(m_server->start(&error)) << error.toStdString();
    }

    // Makes a SOAP client for one script; client("authorize.php") addresses baseUrl +
    // "common/soap/scripts/authorize.php?DB_KEY=demo". Empty params leave out the question mark
    // too. The test CA is set for both schemes, and baseUrl() has to end with a slash.
    std::shared_ptr<THTTPRIO> client(const QString &script, const QString &params = QStringLiteral("DB_KEY=demo"))
    {
        auto rio = std::make_shared<THTTPRIO>();
        rio->SetURL(m_server->baseUrl() + QStringLiteral("common/soap/scripts/") + script +
                    (params.isEmpty() ? QString() : QLatin1Char('?') + params));
        rio->SetCAFile(m_server->caFile());
        return rio;
    }

    // Reads the server's log afresh at each call and keeps its order, so value(0) is the earliest
    // match.
    QList<QJsonObject> calls(const QString &operation) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &entry : m_server->requestLog()) {
            if (entry.value(QStringLiteral("operation")).toString() == operation)
                found.append(entry);
        }
        return found;
    }

    // Members are destroyed in reverse order: the server goes before the folder that holds its
    // client program.
    std::unique_ptr<QTemporaryDir> m_programDir;
    QString m_program;
    std::unique_ptr<ReferenceServer> m_server;
};

} // namespace

TEST_P(NetworkServices, LoginServiceOperationsWithTheirEncodings)
{
    auto port = GetLoginServerPort(client(QStringLiteral("authorize.php")));
    const QString uid = userId(QStringLiteral("demo"));
    const QString pwd = passwordForm(QStringLiteral("demo"));
    ASSERT_EQ(pwd.size(), 44);

    // Starts with a wrong value, so the comparison with "eng" proves that the call overwrote it.
    QString language = QStringLiteral("stale"), company, logo, user, params;
    // An empty return value means the login was accepted; the details come back through the
    // reference parameters, with company and user in Base64.
    EXPECT_EQ(port->UserAuthorize(uid, pwd, language, company, logo, user, params), QString());
    EXPECT_EQ(language, QStringLiteral("eng"));
    EXPECT_EQ(unb64(company), QStringLiteral("Kestrune Demo Ltd."));
    EXPECT_EQ(unb64(user), QStringLiteral("Demo User"));
    EXPECT_FALSE(logo.isEmpty());
    EXPECT_EQ(params, QStringLiteral("DB_KEY=demo"));
    {
        // With nothing logged, value(0) gives an empty object, and the comparisons below fail in
        // an ordinary way instead of reading out of range.
        const QJsonObject logged = calls(QStringLiteral("UserAuthorize")).value(0);
        EXPECT_EQ(logged.value(QStringLiteral("decoded")).toObject().value(QStringLiteral("U_ID")).toString(),
                  QStringLiteral("DEMO"));
        // The log states whether the digest matched, so the test can check the password's form
        // without its value appearing there.
        EXPECT_EQ(logged.value(QStringLiteral("decoded")).toObject().value(QStringLiteral("pwd")).toString(),
                  QStringLiteral("[md5-upper-hex:match]"));
        EXPECT_EQ(logged.value(QStringLiteral("soapAction")).toString(),
                  QStringLiteral("urn:SOAP_Login_Server#soap_login_server#UserAuthorize"));
        EXPECT_EQ(logged.value(QStringLiteral("userAgent")).toString(), QStringLiteral("Borland SOAP 1.2"));
        EXPECT_EQ(logged.value(QStringLiteral("scheme")).toString(),
                  GetParam() ? QStringLiteral("https") : QStringLiteral("http"));
    }

    // A refusal is an ordinary answer with a Base64 text, never a fault.
    QString l2, c2, lp2, u2, p2;
    const QString refusal = port->UserAuthorize(uid, passwordForm(QStringLiteral("wrong")), l2, c2, lp2, u2, p2);
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_FALSE(unb64(refusal).isEmpty());
    // Decoding and encoding again must give the same text. The check above is not enough for this,
    // because the decoder skips foreign characters and could make a non-empty result out of plain
    // text too.
    EXPECT_EQ(QString::fromLatin1(QByteArray::fromBase64(refusal.toLatin1()).toBase64()), refusal);

    QString gl, gc, glp, gu;
    // Needs the user id alone and must agree with what UserAuthorize returned for the same user.
    EXPECT_EQ(port->GetUserInfo(uid, gl, gc, glp, gu), QString());
    EXPECT_EQ(gl, QStringLiteral("eng"));
    EXPECT_EQ(unb64(gu), QStringLiteral("Demo User"));

    // The three in-out arguments start with the opposite of what is expected, so a call that left
    // them untouched would fail the checks below.
    QString error = QStringLiteral("x");
    bool first = true, admin = true;
    const QString message = port->GetLoginMessage(uid, pwd, QStringLiteral("eng"), error, first, admin);
    EXPECT_TRUE(unb64(message).startsWith(QStringLiteral("Welcome to the Quillon demo server")));
    EXPECT_EQ(error, QString());
    EXPECT_FALSE(first);
    EXPECT_FALSE(admin);
    // Here the administrator flag starts as false, the reverse of the call above; together the two
    // calls show that the flag is written in both directions.
    bool adminFirst = true, adminIs = false;
    QString adminError;
    port->GetLoginMessage(userId(QStringLiteral("Admin")), passwordForm(QStringLiteral("admin")),
                          QStringLiteral("eng"), adminError, adminFirst, adminIs);
    EXPECT_TRUE(adminIs);
    EXPECT_EQ(adminError, QString());

    // The screens document: applications with Base64 attributes, screens below them.
    TXMLDocument screens;
    // The answer is Base64 around an XML document. The decoded bytes go to the parser without a
    // detour through QString, which leaves the choice of character encoding to the parser.
    screens.LoadFromXML(QByteArray::fromBase64(port->listScreens(uid).toLatin1()));
    const TXMLNode root = screens.DocumentElement();
    ASSERT_GT(root.ChildNodes().Count(), 0);
    QStringList apps;
    // Attribute values are Base64 once more inside the XML, so the ID is decoded before it is
    // compared.
    for (int i = 0; i < root.ChildNodes().Count(); ++i)
        apps << unb64(root.ChildNodes()[i].Attributes(QStringLiteral("ID")).toString());
    EXPECT_TRUE(apps.contains(QStringLiteral("DEMO"))) << apps.join(',').toStdString();

    // An empty answer grants the right. Screen 1 of DEMO is granted, while screen 12 of WEB is
    // refused with a Base64 text.
    EXPECT_EQ(port->CheckScreenRights(b64(QStringLiteral("DEMO")), b64(QStringLiteral("1")), uid, pwd,
                                      QStringLiteral("eng")),
              QString());
    EXPECT_FALSE(unb64(port->CheckScreenRights(b64(QStringLiteral("WEB")), b64(QStringLiteral("12")), uid, pwd,
                                               QStringLiteral("eng")))
                     .isEmpty());

    QString sessionError = QStringLiteral("x");
    const QString sid = port->InitSession(uid, pwd, QStringLiteral("eng"), sessionError);
    EXPECT_FALSE(sid.isEmpty());
    EXPECT_EQ(sessionError, QString());
    // The effect of this call is checked on the server's side: its log must hold exactly one
    // CloseSession.
    port->CloseSession(sid, uid, pwd, QStringLiteral("eng"));
    EXPECT_EQ(calls(QStringLiteral("CloseSession")).size(), 1);

    const LocStrings strings = port->getLocalization(QStringLiteral("eng"));
    ASSERT_FALSE(strings.isEmpty());
    // Looks through the whole table, so the test depends neither on the order of the strings nor
    // on their number.
    bool idle = false;
    for (const LocString &s : strings)
        idle = idle || (s.Id == QLatin1String("303") && !s.Value.isEmpty());
    EXPECT_TRUE(idle);
}

TEST_P(NetworkServices, PluginServiceOperationsWithInOutParameters)
{
    auto port = GetPluginsServerPort(client(QStringLiteral("pl_webservice.php")));
    const QString path = b64(QStringLiteral("../../win/qlnwin.zip"));
    // builddate and setup come back through reference parameters, beside the returned size and
    // checksum.
    CExDownloadInfo builddate;
    QString setup;
    const CDownloadInfo info = port->plf_getClientFileInfo(path, builddate, setup);
    EXPECT_EQ(builddate.year, 2026);
    EXPECT_EQ(builddate.month, 12);
    EXPECT_EQ(builddate.day, 1);
    EXPECT_FALSE(unb64(setup).isEmpty());
    EXPECT_GT(info.m_size, 0);
    // The CRC-32 travels as two 16-bit halves. 0x12345678 arrives as 4660 and 22136, and 4660 *
    // 65536 + 22136 gives it back. The sum is made in unsigned arithmetic, because a high half
    // from 32768 up would overflow a signed 32-bit product.
    EXPECT_LT(info.m_crcHigh, 65536);
    EXPECT_LT(info.m_crcLow, 65536);
    EXPECT_NE(quint32(info.m_crcHigh) * 65536u + quint32(info.m_crcLow), 0u);
    const QJsonObject logged = calls(QStringLiteral("plf_getClientFileInfo")).value(0);
    EXPECT_EQ(logged.value(QStringLiteral("decoded")).toObject().value(QStringLiteral("path")).toString(),
              QStringLiteral("../../win/qlnwin.zip"));

    // Both operations have to give the same checksum for the same file.
    const CDownloadInfo same = port->plf_getFileInfo(path, QString());
    EXPECT_EQ(same.m_crcHigh, info.m_crcHigh);
    EXPECT_EQ(same.m_crcLow, info.m_crcLow);
    // An unknown file is not a fault: the call returns normally and reports size 0.
    const CDownloadInfo none = port->plf_getFileInfo(b64(QStringLiteral("../../win/nothing.bin")), QString());
    EXPECT_EQ(none.m_size, 0);

    const PluginsList list = port->plf_getPlugins(QStringLiteral("eng"));
    // The number of entries is left open; each one that is offered must have a source, a
    // destination and a high checksum half within 16 bits.
    for (const PluginInfo &p : list) {
        EXPECT_FALSE(unb64(p.source).isEmpty());
        EXPECT_FALSE(unb64(p.dest).isEmpty());
        EXPECT_LT(p.m_crcHigh, 65536);
    }
}

TEST_P(NetworkServices, DownloadWithProgressStopsOnCancelAndUploadArrivesIntact)
{
    // 6291461 bytes, enough to arrive in many pieces; the 5 extra bytes keep the length off a
    // round block size. The upload below sends the first 2097229 bytes of the same content.
    const QByteArray content = pattern(6 * 1024 * 1024 + 5);
    {
        // Puts the file straight into the server's folder. The block closes it, so the data is on
        // disk before the first request.
        QDir().mkpath(m_server->filesDir());
        QFile f(m_server->filesDir() + QStringLiteral("/big.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QTemporaryDir local;
    const QString scripts = m_server->baseUrl() + QStringLiteral("common/soap/scripts/");
    TIdSSLIOHandlerSocket ssl;
    ssl.SetCAFile(m_server->caFile());

    // A progress stream on a file, the way the download windows write: it reports the position
    // before each piece, and raises the silent abort once the user has cancelled.
    class ProgressFile : public TFileStream
    {
    public:
        using TFileStream::TFileStream;
        // The test for cancellation comes before the write, so the piece that starts at or beyond
        // cancelAt is not stored. The file then ends where that piece would have begun. A negative
        // cancelAt switches the check off.
        qint64 Write(const void *buffer, qint64 count) override
        {
            reports.append(Position());
            if (cancelAt >= 0 && Position() >= cancelAt)
                throw EAbort(QStringLiteral("cancelled"));
            return TFileStream::Write(buffer, count);
        }
        QList<qint64> reports;
        qint64 cancelAt = -1;
    };
    {
        TIdHTTP http;
        http.SetIOHandler(&ssl);
        http.SetHTTPOptions(hoForceEncodeParams);
        ProgressFile whole(local.filePath(QStringLiteral("whole.bin")), fmCreate);
        http.Get(scripts + QStringLiteral("getfile.php?filename=big.bin"), whole);
        // The connection may still be open after the answer; closing it lets the cancelled
        // download start on a new one.
        if (http.Connected())
            http.Disconnect();
        EXPECT_EQ(whole.Size(), content.size() + 2) << "the body carries CR LF after the file";
        // More than two reports show that the body was written in pieces and not in one block at
        // the end.
        EXPECT_GT(whole.reports.size(), 2);
        EXPECT_EQ(whole.reports.first(), 0);

        ProgressFile cancelled(local.filePath(QStringLiteral("part.bin")), fmCreate);
        cancelled.cancelAt = 1024 * 1024;
        // The EAbort thrown inside Write has to come out of Get with its own type, not wrapped in
        // a transport exception.
        EXPECT_THROW(http.Get(scripts + QStringLiteral("getfile.php?filename=big.bin"), cancelled), EAbort);
        const qint64 written = cancelled.Size();
        // Cancellation takes effect at the first piece starting at or after 1048576 bytes, so at
        // least that much is stored but not the whole file.
        EXPECT_GE(written, 1024 * 1024);
        EXPECT_LT(written, content.size());
        EXPECT_FALSE(http.Connected());
        // The stream is still open here, so the size on disk shows that the written bytes are not
        // waiting in a buffer.
        EXPECT_EQ(QFileInfo(local.filePath(QStringLiteral("part.bin"))).size(), written);
    }

    // Upload: multipart body read in pieces of at most 1024 bytes with the closing correction.
    const QString source = local.filePath(QStringLiteral("up.dat"));
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.left(2 * 1024 * 1024 + 77));
    }
    // Notes the position of each read and gives out at most 1024 bytes, whatever the caller asks
    // for.
    class UploadStream : public TIdMultiPartFormDataStream
    {
    public:
        qint64 Read(void *buffer, qint64 count) override
        {
            positions.append(Position());
            return TIdMultiPartFormDataStream::Read(buffer, std::min<qint64>(count, 1024));
        }
        QList<qint64> positions;
    } stream;
    // The marker is the prepared text without its first two characters; the intercept below
    // searches the outgoing data for it.
    const QByteArray marker = stream.PrepareStreamForDispatch().toLatin1().mid(2);
    stream.AddFile(QStringLiteral("userfile"), source, QString());
    stream.SetPosition(0);
    TIdConnectionIntercept intercept;
    // Moves the marker two bytes forward, over the two bytes before it, and fills the gap behind
    // it with CR LF, so the buffer keeps its length. With the marker at 10 and 40 bytes long, it
    // lands on 8 to 47, CR on 48 and LF on 49.
    intercept.OnSend = [&](TIdConnectionIntercept *, TMemoryStream &buffer) {
        const QByteArray bytes(buffer.Memory(), buffer.Size());
        const qsizetype p = bytes.indexOf(marker);
        // Also covers -1 for "not found". With less than two bytes in front, the move would write
        // before the start of the buffer.
        if (p >= 2) {
            // Source and target are separate memory here, and the target range overlaps the old
            // marker, whose last two bytes are then replaced below.
            std::memmove(buffer.Memory() + p - 2, marker.constData(), size_t(marker.size()));
            buffer.Memory()[p - 2 + marker.size()] = '\r';
            buffer.Memory()[p - 1 + marker.size()] = '\n';
        }
    };
    // Declared after the SSL handler and the intercept whose addresses it is given, so it is
    // destroyed before them.
    TIdHTTP upload;
    upload.SetIOHandler(&ssl);
    upload.SetProtocolVersion(pv1_0);
    upload.SetHTTPOptions(hoInProcessAuth);
    upload.SetIntercept(&intercept);
    TMemoryStream answer;
    upload.Post(scripts + QStringLiteral("putfile.php?filename=stored.dat"), stream, answer);
    EXPECT_TRUE(answer.Bytes().startsWith("OK")) << answer.Bytes().toStdString();
    QFile stored(m_server->filesDir() + QStringLiteral("/stored.dat"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The stored file must equal the source byte for byte, with no trace of the multipart framing
    // or of the corrected line end.
    EXPECT_EQ(stored.readAll(), content.left(2 * 1024 * 1024 + 77));
    // 2097229 bytes at no more than 1024 per read need at least 2049 reads.
    EXPECT_GT(stream.positions.size(), 2000);
}

TEST_P(NetworkServices, TransportFailuresRaiseTheTransportExceptions)
{
    // Port 0 lets the system choose a free port. The probe is destroyed at the end of the block,
    // so nothing listens there and a connection is refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    const QString scheme = GetParam() ? QStringLiteral("https") : QStringLiteral("http");
    auto refused = GetLoginServerPort(
        QStringLiteral("%1://127.0.0.1:%2/qln/common/soap/scripts/authorize.php").arg(scheme).arg(closedPort));
    // The same refused connection surfaces as ESOAPHTTPException from the SOAP client and as
    // EIdSocketError from the plain HTTP client.
    EXPECT_THROW(refused->listScreens(userId(QStringLiteral("demo"))), ESOAPHTTPException);
    TIdHTTP http;
    EXPECT_THROW(http.Get(QStringLiteral("%1://127.0.0.1:%2/qln/").arg(scheme).arg(closedPort)), EIdSocketError);

    // The remaining checks concern certificates, so the HTTP run ends here.
    if (!GetParam())
        return;
    // The test CA is unknown to the system's store: both clients refuse the server.
    qunsetenv("QLN_CA_FILE");
    auto rio = client(QStringLiteral("authorize.php"));
    // client() has already set the test CA; this takes it out again.
    rio->SetCAFile(QString());
    // A try block instead of EXPECT_THROW, because the message has to be examined: it must name
    // the certificate, which tells this failure from a refused connection.
    try {
        GetLoginServerPort(rio)->listScreens(userId(QStringLiteral("demo")));
        ADD_FAILURE() << "an unknown CA was accepted";
    } catch (const ESOAPHTTPException &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("certificate"))) << e.what();
    }
    TIdHTTP strict;
    EXPECT_THROW(strict.Get(m_server->baseUrl()), EIdSSLError);

    // The handler outlives the client that is given its address, since it is declared first.
    TIdSSLIOHandlerSocket ssl;
    ssl.SetCAFile(m_server->caFile());
    TIdHTTP named;
    named.SetIOHandler(&ssl);
    // With the test CA the same request works.
    named.Get(m_server->baseUrl() + QStringLiteral("login.php?DB_KEY=demo"));
    EXPECT_EQ(named.ResponseCode(), 200);
}

// The names become part of the test names, ending in /Http and /Https, so one scheme can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(Schemes, NetworkServices, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Https") : std::string("Http");
                         });
