/*
 * Builds SOAP requests, posts them over HTTP and hands the replies back to the caller's arguments.
 * A TSOAPCall collects parameters with their encode and decode functions, writes the envelope from
 * them, and later matches the parts of the reply to them. THTTPRIO::Invoke wraps the private
 * invoke with logging and error conversion; invoke encodes, runs the event handlers, transfers
 * through the CurlSession, sorts out HTTP failures and then decodes. A server's fault leaves as
 * ERemotableException, whereas transport and HTTP failures leave as ESOAPHTTPException.
 */
#include "qlnplatform/soap/SOAPHTTPClient.h"

#include "http/CurlSession.h"
#include "qlnplatform/IdHTTP.h"
#include "xml/XmlReader.h"

#include "qlnplatform/Logging.h"

#include <QElapsedTimer>

#include <QUrl>

using namespace platform::soap;
using platform::http::CurlSession;
using platform::http::TransferRequest;
using platform::http::TransferResult;

namespace {
// The prefixes xsd, xsi and SOAP-ENC declared here are the ones Writer and encodeArrayOpen use
// without declaring them, so they must not be renamed on one side only.
const QByteArray kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
const QByteArray kEnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// A missing child and an empty one both give an empty string. An href on the child is not
// followed.
QString childText(const Node &node, const char *localName)
{
    const int i = node.findChild(QString::fromLatin1(localName));
    return i < 0 ? QString() : Node(node.document(), i).text().trimmed();
}
} // namespace

// ---- TSOAPCall

TSOAPCall::TSOAPCall(const QString &portType, const QString &operation)
    : m_port(InvRegistry().Lookup(portType)), m_operation(operation)
{
}

// The order of the calls is the order in which arguments are sent. The functions run later, in
// EncodeRequest and DecodeResponse, so whatever they refer to must still exist then. In needs
// encode, Out and Result need decode, and InOut needs both; calling an empty std::function throws.
void TSOAPCall::add(const QString &name, Dir dir, std::function<void(Writer &)> encode,
                    std::function<void(const Node &, DecodeContext &)> decode)
{
    m_params.push_back({name, dir, std::move(encode), std::move(decode)});
}

// Without a registered action, namespace urn:Shop and operation GetItem give "urn:Shop#GetItem".
// Otherwise the placeholder is filled in on a copy, so the registered pattern remains usable.
QString TSOAPCall::SoapAction() const
{
    QString action = m_port.soapAction;
    if (action.isEmpty())
        return m_port.nameSpace + QLatin1Char('#') + m_operation;
    return action.replace(QLatin1String("%operationName%"), m_operation);
}

QByteArray TSOAPCall::EncodeRequest(TSOAPConvertOptions options) const
{
    Writer w((options & soSendMultiRefObj) != 0);
    for (const Param &p : m_params) {
        if (p.dir == Dir::In || p.dir == Dir::InOut)
            p.encode(w);
    }
    const QByteArray op = "NS1:" + Writer::escape(m_operation);
    QByteArray out = kEnvelopeOpen;
    out += '<' + op + " xmlns:NS1=\"" + Writer::escape(m_port.nameSpace) + "\">";
    out += w.takeMain();
    const QByteArray refs = w.takeMultiRefs();
    // Decides where the multi-reference elements go: beside the operation element in the body, or
    // inside it after the arguments. Without soSendMultiRefObj compounds are written in place and
    // refs adds nothing.
    if (options & soRootRefNodesToBody) {
        out += "</" + op + '>';
        out += refs;
    } else {
        out += refs;
        out += "</" + op + '>';
    }
    out += kEnvelopeClose;
    return out;
}

// Checks the envelope and body, throws if there is a fault, and then assigns the reply's parts to
// the parameters. Decoding is not all or nothing: if a later part is bad, arguments decoded before
// it keep their new values.
void TSOAPCall::DecodeResponse(const QByteArray &xml, const DecodeEvents &events, const ReadOptions &options) const
{
    // The Node objects below only point into doc, so it has to outlive them.
    const Document doc(xml, options);
    const Node envelope(&doc, doc.root());
    if (envelope.localName() != QLatin1String("Envelope"))
        throw ESOAPDecodeError(QStringLiteral("The answer to %1 is not a SOAP message (its root element is <%2>)")
                                   .arg(m_operation, envelope.element().qualifiedName));
    const int bodyIndex = envelope.findChild(QStringLiteral("Body"));
    if (bodyIndex < 0)
        throw ESOAPDecodeError(QStringLiteral("The answer to %1 has no SOAP body").arg(m_operation));
    const Node body(&doc, bodyIndex);

    int responseIndex = -1;
    // Runs through all children even after a response is found, so that a Fault wins wherever it
    // stands in the body.
    for (int i = 0; i < body.childCount(); ++i) {
        const Node child = body.child(i);
        if (child.localName() == QLatin1String("Fault")) {
            QString text = childText(child, "faultstring");
            QString code = childText(child, "faultcode");
            if (text.isEmpty()) {
                // SOAP 1.2 form: Reason/Text and Code/Value.
                const int reason = child.findChild(QStringLiteral("Reason"));
                if (reason >= 0)
                    text = childText(Node(&doc, reason), "Text");
                const int c = child.findChild(QStringLiteral("Code"));
                if (c >= 0)
                    code = childText(Node(&doc, c), "Value");
            }
            // The exception should not have an empty message, so the fault code stands in for a
            // missing text.
            if (text.isEmpty())
                text = code.isEmpty() ? QStringLiteral("The server reported a fault without a message") : code;
            throw ERemotableException(text, code, childText(child, "faultactor"));
        }
        // An element with an id is probably the target of a reference, not the response, and may
        // come first in the body. The first child without an id is taken; if all have one, the
        // first child is used below.
        if (responseIndex < 0 && child.element().id.isEmpty())
            responseIndex = child.index();
    }
    if (responseIndex < 0 && body.childCount() > 0)
        responseIndex = body.child(0).index();
    if (responseIndex < 0)
        throw ESOAPDecodeError(QStringLiteral("The answer to %1 has an empty SOAP body").arg(m_operation));

    DecodeContext ctx(events);
    const Node response = Node(&doc, responseIndex).resolved();
    const auto &parts = response.element().children;
    std::vector<bool> used(parts.size(), false);
    // Marks a part as consumed, which keeps it from being guessed as the result and from being
    // reported as unhandled.
    auto claim = [&](int index) {
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i] == index)
                used[i] = true;
        }
    };
    // Out arguments by name, the result by its name or else as the first part left over.
    const Param *result = nullptr;
    for (const Param &p : m_params) {
        if (p.dir == Dir::Result) {
            // The result is put off until the loop ends, because the choice of a leftover part
            // depends on the Out arguments having claimed theirs.
            result = &p;
            continue;
        }
        if (p.dir == Dir::In)
            continue;
        const int index = response.findChild(p.name);
        // An argument missing from the reply is not an error; its decode is not called.
        if (index < 0)
            continue;
        claim(index);
        p.decode(Node(&doc, index), ctx);
    }
    if (result) {
        // For example, with parts Count and GetItemResult and an Out parameter Count, neither
        // "return" nor "result" is found, so the first unclaimed part, GetItemResult, is decoded.
        // If no part is left, the result is not decoded at all.
        int index = response.findChild(QStringLiteral("return"));
        if (index < 0)
            index = response.findChild(QStringLiteral("result"));
        for (size_t i = 0; index < 0 && i < parts.size(); ++i) {
            if (!used[i])
                index = parts[i];
        }
        if (index >= 0) {
            claim(index);
            result->decode(Node(&doc, index), ctx);
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!used[i])
            ctx.unhandled(Node(&doc, parts[i]));
    }
}

// ---- THTTPRIO

THTTPRIO::THTTPRIO() : m_session(std::make_unique<CurlSession>()) {}

THTTPRIO::~THTTPRIO() = default;

// The returned function holds only a weak reference to the cancel token and nothing of this
// object, so it may be kept and called after the THTTPRIO is gone; once the token no longer exists
// it does nothing.
std::function<void()> THTTPRIO::AbandonHandle() const
{
    std::weak_ptr<platform::http::CancelToken> token = m_session->cancelToken();
    return [token] {
        if (auto t = token.lock())
            t->cancel();
    };
}

bool THTTPRIO::Abandoned() const
{
    return m_session->cancelToken()->cancelled.load();
}

namespace {

QString mebibytes(qint64 bytes)
{
    // Four significant digits without trailing zeros: 10485760 bytes read "10", and 1572864 read
    // "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'g', 4);
}

} // namespace

void THTTPRIO::Invoke(const TSOAPCall &call)
{
    // Callers tell failures apart by class; whatever else goes wrong becomes one of ours.
    const QString &method = call.Operation();
    // What was called and how it ended; never its arguments or its answer (digests, session ids).
    QElapsedTimer timer;
    timer.start();
    const QString shownUrl = platform::redactedUrl(m_url);
    qCDebug(lcQlnSoap).noquote() << "call" << method << "at" << shownUrl;
    try {
        invoke(call);
        qCInfo(lcQlnSoap).noquote()
            << "call" << method << "at" << shownUrl << "answered in" << timer.elapsed() << "ms";
    } catch (const Exception &e) {
        // The message can quote the service address, as the redirect error in invoke does, so it
        // is redacted like the URL before it is logged. The exception itself goes on unchanged.
        qCInfo(lcQlnSoap).noquote()
            << "call" << method << "at" << shownUrl << "failed after" << timer.elapsed()
            << "ms:" << e.ClassName() << platform::redactedText(e.Message());
        throw;
    } catch (const std::bad_alloc &) {
        // std::bad_alloc derives from std::exception, so its handler has to come before the
        // general one.
        throw ESOAPHTTPException(QStringLiteral("There is not enough memory for the call %1 to %2.")
                                     .arg(method, platform::http::hostOf(m_url.toUtf8())));
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("The call %1 failed: %2").arg(method, QString::fromLocal8Bit(e.what())));
    } catch (...) {
        throw Exception(QStringLiteral("The call %1 failed for a reason not known").arg(method));
    }
}

void THTTPRIO::invoke(const TSOAPCall &call)
{
    const QString &method = call.Operation();
    if (m_url.isEmpty())
        throw ESOAPHTTPException(QStringLiteral("No address is set for the call %1").arg(method));
    // Checked before encoding, so an abandoned call neither runs OnBeforeExecute nor sends
    // anything.
    if (Abandoned())
        throw ESOAPHTTPException(QStringLiteral("The call %1 was abandoned").arg(method));

    // Encode, and let the handler see or change the request.
    QByteArray request = call.EncodeRequest(m_converterOptions);
    if (OnBeforeExecute) {
        QString text = QString::fromUtf8(request);
        OnBeforeExecute(method, text);
        // The envelope declares UTF-8, so the handler's text has to be converted back to exactly
        // that encoding.
        request = text.toUtf8();
    }

    // Post it. The reply is bounded as it arrives, a fault's body too.
    TransferRequest r;
    r.url = platform::http::encodeUrl(m_url, false);
    r.post = true;
    r.userAgent = m_agent.toUtf8();
    r.connectTimeoutMs = m_connectTimeout;
    // An explicitly set file takes precedence over the environment variable.
    r.caFile = m_caFile.isEmpty() ? qEnvironmentVariable("QLN_CA_FILE") : m_caFile;
    r.acceptEncoding = "gzip, deflate";
    // The body of an error answer comes back in result.errorBody instead of through r.write, so it
    // needs the same limit set separately.
    r.errorBodyLimit = m_maxReplySize;
    r.headers.append(m_useUtf8InHeader ? "Content-Type: text/xml; charset=\"utf-8\"" : "Content-Type: text/xml");
    r.headers.append("SOAPAction: \"" + call.SoapAction().toUtf8() + '"');
    r.body = request;
    const QString host = platform::http::hostOf(r.url);
    // Returns the exception instead of throwing it, because both the write callback and the check
    // for a truncated error body use it.
    auto tooLarge = [&] {
        return ESOAPHTTPException(QStringLiteral("The reply to %1 from %2 is larger than %3 MiB, the most this "
                                                 "client accepts.")
                                      .arg(method, host, mebibytes(m_maxReplySize)));
    };
    TMemoryStream response;
    r.write = [&](const char *data, size_t size) {
        // Tested before the block is stored, so the stream does not grow past the limit. A reply
        // of exactly m_maxReplySize bytes is still accepted.
        if (response.Size() + qint64(size) > m_maxReplySize)
            throw tooLarge();
        response.WriteBuffer(data, qint64(size));
    };
    if (OnReceivingData) {
        r.progress = [this](qint64 read, qint64 total) { OnReceivingData(int(read), int(total)); };
    }
    const TransferResult result = m_session->perform(r);

    // What came back: a transport failure, a redirect, an HTTP error, or a body to decode.
    if (result.cancelled)
        throw ESOAPHTTPException(QStringLiteral("The call %1 was abandoned").arg(method));
    // Cancellation is tested first, so that a call the user abandoned is not described as a
    // connection failure.
    if (result.code != CURLE_OK)
        throw ESOAPHTTPException(platform::http::describeFailure(result, r.url), int(result.status));
    if (result.errorBodyTruncated)
        throw tooLarge();
    if (result.status >= 300 && result.status < 400) {
        // A SOAP call is posted to the address it was given; a moved service is a connection
        // failure with the place it points to.
        const QString location = QString::fromUtf8(result.location);
        // The status line is shown from after its first space: "HTTP/1.1 302 Found" becomes "302
        // Found". If it has no space, indexOf gives -1 and the whole line is shown.
        throw ESOAPHTTPException(
            QStringLiteral("The server %1 answered \"%2\" for %3%4; a SOAP call is not redirected.")
                .arg(host, QString::fromLatin1(result.statusLine.mid(result.statusLine.indexOf(' ') + 1)),
                     QString::fromUtf8(r.url),
                     location.isEmpty() ? QString() : QStringLiteral(" and points to \"%1\"").arg(location)),
            int(result.status), location);
    }
    if (result.status >= 400) {
        // A fault travels with status 500; anything else is an HTTP failure.
        if (!result.errorBody.contains("Envelope"))
            throw ESOAPHTTPException(platform::http::describeFailure(result, r.url), int(result.status));
        // From here a fault takes the same path as a normal reply, including OnAfterExecute and
        // DecodeResponse.
        response.WriteBuffer(result.errorBody.constData(), result.errorBody.size());
    }

    // Writing left the position at the end; a handler that reads the stream needs it at the start.
    response.SetPosition(0);
    if (OnAfterExecute)
        OnAfterExecute(method, response);

    DecodeEvents events;
    events.OnMemberDataNotReceived = OnMemberDataNotReceived;
    events.OnUnhandledNode = OnUnhandledNode;
    ReadOptions options;
    options.charset = platform::xml::charsetOf(result.contentType);
    options.maxElements = m_maxReplyElements;
    // A fault found in the reply passes through both handlers below as ERemotableException, which
    // is how the server's own message reaches the caller.
    try {
        call.DecodeResponse(response.Bytes(), events, options);
    } catch (const ESOAPReplyTooLarge &) {
        throw ESOAPHTTPException(QStringLiteral("The reply to %1 from %2 has more than %3 elements, the most this "
                                                "client accepts.")
                                     .arg(method, host)
                                     .arg(m_maxReplyElements));
    } catch (const ESOAPDecodeError &) {
        // A body that merely contains the word "Envelope", such as an HTML error page, cannot be
        // decoded as SOAP; the HTTP status then says more than the parsing error.
        if (result.status >= 400)
            throw ESOAPHTTPException(platform::http::describeFailure(result, r.url), int(result.status));
        throw;
    }
    // Reached when an error answer decoded without containing a fault. The status still makes the
    // call a failure, although Out arguments may already have been assigned.
    if (result.status >= 400)
        throw ESOAPHTTPException(platform::http::describeFailure(result, r.url), int(result.status));
}
