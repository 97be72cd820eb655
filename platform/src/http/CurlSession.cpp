/*
 * Carries out one HTTP exchange at a time over libcurl, blocking the calling thread, and turns the
 * outcome into a result or a user message. perform runs configure, run and finish in that order,
 * and finish follows even a failed configure because it detaches the easy handle from the Transfer
 * on perform's stack. While run drives the multi handle, libcurl calls the on... callbacks, which
 * fill the result and park exceptions in the Transfer. One CurlCheck passes through the phases and
 * keeps the first failure. The CancelToken is what other threads share with the session, and its
 * lock guards the multi pointer.
 */
#include "http/CurlSession.h"

#include "qlnplatform/Logging.h"
#include "qlnplatform/SysUtils.h"

#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::http {

// ---- checking and owning

bool CurlCheck::operator()(CURLcode code, const char *what)
{
    if (code != CURLE_OK && ok())
        fail(code, QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(curl().easy_strerror(code))));
    return ok();
}

bool CurlCheck::operator()(CURLMcode code, const char *what)
{
    // Multi codes have no CURLcode of their own, so they are folded into two; the exact cause
    // survives only in the text. finish treats CURLE_FAILED_INIT as a reason to drop the
    // connection cache.
    if (code != CURLM_OK && ok()) {
        fail(code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT,
             QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(curl().multi_strerror(code))));
    }
    return ok();
}

bool CurlCheck::operator()(CURLUcode code, const char *what)
{
    // As with multi codes, callers see a CURLcode: out of memory stays that, and every other URL
    // error becomes CURLE_URL_MALFORMAT.
    if (code != CURLUE_OK && ok()) {
        fail(code == CURLUE_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_URL_MALFORMAT,
             QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(curl().url_strerror(code))));
    }
    return ok();
}

void CurlCheck::fail(CURLcode code, const QString &error)
{
    // The first failure wins, since later ones are usually its consequences and would hide the
    // cause.
    if (!ok())
        return;
    m_code = code;
    m_error = error;
}

namespace {

// One option set on an easy handle, its name in the error when libcurl refuses it.
template<class T>
void setopt(CURL *h, CurlCheck &check, CURLoption option, T value)
{
    // Skipping after a failure lets configure list its options without testing each one.
    if (!check.ok())
        return;
    const CURLcode code = curl().easy_setopt(h, option, value);
    if (code != CURLE_OK) {
        // The lookup gives null for an option id libcurl does not know, hence the fallback name.
        const curl_easyoption *info = curl().easy_option_by_id(option);
        check(code, info ? info->name : "curl_easy_setopt");
    }
}

void appendHeader(HeaderList &list, const QByteArray &header, CurlCheck &check)
{
    if (!check.ok())
        return;
    // slist_append copies the text, so the header may be a temporary. On failure it returns null
    // and leaves the old list intact, still owned by list.
    curl_slist *head = curl().slist_append(list.get(), header.constData());
    if (!head) {
        check.fail(CURLE_OUT_OF_MEMORY, QStringLiteral("curl_slist_append: out of memory"));
        return;
    }
    (void)list.release(); // the same list, one longer (or a new one)
    // Ownership must have been given up before this reset, which would otherwise free the very
    // nodes head points to.
    list.reset(head);
}

} // namespace

QByteArray schemeOf(const QByteArray &url)
{
    UrlHandle u(curl().url());
    char *scheme = nullptr;
    if (!u || curl().url_set(u.get(), CURLUPART_URL, url.constData(), 0) != CURLUE_OK ||
        curl().url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return QByteArray();
    QByteArray result = QByteArray(scheme).toLower();
    // The string was allocated by libcurl and must go back through its own free, once result holds
    // a copy.
    curl().free(scheme);
    return result == "http" || result == "https" ? result : QByteArray();
}

// ---- the callbacks of one transfer

struct Transfer
{
    // The pointers are borrowed: request belongs to perform's caller, result is perform's local,
    // and the session holds the token.
    const TransferRequest *request = nullptr;
    TransferResult *result = nullptr;
    CancelToken *token = nullptr;
    // An exception must not unwind through libcurl's C frames, so callbacks store it here and
    // finish rethrows it.
    std::exception_ptr error;
    qint64 received = 0;
    // Stays empty when libcurl has no detailed text; finish then falls back to the general text
    // for the code.
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    // libcurl keeps a pointer to this list rather than a copy, so it has to live until finish has
    // detached it.
    HeaderList headers;
};

namespace {

// Called once per header line, with data that is not null-terminated, so the length comes from
// size * count.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    QByteArray line(data, qsizetype(n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    TransferResult &r = *t->result;
    if (line.startsWith("HTTP/")) {
        // A new response starts (after 100 Continue or a redirect): forget the previous one.
        r.statusLine = line;
        r.headers.clear();
        r.contentType.clear();
        r.contentEncoding.clear();
        r.location.clear();
        // -1 means no length was announced, which differs from an announced 0.
        r.contentLength = -1;
        // "HTTP/1.1 404 Not Found" splits at the spaces and parts[1] gives 404. A missing or
        // non-numeric code leaves 0, which finish tries to fill in from libcurl.
        const QList<QByteArray> parts = line.split(' ');
        r.status = parts.size() > 1 ? parts[1].toLong() : 0;
    } else if (!line.isEmpty()) {
        r.headers.append(line);
        // A line without a colon, or with nothing before it, is kept in headers but sets no field.
        // When a name repeats, the last value wins in its field while headers keeps them all.
        const int colon = line.indexOf(':');
        if (colon > 0) {
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-type")
                r.contentType = value;
            else if (name == "content-length")
                r.contentLength = value.toLongLong();
            else if (name == "content-encoding")
                r.contentEncoding = value;
            else if (name == "location")
                r.location = value;
        }
    }
    return n;
}

size_t onWrite(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    TransferResult &r = *t->result;
    // An error body goes to neither write nor progress, so an error page never ends up in the
    // caller's output. With a limit of 65536 and 65000 bytes kept, a piece of 1000 leaves room for
    // 536: those are appended and the truncated flag is set.
    if (r.status >= 400) {
        const qint64 room = t->request->errorBodyLimit - r.errorBody.size();
        if (qint64(n) > room)
            r.errorBodyTruncated = true;
        if (room > 0)
            r.errorBody.append(data, qsizetype(std::min<qint64>(room, qint64(n))));
        // The whole piece is reported as consumed even when cut, so the transfer runs to its end
        // instead of failing with a write error.
        return n;
    }
    try {
        t->received += qint64(n);
        if (t->request->progress) {
            // A decoded body is longer than the length the server gave: its size is unknown.
            const bool encoded = !r.contentEncoding.isEmpty() && r.contentEncoding.compare("identity", Qt::CaseInsensitive) != 0;
            t->request->progress(t->received, encoded ? 0 : std::max<qint64>(r.contentLength, 0));
        }
        if (t->request->write)
            t->request->write(data, n);
        // A Disconnect from the handler must stop here: one perform may deliver the whole body.
        if (t->token->cancelled.load())
            return n == 0 ? 1 : 0;
    } catch (...) {
        // Keeps the exception for finish; the count returned below makes libcurl give up with
        // CURLE_WRITE_ERROR.
        t->error = std::current_exception();
        return n == 0 ? 1 : 0; // any other count stops the transfer with a write error
    }
    return n;
}

// Returning 0 tells libcurl the body has ended, which is also the answer when the request has no
// reader.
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

// libcurl asks for this when it must send the body again, for instance after an authentication
// challenge. CANTSEEK lets it look for another way, while FAIL ends the transfer.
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

// Serves only to stop: a non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
// libcurl's counters are ignored because onWrite reports progress.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    return t->token->cancelled.load() || t->error ? 1 : 0;
}

} // namespace

void CancelToken::cancel()
{
    // The same lock is held wherever the multi handle is replaced or withdrawn, so it cannot be
    // freed between the test and the wakeup.
    std::lock_guard<std::mutex> guard(lock);
    // Set before the wakeup, so the loop in run sees it as soon as its poll returns. It stays set
    // until reset() is called; perform does not clear it.
    cancelled = true;
    if (multi)
        (void)curl().multi_wakeup(multi); // nothing to wake when it fails: the poll times out
}

// ---- the session

CurlSession::CurlSession() : m_token(std::make_shared<CancelToken>()) {}

bool CurlSession::makeHandles(TransferResult &result)
{
    // Made by the first transfer, so that making a session opens no library.
    if (m_easy)
        return true;
    try {
        // curl() raises when the library cannot be opened or started; the handler below turns that
        // into a result, so perform reports it like other failures.
        m_easy.reset(curl().easy_init());
        if (!m_easy) {
            result.code = CURLE_OUT_OF_MEMORY;
            result.error = QStringLiteral("curl_easy_init: out of memory");
            return false;
        }
    } catch (const Exception &e) {
        result.code = CURLE_FAILED_INIT;
        result.error = e.Message();
        return false;
    }
    return true;
}

CurlSession::~CurlSession()
{
    // Others may hold the token longer than the session lives; with the pointer cleared, a late
    // cancel() only sets the flag. The guard ends with this body, before the members are
    // destroyed.
    std::lock_guard<std::mutex> guard(m_token->lock);
    m_token->multi = nullptr;
}

bool CurlSession::connected() const
{
    // This is finish's conclusion from the last exchange, not a probe: a server that has since
    // hung up goes unnoticed.
    return m_connected;
}

void CurlSession::disconnect()
{
    // The multi handle is in use by libcurl at this point and cannot be freed from inside a
    // callback. The flag stops the transfer, and finish closes the connections afterwards.
    if (m_busy) {
        m_token->cancel();
        return;
    }
    // Without an easy handle no transfer has started, and closing would load libcurl for nothing.
    if (m_easy)
        closeConnections();
}

void CurlSession::closeConnections()
{
    // Closing the connection cache closes every connection it keeps; cookies stay with the
    // easy handle. Should a new cache not be made, the next transfer tries again.
    std::lock_guard<std::mutex> guard(m_token->lock);
    // The old handle is freed while the token still points to it, which the lock hides from
    // cancel(). The lock is not recursive, so callers must not hold it.
    m_multi.reset();
    m_multi.reset(curl().multi_init());
    m_token->multi = m_multi.get();
    m_connected = false;
}

TransferResult CurlSession::perform(const TransferRequest &request)
{
    TransferResult result;
    // A callback that pumps events can lead back here. The test precedes busyGuard, whose
    // destructor would otherwise clear the flag of the outer transfer.
    if (m_busy) {
        result.code = CURLE_RECURSIVE_API_CALL;
        result.error = QStringLiteral("the component is still busy with another request");
        return result;
    }
    // Clears the flag on every way out, including an exception rethrown by finish.
    struct Busy
    {
        bool &flag;
        explicit Busy(bool &f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busyGuard(m_busy);
    if (!makeHandles(result))
        return result;

    Transfer t;
    t.request = &request;
    t.result = &result;
    t.token = m_token.get();
    const char *method = request.post ? "POST" : "GET";
    const QString shownUrl = redactedUrl(request.url);
    QElapsedTimer timer;
    timer.start();
    qCDebug(lcQlnHttp).noquote() << method << shownUrl;
    CurlCheck check;
    configure(t, check);
    // A failed setup sends nothing, and its code goes to finish as if the transfer had returned
    // it.
    const CURLcode code = check.ok() ? run(check) : check.code();
    try {
        finish(t, code, check);
    } catch (...) {
        qCInfo(lcQlnHttp).noquote()
            << method << shownUrl << "stopped by the caller after" << timer.elapsed() << "ms";
        throw;
    }
    if (result.code != CURLE_OK)
        qCInfo(lcQlnHttp).noquote() << method << shownUrl << "failed after" << timer.elapsed()
                                    << "ms:" << redactedText(result.error);
    else
        qCInfo(lcQlnHttp).noquote()
            << method << shownUrl << "answered" << result.status << "in" << timer.elapsed() << "ms";
    return result;
}

void CurlSession::configure(Transfer &t, CurlCheck &check)
{
    const TransferRequest &request = *t.request;
    CURL *h = m_easy.get();
    // Null before the first transfer and after a cache that could not be remade. The lock covers
    // publishing the pointer to cancel().
    if (!m_multi) {
        std::lock_guard<std::mutex> guard(m_token->lock);
        m_multi.reset(curl().multi_init());
        m_token->multi = m_multi.get();
        if (!m_multi)
            check.fail(CURLE_OUT_OF_MEMORY, QStringLiteral("curl_multi_init: out of memory"));
    }
    // The scheme as libcurl reads the URL, whatever its case, decides TLS and where a
    // redirect may lead: an https address never moves to plain http.
    const QByteArray scheme = schemeOf(request.url);
    if (scheme.isEmpty() && check.ok())
        check.fail(CURLE_UNSUPPORTED_PROTOCOL, QStringLiteral("not an http or https address"));

    // Options of the previous transfer go, while live connections and cookies stay with the
    // handles. It has to precede every setopt, since it would wipe them.
    curl().easy_reset(h);
    setopt(h, check, CURLOPT_ERRORBUFFER, t.errorBuffer);
    // libcurl copies string options, so the pointer need not outlive the call; the body given with
    // CURLOPT_POSTFIELDS is an exception.
    setopt(h, check, CURLOPT_URL, request.url.constData());
    setopt(h, check, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for time-outs, which would be unsafe in a process with
    // several threads.
    setopt(h, check, CURLOPT_NOSIGNAL, 1L);
    setopt(h, check, CURLOPT_TCP_NODELAY, 1L);
    if (request.bufferSize > 0)
        setopt(h, check, CURLOPT_BUFFERSIZE, request.bufferSize);
    setopt(h, check, CURLOPT_HEADERFUNCTION, onHeader);
    setopt(h, check, CURLOPT_HEADERDATA, &t);
    setopt(h, check, CURLOPT_WRITEFUNCTION, onWrite);
    setopt(h, check, CURLOPT_WRITEDATA, &t);
    // Without this libcurl never calls onProgress, and a cancel would be noticed later.
    setopt(h, check, CURLOPT_NOPROGRESS, 0L);
    setopt(h, check, CURLOPT_XFERINFOFUNCTION, onProgress);
    setopt(h, check, CURLOPT_XFERINFODATA, &t);
    setopt(h, check, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    if (request.readTimeoutMs > 0) {
        // libcurl has no per-read time-out: a transfer slower than 1 byte/s for that long ends.
        setopt(h, check, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // The option counts whole seconds: 2500 ms becomes 2, and 400 ms would become 0, which
        // switches the limit off, so 1 is the least.
        setopt(h, check, CURLOPT_LOW_SPEED_TIME, std::max(1L, request.readTimeoutMs / 1000));
    }
    setopt(h, check, CURLOPT_SSL_VERIFYPEER, 1L);
    setopt(h, check, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = request.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        setopt(h, check, CURLOPT_CAINFO, caFile.constData());
    // Setting this option turns on libcurl's cookie engine, whose cookies the easy handle carries
    // from one transfer to the next.
    if (request.cookies)
        setopt(h, check, CURLOPT_COOKIEFILE, "");
    if (!request.userAgent.isEmpty())
        setopt(h, check, CURLOPT_USERAGENT, request.userAgent.constData());
    // The test is for null, not empty: an empty but non-null value is still handed to libcurl.
    if (!request.acceptEncoding.isNull())
        setopt(h, check, CURLOPT_ACCEPT_ENCODING, request.acceptEncoding.constData());
    if (!request.username.isEmpty()) {
        setopt(h, check, CURLOPT_USERNAME, request.username.constData());
        setopt(h, check, CURLOPT_PASSWORD, request.password.constData());
        // CURLAUTH_ANY lets libcurl learn from the server which methods it accepts, which can cost
        // an extra round trip; CURLAUTH_BASIC sends the credentials at once.
        setopt(h, check, CURLOPT_HTTPAUTH, request.anyAuth ? CURLAUTH_ANY : CURLAUTH_BASIC);
    }
    setopt(h, check, CURLOPT_HTTP_VERSION, request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    if (request.followRedirects) {
        setopt(h, check, CURLOPT_FOLLOWLOCATION, 1L);
        // A sixth redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS.
        setopt(h, check, CURLOPT_MAXREDIRS, 5L);
        setopt(h, check, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
    }

    for (const QByteArray &header : request.headers)
        appendHeader(t.headers, header, check);
    // A name with nothing after the colon removes a header libcurl would add itself. Here that
    // avoids waiting for a 100 Continue before a larger body is sent.
    appendHeader(t.headers, "Expect:", check);
    setopt(h, check, CURLOPT_HTTPHEADER, t.headers.get());

    // A non-null body of length 0 counts as given and posts nothing; a null one selects the read
    // callback. The bytes are not copied, so request must stay unchanged until the transfer ends.
    // The explicit size allows zero bytes inside.
    if (request.post && !request.body.isNull()) {
        setopt(h, check, CURLOPT_POSTFIELDS, request.body.constData());
        setopt(h, check, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else if (request.post) {
        setopt(h, check, CURLOPT_POST, 1L);
        setopt(h, check, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodySize));
        setopt(h, check, CURLOPT_READFUNCTION, onRead);
        setopt(h, check, CURLOPT_READDATA, &t);
        setopt(h, check, CURLOPT_SEEKFUNCTION, onSeek);
        setopt(h, check, CURLOPT_SEEKDATA, &t);
        if (request.bufferSize > 0)
            setopt(h, check, CURLOPT_UPLOAD_BUFFERSIZE, request.bufferSize);
    } else {
        setopt(h, check, CURLOPT_HTTPGET, 1L);
    }
}

CURLcode CurlSession::run(CurlCheck &check)
{
    CURL *h = m_easy.get();
    CURLM *multi = m_multi.get();
    // A handle that was not added must not be removed, hence the return here instead of the common
    // exit below.
    if (!check(curl().multi_add_handle(multi, h), "curl_multi_add_handle"))
        return check.code();
    CURLcode code = CURLE_OK;
    for (;;) {
        int running = 0;
        // Does what it can without blocking and runs the callbacks on this thread, so a caller's
        // code executes inside this call.
        if (!check(curl().multi_perform(multi, &running), "curl_multi_perform"))
            break;
        if (running == 0) {
            int left = 0;
            // The message is libcurl's and is valid only until the handle is removed, so its
            // result is copied out now.
            while (CURLMsg *msg = curl().multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
                    code = msg->data.result;
            }
            break;
        }
        if (m_token->cancelled.load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits for socket activity for at most a second. A wakeup that arrives between the flag
        // test and this call is not lost: it makes the poll return at once.
        if (!check(curl().multi_poll(multi, nullptr, 0, 1000, nullptr), "curl_multi_poll"))
            break;
    }
    // Every exit from the loop passes here, because a handle still attached could not be added for
    // the next transfer. A failed multi call takes precedence over the transfer's own code.
    check(curl().multi_remove_handle(multi, h), "curl_multi_remove_handle");
    return check.ok() ? code : check.code();
}

void CurlSession::finish(Transfer &t, CURLcode code, CurlCheck &check)
{
    const TransferRequest &request = *t.request;
    TransferResult &result = *t.result;
    CURL *h = m_easy.get();
    // The handle must not keep pointers into this transfer.
    setopt(h, check, CURLOPT_ERRORBUFFER, static_cast<char *>(nullptr));
    setopt(h, check, CURLOPT_HTTPHEADER, static_cast<curl_slist *>(nullptr));
    // Freed only after the option above was cleared, so the handle never points to released nodes.
    t.headers.reset();

    const bool unfinished =
        code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_FAILED_INIT || code == CURLE_WRITE_ERROR || !check.ok();
    if (unfinished && (m_token->cancelled.load() || !check.ok()))
        closeConnections(); // the abandoned connection must not be reused half-read
    if (t.error) {
        // The caller's stream stopped the transfer: its exception is the outcome; a connection
        // with an unread body is of no further use.
        closeConnections();
        std::rethrow_exception(t.error);
    }
    result.code = code;
    // A cancel that arrives after the exchange completed does not turn a good answer into a
    // cancelled one.
    result.cancelled = m_token->cancelled.load() && code != CURLE_OK;
    // The check's text is used only when its code is the one reported; otherwise libcurl's
    // detailed message, then its general one. The text is filled in on success too, so callers
    // must test code rather than error.
    if (!check.ok() && code == check.code() && !check.error().isEmpty())
        result.error = check.error();
    else
        result.error = QString::fromLocal8Bit(t.errorBuffer[0] ? t.errorBuffer : curl().easy_strerror(code));
    if (code == CURLE_OK && result.status == 0) {
        long status = 0;
        if (curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
            result.status = status;
    }
    if (code == CURLE_OK && result.status >= 300 && result.status < 400) {
        // A redirect not followed: where it points, made absolute against the request.
        char *target = nullptr;
        // The target string belongs to the handle and is copied, not freed. Without one, location
        // keeps what the Location header said, possibly relative.
        if (curl().easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target)
            result.location = target;
    }
    // The connection stays open when the exchange ended cleanly and neither side asked to
    // close it (HTTP/1.0 closes unless keep-alive was agreed).
    m_connected = false;
    if (code == CURLE_OK) {
        bool close = request.http10 || result.statusLine.startsWith("HTTP/1.0");
        for (const QByteArray &header : result.headers) {
            const QByteArray lower = header.toLower();
            // The last Connection header decides. "Connection: keep-alive" keeps even an HTTP/1.0
            // exchange open; any value without that word, such as "close", counts as closing.
            if (lower.startsWith("connection:"))
                close = !lower.contains("keep-alive");
        }
        m_connected = !close;
    }
}

QString hostOf(const QByteArray &url)
{
    const QUrl u = QUrl::fromEncoded(url);
    // An address that yields no host is returned whole, so a message can still show what was asked
    // for.
    if (u.host().isEmpty())
        return QString::fromUtf8(url);
    return u.port() > 0 ? QStringLiteral("%1:%2").arg(u.host()).arg(u.port()) : u.host();
}

FailureKind classify(const TransferResult &result)
{
    // Tested before the code, because a cancelled transfer may end as an abort or as a write error
    // depending on which callback noticed it.
    if (result.cancelled)
        return FailureKind::Cancelled;
    switch (result.code) {
    case CURLE_OK:
        // libcurl counts any complete answer as a success, so HTTP errors are recognised by status
        // alone.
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
            // "HTTP/1.1 404 Not Found" is cut after the first space to "404 Not Found"; a line
            // without a space leaves just the status number.
            QByteArray reason = result.statusLine;
            const int sp = reason.indexOf(' ');
            reason = sp > 0 ? reason.mid(sp + 1) : QByteArray::number(int(result.status));
            return QStringLiteral("The server %1 answered \"%2\" for %3")
                .arg(host, QString::fromLatin1(reason), QString::fromUtf8(url));
        }
        return QStringLiteral("The request to %1 failed: %2").arg(host, detail);
    case CURLE_COULDNT_RESOLVE_HOST:
        // Uses the bare host instead of hostOf, since a port plays no part in a name lookup.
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
        return QStringLiteral("The address \"%1\" is not a valid http or https address.")
            .arg(QString::fromUtf8(url));
    case CURLE_UNSUPPORTED_PROTOCOL:
        // One code covers three situations. An empty scheme means configure rejected the address
        // itself; a 3xx status means libcurl refused the redirect target; what remains is an
        // answer that was not HTTP.
        if (schemeOf(url).isEmpty())
            return QStringLiteral("The address \"%1\" is not a valid http or https address.")
                .arg(QString::fromUtf8(url));
        if (result.status >= 300 && result.status < 400) {
            const bool downgrade = schemeOf(url) == "https" && schemeOf(result.location) == "http";
            return QStringLiteral("The server %1 redirected %2 to \"%3\", which was not followed: %4.")
                .arg(host, QString::fromUtf8(url), QString::fromUtf8(result.location),
                     downgrade ? QStringLiteral("a secure address never moves to plain http")
                               : QStringLiteral("only http and https addresses are followed"));
        }
        return QStringLiteral("The server %1 did not answer with HTTP for %2 (%3).")
            .arg(host, QString::fromUtf8(url), detail);
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("The server %1 sent an answer that is not valid HTTP for %2 (%3).")
            .arg(host, QString::fromUtf8(url), detail);
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("The server %1 redirected %2 too many times (%3).")
            .arg(host, QString::fromUtf8(url), detail);
    case CURLE_BAD_CONTENT_ENCODING:
        return QStringLiteral("The server %1 sent a compressed answer for %2 that could not be decoded (%3).")
            .arg(host, QString::fromUtf8(url), detail);
    // Codes without a sentence of their own, such as CURLE_FAILED_INIT when the library did not
    // load, rely on the detail text to name the cause.
    default:
        return QStringLiteral("The request to %1 failed: %2").arg(host, detail);
    }
}

} // namespace platform::http
