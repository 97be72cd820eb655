/*
 * Turns calls of DemoServerPort into SOAP requests. GetDemoServerPort wraps a client in a Proxy,
 * whose methods each describe one operation in a TSOAPCall, bind variables for the answer and let
 * the client's Invoke send it. The client is borrowed, so it must outlive the proxy.
 */
#include "demo_service.h"

using platform::soap::Member;
using platform::soap::TRemotableClass;
using platform::soap::TSOAPCall;

namespace {

// The registries outlive the package, so they get texts of their own, never literals that
// live in the package's image.
QString portType()
{
    return QString::fromLatin1("DemoServerPort");
}

void registerPort()
{
    auto &inv = platform::soap::InvRegistry();
    // Each new Proxy comes through here, so only the first one registers the port.
    if (inv.IsRegistered(portType()))
        return;
    inv.RegisterInterface(portType(), QString::fromLatin1("urn:SOAP_Demo_Server"));
    // One pattern serves all operations, with the operation's name put in place of
    // %operationName%.
    inv.RegisterDefaultSOAPAction(
        portType(), QString::fromLatin1("urn:SOAP_Demo_Server#soap_demo_server#%operationName%"));
}

class Proxy final : public DemoServerPort
{
public:
    explicit Proxy(THTTPRIO *rio) : m_rio(rio) { registerPort(); }

    QString GetServerTime() override
    {
        TSOAPCall call(portType(), QStringLiteral("GetServerTime"));
        QString result;
        // Bound before Invoke, which writes the answer into this variable; the other methods keep
        // the same order.
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }
    QString Echo(const QString &text) override
    {
        TSOAPCall call(portType(), QStringLiteral("Echo"));
        call.In(QStringLiteral("text"), text);
        QString result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }
    QString SlowEcho(const QString &text, qint32 milliseconds) override
    {
        TSOAPCall call(portType(), QStringLiteral("SlowEcho"));
        call.In(QStringLiteral("text"), text);
        call.In(QStringLiteral("milliseconds"), milliseconds);
        QString result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }
    CustomerList ListCustomers(const QString &U_ID, const QString &pwd, const QString &filter,
                               QString &error) override
    {
        TSOAPCall call(portType(), QStringLiteral("ListCustomers"));
        call.In(QStringLiteral("U_ID"), U_ID);
        call.In(QStringLiteral("pwd"), pwd);
        call.In(QStringLiteral("filter"), filter);
        CustomerList result;
        call.Result(result);
        // This is the caller's own variable, filled during Invoke beside the returned list.
        call.Out(QStringLiteral("error"), error);
        m_rio->Invoke(call);
        return result;
    }

private:
    THTTPRIO *m_rio;
};

} // namespace

const TRemotableClass &Customer::Remotable()
{
    // Built on first use, which C++ guards against two threads arriving at once; ListCustomers may
    // run on a worker. The quoted names are those used on the wire.
    static const TRemotableClass info = TRemotableClass::Of<Customer>(
        "Customer", {Member("Id", &Customer::Id), Member("Name", &Customer::Name),
                     Member("City", &Customer::City), Member("Balance", &Customer::Balance)});
    return info;
}

std::unique_ptr<DemoServerPort> GetDemoServerPort(THTTPRIO *rio)
{
    return std::make_unique<Proxy>(rio);
}
