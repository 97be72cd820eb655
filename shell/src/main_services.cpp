// The main window's services that the screens tree, the HTML view and the help window build
// on. LoadScreens, LoadLogo and OpenWebScreen are the places where they join.

#include "qlnwin/authorize.h"
#include "qlnwin/login_app.h"
#include "qlnwin/main.h"

#include "qlnlib/qln_app.h"

#include "qlnplatform/Wire.h"

#include <QDesktopServices>
#include <QUrl>

void TffMain::OpenSession()
{
    QString error;
    SessionId = GetLoginServerPort(LoginApp->SoapClient())
                    ->InitSession(CurrentUser, CurrentPass, CurrentLang, error);
    error = Base64Decode(error);
    if (!error.isEmpty())
        throw Exception(error);
}

void TffMain::CheckScreenAccess(const QString &AppId, const QString &ScrId)
{
    const QString error = Base64Decode(
        GetLoginServerPort(LoginApp->SoapClient())
            ->CheckScreenRights(Base64Encode(AppId), Base64Encode(ScrId), CurrentUser,
                                CurrentPass, CurrentLang));
    if (!error.isEmpty())
        throw Exception(error);
}

void TffMain::ShowHelp(const QString &Topic, const QString &AppId)
{
    QString address = qln::normalizedBase(QLN_Path) + QStringLiteral("common/help/") +
                      CurrentLang + QStringLiteral("/index.php?page=");
    if (AppId.isEmpty())
        address += QStringLiteral("whatisqln.htm");
    else
        address += QStringLiteral("../../../") + AppId.toUpper() + QStringLiteral("/help/") +
                   CurrentLang + QLatin1Char('/') + AppId.toLower() + QStringLiteral(".htm");
    // Base64 holds "+", "/" and "=", which a query must carry encoded.
    address += QStringLiteral("&DB_KEY=") +
               QString::fromLatin1(QUrl::toPercentEncoding(Base64Encode(CurrentDB)));
    // Until the HTML view window exists the help opens in the desktop's browser.
    QDesktopServices::openUrl(QUrl(address));
}

void TffMain::LoadScreens()
{
    // The screens tree and the tray menu's application items are built here from
    // listScreens; until then the workspace is ready once the tray icon is there.
    SetStatus(GetLocString(QStringLiteral("303")));
    if (TTrayIcon::Available())
        TrayIcon1->SetActive(true);
    // The status bar's own text, also while the login screen still has the status line.
    lbStatusLine->SetCaption(GetLocString(QStringLiteral("303")));
}

void TffMain::LoadLogo()
{
    // The company logo joins here; the status returns to idle in every case.
    SetStatus(GetLocString(QStringLiteral("303")));
}

void TffMain::OpenWebScreen(const QString &AppId, const QString &ScrId, const QString &Caption)
{
    throw Exception(QStringLiteral("The screen \"%1\" (%2\\%3) has no window in this client.")
                        .arg(Caption, AppId, ScrId));
}
