// The fixture that integration tests use: it starts the server on a free port, in plain and in
// TLS mode, exposes the request log and stops everything again.
#include "ReferenceServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using qln::testing::ReferenceServer;

namespace {

// Fetches a URL with PHP (another HTTP stack than the client's), verifying TLS against caFile.
struct Fetch {
    bool ok = false;
    QByteArray body;
    QString error;
};

// The URL and the CA file are passed as arguments and not pasted into the script, so they need no
// quoting. ok tells whether an answer arrived, not whether its status was good.
Fetch fetch(const QString &url, const QString &caFile = {})
{
    // ignore_errors makes PHP return the body of an error status too, so a 404 still counts as
    // fetched. With an empty CA file PHP falls back on its default authorities. A failed
    // connection or certificate check prints the reason and exits with 1.
    const char *script =
        "$o = ['ssl' => ['verify_peer' => true, 'verify_peer_name' => true]];"
        "if ($argv[2] !== '') $o['ssl']['cafile'] = $argv[2];"
        "$o['http'] = ['ignore_errors' => true];"
        "$r = @file_get_contents($argv[1], false, stream_context_create($o));"
        "if ($r === false) { fwrite(STDERR, error_get_last()['message'] ?? 'failed'); exit(1); }"
        "echo $r;";
    QProcess p;
    p.start(QStringLiteral("php"), {QStringLiteral("-r"), QString::fromLatin1(script), url, caFile});
    Fetch f;
    // Also taken when php could not be started; ok keeps its initial false.
    if (!p.waitForFinished(30000)) {
        f.error = QStringLiteral("php did not finish");
        return f;
    }
    f.ok = p.exitCode() == 0;
    f.body = p.readAllStandardOutput();
    f.error = QString::fromUtf8(p.readAllStandardError());
    return f;
}

} // namespace

// The parameter is the TLS switch.
class ReferenceServerTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReferenceServerTest, StartsServesLogsAndStops)
{
    const bool tls = GetParam();
    ReferenceServer::Options options;
    options.tls = tls;
    ReferenceServer server(options);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();

    const QString scheme = tls ? QStringLiteral("https://") : QStringLiteral("http://");
    // Compares two sources: baseUrl() is what the script printed, hostAddress() is assembled from
    // the port.
    EXPECT_EQ(server.baseUrl(), scheme + server.hostAddress() + QStringLiteral("/"));
    EXPECT_TRUE(server.hostAddress().startsWith(QStringLiteral("127.0.0.1:")));
    EXPECT_TRUE(server.hostAddress().endsWith(QStringLiteral("/qln")));
    EXPECT_EQ(tls, !server.caFile().isEmpty());
    if (tls) {
        EXPECT_TRUE(QFile::exists(server.caFile()));
    }

    const QString wsdlUrl = server.baseUrl() + QStringLiteral("common/soap/scripts/authorize.php?wsdl");
    // Must stay the first request after the start, because the log check below expects this script
    // in the first entry. TLS mode adds more requests later, so the number of entries is not
    // compared.
    const Fetch wsdl = fetch(wsdlUrl, server.caFile());
    ASSERT_TRUE(wsdl.ok) << wsdl.error.toStdString();
    EXPECT_TRUE(wsdl.body.contains("urn:SOAP_Login_Server"));
    if (tls) {
        // Without the test CA the certificate must not verify.
        EXPECT_FALSE(fetch(wsdlUrl).ok);
        // The certificate names localhost as well.
        const QString viaName = QString(wsdlUrl).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        EXPECT_TRUE(fetch(viaName, server.caFile()).ok);
    }

    const QList<QJsonObject> log = server.requestLog();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first().value(QStringLiteral("script")).toString(), QStringLiteral("common/soap/scripts/authorize.php"));
    EXPECT_EQ(log.first().value(QStringLiteral("status")).toInt(), 200);
    EXPECT_EQ(log.first().value(QStringLiteral("scheme")).toString(), tls ? QStringLiteral("https") : QStringLiteral("http"));
    server.clearRequestLog();
    EXPECT_TRUE(server.requestLog().isEmpty());

    EXPECT_TRUE(server.admin({QStringLiteral("expire-sessions")}, &error)) << error.toStdString();
    // Passes no error string, which admin() has to accept.
    EXPECT_FALSE(server.admin({QStringLiteral("no-such-command")}));

    // Copied before stop(), which clears the address. The CA path remains available afterwards, so
    // the last fetch fails for lack of a server and not for lack of a certificate.
    const QString base = server.baseUrl();
    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(fetch(base + QStringLiteral("login.php?DB_KEY=demo"), server.caFile()).ok);
}

// Runs the test twice, with the suffixes Plain for false and Tls for true.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, ReferenceServerTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Tls" : "Plain"; });

TEST(ReferenceServerDataTest, KeepsAGivenDataFolderAcrossRestarts)
{
    // Declared before both servers and therefore removed after them.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ReferenceServer::Options options;
    options.dataDir = dir.path();
    {
        // The inner block destroys this server, and so stops it, before the second one starts on
        // the same folder.
        ReferenceServer server(options);
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        // Declared after the server, so it is flushed and closed before the server stops.
        QFile file(server.filesDir() + QStringLiteral("/kept.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ReferenceServer again(options);
    QString error;
    ASSERT_TRUE(again.start(&error)) << error.toStdString();
    const Fetch f = fetch(again.baseUrl() + QStringLiteral("common/soap/scripts/getfile.php?filename=kept.txt"));
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    // Four bytes were written and six are expected: the script's answer ends with an added line
    // break.
    EXPECT_EQ(f.body, QByteArray("kept\r\n"));
}
