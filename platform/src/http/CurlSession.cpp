#include "http/CurlSession.h"

#include <QUrl>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::http {

namespace {

constexpr qint64 kErrorBodyLimit = 64 * 1024;

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    const TransferRequest *request = nullptr;
    TransferResult *result = nullptr;
    CancelToken *token = nullptr;
    std::exception_ptr error;
    qint64 received = 0;
};

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    QByteArray line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new response starts (after 100 Continue or a redirect): forget the previous one.
        t->result->statusLine = line;
        t->result->headers.clear();
        t->result->contentType.clear();
        t->result->contentLength = -1;
        const QList<QByteArray> parts = line.split(' ');
        t->result->status = parts.size() > 1 ? parts[1].toLong() : 0;
    } else if (!line.isEmpty()) {
        t->result->headers.append(line);
        const int colon = line.indexOf(':');
        if (colon > 0) {
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-type")
                t->result->contentType = value;
            else if (name == "content-length")
                t->result->contentLength = value.toLongLong();
        }
    }
    return n;
}

size_t onWrite(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    if (t->result->status >= 400) {
        const qint64 room = kErrorBodyLimit - t->result->errorBody.size();
        if (room > 0)
            t->result->errorBody.append(data, qsizetype(std::min<qint64>(room, qint64(n))));
        return n;
    }
    try {
        t->received += qint64(n);
        if (t->request->progress)
            t->request->progress(t->received, std::max<qint64>(t->result->contentLength, 0));
        if (t->request->write)
            t->request->write(data, n);
        // A Disconnect from the handler must stop here: one perform may deliver the whole body.
        if (t->token->cancelled.load())
            return n == 0 ? 1 : 0;
    } catch (...) {
        t->error = std::current_exception();
        return n == 0 ? 1 : 0; // any other count stops the transfer with a write error
    }
    return n;
}

size_t onRead(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    try {
        return t->request->read ? t->request->read(data, size * count) : 0;
    } catch (...) {
        t->error = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

int onSeek(void *user, curl_off_t offset, int origin)
{
    auto *t = static_cast<Transfer *>(user);
    if (origin != SEEK_SET || !t->request->seek)
        return CURL_SEEKFUNC_CANTSEEK;
    try {
        return t->request->seek(offset) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
    } catch (...) {
        t->error = std::current_exception();
        return CURL_SEEKFUNC_FAIL;
    }
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    return t->token->cancelled.load() || t->error ? 1 : 0;
}

} // namespace

void CancelToken::cancel()
{
    std::lock_guard<std::mutex> guard(lock);
    cancelled = true;
    if (multi)
        curl_multi_wakeup(multi);
}

CurlSession::CurlSession() : m_token(std::make_shared<CancelToken>())
{
    globalInit();
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    if (!m_easy || !m_multi)
        throw std::bad_alloc();
    std::lock_guard<std::mutex> guard(m_token->lock);
    m_token->multi = m_multi;
}

CurlSession::~CurlSession()
{
    {
        std::lock_guard<std::mutex> guard(m_token->lock);
        m_token->multi = nullptr;
    }
    curl_multi_cleanup(m_multi);
    curl_easy_cleanup(m_easy);
}

bool CurlSession::connected() const
{
    return m_connected;
}

void CurlSession::disconnect()
{
    if (m_busy) {
        m_token->cancel();
        return;
    }
    closeConnections();
}

void CurlSession::closeConnections()
{
    // Closing the connection cache closes every connection it keeps; cookies stay with the
    // easy handle.
    std::lock_guard<std::mutex> guard(m_token->lock);
    curl_multi_cleanup(m_multi);
    m_multi = curl_multi_init();
    m_token->multi = m_multi;
    m_connected = false;
}

TransferResult CurlSession::perform(const TransferRequest &request)
{
    if (m_busy) {
        TransferResult busy;
        busy.code = CURLE_RECURSIVE_API_CALL;
        busy.error = QStringLiteral("the component is still busy with another request");
        return busy;
    }
    struct Busy
    {
        bool &flag;
        explicit Busy(bool &f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busyGuard(m_busy);
    TransferResult result;
    Transfer t;
    t.request = &request;
    t.result = &result;
    t.token = m_token.get();

    CURL *h = m_easy;
    curl_easy_reset(h);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
    if (request.bufferSize > 0)
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, request.bufferSize);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    if (request.readTimeoutMs > 0) {
        // libcurl has no per-read time-out: a transfer slower than 1 byte/s for that long ends.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, request.readTimeoutMs / 1000));
    }
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    QByteArray caFile = request.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    if (request.cookies)
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    if (!request.userAgent.isEmpty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.constData());
    if (!request.username.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, request.username.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.constData());
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, request.anyAuth ? CURLAUTH_ANY : CURLAUTH_BASIC);
    }
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                     request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    if (request.followRedirects) {
        // A redirect never leaves the scheme the caller chose (no https to http).
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR,
                         request.url.startsWith("https:") ? "https" : "http,https");
    }

    curl_slist *headers = nullptr;
    for (const QByteArray &header : request.headers)
        headers = curl_slist_append(headers, header.constData());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    if (request.post && !request.body.isNull()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (request.post) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodySize));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, &t);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, onSeek);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, &t);
        if (request.bufferSize > 0)
            curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, request.bufferSize);
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    CURLcode code = CURLE_OK;
    curl_multi_add_handle(m_multi, h);
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(m_multi, &running);
        if (mc != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            std::snprintf(errorBuffer, sizeof errorBuffer, "%s", curl_multi_strerror(mc));
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
                    code = msg->data.result;
            }
            break;
        }
        if (m_token->cancelled.load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        mc = curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        if (mc != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            std::snprintf(errorBuffer, sizeof errorBuffer, "%s", curl_multi_strerror(mc));
            break;
        }
    }
    const bool unfinished = code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_FAILED_INIT
        || code == CURLE_WRITE_ERROR;
    curl_multi_remove_handle(m_multi, h);
    curl_slist_free_all(headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    if (unfinished && m_token->cancelled.load())
        closeConnections(); // the abandoned connection must not be reused half-read

    if (t.error) {
        // The caller's stream stopped the transfer: its exception is the outcome; a connection
        // with an unread body is of no further use.
        closeConnections();
        std::rethrow_exception(t.error);
    }
    result.code = code;
    result.cancelled = m_token->cancelled.load() && code != CURLE_OK;
    result.error = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    if (code == CURLE_OK && result.status == 0) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        result.status = status;
    }
    // The connection stays open when the exchange ended cleanly and neither side asked to
    // close it (HTTP/1.0 closes unless keep-alive was agreed).
    m_connected = false;
    if (code == CURLE_OK) {
        bool close = request.http10 || result.statusLine.startsWith("HTTP/1.0");
        for (const QByteArray &header : result.headers) {
            const QByteArray h = header.toLower();
            if (h.startsWith("connection:"))
                close = !h.contains("keep-alive");
        }
        m_connected = !close;
    }
    return result;
}

QString hostOf(const QByteArray &url)
{
    const QUrl u = QUrl::fromEncoded(url);
    if (u.host().isEmpty())
        return QString::fromUtf8(url);
    return u.port() > 0 ? QStringLiteral("%1:%2").arg(u.host()).arg(u.port()) : u.host();
}

FailureKind classify(const TransferResult &result)
{
    if (result.cancelled)
        return FailureKind::Cancelled;
    switch (result.code) {
    case CURLE_OK:
        return result.status >= 400 ? FailureKind::Protocol : FailureKind::Other;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return FailureKind::Socket;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return FailureKind::Tls;
    default:
        return FailureKind::Other;
    }
}

QString describeFailure(const TransferResult &result, const QByteArray &url)
{
    const QString host = hostOf(url);
    const QString detail = result.error;
    switch (result.code) {
    case CURLE_OK:
        if (result.status >= 400) {
            QByteArray reason = result.statusLine;
            const int sp = reason.indexOf(' ');
            reason = sp > 0 ? reason.mid(sp + 1) : QByteArray::number(int(result.status));
            return QStringLiteral("The server %1 answered \"%2\" for %3")
                .arg(host, QString::fromLatin1(reason), QString::fromUtf8(url));
        }
        return QStringLiteral("The request to %1 failed: %2").arg(host, detail);
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The server name \"%1\" could not be found. Check the address "
                              "and your network connection.")
            .arg(QUrl::fromEncoded(url).host());
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("The proxy server could not be found: %1").arg(detail);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Could not connect to %1: the connection was refused or the "
                              "server is not reachable (%2).")
            .arg(host, detail);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The connection to %1 timed out (%2).").arg(host, detail);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("The connection to %1 was closed unexpectedly (%2).").arg(host, detail);
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("The secure connection to %1 was refused: the server's certificate "
                              "could not be verified (%2).")
            .arg(host, detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QStringLiteral("A secure connection to %1 could not be established (%2).").arg(host, detail);
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("The request to %1 was cancelled.").arg(host);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("The address \"%1\" is not a valid http or https address.")
            .arg(QString::fromUtf8(url));
    default:
        return QStringLiteral("The request to %1 failed: %2").arg(host, detail);
    }
}

} // namespace platform::http
