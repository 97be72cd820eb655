/*
 * Core, a QObject living on the worker thread, turns the bytes of a connection into Request values
 * for the handler. The Server constructor blocks until Core is listening, so port() and url() are
 * usable as soon as it returns. A request is recorded, then passed to the handler on the worker
 * thread, and the Reply decides whether bytes, silence or a reset follow. The test's thread reads
 * the shared results through a mutex (requests) or an atomic (connections); test state touched by
 * a handler needs its own synchronisation.
 */
#pragma once

// A small HTTP/1.x server on a loopback port, run on a thread of its own, for the HTTP and
// SOAP client tests: each request goes to a handler that returns the raw answer bytes. Given a
// TestCertificate it speaks TLS.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>

#include <zlib.h>

#include <atomic>
#include <functional>
#include <memory>

namespace nettest {

struct Request
{
    QByteArray method, target, version;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Names compare without case and the first match wins; an absent header gives an empty value.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
};

struct Reply
{
    QByteArray raw;         // status line, headers and body as sent
    bool close = false;     // close the connection after sending
    bool abortNow = false;  // reset the connection without answering
    bool stall = false;     // never answer (the client must give up)
};

// extra holds complete header lines, each ending in CR LF, because the blank line that ends the
// header is built right after it: "X-A: 1" without its line end would leave no blank line before
// the body.
inline Reply ok(const QByteArray &body, const QByteArray &type = "text/plain", const QByteArray &extra = {})
{
    Reply r;
    r.raw = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n" + extra + "\r\n" + body;
    return r;
}

inline Reply status(int code, const QByteArray &reason, const QByteArray &body = {}, const QByteArray &type = "text/html")
{
    Reply r;
    r.raw = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\nContent-Type: " + type +
            "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return r;
}

// A self-signed certificate for 127.0.0.1, made by openssl for this run; the certificate file
// is the CA file a client trusts it with.
class TestCertificate
{
public:
    // A failed step returns early and leaves certificate and key null, which isValid() reports;
    // nothing is thrown.
    TestCertificate()
    {
        QProcess openssl;
        openssl.setWorkingDirectory(m_dir.path());
        // The relative file names land in the temporary directory set above. -nodes writes the key
        // without a passphrase, so QSslKey can read it unaided, and the subjectAltName covers the
        // host that url() uses.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return;
        QFile cert(certFile()), key(m_dir.filePath(QStringLiteral("key.pem")));
        if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return;
        m_certificate = QSslCertificate(cert.readAll());
        m_key = QSslKey(key.readAll(), QSsl::Ec);
    }
    bool isValid() const { return !m_certificate.isNull() && !m_key.isNull(); }
    QString certFile() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    const QSslCertificate &certificate() const { return m_certificate; }
    const QSslKey &key() const { return m_key; }

private:
    // Deletes its files on destruction, so the path from certFile() is good as long as this object
    // lives.
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// A body as a server compresses it: gzip, or "deflate" (the zlib format).
inline QByteArray compressed(const QByteArray &data, bool gzip)
{
    z_stream z{};
    // 15 is the largest window and gives the zlib wrapper; adding 16 (31 in all) makes zlib write
    // a gzip header and trailer instead.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    // deflateBound is asked after deflateInit2 so that it knows the wrapper; with room for the
    // worst case, one deflate call with Z_FINISH can take the whole input.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    // Anything short of the stream's end yields an empty array rather than a truncated body.
    return rc == Z_STREAM_END ? out : QByteArray();
}

class Server
{
public:
    using Handler = std::function<Reply(const Request &)>;

    explicit Server(Handler handler, const TestCertificate *tls = nullptr) : m_handler(std::move(handler)), m_tls(tls)
    {
        m_thread.start();
        m_core = new Core(this);
        m_core->moveToThread(&m_thread);
        // Blocks until listen() has run on the worker, so m_port is set before a caller can read
        // it. The call is served by the worker's event loop, hence the thread is started first.
        QMetaObject::invokeMethod(m_core, [this] { m_core->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~Server()
    {
        // Core, its server and the sockets belong to the worker, so they are deleted there while
        // its event loop still runs; this also waits for a handler that is still busy.
        QMetaObject::invokeMethod(m_core, [this] { delete m_core; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    quint16 port() const { return m_port; }
    QString url(const QString &path = QStringLiteral("/")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? "https" : "http").arg(m_port).arg(path);
    }
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_lock);
        return m_requests;
    }
    // Counts accepted connections, not requests: two requests over one kept-open connection give
    // 1.
    int connections() const { return m_connections.load(); }

private:
    class Core : public QObject
    {
    public:
        explicit Core(Server *owner) : m_owner(owner) {}
        void listen()
        {
            if (m_owner->m_tls) {
                auto *tls = new QSslServer(this);
                QSslConfiguration config = QSslConfiguration::defaultConfiguration();
                config.setLocalCertificate(m_owner->m_tls->certificate());
                config.setPrivateKey(m_owner->m_tls->key());
                config.setPeerVerifyMode(QSslSocket::VerifyNone);
                tls->setSslConfiguration(config);
                m_server = tls;
            } else {
                m_server = new QTcpServer(this);
            }
            m_server->listen(QHostAddress::LocalHost, 0);
            m_owner->m_port = m_server->serverPort();
            // A TLS connection is pending once its handshake is done.
            auto accept = [this] {
                // Both signals below lead here. The loop empties the queue, so a second signal for
                // the same connection finds nothing.
                while (QTcpSocket *s = m_server->nextPendingConnection()) {
                    ++m_owner->m_connections;
                    auto buffer = std::make_shared<QByteArray>();
                    QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] { onData(s, *buffer); });
                    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                    // Bytes that came in before readyRead was connected may raise no further
                    // signal, so they are handled at once.
                    if (s->bytesAvailable() > 0)
                        onData(s, *buffer);
                }
            };
            QObject::connect(m_server, &QTcpServer::newConnection, this, accept);
            QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, accept);
        }

    private:
        void onData(QTcpSocket *s, QByteArray &buffer)
        {
            // TCP may deliver a request in pieces or several together. An incomplete one stays in
            // the buffer until the next readyRead.
            buffer += s->readAll();
            for (;;) {
                const int end = buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                Request r;
                const QList<QByteArray> lines = buffer.left(end).split('\n');
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                r.method = first.value(0);
                r.target = first.value(1);
                r.version = first.value(2);
                qint64 length = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines[i].trimmed();
                    const int colon = line.indexOf(':');
                    if (colon <= 0)
                        continue;
                    r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                    if (line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                        length = line.mid(colon + 1).trimmed().toLongLong();
                }
                // With the blank line found at 40 and a Content-Length of 10, 40 + 4 + 10 = 54
                // bytes must be there; with fewer, the request waits for more data.
                if (buffer.size() < end + 4 + length)
                    return;
                r.body = buffer.mid(end + 4, length);
                // What remains is the start of a following request, which the loop takes up next.
                buffer.remove(0, end + 4 + length);
                {
                    // Recorded before the handler runs, so stalled and aborted requests count too.
                    // The lock ends with this block, which lets a handler call requests() without
                    // deadlock.
                    QMutexLocker lock(&m_owner->m_lock);
                    m_owner->m_requests.append(r);
                }
                const Reply reply = m_owner->m_handler(r);
                if (reply.stall)
                    return;
                if (reply.abortNow) {
                    s->abort();
                    return;
                }
                s->write(reply.raw);
                if (reply.close || r.version == "HTTP/1.0") {
                    // Unlike abort(), this lets the written reply go out before the connection
                    // closes.
                    s->disconnectFromHost();
                    return;
                }
            }
        }

        Server *m_owner;
        QTcpServer *m_server = nullptr;
    };

    Handler m_handler;
    const TestCertificate *m_tls;
    QThread m_thread;
    Core *m_core = nullptr;
    quint16 m_port = 0;
    mutable QMutex m_lock;
    QList<Request> m_requests;
    std::atomic<int> m_connections{0};
};

} // namespace nettest
