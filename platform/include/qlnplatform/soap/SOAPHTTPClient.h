#pragma once

// The SOAP client (THTTPRIO role) and the generic call object behind every typed proxy.
// A proxy method builds one TSOAPCall (arguments in declaration order, out and in-out
// arguments by reference) and hands it to THTTPRIO::Invoke, which encodes a SOAP 1.1
// RPC/encoded request, posts it over HTTP or HTTPS, and decodes the reply into the
// references. A client belongs to one thread at a time; AbandonHandle() gives a function any
// thread may call to close a running call's connection.

#include "qlnplatform/Streams.h"
#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"
#include "qlnplatform/soap/InvokeRegistry.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The request could not be delivered, the server answered with an HTTP error or a redirect,
// or the reply went beyond its bounds.
class QLNPLATFORM_EXPORT ESOAPHTTPException : public Exception
{
public:
    explicit ESOAPHTTPException(const QString &message, int statusCode = 0, const QString &location = QString())
        : Exception(message), m_statusCode(statusCode), m_location(location)
    {
    }
    const char *ClassName() const override { return "ESOAPHTTPException"; }
    int StatusCode() const { return m_statusCode; }
    // Where a redirect (status 3xx) pointed; empty otherwise.
    const QString &Location() const { return m_location; }

private:
    int m_statusCode;
    QString m_location;
};

// The server answered with a SOAP fault; the message is the fault string.
class QLNPLATFORM_EXPORT ERemotableException : public Exception
{
public:
    ERemotableException(const QString &faultString, const QString &faultCode, const QString &faultActor)
        : Exception(faultString), m_faultCode(faultCode), m_faultActor(faultActor)
    {
    }
    const char *ClassName() const override { return "ERemotableException"; }
    const QString &FaultCode() const { return m_faultCode; }
    const QString &FaultActor() const { return m_faultActor; }

private:
    QString m_faultCode;
    QString m_faultActor;
};

enum TInvokeOption : unsigned {
    soNoValueForEmptySOAPAction = 1,
    soAutoCheckAccessPointViaUDDI = 2,
};
using TInvokeOptions = unsigned;

enum TSOAPConvertOption : unsigned {
    soSendMultiRefObj = 1,
    soTryAllSchema = 2,
    soRootRefNodesToBody = 4,
    soCacheMimeResponse = 8,
    soUTF8EncodeXML = 16,
};
using TSOAPConvertOptions = unsigned;

namespace platform::soap {

class QLNPLATFORM_EXPORT TSOAPCall
{
public:
    // Raises Exception when the port type is not registered.
    TSOAPCall(const QString &portType, const QString &operation);

    template<class T>
    void In(const QString &name, const T &value)
    {
        add(name, Dir::In, [name, value](Writer &w) { SoapType<T>::encode(w, name, value); }, nullptr);
    }
    template<class T>
    void Out(const QString &name, T &value)
    {
        add(name, Dir::Out, nullptr,
            [&value](const Node &n, DecodeContext &ctx) { SoapType<T>::decode(n, value, ctx); });
    }
    template<class T>
    void InOut(const QString &name, T &value)
    {
        add(name, Dir::InOut, [name, &value](Writer &w) { SoapType<T>::encode(w, name, value); },
            [&value](const Node &n, DecodeContext &ctx) { SoapType<T>::decode(n, value, ctx); });
    }
    template<class T>
    void Result(T &value)
    {
        add(QStringLiteral("return"), Dir::Result, nullptr,
            [&value](const Node &n, DecodeContext &ctx) { SoapType<T>::decode(n, value, ctx); });
    }

    const QString &Operation() const { return m_operation; }
    const PortTypeInfo &PortType() const { return m_port; }
    // The SOAPAction header value: the port type's pattern with the operation name.
    QString SoapAction() const;
    QByteArray EncodeRequest(TSOAPConvertOptions options) const;
    // Fills the result and the out arguments. A fault raises ERemotableException; a reply that
    // is not a SOAP envelope, or holds values of the wrong form, raises ESOAPDecodeError.
    void DecodeResponse(const QByteArray &xml, const DecodeEvents &events,
                        const ReadOptions &options = ReadOptions()) const;

private:
    enum class Dir { In, Out, InOut, Result };
    struct Param
    {
        QString name;
        Dir dir;
        std::function<void(Writer &)> encode;
        std::function<void(const Node &, DecodeContext &)> decode;
    };
    void add(const QString &name, Dir dir, std::function<void(Writer &)> encode,
             std::function<void(const Node &, DecodeContext &)> decode);

    PortTypeInfo m_port;
    QString m_operation;
    std::vector<Param> m_params;
};

} // namespace platform::soap

namespace platform::http {
class CurlSession;
}

class QLNPLATFORM_EXPORT THTTPRIO
{
public:
    THTTPRIO();
    ~THTTPRIO();
    THTTPRIO(const THTTPRIO &) = delete;
    THTTPRIO &operator=(const THTTPRIO &) = delete;

    // Every following call is posted to this address, query included.
    const QString &URL() const { return m_url; }
    void SetURL(const QString &url) { m_url = url; }
    const QString &WSDLLocation() const { return m_wsdlLocation; }
    void SetWSDLLocation(const QString &location) { m_wsdlLocation = location; }

    const QString &Agent() const { return m_agent; }
    void SetAgent(const QString &agent) { m_agent = agent; }
    bool UseUTF8InHeader() const { return m_useUtf8InHeader; }
    void SetUseUTF8InHeader(bool use) { m_useUtf8InHeader = use; }
    TInvokeOptions InvokeOptions() const { return m_invokeOptions; }
    void SetInvokeOptions(TInvokeOptions options) { m_invokeOptions = options; }
    TSOAPConvertOptions ConverterOptions() const { return m_converterOptions; }
    void SetConverterOptions(TSOAPConvertOptions options) { m_converterOptions = options; }
    // A CA file trusted in addition to the system's store (else QLN_CA_FILE).
    const QString &CAFile() const { return m_caFile; }
    void SetCAFile(const QString &path) { m_caFile = path; }
    int ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(int ms) { m_connectTimeout = ms; }
    // Bounds of a reply: its size in bytes (a fault's body included) and its element count.
    // A reply beyond either fails with ESOAPHTTPException.
    static constexpr qint64 kDefaultMaxReplySize = 64ll * 1024 * 1024;
    static constexpr qint64 kDefaultMaxReplyElements = 1'000'000;
    qint64 MaxReplySize() const { return m_maxReplySize; }
    void SetMaxReplySize(qint64 bytes) { m_maxReplySize = bytes; }
    qint64 MaxReplyElements() const { return m_maxReplyElements; }
    void SetMaxReplyElements(qint64 count) { m_maxReplyElements = count; }

    // Events, in the order they fire for one call.
    std::function<void(const QString &methodName, QString &request)> OnBeforeExecute;
    std::function<void(int read, int total)> OnReceivingData;
    std::function<void(const QString &methodName, TStream &response)> OnAfterExecute;
    std::function<void(const QString &className, const QString &memberName)> OnMemberDataNotReceived;
    std::function<void(const QString &nodeName, const QString &nodeXml)> OnUnhandledNode;

    // One request/response exchange. Transport failures raise ESOAPHTTPException, a fault
    // ERemotableException, a reply that cannot be decoded ESOAPDecodeError; nothing but an
    // Exception leaves a call (running out of memory included).
    void Invoke(const platform::soap::TSOAPCall &call);

    // Safe to call from any thread, also after the client is gone: closes the connection of a
    // running call (which then fails with ESOAPHTTPException) and refuses later calls.
    std::function<void()> AbandonHandle() const;
    void Abandon() { AbandonHandle()(); }
    bool Abandoned() const;

private:
    void invoke(const platform::soap::TSOAPCall &call);

    QString m_url;
    QString m_wsdlLocation;
    QString m_agent = QStringLiteral("Borland SOAP 1.2");
    bool m_useUtf8InHeader = false;
    TInvokeOptions m_invokeOptions = soAutoCheckAccessPointViaUDDI;
    TSOAPConvertOptions m_converterOptions =
        soSendMultiRefObj | soTryAllSchema | soRootRefNodesToBody | soCacheMimeResponse | soUTF8EncodeXML;
    QString m_caFile;
    int m_connectTimeout = 30000;
    qint64 m_maxReplySize = kDefaultMaxReplySize;
    qint64 m_maxReplyElements = kDefaultMaxReplyElements;
    std::unique_ptr<platform::http::CurlSession> m_session;
};
