/*
 * Runs server/run as a child process and waits for its "ready" line, which supplies the URL and
 * port that the address methods report. The folders, the request log and admin() work on the data
 * folder instead. stop() ends the process and clears the address but keeps that folder, so files
 * and log can still be read afterwards.
 */
#include "ReferenceServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace qln::testing {

ReferenceServer::ReferenceServer() : ReferenceServer(Options{}) {}

ReferenceServer::ReferenceServer(Options options) : m_options(std::move(options)) {}

ReferenceServer::~ReferenceServer()
{
    stop();
}

QString ReferenceServer::sourceDir()
{
    return QStringLiteral(QLN_SERVER_SOURCE_DIR);
}

// Calling it while the server runs changes nothing and returns true. After a stop, a start without
// a given folder makes a new temporary one, and replacing m_tempDir deletes the old folder with
// its log.
bool ReferenceServer::start(QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        stop();
        return false;
    };
    if (isRunning())
        return true;

    m_dataDir = m_options.dataDir;
    if (m_dataDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qln-server-XXXXXX"));
        if (!m_tempDir->isValid())
            return fail(QStringLiteral("cannot create a temporary data folder: ") + m_tempDir->errorString());
        m_dataDir = m_tempDir->path();
    }

    // Port 0 lets the system pick a free port, so test runs side by side do not collide; the
    // number comes back in the ready line. With --exit-on-stdin-eof the server also ends when the
    // test process dies and its pipe closes.
    QStringList args{sourceDir() + QStringLiteral("/run"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_dataDir,
                     QStringLiteral("--workers"), QString::number(m_options.workers),
                     QStringLiteral("--exit-on-stdin-eof")};
    if (m_options.tls)
        args << QStringLiteral("--tls");
    // Tests see only what they hand over, never what happens to lie in a build folder.
    args << QStringLiteral("--no-autodetect");
    if (!m_options.clientProgram.isEmpty())
        args << QStringLiteral("--client-program") << m_options.clientProgram;
    for (const QString &dir : m_options.pluginDirs)
        args << QStringLiteral("--plugins") << dir;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(QStringLiteral("bash"), args);
    if (!m_process->waitForStarted(10000))
        return fail(QStringLiteral("cannot start server/run: ") + m_process->errorString());

    // The script prints "ready <url>" once the server accepts connections.
    QDeadlineTimer deadline(m_options.startTimeoutMs);
    // Keeps the lines already read, so that a failure message can show the whole output.
    QByteArray out;
    while (!deadline.hasExpired()) {
        while (m_process->canReadLine()) {
            const QByteArray line = m_process->readLine().trimmed();
            out += line + '\n';
            if (line.startsWith("ready ")) {
                // mid(6) cuts off "ready " with its space. port() gives -1 for a URL without a
                // port, which the check below catches.
                m_baseUrl = QString::fromUtf8(line.mid(6));
                m_port = QUrl(m_baseUrl).port();
                if (m_port <= 0)
                    return fail(QStringLiteral("server/run printed a bad address: ") + m_baseUrl);
                return true;
            }
        }
        // A script that has ended will print nothing more, so the rest of the timeout is not
        // waited out.
        if (m_process->state() == QProcess::NotRunning)
            break;
        // Waits at most 200 ms a turn, so an ended process or a passed deadline is noticed soon.
        // With 50 ms left it waits 50, and the lower bound of 1 keeps a negative value, which
        // would mean no limit, from getting through.
        m_process->waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 200)));
    }
    // The state and the remaining output are read before fail() runs, because its stop() discards
    // the process.
    const QString why = m_process->state() == QProcess::NotRunning ? QStringLiteral("server/run ended")
                                                                    : QStringLiteral("server/run did not get ready in time");
    return fail(why + QStringLiteral(": ") + QString::fromUtf8(out + m_process->readAllStandardOutput() +
                                                               m_process->readAllStandardError()));
}

void ReferenceServer::stop()
{
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            // First a polite request with 15 seconds to finish. After that stdin is closed too,
            // since kill() reaches only the script itself, while processes it started may still be
            // watching that input.
            m_process->terminate();
            if (!m_process->waitForFinished(15000)) {
                m_process->closeWriteChannel();
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
        m_process.reset();
    }
    m_baseUrl.clear();
    m_port = 0;
}

bool ReferenceServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running && !m_baseUrl.isEmpty();
}

QString ReferenceServer::baseUrl() const
{
    return m_baseUrl;
}

QString ReferenceServer::hostAddress() const
{
    if (m_port <= 0)
        return {};
    return QStringLiteral("127.0.0.1:%1/qln").arg(m_port);
}

QString ReferenceServer::loginUrl(const QString &dbKey) const
{
    return m_baseUrl + QStringLiteral("login.php?DB_KEY=") + dbKey;
}

int ReferenceServer::port() const
{
    return m_port;
}

QString ReferenceServer::caFile() const
{
    // The path is put together without checking that the file exists. Before the first start
    // without a given folder it is empty even with TLS.
    return m_options.tls && !m_dataDir.isEmpty() ? m_dataDir + QStringLiteral("/tls/ca.pem") : QString();
}

QString ReferenceServer::dataDir() const
{
    return m_dataDir;
}

QString ReferenceServer::filesDir() const
{
    return m_dataDir + QStringLiteral("/files");
}

QString ReferenceServer::distDir() const
{
    return m_dataDir + QStringLiteral("/dist");
}

QList<QJsonObject> ReferenceServer::requestLog() const
{
    // Read afresh on each call. A missing log gives an empty list, and lines that are not a JSON
    // object, such as one only half written, are skipped.
    QList<QJsonObject> entries;
    QFile file(m_dataDir + QStringLiteral("/requests.log"));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            entries.append(doc.object());
    }
    return entries;
}

void ReferenceServer::clearRequestLog()
{
    QFile file(m_dataDir + QStringLiteral("/requests.log"));
    // Emptied in place; a log that does not exist yet is not created.
    if (file.exists())
        file.resize(0);
}

bool ReferenceServer::admin(const QStringList &arguments, QString *error) const
{
    QProcess p;
    p.start(QStringLiteral("php"), QStringList{sourceDir() + QStringLiteral("/lib/admin.php"), m_dataDir} + arguments);
    // Success takes all three: finished within 30 seconds, no crash, and exit code 0. A php that
    // could not be started fails the first, and errorString() then explains what stderr cannot.
    const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
    return ok;
}

} // namespace qln::testing
