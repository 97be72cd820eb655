/*
 * Turns calls on the login service's port type into SOAP requests. Each proxy method builds a call
 * from the port and operation names, adds the inputs, binds the outputs and the result to
 * variables, and passes it to the HTTP client, which fills them in. The GetLoginServerPort
 * overloads all end in the one taking a shared pointer, which registers the types before it
 * creates a proxy.
 */
#include "qlnwin/authorize.h"

#include <mutex>

using platform::soap::Member;
using platform::soap::TRemotableClass;
using platform::soap::TSOAPCall;

namespace {

// Registration and calls share this constant, so both name the same interface.
const QString kPort = QStringLiteral("LoginServerPort");

// Holds nothing but the client, so proxies built over the same client also share its address.
class LoginServerPortProxy final : public LoginServerPort
{
public:
    explicit LoginServerPortProxy(std::shared_ptr<THTTPRIO> rio) : m_rio(std::move(rio)) {}

    // The strings passed to In are the service's own parameter names and must be kept exactly: the
    // password is "pwd" here but "PASSWORD" in InitSession.
    QString CheckScreenRights(const QString &APP_ID, const QString &SCR_ID, const QString &U_ID, const QString &pwd,
                              const QString &lang) override
    {
        TSOAPCall call(kPort, QStringLiteral("CheckScreenRights"));
        call.In(QStringLiteral("APP_ID"), APP_ID);
        call.In(QStringLiteral("SCR_ID"), SCR_ID);
        call.In(QStringLiteral("U_ID"), U_ID);
        call.In(QStringLiteral("pwd"), pwd);
        call.In(QStringLiteral("lang"), lang);
        QString result;
        // Binds the variable, still empty at this point; Invoke fills it. Binding therefore has to
        // come before Invoke, here and in the other methods.
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    // The five outputs are bound straight to the caller's variables with no copy in between, so an
    // exception from Invoke leaves them without a dependable value.
    QString UserAuthorize(const QString &U_ID, const QString &pwd, QString &language, QString &Company,
                          QString &LogoPath, QString &User, QString &ServiceParams) override
    {
        TSOAPCall call(kPort, QStringLiteral("UserAuthorize"));
        call.In(QStringLiteral("U_ID"), U_ID);
        call.In(QStringLiteral("pwd"), pwd);
        call.Out(QStringLiteral("language"), language);
        call.Out(QStringLiteral("Company"), Company);
        call.Out(QStringLiteral("LogoPath"), LogoPath);
        call.Out(QStringLiteral("User"), User);
        call.Out(QStringLiteral("ServiceParams"), ServiceParams);
        QString result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    QString GetUserInfo(const QString &U_ID, QString &language, QString &Company, QString &LogoPath,
                        QString &User) override
    {
        TSOAPCall call(kPort, QStringLiteral("GetUserInfo"));
        call.In(QStringLiteral("U_ID"), U_ID);
        call.Out(QStringLiteral("language"), language);
        call.Out(QStringLiteral("Company"), Company);
        call.Out(QStringLiteral("LogoPath"), LogoPath);
        call.Out(QStringLiteral("User"), User);
        QString result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    // The service's error text comes back as an ordinary output. It is not turned into an
    // exception here, so the caller has to look at it even when the call returns normally.
    QString GetLoginMessage(const QString &U_ID, const QString &pwd, const QString &lang, QString &error,
                            bool &FirstLogin, bool &IsAdmin) override
    {
        TSOAPCall call(kPort, QStringLiteral("GetLoginMessage"));
        call.In(QStringLiteral("U_ID"), U_ID);
        call.In(QStringLiteral("pwd"), pwd);
        call.In(QStringLiteral("lang"), lang);
        call.Out(QStringLiteral("error"), error);
        call.Out(QStringLiteral("FirstLogin"), FirstLogin);
        call.Out(QStringLiteral("IsAdmin"), IsAdmin);
        QString result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    QString listScreens(const QString &U_ID) override
    {
        TSOAPCall call(kPort, QStringLiteral("listScreens"));
        call.In(QStringLiteral("U_ID"), U_ID);
        QString result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    // As with GetLoginMessage, error is data for the caller to check, apart from any exception
    // Invoke raises.
    QString InitSession(const QString &U_ID, const QString &PASSWORD, const QString &lang, QString &error) override
    {
        TSOAPCall call(kPort, QStringLiteral("InitSession"));
        call.In(QStringLiteral("U_ID"), U_ID);
        call.In(QStringLiteral("PASSWORD"), PASSWORD);
        call.In(QStringLiteral("lang"), lang);
        call.Out(QStringLiteral("error"), error);
        QString result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    QString CloseSession(const QString &SID, const QString &U_ID, const QString &PASSWORD,
                         const QString &lang) override
    {
        TSOAPCall call(kPort, QStringLiteral("CloseSession"));
        call.In(QStringLiteral("SID"), SID);
        call.In(QStringLiteral("U_ID"), U_ID);
        call.In(QStringLiteral("PASSWORD"), PASSWORD);
        call.In(QStringLiteral("lang"), lang);
        QString result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

    // The result is an array of LocString records, not a string. Decoding it relies on the class
    // and array registrations that GetLoginServerPort makes before any proxy exists.
    LocStrings getLocalization(const QString &LANG) override
    {
        TSOAPCall call(kPort, QStringLiteral("getLocalization"));
        call.In(QStringLiteral("LANG"), LANG);
        LocStrings result;
        call.Result(result);
        m_rio->Invoke(call);
        return result;
    }

private:
    // Either a share in the client or a plain reference to one owned elsewhere, depending on the
    // overload used.
    std::shared_ptr<THTTPRIO> m_rio;
};


} // namespace

LoginServerPort::~LoginServerPort() = default;

const TRemotableClass &LocString::Remotable()
{
    // Built on first use and kept for the life of the program; C++ makes this initialisation safe
    // across threads. The strings are the element names in the message and must follow the service
    // if a field is renamed.
    static const TRemotableClass info = TRemotableClass::Of<LocString>(
        "LocString", {Member("Id", &LocString::Id), Member("Value", &LocString::Value)});
    return info;
}

// May be called any number of times and from several threads. Should a registration throw, the
// flag stays unset and the next call tries again.
void RegisterLoginServerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        platform::soap::InvRegistry().RegisterInterface(kPort, QStringLiteral("urn:SOAP_Login_Server"),
                                                        QStringLiteral("{A6BA32F8-5B00-A8A4-4511-5DD2AAD235AE}"));
        // The placeholder stands for the operation, so a call of listScreens gets an action ending
        // in "#listScreens".
        platform::soap::InvRegistry().RegisterDefaultSOAPAction(
            kPort, QStringLiteral("urn:SOAP_Login_Server#soap_login_server#%operationName%"));
        // The types live in "urn:LoginServer" while the interface uses "urn:SOAP_Login_Server";
        // the two namespaces are not interchangeable.
        platform::soap::RemClassRegistry().RegisterXSClass<LocString>(QStringLiteral("LocString"),
                                                                      QStringLiteral("urn:LoginServer"));
        platform::soap::RemClassRegistry().RegisterXSArray<LocStrings>(QStringLiteral("LocStrings"),
                                                                       QStringLiteral("urn:LoginServer"));
    });
}

// A null client is replaced by a new one that has no address set here.
std::shared_ptr<LoginServerPort> GetLoginServerPort(std::shared_ptr<THTTPRIO> rio)
{
    RegisterLoginServerTypes();
    if (!rio)
        rio = std::make_shared<THTTPRIO>();
    return std::make_shared<LoginServerPortProxy>(std::move(rio));
}

// An empty url leaves the address of a given client as it was. A non-empty one changes it for
// everyone who shares that client.
std::shared_ptr<LoginServerPort> GetLoginServerPort(const QString &url, std::shared_ptr<THTTPRIO> rio)
{
    if (!rio)
        rio = std::make_shared<THTTPRIO>();
    if (!url.isEmpty())
        rio->SetURL(url);
    return GetLoginServerPort(std::move(rio));
}

// An aliasing shared_ptr with an empty owner is non-null yet has no control block: the null test
// in the next overload sees a client, and dropping the proxy deletes nothing.
std::shared_ptr<LoginServerPort> GetLoginServerPort(THTTPRIO *rio)
{
    if (!rio)
        return GetLoginServerPort(std::shared_ptr<THTTPRIO>());
    // Shares no ownership: the module that owns the client keeps it alive.
    return GetLoginServerPort(std::shared_ptr<THTTPRIO>(std::shared_ptr<THTTPRIO>(), rio));
}
