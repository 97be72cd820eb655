#pragma once

// The synchronous HTTP client of the transfer windows (TIdHTTP role) over libcurl: Get writes
// the response body to the caller's stream piece by piece, Post reads the request body from
// a multipart stream piece by piece, so the caller's stream is where progress and cancel
// happen. An exception raised by a stream stops the transfer and reaches the caller unchanged;
// transport and HTTP failures raise EIdException (or a subclass) with a readable message.

#include "qlnplatform/Streams.h"
#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

QLN_DECLARE_EXCEPTION_EXPORT(EIdException, Exception, QLNPLATFORM_EXPORT)
// Name not found, connection refused or reset, time-out: the peer could not be talked to.
QLN_DECLARE_EXCEPTION_EXPORT(EIdSocketError, EIdException, QLNPLATFORM_EXPORT)
// The TLS handshake failed or the server's certificate or host name did not verify.
QLN_DECLARE_EXCEPTION_EXPORT(EIdSSLError, EIdException, QLNPLATFORM_EXPORT)

// The server answered with a status of 400 or more.
class QLNPLATFORM_EXPORT EIdHTTPProtocolException : public EIdException
{
public:
    EIdHTTPProtocolException(const QString &message, int errorCode, const QByteArray &errorBody)
        : EIdException(message), m_errorCode(errorCode), m_errorBody(errorBody)
    {
    }
    const char *ClassName() const override { return "EIdHTTPProtocolException"; }
    int ErrorCode() const { return m_errorCode; }
    // The start of the body of the error answer (at most 64 KiB).
    const QByteArray &ErrorMessage() const { return m_errorBody; }

private:
    int m_errorCode;
    QByteArray m_errorBody;
};

enum TIdHTTPOption : unsigned {
    hoInProcessAuth = 1,
    hoKeepOrigProtocol = 2,
    hoForceEncodeParams = 4,
};
using TIdHTTPOptions = unsigned;

enum TIdHTTPProtocolVersion { pv1_0, pv1_1 };

struct QLNPLATFORM_EXPORT TIdHTTPRequest
{
    QString Accept = QStringLiteral("text/html, */*");
    QString ContentType = QStringLiteral("text/html");
    QString UserAgent = QStringLiteral("Mozilla/3.0 (compatible; Indy Library)");
    // Sent as Accept-Encoding. Files are asked for as they are; should a server compress one
    // anyway (gzip or deflate), the body is decoded, so the bytes written are the file.
    QString AcceptEncoding = QStringLiteral("identity");
    QString Username;
    QString Password;
    QList<QPair<QByteArray, QByteArray>> CustomHeaders;
};

struct QLNPLATFORM_EXPORT TIdHTTPResponse
{
    int ResponseCode = 0;
    QString ResponseText; // the status line, "HTTP/1.1 200 OK"
    QString ContentType;
    qint64 ContentLength = -1;
    QList<QByteArray> RawHeaders;
};

// TLS settings of a component. The URL's scheme decides whether TLS is used; these settings
// decide how the server is checked. The certificate and the host name are always verified
// against the system's store; CAFile (or the environment variable QLN_CA_FILE) adds a CA.
class QLNPLATFORM_EXPORT TIdSSLIOHandlerSocket
{
public:
    const QString &CAFile() const { return m_caFile; }
    void SetCAFile(const QString &path) { m_caFile = path; }
    // The CA file in force: the setting, else QLN_CA_FILE, else none.
    QString EffectiveCAFile() const;

private:
    QString m_caFile;
};

// Sees each outgoing piece of a request body before it is sent; OnSend may change the bytes
// in place (the piece keeps its length: the body's length was announced).
class QLNPLATFORM_EXPORT TIdConnectionIntercept
{
public:
    std::function<void(TIdConnectionIntercept *sender, TMemoryStream &buffer)> OnSend;
};

// A multipart/form-data body made of form fields and files. Files are read from disk piece by
// piece while the body is sent, so nothing holds a whole file in memory. The body is correct as
// it is read: it ends with the closing text that PrepareStreamForDispatch returns followed by
// CR LF, the form the upload window's intercept used to produce by moving two bytes. Read never
// returns the closing boundary (the closing text less its first two characters) after other
// bytes of the same piece, so that intercept, which leaves a boundary at the start of a piece
// alone, passes the body on unchanged. The boundary is chosen so that no part contains it:
// adding a part that holds it picks another one (PrepareStreamForDispatch then changes too).
class QLNPLATFORM_EXPORT TIdMultiPartFormDataStream : public TStream
{
public:
    struct Field
    {
        QString FieldName;
        QString FileName; // empty for a plain form field
        QString ContentType;
        qint64 Size = 0;
    };

    TIdMultiPartFormDataStream();
    ~TIdMultiPartFormDataStream() override;

    void AddFormField(const QString &fieldName, const QString &value);
    // Adds a file part; an empty content type lets the component choose one from the file name.
    // Raises EFOpenError when the file cannot be read.
    void AddFile(const QString &fieldName, const QString &fileName, const QString &contentType);
    // Adds in-memory data as a file part (tests, generated content).
    void AddData(const QString &fieldName, const QString &fileName, const QString &contentType,
                 const QByteArray &data);
    // The closing text of the body for the current boundary.
    QString PrepareStreamForDispatch() const;

    const QByteArray &Boundary() const { return m_boundary; }
    QString RequestContentType() const;
    const QList<Field> &Fields() const { return m_fields; }

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override;

private:
    struct Segment;
    void appendBytes(const QByteArray &bytes, int headerOf = -1);
    QByteArray partHeader(int part) const;
    void addPart(const Field &field, const QByteArray *data, const QString &path);
    bool partContains(const Segment &content, const QByteArray &text) const;
    void changeBoundary();
    qint64 readSegment(Segment &segment, qint64 offset, char *out, qint64 count);

    QByteArray m_boundary;
    QList<Field> m_fields;
    std::vector<Segment> m_segments;
    qint64 m_bodySize = 0; // everything before the tail
    qint64 m_position = 0;
    QByteArray m_tail;
};

namespace platform::http {
class CurlSession;
}

class QLNPLATFORM_EXPORT TIdHTTP
{
public:
    TIdHTTP();
    ~TIdHTTP();
    TIdHTTP(const TIdHTTP &) = delete;
    TIdHTTP &operator=(const TIdHTTP &) = delete;

    TIdHTTPRequest &Request() { return m_request; }
    const TIdHTTPResponse &Response() const { return m_response; }
    int ResponseCode() const { return m_response.ResponseCode; }

    TIdHTTPOptions HTTPOptions() const { return m_options; }
    void SetHTTPOptions(TIdHTTPOptions options) { m_options = options; }
    TIdHTTPProtocolVersion ProtocolVersion() const { return m_protocol; }
    void SetProtocolVersion(TIdHTTPProtocolVersion version) { m_protocol = version; }
    bool AllowCookies() const { return m_allowCookies; }
    void SetAllowCookies(bool allow) { m_allowCookies = allow; }
    // Milliseconds; 0 means wait as long as the server takes.
    int ReadTimeout() const { return m_readTimeout; }
    void SetReadTimeout(int ms) { m_readTimeout = ms; }
    int ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(int ms) { m_connectTimeout = ms; }

    // Not owned; may be null (the defaults then apply to https URLs).
    TIdSSLIOHandlerSocket *IOHandler() const { return m_ioHandler; }
    void SetIOHandler(TIdSSLIOHandlerSocket *handler) { m_ioHandler = handler; }
    TIdConnectionIntercept *Intercept() const { return m_intercept; }
    void SetIntercept(TIdConnectionIntercept *intercept) { m_intercept = intercept; }

    void Get(const QString &url, TStream &response);
    void Get(const QString &url, QIODevice &response);
    QByteArray Get(const QString &url);
    void Post(const QString &url, TIdMultiPartFormDataStream &source, TStream &response);
    QByteArray Post(const QString &url, TIdMultiPartFormDataStream &source);

    // Whether the last connection is still open (kept alive by the server).
    bool Connected() const;
    void Disconnect();
    // Stops a running transfer from any thread; the transfer fails with EIdException.
    void Abort();

private:
    void perform(const QString &url, bool post, TStream *source, const QByteArray &contentType,
                 TStream &response);

    TIdHTTPRequest m_request;
    TIdHTTPResponse m_response;
    TIdHTTPOptions m_options = 0;
    TIdHTTPProtocolVersion m_protocol = pv1_1;
    bool m_allowCookies = true;
    int m_readTimeout = 0;
    int m_connectTimeout = 30000;
    TIdSSLIOHandlerSocket *m_ioHandler = nullptr;
    TIdConnectionIntercept *m_intercept = nullptr;
    std::unique_ptr<platform::http::CurlSession> m_session;
};

namespace platform::http {
// Makes a URL acceptable to the wire: non-ASCII, spaces and unsafe characters become %XX
// (existing %XX stay); with forceEncodeParams '+' and '#' in the query are encoded too, so a
// Base64 value arrives as sent.
QLNPLATFORM_EXPORT QByteArray encodeUrl(const QString &url, bool forceEncodeParams);
} // namespace platform::http
