// The main window's services: sessions and access checks for the framework, help, the
// company logo, "Always on top", the user information and the stored settings.

#include "qlnwin/authorize.h"
#include "qlnwin/login_app.h"
#include "qlnwin/main.h"

#include "qlnlib/downloader.h"
#include "qlnlib/qln_app.h"

#include "LustrelKit/bAvatar.h"

#include "qlnplatform/Messages.h"
#include "qlnplatform/Registry.h"
#include "qlnplatform/Wire.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QUrl>

// Starts a session on the login server and keeps its id. The error text comes back Base64 encoded
// in the last argument; an empty one means success, any other is raised.
void TffMain::OpenSession()
{
    QString error;
    SessionId = GetLoginServerPort(LoginApp->SoapClient())
                    ->InitSession(CurrentUser, CurrentPass, CurrentLang, error);
    error = Base64Decode(error);
    if (!error.isEmpty())
        throw Exception(error);
}

// Returns normally only when the server reports no error; a refusal arrives as a text and is
// raised, so callers have no result to test.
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
    // For the application Crm the page is ../../../CRM/help/, the language, then /crm.htm: the
    // folder in capitals, the file in small letters.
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

void TffMain::OpenWebScreen(const QString &AppId, const QString &ScrId, const QString &Caption)
{
    // arg() with three texts fills all places in one pass, so a percent sign with a digit inside
    // the caption is not taken for a place.
    throw Exception(QStringLiteral("The screen \"%1\" (%2\\%3) has no window in this client.")
                        .arg(Caption, AppId, ScrId));
}

void TffMain::mnuContentClick(TObject *)
{
    ShowHelp(QString(), QString());
}

// ---------------------------------------------------------------------------------------
// Logo

void TffMain::SetShowLogo(bool Value)
{
    // Set first, because LoadLogo reads m_showLogo and fetches nothing while it is false.
    m_showLogo = Value;
    Logo->SetVisible(Value);
    mnuShowLogo->setChecked(Value);
    mnuShowLogo2->setChecked(Value);
    // m_logoLoaded turns true only once a picture has arrived, so a failed fetch is tried again
    // the next time the logo is switched on.
    if (Value && !m_logoLoaded)
        LoadLogo();
}

void TffMain::mnuShowLogoClick(TObject *)
{
    SetShowLogo(!m_showLogo);
}

void TffMain::mnuShowLogo2Click(TObject *)
{
    SetShowLogo(!m_showLogo);
}

// Replaces the designed picture with the one at LogoPath, which RefreshUserInfo supplies; without
// a path the box stays empty. A failed download is raised after the idle status is back, while a
// file that is no picture is only reported in the status.
void TffMain::LoadLogo()
{
    const QString idle = GetLocString(QStringLiteral("303"));
    QString status = idle;
    try {
        if (TGraphic *g = Logo->Picture()->Graphic(); g && !g->Empty()) {
            // The designed picture goes: the box is empty until the company's arrives.
            Logo->Picture()->Clear();
            Logo->Invalidate();
        }
        if (!LogoPath.isEmpty() && m_showLogo) {
            SetStatus(GetLocString(QStringLiteral("50")));
            // A folder of our own, not a fixed name in the shared temporary folder; it goes
            // with its content.
            QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qlnlogo-XXXXXX"));
            if (!folder.isValid())
                throw Exception(QStringLiteral("The company logo cannot be fetched: no temporary "
                                               "folder could be made (%1).")
                                    .arg(folder.errorString()));
            const QString file = folder.filePath(QStringLiteral("qlnlogo.gif"));
            SimpleDownload(LogoPath, file);
            TPicture picture;
            // An unreadable file is treated like an empty picture: both lead to the branch that
            // brings the designed one back.
            try {
                picture.LoadFromFile(file);
            } catch (const std::exception &) {
                picture.Clear();
            }
            if (picture.Graphic() && !picture.Graphic()->Empty()) {
                Logo->SetPicture(&picture);
                m_logoLoaded = true;
            } else {
                // Not a picture: the designed one comes back, and the status says why.
                Logo->Picture()->SetGraphic(Logo->DefaultImage());
                status = QStringLiteral("The company logo \"%1\" from the server is not a picture.")
                             .arg(LogoPath);
            }
        }
    } catch (...) {
        SetStatus(idle);
        throw;
    }
    SetStatus(status);
}

// ---------------------------------------------------------------------------------------
// Always on top

void TffMain::mnuOnTopClick(TObject *)
{
    // Posted and not called: setStayOnTop hides and shows the window, which then happens from the
    // message loop after this handler has returned.
    PostMessage(this, FormStyle() == fsStayOnTop ? shell::WM_NOTONTOP : shell::WM_STAYONTOP);
}

void TffMain::setStayOnTop(bool on)
{
    const TFormStyle style = on ? fsStayOnTop : fsNormal;
    // Nothing to change also means nothing to save: a stored style that is already in force
    // neither makes the window flicker nor writes the settings again.
    if (FormStyle() == style)
        return;
    // Where the window manager ignores the hint, the menus still say what is stored.
    Hide();
    SetFormStyle(style);
    mnuOnTop2->setChecked(on);
    Show();
    qlnPropsStore1->DoSave();
}

// The two posted messages end here and are not passed on to the base class.
void TffMain::Dispatch(TMessage &Message)
{
    if (Message.Msg == shell::WM_STAYONTOP) {
        guarded([&] { setStayOnTop(true); });
        return;
    }
    if (Message.Msg == shell::WM_NOTONTOP) {
        guarded([&] { setStayOnTop(false); });
        return;
    }
    TLustrelForm::Dispatch(Message);
}

void TffMain::PopupMenu1Popup(TObject *)
{
    // Read when the menu opens, so the mark is right whichever way the style was changed.
    mnuOnTop->setChecked(FormStyle() == fsStayOnTop);
}

void TffMain::UserIDPanelResize(TObject *)
{
    const int w = UserIDPanel->ClientWidth();
    // Leaves 7 pixels to the panel's right edge: a panel of 200 and a label at 40 give 153. A
    // panel too narrow for that gives 0 and not a negative width.
    lbUser->SetWidth(std::max(0, w - lbUser->Left() - 7));
    lbCompany->SetWidth(std::max(0, w - lbCompany->Left() - 7));
}

// ---------------------------------------------------------------------------------------
// User information and the stored settings

void TffMain::RefreshUserInfo()
{
    // Cleared first, so that nothing of an earlier user remains after a failed call. The language
    // received here then goes with calls such as CheckScreenAccess and picks the help pages.
    UserName.clear();
    LogoPath.clear();
    UserCompany.clear();
    CurrentLang.clear();
    const QString error = Base64Decode(GetLoginServerPort(LoginApp->SoapClient())
                                           ->GetUserInfo(CurrentUser, CurrentLang, UserCompany,
                                                         LogoPath, UserName));
    if (!error.isEmpty())
        throw Exception(error);
    // Only these two arrive in Base64; the language and the logo path are used as they come.
    UserCompany = Base64Decode(UserCompany);
    UserName = Base64Decode(UserName);
}

// A missing value leaves the present setting alone, and a registry error ends the reading at that
// value without a message.
void TffMain::qlnPropsStore1LoadProps(TObject *, TRegistry *R, const QString &Key)
{
    try {
        if (!R->OpenKey(Key, true))
            return;
        // The style is only posted here and takes effect later, from the message loop. The 3 is
        // what qlnPropsStore1SaveProps writes for a window that stays on top.
        if (R->ValueExists(QStringLiteral("FormStyle")))
            PostMessage(this, R->ReadInteger(QStringLiteral("FormStyle")) == 3 ? shell::WM_STAYONTOP
                                                                               : shell::WM_NOTONTOP);
        if (R->ValueExists(QStringLiteral("DisableUpdates")))
            m_disableUpdates = R->ReadInteger(QStringLiteral("DisableUpdates")) == 1;
        if (R->ValueExists(QStringLiteral("ShowLogo"))) {
            SetShowLogo(R->ReadInteger(QStringLiteral("ShowLogo")) == 1);
        }
    } catch (const ERegistryException &) {
    }
    R->CloseKey();
}

void TffMain::qlnPropsStore1SaveProps(TObject *, TRegistry *R, const QString &Key)
{
    try {
        if (!R->OpenKey(Key, true))
            return;
        // These are the numbers qlnPropsStore1LoadProps expects. DisableUpdates is read there but
        // not written here, so its stored value stays as it is.
        R->WriteInteger(QStringLiteral("FormStyle"), FormStyle() == fsStayOnTop ? 3 : 0);
        R->WriteInteger(QStringLiteral("ShowLogo"), m_showLogo ? 1 : 0);
    } catch (const ERegistryException &) {
    }
    R->CloseKey();
}
