#pragma once

// The login service contract: the port type LoginServerPort of the server's authorize.php,
// its remotable types and the function that hands out a typed proxy over a SOAP client.
// Wire texts (user id, password form, error texts) are Base64 as the callers prepare them.

#include <qlnplatform/soap/InvokeRegistry.h>
#include <qlnplatform/soap/SOAPHTTPClient.h>

#include <QList>
#include <QString>

#include <memory>

struct LocString
{
    QString Id;
    QString Value;

    static const platform::soap::TRemotableClass &Remotable();
};

using LocStrings = QList<LocString>;

// Operations in declaration order; out parameters are filled from the reply.
class LoginServerPort
{
public:
    virtual ~LoginServerPort();

    virtual QString CheckScreenRights(const QString &APP_ID, const QString &SCR_ID, const QString &U_ID,
                                      const QString &pwd, const QString &lang) = 0;
    virtual QString UserAuthorize(const QString &U_ID, const QString &pwd, QString &language, QString &Company,
                                  QString &LogoPath, QString &User, QString &ServiceParams) = 0;
    virtual QString GetUserInfo(const QString &U_ID, QString &language, QString &Company, QString &LogoPath,
                                QString &User) = 0;
    virtual QString GetLoginMessage(const QString &U_ID, const QString &pwd, const QString &lang, QString &error,
                                    bool &FirstLogin, bool &IsAdmin) = 0;
    virtual QString listScreens(const QString &U_ID) = 0;
    virtual QString InitSession(const QString &U_ID, const QString &PASSWORD, const QString &lang,
                                QString &error) = 0;
    virtual QString CloseSession(const QString &SID, const QString &U_ID, const QString &PASSWORD,
                                 const QString &lang) = 0;
    virtual LocStrings getLocalization(const QString &LANG) = 0;
};

// Registers the port type, its SOAP action and its remotable types (once; any thread).
void RegisterLoginServerTypes();

// A proxy over the given client (created when null); a non-empty url is set on the client.
// The proxy keeps the client alive.
std::shared_ptr<LoginServerPort> GetLoginServerPort(const QString &url,
                                                    std::shared_ptr<THTTPRIO> rio = nullptr);
std::shared_ptr<LoginServerPort> GetLoginServerPort(std::shared_ptr<THTTPRIO> rio);
// A proxy over a client owned elsewhere (an application module's); it must not outlive it.
std::shared_ptr<LoginServerPort> GetLoginServerPort(THTTPRIO *rio);
