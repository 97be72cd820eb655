/*
 * Sends GET and POST requests through a CurlSession and builds the multipart/form-data bodies that
 * a POST uploads. A form is a run of segments, part headers and contents by turns, laid end to end
 * and followed by a tail with the closing boundary; file contents are read from disk while
 * sending. The Get and Post methods meet in TIdHTTP::perform, which fills a TransferRequest, lets
 * the session pull the body and push the response through callbacks, and turns failures into
 * exceptions. Parts have to be added before Post, because a new part can change the boundary that
 * the Content-Type header names.
 */
#include "qlnplatform/IdHTTP.h"

#include "http/CurlSession.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <functional>

using platform::http::CurlSession;
using platform::http::FailureKind;
using platform::http::TransferRequest;
using platform::http::TransferResult;

// ---- TIdSSLIOHandlerSocket

QString TIdSSLIOHandlerSocket::EffectiveCAFile() const
{
    // A file set on the handler wins over QLN_CA_FILE; with neither set the result is empty.
    if (!m_caFile.isEmpty())
        return m_caFile;
    return qEnvironmentVariable("QLN_CA_FILE");
}

// ---- URL encoding

namespace platform::http {

// Percent-encodes what may not stand in a URL and keeps existing escapes, so they are not encoded
// twice: "a b%20c" becomes "a%20b%20c", while "100%" becomes "100%25" because no two hex digits
// follow. Other text is encoded byte by byte from its UTF-8 form, so "é" gives "%C3%A9".
QByteArray encodeUrl(const QString &url, bool forceEncodeParams)
{
    static const char unsafe[] = " \"<>\\^`{|}";
    const QByteArray bytes = url.trimmed().toUtf8();
    const int query = bytes.indexOf('?');
    QByteArray out;
    out.reserve(bytes.size() + 16);
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (int i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const bool inQuery = query >= 0 && i > query;
        // strchr also matches the terminating zero of its string, but a zero byte has already been
        // caught by c < 0x21.
        bool encode = c < 0x21 || c >= 0x7F || std::strchr(unsafe, c) != nullptr;
        if (c == '%')
            encode = !(i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2]));
        // In a query a bare '+' is commonly read as a space and '#' starts the fragment; when
        // forced they become %2B and %23. Before the first '?' they stay as they are.
        if (inQuery && forceEncodeParams && (c == '+' || c == '#'))
            encode = true;
        if (encode) {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace platform::http

// ---- TIdMultiPartFormDataStream

struct TIdMultiPartFormDataStream::Segment
{
    // Offset of the first byte within the whole body. Read searches by it, so the segments must
    // stay in order and without gaps.
    qint64 start = 0;
    qint64 size = 0;
    int headerOf = -1; // the part whose header this is, rebuilt when the boundary changes
    QByteArray bytes;  // in-memory segment
    QString fileName;  // file segment when not empty
    // Opened by readSegment on first use and closed by Read once the segment has been sent.
    std::unique_ptr<QFile> file;
};

static QByteArray newBoundary()
{
    // Always the same length, so a new boundary leaves every offset of the body in place.
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    return "--------QlnBoundary" + QByteArray::number(a, 16).rightJustified(16, '0')
        + QByteArray::number(b, 16).rightJustified(16, '0');
}

TIdMultiPartFormDataStream::TIdMultiPartFormDataStream() : m_boundary(newBoundary())
{
    // The extra CR LF is part of the body and is counted by Size. With the 51-character boundary
    // the tail is 61 bytes long.
    m_tail = PrepareStreamForDispatch().toLatin1() + "\r\n";
}

TIdMultiPartFormDataStream::~TIdMultiPartFormDataStream() = default;

QString TIdMultiPartFormDataStream::PrepareStreamForDispatch() const
{
    return QStringLiteral("\r\n--%1--\r\n").arg(QString::fromLatin1(m_boundary));
}

QString TIdMultiPartFormDataStream::RequestContentType() const
{
    return QStringLiteral("multipart/form-data; boundary=%1").arg(QString::fromLatin1(m_boundary));
}

static QByteArray quoted(const QString &text)
{
    // Header values cannot carry quotes or line breaks; browsers escape them the same way.
    QByteArray out = text.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}

// Every part after the first starts with the CR LF that ends the content before it. A null
// FileName leaves the filename attribute out, as for a plain form field; an empty but non-null one
// still writes it with an empty value.
QByteArray TIdMultiPartFormDataStream::partHeader(int part) const
{
    const Field &field = m_fields[part];
    QByteArray header;
    if (part > 0)
        header += "\r\n";
    header += "--" + m_boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(field.FieldName) + '"';
    if (!field.FileName.isNull())
        header += "; filename=\"" + quoted(field.FileName) + '"';
    header += "\r\n";
    if (!field.ContentType.isEmpty())
        header += "Content-Type: " + quoted(field.ContentType) + "\r\n";
    header += "\r\n";
    return header;
}

// Starting each segment at the present m_bodySize and then growing that by the segment's size
// keeps the list contiguous. headerOf is the index of the part for a header and negative for
// content.
void TIdMultiPartFormDataStream::appendBytes(const QByteArray &bytes, int headerOf)
{
    Segment segment;
    segment.start = m_bodySize;
    segment.size = bytes.size();
    segment.headerOf = headerOf;
    segment.bytes = bytes;
    m_bodySize += segment.size;
    m_segments.push_back(std::move(segment));
}

// Contents in memory are searched directly; a file is read from the start in blocks of 1 MiB, so
// adding a large file costs up to one full read of it.
bool TIdMultiPartFormDataStream::partContains(const Segment &content, const QByteArray &text) const
{
    if (content.fileName.isEmpty())
        return content.bytes.contains(text);
    QFile file(content.fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(content.fileName, file.errorString()));
    // Blocks overlap by one byte less than the text, so no occurrence falls between two.
    const std::boyer_moore_horspool_searcher searcher(text.begin(), text.end());
    // For the 51-byte boundary the last 50 bytes of a block are carried over to the next.
    const qint64 overlap = text.size() - 1;
    QByteArray block(qint64(1) << 20, Qt::Uninitialized);
    qint64 kept = 0;
    for (;;) {
        // kept stays below the block size, so the read asks for at least one byte and a result of
        // 0 means the end of the file.
        const qint64 n = file.read(block.data() + kept, block.size() - kept);
        if (n < 0)
            throw EReadError(QStringLiteral("Cannot read file \"%1\": %2").arg(content.fileName, file.errorString()));
        if (n == 0)
            return false;
        const char *end = block.constData() + kept + n;
        if (std::search(block.constData(), end, searcher) != end)
            return true;
        // After a short first read there can be fewer bytes than the overlap, hence the minimum.
        // memmove is needed because the two ranges may overlap.
        kept = std::min<qint64>(overlap, kept + n);
        std::memmove(block.data(), end - kept, size_t(kept));
    }
}

// Draws boundaries until no content holds the new one, then rebuilds the headers and the tail.
// Header segments are left out of the search because they carry the old boundary and are about to
// be replaced. Start and size of the segments stay valid only because every boundary has the same
// length.
void TIdMultiPartFormDataStream::changeBoundary()
{
    for (;;) {
        m_boundary = newBoundary();
        bool clear = true;
        for (const Segment &segment : m_segments) {
            if (segment.headerOf < 0 && partContains(segment, m_boundary)) {
                clear = false;
                break;
            }
        }
        if (clear)
            break;
    }
    for (Segment &segment : m_segments) {
        if (segment.headerOf >= 0)
            segment.bytes = partHeader(segment.headerOf);
    }
    m_tail = PrepareStreamForDispatch().toLatin1() + "\r\n";
}

void TIdMultiPartFormDataStream::addPart(const Field &field, const QByteArray *data, const QString &path)
{
    // The field goes in first, since partHeader looks it up by index.
    m_fields.append(field);
    appendBytes(partHeader(int(m_fields.size()) - 1), int(m_fields.size()) - 1);
    if (data) {
        appendBytes(*data);
    } else {
        Segment segment;
        segment.start = m_bodySize;
        segment.size = field.Size;
        segment.fileName = path;
        m_bodySize += field.Size;
        m_segments.push_back(std::move(segment));
    }
    // A part that holds the boundary would end early at the server.
    if (partContains(m_segments.back(), m_boundary))
        changeBoundary();
}

void TIdMultiPartFormDataStream::AddFormField(const QString &fieldName, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    addPart({fieldName, QString(), QString(), bytes.size()}, &bytes, QString());
}

void TIdMultiPartFormDataStream::AddFile(const QString &fieldName, const QString &fileName,
                                         const QString &contentType)
{
    // Opening the file here makes a missing or unreadable one fail at once instead of in the
    // middle of an upload. After that only its path and size are kept.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2")
                              .arg(QFileInfo(fileName).absoluteFilePath(), file.errorString()));
    // This size becomes part of the announced body length: bytes added to the file later are not
    // sent, and a file that has shrunk raises in readSegment.
    const qint64 size = file.size();
    file.close();
    QString type = contentType;
    if (type.isEmpty()) {
        type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
        if (type.isEmpty() || type == QLatin1String("application/x-zerosize"))
            type = QStringLiteral("application/octet-stream");
    }
    addPart({fieldName, QFileInfo(fileName).fileName(), type, size}, nullptr, fileName);
}

void TIdMultiPartFormDataStream::AddData(const QString &fieldName, const QString &fileName,
                                         const QString &contentType, const QByteArray &data)
{
    const QString type = contentType.isEmpty() ? QStringLiteral("application/octet-stream") : contentType;
    addPart({fieldName, fileName, type, data.size()}, &data, QString());
}

qint64 TIdMultiPartFormDataStream::Size()
{
    return m_bodySize + m_tail.size();
}

// The caller passes a count above 0 that does not reach past the segment's end. Memory segments
// give exactly count bytes; a file may give fewer.
qint64 TIdMultiPartFormDataStream::readSegment(Segment &segment, qint64 offset, char *out, qint64 count)
{
    if (segment.fileName.isEmpty()) {
        std::memcpy(out, segment.bytes.constData() + offset, size_t(count));
        return count;
    }
    if (!segment.file) {
        segment.file = std::make_unique<QFile>(segment.fileName);
        if (!segment.file->open(QIODevice::ReadOnly)) {
            const QString why = segment.file->errorString();
            segment.file.reset();
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(segment.fileName, why));
        }
    }
    if (segment.file->pos() != offset && !segment.file->seek(offset))
        throw EReadError(QStringLiteral("Cannot read file \"%1\"").arg(segment.fileName));
    const qint64 n = segment.file->read(out, count);
    // No data inside the recorded size means the file was cut short. Ending quietly would leave
    // the body shorter than announced.
    if (n <= 0)
        throw EReadError(QStringLiteral("The file \"%1\" became shorter while it was being sent")
                             .arg(segment.fileName));
    return n;
}

// Fills the buffer across segment borders but hands out the closing boundary in a call of its own.
// For a body of 100 bytes and a count of 4096 the first call returns 102 (the body and the tail's
// CR LF), the second the remaining 59 bytes of the tail, the third 0.
qint64 TIdMultiPartFormDataStream::Read(void *buffer, qint64 count)
{
    char *out = static_cast<char *>(buffer);
    qint64 done = 0;
    // The parts, across segments.
    if (m_position < m_bodySize) {
        // Finds the first segment that starts after the position; the one before it holds the
        // position. There is one to step back to, because the first starts at 0 and Seek refuses
        // negative positions. An empty content shares its start with the next header, and then the
        // later of the two is chosen.
        auto it = std::upper_bound(m_segments.begin(), m_segments.end(), m_position,
                                   [](qint64 pos, const Segment &s) { return pos < s.start; });
        --it;
        while (done < count && it != m_segments.end()) {
            const qint64 offset = m_position - it->start;
            const qint64 want = std::min(count - done, it->size - offset);
            const qint64 n = want > 0 ? readSegment(*it, offset, out + done, want) : 0;
            done += n;
            m_position += n;
            // Also true for an empty segment, where n is 0; without this the loop would stay on
            // it.
            if (m_position >= it->start + it->size) {
                if (it->file)
                    it->file.reset(); // one open file at a time
                ++it;
            } else if (n < want) {
                return done;
            }
        }
    }
    // The tail: its leading CR LF may join the piece before, the closing boundary after it
    // always starts a piece of its own.
    const qint64 offset = m_position - m_bodySize;
    // The buffer is full and part of the body is still to come.
    if (offset < 0)
        return done;
    const qint64 limit = offset < 2 ? 2 : m_tail.size();
    if (offset >= 2 && done > 0)
        return done;
    // The clamp gives 0 for a full buffer and for a position that Seek has put beyond the end.
    const qint64 n = std::clamp<qint64>(limit - offset, 0, std::max<qint64>(count - done, 0));
    if (n > 0)
        std::memcpy(out + done, m_tail.constData() + offset, size_t(n));
    m_position += n;
    return done + n;
}

qint64 TIdMultiPartFormDataStream::Write(const void *, qint64)
{
    throw EWriteError(QStringLiteral("A multipart form stream is written with AddFile and AddFormField"));
}

// A position past the end is accepted, and Read then returns 0; only one before the start is
// refused.
qint64 TIdMultiPartFormDataStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 target = offset;
    if (origin == soCurrent)
        target = m_position + offset;
    else if (origin == soEnd)
        target = Size() + offset;
    if (target < 0)
        throw EStreamError(QStringLiteral("Seek before the start of a stream"));
    m_position = target;
    return m_position;
}

// ---- TIdHTTP

TIdHTTP::TIdHTTP() : m_session(std::make_unique<CurlSession>()) {}

TIdHTTP::~TIdHTTP() = default;

bool TIdHTTP::Connected() const
{
    return m_session->connected();
}

void TIdHTTP::Disconnect()
{
    m_session->disconnect();
}

void TIdHTTP::Abort()
{
    // Affects a transfer under way: perform resets the token before it starts the next one.
    m_session->cancelToken()->cancel();
}

void TIdHTTP::Get(const QString &url, TStream &response)
{
    perform(url, false, nullptr, QByteArray(), response);
}

void TIdHTTP::Get(const QString &url, QIODevice &response)
{
    TIODeviceStream stream(response);
    perform(url, false, nullptr, QByteArray(), stream);
}

QByteArray TIdHTTP::Get(const QString &url)
{
    TMemoryStream stream;
    perform(url, false, nullptr, QByteArray(), stream);
    return stream.Bytes();
}

void TIdHTTP::Post(const QString &url, TIdMultiPartFormDataStream &source, TStream &response)
{
    // The content type is taken at this moment because addPart may have changed the boundary since
    // the form was created.
    perform(url, true, &source, source.RequestContentType().toLatin1(), response);
}

QByteArray TIdHTTP::Post(const QString &url, TIdMultiPartFormDataStream &source)
{
    TMemoryStream stream;
    Post(url, source, stream);
    return stream.Bytes();
}

// Common path of Get and Post. The session calls the read, seek and write callbacks while its
// perform runs, so they can refer to locals of this function.
void TIdHTTP::perform(const QString &url, bool post, TStream *source, const QByteArray &contentType,
                      TStream &response)
{
    // Cleared first, so that a failed request does not show the answer to the one before.
    m_response = TIdHTTPResponse();
    TransferRequest r;
    r.url = platform::http::encodeUrl(url, (m_options & hoForceEncodeParams) != 0);
    r.post = post;
    r.bufferSize = 256 * 1024; // large bodies: fewer, bigger pieces
    r.http10 = m_protocol == pv1_0;
    // A redirect answer to a POST is not followed. Its status is below 400, so it returns normally
    // and the caller finds it in m_response.
    r.followRedirects = !post;
    r.cookies = m_allowCookies;
    r.connectTimeoutMs = m_connectTimeout;
    r.readTimeoutMs = m_readTimeout;
    r.userAgent = m_request.UserAgent.toUtf8();
    r.acceptEncoding = m_request.AcceptEncoding.isEmpty() ? QByteArray("identity") : m_request.AcceptEncoding.toUtf8();
    r.username = m_request.Username.toUtf8();
    r.password = m_request.Password.toUtf8();
    r.anyAuth = (m_options & hoInProcessAuth) != 0;
    // A default handler lets QLN_CA_FILE take effect even when no handler has been assigned.
    TIdSSLIOHandlerSocket defaults;
    r.caFile = (m_ioHandler ? m_ioHandler : &defaults)->EffectiveCAFile();
    if (!m_request.Accept.isEmpty())
        r.headers.append("Accept: " + m_request.Accept.toUtf8());
    const QByteArray type = post ? contentType : m_request.ContentType.toUtf8();
    if (!type.isEmpty())
        r.headers.append("Content-Type: " + type);
    for (const auto &header : m_request.CustomHeaders)
        r.headers.append(header.first + ": " + header.second);

    TMemoryStream piece;
    if (post) {
        // The body runs from the source's present position to its end. Bytes before that are
        // neither counted nor sent, and the offsets given to seek are relative to this start.
        const qint64 start = source->Position();
        r.bodySize = source->Size() - start;
        r.read = [this, source, &piece](char *buffer, size_t size) -> size_t {
            const qint64 n = source->Read(buffer, qint64(size));
            if (n > 0 && m_intercept && m_intercept->OnSend) {
                piece.SetSize(0);
                piece.WriteBuffer(buffer, n);
                piece.SetPosition(0);
                m_intercept->OnSend(m_intercept, piece);
                // The length has already been set in bodySize, so an intercept may alter bytes but
                // not add or remove them.
                if (piece.Size() != n)
                    throw EIdException(QStringLiteral("The connection intercept changed the length "
                                                      "of an outgoing piece"));
                std::memcpy(buffer, piece.Memory(), size_t(n));
            }
            return size_t(std::max<qint64>(n, 0));
        };
        r.seek = [source, start](qint64 offset) {
            source->SetPosition(start + offset);
            return true;
        };
    }
    r.write = [&response](const char *data, size_t size) { response.WriteBuffer(data, qint64(size)); };

    m_session->cancelToken()->reset();
    const TransferResult result = m_session->perform(r);
    // Filled in before the outcome is judged, so a caller that catches an exception can still look
    // at the status and headers.
    m_response.ResponseCode = int(result.status);
    m_response.ResponseText = QString::fromLatin1(result.statusLine);
    m_response.ContentType = QString::fromLatin1(result.contentType);
    m_response.ContentLength = result.contentLength;
    m_response.RawHeaders = result.headers;

    if (result.code == CURLE_OK && result.status < 400)
        return;
    const QString message = platform::http::describeFailure(result, r.url);
    // The transfer itself worked and the server answered with 400 or above; the exception carries
    // the status and the error body. Transfer failures are sorted by kind below.
    if (result.code == CURLE_OK)
        throw EIdHTTPProtocolException(message, int(result.status), result.errorBody);
    switch (platform::http::classify(result)) {
    case FailureKind::Socket:
        throw EIdSocketError(message);
    case FailureKind::Tls:
        throw EIdSSLError(message);
    default:
        throw EIdException(message);
    }
}
