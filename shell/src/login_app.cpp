/*
 * Logs the user in to the server and keeps the list of hosts from the registry. Login stores the
 * user, splits the address and calls MakeConnection; the connection found there raises its
 * OnConnect, and both handlers lead to LocalConnectionConnect, which talks to the login service.
 * Errors travel back the same way as exceptions, and Login decides which of them to reword. The
 * handlers take no credentials as arguments but use CurrentUser, CurrentPass, ServiceParams and
 * QLN_Path, so these must be set before the connection is made. The host list exists only between
 * QLNAppCreate and QLNAppDestroy.
 */
#include "qlnwin/login_app.h"

#include "qlnwin/adminwelcome.h"
#include "qlnwin/authorize.h"

#include "build_settings.h"

#include "qlnlib/qlnintf.h"

#include "LustrelKit/bDialogs.h"

#include "qlnplatform/Logging.h"
#include "qlnplatform/Registry.h"
#include "qlnplatform/Wire.h"
#include "qlnplatform/soap/SOAPHTTPClient.h"

TLoginApp *LoginApp = nullptr;

namespace shell {

QString cantConnectMessage(const QString &url)
{
    return QStringLiteral("Can't connect to QLN Server at <%1>").arg(url);
}

} // namespace shell

namespace {

// What the server itself refused (wrong password, unknown key ...): shown as it stands.
class EServerRefusal : public Exception
{
public:
    using Exception::Exception;
};

void setStatus(const QString &text)
{
    // Without a main form the text is dropped, so the login can run before there is one.
    if (MainForm)
        MainForm->SetStatus(text);
}

} // namespace

void THostList::AddObject(const QString &name, std::unique_ptr<THostInfo> host)
{
    // The list takes over the record; Objects hands out plain pointers that end with it.
    m_items.emplace_back(name, std::move(host));
}

TLoginApp::TLoginApp(TComponent *AOwner) : TQLNApp(AOwner)
{
    SetName(QStringLiteral("LoginApp"));
    SetWebScript(QStringLiteral("authorize.php"));
    // In this order: the connection search takes the first whose script the address names.
    LocalConnection = new TQLNConnection(this);
    LocalConnection->SetName(QStringLiteral("LocalConnection"));
    LocalConnection->SetConnectionScript(QStringLiteral("authorize.php"));
    LocalConnection->OnConnect = [this](TObject *s, const QString &url) { LocalConnectionConnect(s, url); };
    RemoteConnection2 = new TQLNConnection(this);
    RemoteConnection2->SetName(QStringLiteral("RemoteConnection2"));
    RemoteConnection2->SetConnectionScript(QStringLiteral("login.php"));
    RemoteConnection2->OnConnect = [this](TObject *s, const QString &url) { RemoteConnection2Connect(s, url); };
    OnCreate = [this](TObject *s) { QLNAppCreate(s); };
    OnDestroy = [this](TObject *s) { QLNAppDestroy(s); };
}

TLoginApp::~TLoginApp()
{
    // OnDestroy runs in the base destructor, after this class's parts are gone.
    if (OnDestroy) {
        // The handler is moved out and cleared before the call, so the base destructor finds none
        // and does not run it a second time.
        TNotifyEvent handler = std::move(OnDestroy);
        OnDestroy = nullptr;
        handler(this);
    }
}

void TLoginApp::QLNAppCreate(TObject *)
{
    RegisterScreen(QStringLiteral("0"), QStringLiteral("TLoginScreen"), true);
    // LoadHosts uses the list without a check, so this must have run before it.
    m_hosts = std::make_unique<THostList>();
}

void TLoginApp::QLNAppDestroy(TObject *)
{
    ClearHosts();
    m_hosts.reset();
}

void TLoginApp::Localize()
{
    // The texts held so far are dropped first, so none of another language is left. During a login
    // this runs after the server has answered with CurrentLang.
    ClearLocStrings();
    TQLNApp::Localize();
}

bool TLoginApp::Login(const QString &URL, const QString &User, const QString &Password)
{
    // The name is sent in capitals and Base64 encoded; the plain form is kept for the log.
    _CurrentUser = User.toUpper();
    CurrentUser = Base64Encode(_CurrentUser);
    if (MainForm)
        MainForm->SetPassword(Password);
    // Comes before the connection, whose handlers need QLN_Path and ServiceParams. It stands
    // outside the try block because its exception already carries the finished message.
    SetServerAddress(URL);
    // The login name is no secret; the password and its digest never appear.
    qCInfo(lcQlnLogin).noquote() << "logging in as" << _CurrentUser << "at"
                                 << platform::redactedUrl(URL);
    bool connected = false;
    // The two special cases must be caught before Exception, their base class: a refusal by the
    // server and a cancelled login pass on unchanged, while other errors get the address put in
    // front. Since a missing connection throws as well, the method returns only with true.
    try {
        connected = MakeConnection(this, URL);
    } catch (const EServerRefusal &e) {
        qCInfo(lcQlnLogin).noquote() << "the server refused the login:" << e.Message();
        throw;
    } catch (const EAbort &) {
        qCInfo(lcQlnLogin) << "the login was cancelled";
        throw;
    } catch (const Exception &e) {
        qCInfo(lcQlnLogin).noquote() << "the login failed:" << platform::redactedText(e.Message());
        // Where and why: the transport's or the decoder's own words (refused, not found,
        // certificate, not a SOAP answer ...).
        throw Exception(shell::cantConnectMessage(URL) + QStringLiteral("\n\n") + e.Message());
    }
    if (!connected) {
        qCInfo(lcQlnLogin) << "no service answered at the login address";
        throw Exception(shell::cantConnectMessage(URL));
    }
    qCInfo(lcQlnLogin) << "logged in";
    return true;
}

void TLoginApp::SetServerAddress(const QString &URL)
{
    // Splits the address at the first question mark: "srv/qln/login.php?k=1" gives the parameters
    // "k=1" and the path "srv/qln/". The slash is searched backwards from the question mark, so
    // one inside the parameters does not count. Without a question mark the path stays empty and
    // the address is rejected.
    const qsizetype q = URL.indexOf(QLatin1Char('?'));
    ServiceParams = q >= 0 ? URL.mid(q + 1) : QString();
    QLN_Path.clear();
    if (q > 0) {
        const qsizetype slash = URL.lastIndexOf(QLatin1Char('/'), q - 1);
        if (slash >= 0)
            QLN_Path = URL.left(slash + 1);
    }
    if (QLN_Path.isEmpty())
        throw Exception(shell::cantConnectMessage(URL));
}

void TLoginApp::RemoteConnection2Connect(TObject *, const QString &aURL)
{
    // The address passed on is not used: the client's address comes from QLN_Path.
    LocalConnection->MakeConnection(aURL + QStringLiteral("&wsdl&"));
}

void TLoginApp::LocalConnectionConnect(TObject *, const QString &)
{
    // The text is looked up when this is called, so after a successful Localize it is in the new
    // language. It runs on both ways out, so the status line does not stay at "Login...".
    auto finish = [this] { setStatus(GetLocString(QStringLiteral("303"))); };
    try {
        setStatus(QStringLiteral("Connecting..."));
        // The first setup uses the parameters from the login address; the second, further down,
        // uses those the server returned.
        InitSoapClient();
        setStatus(QStringLiteral("Login..."));
        SessionId.clear();
        std::shared_ptr<LoginServerPort> port = GetLoginServerPort(SoapClient());
        // The server fills these in during the call. They are emptied first so that nothing from
        // an earlier login is taken for its answer.
        CurrentLang.clear();
        UserCompany.clear();
        LogoPath.clear();
        UserName.clear();
        ServiceParams.clear();
        // The returned text is the error, and an empty one means success. It is checked before the
        // other values are used.
        const QString error = Base64Decode(port->UserAuthorize(
            CurrentUser, CurrentPass, CurrentLang, UserCompany, LogoPath, UserName, ServiceParams));
        if (!error.isEmpty())
            throw EServerRefusal(error);
        Localize();
        UserCompany = Base64Decode(UserCompany);
        UserName = Base64Decode(UserName);
        InitSoapClient(); // the server's ServiceParams from now on
        QString messageError;
        bool firstLogin = false;
        bool isAdmin = false;
        // Here the returned text is a message for the user, and the error comes back separately in
        // messageError.
        const QString message = Base64Decode(port->GetLoginMessage(
            CurrentUser, CurrentPass, CurrentLang, messageError, firstLogin, isAdmin));
        messageError = Base64Decode(messageError);
        if (!messageError.isEmpty())
            throw EServerRefusal(messageError);
        if (isAdmin) {
            // The window has this object as owner, which would keep it until the program ends, so
            // it is deleted on both ways out.
            auto *welcome = new TffAdminWelcome(this);
            try {
                ShowAdminWelcome(welcome, this);
            } catch (...) {
                delete welcome;
                throw;
            }
            delete welcome;
        }
        if (!message.isEmpty())
            bShowMessage(message);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

int TLoginApp::LoadHosts()
{
    // This frees the old records. Pointers taken from the list earlier, such as those in the login
    // screen's combo box, must be fetched again afterwards.
    ClearHosts();
    const QString hostsKey = QString::fromUtf16(shell::kHostsKey);
    QStringList names;
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(hostsKey, true))
            names = reg.GetKeyNames();
        reg.CloseKey();
    }
    for (const QString &name : names) {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        const QString path = hostsKey + QLatin1Char('\\') + name;
        if (!reg.OpenKeyReadOnly(path))
            continue;
        auto host = std::make_unique<THostInfo>();
        try {
            host->HostName = reg.ReadString(QStringLiteral("HostName"));
            // A record without its own URL uses the host name as the address.
            host->URL = reg.ValueExists(QStringLiteral("URL")) ? reg.ReadString(QStringLiteral("URL"))
                                                               : host->HostName;
            host->KeyPath = path;
        } catch (const Exception &) {
            continue; // a value of another type: the record is skipped
        }
        // The name is copied out first, because the order in which arguments are evaluated is open
        // and the record may already have been moved away.
        const QString hostName = host->HostName;
        m_hosts->AddObject(hostName, std::move(host));
    }
    // With no usable record a default host is entered and stored under Host0, so the result is at
    // least 1.
    if (m_hosts->Count() == 0) {
        auto host = std::make_unique<THostInfo>();
        host->HostName = shell::defaultHostName();
        host->URL = shell::defaultHostURL();
        host->KeyPath = hostsKey + QStringLiteral("\\Host0");
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        try {
            if (reg.OpenKey(host->KeyPath, true)) {
                reg.WriteString(QStringLiteral("HostName"), host->HostName);
                reg.WriteString(QStringLiteral("URL"), host->URL);
            }
        } catch (const ERegistryException &) {
            // Kept in the list, unsaved: the user can still log in with it.
        }
        const QString hostName = host->HostName;
        m_hosts->AddObject(hostName, std::move(host));
    }
    return m_hosts->Count();
}

void TLoginApp::ClearHosts()
{
    // The check lets this be called before QLNAppCreate and after QLNAppDestroy.
    if (m_hosts)
        m_hosts->Clear();
}
