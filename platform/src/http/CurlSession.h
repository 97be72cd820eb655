#pragma once

// One libcurl easy handle with its own connection cache (a multi handle), shared by the HTTP
// component and the SOAP transport. A transfer runs synchronously on the calling thread; any
// exception raised by a body callback is captured, the transfer stopped, and the exception
// rethrown after libcurl returns. cancel() may be called from any thread: it wakes the
// transfer and closes its connection.

#include <QByteArray>
#include <QList>
#include <QString>

#include "http/CurlLibrary.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::http {

// Owners of libcurl's handles: each frees its handle, none can be copied.
struct CurlEasyFree
{
    void operator()(CURL *h) const { curl().easy_cleanup(h); }
};
struct CurlMultiFree
{
    void operator()(CURLM *m) const { (void)curl().multi_cleanup(m); }
};
struct CurlSlistFree
{
    void operator()(curl_slist *l) const { curl().slist_free_all(l); }
};
struct CurlUrlFree
{
    void operator()(CURLU *u) const { curl().url_cleanup(u); }
};
using EasyHandle = std::unique_ptr<CURL, CurlEasyFree>;
using MultiHandle = std::unique_ptr<CURLM, CurlMultiFree>;
using HeaderList = std::unique_ptr<curl_slist, CurlSlistFree>;
using UrlHandle = std::unique_ptr<CURLU, CurlUrlFree>;

// The first failed libcurl call of a transfer, with curl's text; later calls are skipped.
class CurlCheck
{
public:
    bool ok() const { return m_code == CURLE_OK; }
    CURLcode code() const { return m_code; }
    const QString &error() const { return m_error; }
    // Returns whether the call succeeded (and every one before it).
    bool operator()(CURLcode code, const char *what);
    bool operator()(CURLMcode code, const char *what);
    bool operator()(CURLUcode code, const char *what);
    void fail(CURLcode code, const QString &error);

private:
    CURLcode m_code = CURLE_OK;
    QString m_error;
};

// Shared between the thread that runs a transfer and the threads that may cancel it; the
// session clears the multi pointer (under the lock) before it frees the handle.
struct CancelToken
{
    std::mutex lock;
    std::atomic<bool> cancelled{false};
    CURLM *multi = nullptr;

    void cancel();
    void reset() { cancelled = false; }
};

constexpr qint64 kDefaultErrorBodyLimit = 64 * 1024;

struct TransferRequest
{
    QByteArray url;
    bool post = false;
    bool http10 = false;
    bool followRedirects = false;
    QList<QByteArray> headers; // "Name: value"
    QByteArray userAgent;
    QByteArray username, password;
    bool anyAuth = false;
    bool cookies = true;
    long connectTimeoutMs = 30000;
    long readTimeoutMs = 0;
    QString caFile;
    qint64 bodySize = 0;
    long bufferSize = 0; // receive and send buffer; 0 keeps libcurl's default (small exchanges)
    // Sent as Accept-Encoding; libcurl decodes a gzip or deflate body whatever was asked, so the
    // body handed on is always the resource itself. Null sends none and decodes nothing.
    QByteArray acceptEncoding;
    // How much of the body of a status >= 400 answer is kept.
    qint64 errorBodyLimit = kDefaultErrorBodyLimit;
    // A small POST body given whole (sent with the headers); else the read callback below.
    QByteArray body;
    // Body source for POST: fills up to size bytes, returns the count (0 at the end).
    std::function<size_t(char *, size_t)> read;
    // Rewinds the body source to an offset; false when it cannot.
    std::function<bool(qint64)> seek;
    // Receives each piece of a successful (status < 400) response body.
    std::function<void(const char *, size_t)> write;
    // Called as data arrives: (received, expected or 0).
    std::function<void(qint64, qint64)> progress;
};

struct TransferResult
{
    CURLcode code = CURLE_OK;
    QString error;          // libcurl's error text
    long status = 0;
    QByteArray statusLine;  // "HTTP/1.1 200 OK"
    QByteArray contentType;
    QByteArray contentEncoding;
    QByteArray location;    // of the last answer, when it had one
    qint64 contentLength = -1;
    QList<QByteArray> headers;
    QByteArray errorBody;   // body of a status >= 400 answer, up to the request's limit
    bool errorBodyTruncated = false;
    bool cancelled = false;
};

struct Transfer; // the state of one running transfer, shared with libcurl's callbacks

class CurlSession
{
public:
    // Opens nothing: libcurl and the handles come with the first transfer.
    CurlSession();
    ~CurlSession();
    CurlSession(const CurlSession &) = delete;
    CurlSession &operator=(const CurlSession &) = delete;

    // Runs one transfer. Rethrows an exception raised by a callback; every other outcome,
    // failure included (libcurl not loadable: CURLE_FAILED_INIT), is returned for the caller
    // to raise in its own terms.
    TransferResult perform(const TransferRequest &request);

    bool connected() const;
    // Closes the kept connections; during a transfer (from one of its callbacks) it stops it.
    void disconnect();
    bool busy() const { return m_busy; }
    const std::shared_ptr<CancelToken> &cancelToken() const { return m_token; }

private:
    // The phases of one transfer: set the handle up, drive it, read what came back.
    void configure(Transfer &t, CurlCheck &check);
    CURLcode run(CurlCheck &check);
    void finish(Transfer &t, CURLcode code, CurlCheck &check);
    void closeConnections();
    bool makeHandles(TransferResult &result);

    EasyHandle m_easy;
    MultiHandle m_multi; // the connection cache; null after it could not be remade
    bool m_connected = false;
    bool m_busy = false; // a transfer runs (its callbacks may pump events and re-enter)
    std::shared_ptr<CancelToken> m_token;
};

// "http" or "https" (lower case) as libcurl reads the URL; empty for anything else.
QByteArray schemeOf(const QByteArray &url);

// A message for the user about a failed transfer: what failed, where, and why.
enum class FailureKind { Socket, Tls, Protocol, Cancelled, Other };
FailureKind classify(const TransferResult &result);
QString describeFailure(const TransferResult &result, const QByteArray &url);
QString hostOf(const QByteArray &url);

} // namespace platform::http
