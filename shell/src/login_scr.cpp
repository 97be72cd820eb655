/*
 * Shows the login screen, composes the server address from the chosen host, key and connection
 * type, and passes it to LoginApp. Opening fills the combo box from LoginApp's host list and then
 * restores the last values from the registry. ParseHostAddress is the common step: it runs on each
 * change of host and again at login, and besides splitting the address it sets the database key
 * field, so that field is to be read after it. The combo box holds plain pointers to records that
 * LoginApp owns, so FillHosts must run whenever those are reloaded.
 */
#include "qlnwin/login_scr.h"

#include "qlnwin/hostslist.h"
#include "qlnwin/login_app.h"
#include "qlnwin/welcome.h"

#include "build_settings.h"
#include "form_parts.h"

#include "qlnlib/qlnintf.h"

#include "qlnplatform/Registry.h"
#include "qlnplatform/Wire.h"

#include <QUrl>

TLoginScreen *LoginScreen = nullptr;

using shell::place;

namespace shell {

QString queryValue(const QString &value)
{
    // Encoding keeps characters with a meaning in an address from breaking up the query: a key
    // "a&b" becomes "a%26b". The result is plain ASCII, so Latin-1 reads it without loss.
    return QString::fromLatin1(ToWire(value).toPercentEncoding());
}

QString formatAddress(const QString &format, const QString &server, const QString &key)
{
    // Both places are found before anything is put in, so a "%s" inside the server or the key is
    // not replaced. "x%s/y?k=%s" with "srv" and "7" gives "xsrv/y?k=7". A format with fewer than
    // two places is returned unchanged.
    const qsizetype first = format.indexOf(QStringLiteral("%s"));
    const qsizetype second = format.indexOf(QStringLiteral("%s"), first + 2);
    if (first < 0 || second < 0)
        return format;
    return format.left(first) + server + format.mid(first + 2, second - first - 2) + key +
           format.mid(second + 2);
}

} // namespace shell

namespace {

const QString kHistoryPrefix = QStringLiteral("Software\\Quillon\\QLN Windows Client\\History");
const QString kDBKeyHistoryPrefix =
    QStringLiteral("Software\\Quillon\\Quillon Windows Client\\History");

TLabel *label(TLoginScreen *s, const char *name, int l, int t, const QString &caption)
{
    auto *lb = place<TLabel>(s, s, name, l, t, 90, 14, caption);
    return lb;
}

TLustrelEdit *edit(TLoginScreen *s, const char *name, int l, int t, const QString &prefix)
{
    auto *ed = place<TLustrelEdit>(s, s, name, l, t, 300, 22);
    ed->SetRegPathPrefix(prefix);
    // History is off unless a field asks for it. The database key does so in the constructor; the
    // user name and the password keep none.
    ed->SetUseHistory(false);
    ed->SetSaveHistory(false);
    return ed;
}

} // namespace

TLoginScreen::TLoginScreen(TComponent *AOwner) : TQLNScreen(AOwner)
{
    SetName(QStringLiteral("LoginScreen"));
    SetisModal(true);
    SetisFixedSize(true);
    SetDefaultToWindow(true);
    SetClientWidth(449);
    SetClientHeight(329);

    lbHost = label(this, "lbHost", 24, 28, QStringLiteral("Host:"));
    cbURL = place<TLustrelComboBox>(this, this, "cbURL", 124, 24, 300, 22);
    cbURL->SetStyle(csDropDownList);
    // Because of the sorting, an index in the combo box is not the index in LoginApp's list. The
    // host is therefore always reached through the object stored with the entry.
    cbURL->SetSorted(true);
    lbUser = label(this, "lbUser", 24, 62, QStringLiteral("Login name:"));
    edUser = edit(this, "edUser", 124, 58, kHistoryPrefix);
    lbPassword = label(this, "lbPassword", 24, 96, QStringLiteral("Password:"));
    edPassword = edit(this, "edPassword", 124, 92, kHistoryPrefix);
    edPassword->SetPasswordChar(QLatin1Char('*'));
    lbDBKey = label(this, "lbDBKey", 24, 130, QStringLiteral("Database key:"));
    edDBKey = edit(this, "edDBKey", 124, 126, kDBKeyHistoryPrefix);
    edDBKey->SetUseHistory(true);
    edDBKey->SetSaveHistory(true);
    // Loaded only after the prefix and the history switches are set.
    edDBKey->LoadHistory();
    lbTransport = label(this, "lbTransport", 24, 164, QStringLiteral("Connection:"));
    rFast = place<TLustrelRadio>(this, this, "rFast", 124, 163, 90, 17, QStringLiteral("&Fast"));
    rSSL = place<TLustrelRadio>(this, this, "rSSL", 224, 163, 90, 17, QStringLiteral("&SSL"));
    rFast->SetChecked(true);
    lbStatus = place<TLabel>(this, this, "lbStatus", 24, 192, 400, 52, QString());
    lbStatus->SetAutoSize(false);
    lbStatus->SetWordWrap(true);
    // Set again after auto-sizing is off, so that the empty status line keeps its room for several
    // lines of error text.
    lbStatus->SetBounds(24, 192, 400, 52);
    lbHowTo = place<TLabel>(this, this, "lbHowTo", 24, 252, 10, 14,
                            QStringLiteral("For login instructions, "));
    lbHowTo->SetAutoSize(true);
    // The left edge of 150 is provisional; QLNScreenInit moves the link next to the text before
    // it.
    FindAnAnswer = place<TLustrelWebLink>(this, this, "FindAnAnswer", 150, 252, 60, 14,
                                          QStringLiteral("click here"));
    FindAnAnswer->SetAutoSize(true);
    lbSignUp = place<TLabel>(this, this, "lbSignUp", 24, 270, 40, 14, QStringLiteral("Help"));
    lbSignUp->Font()->SetColor(clBlue);
    lbSignUp->Font()->SetStyle(TFontStyles(fsUnderline));
    lbSignUp->SetCursor(crHandPoint);
    // Stays hidden until FillHosts finds that there is no host to log in to.
    lbSignUp->SetVisible(false);
    lbSignUp->OnClick = [this](TObject *s) { lbSignUpClick(s); };
    Divider1 = place<TDottedDivider>(this, this, "Divider1", 8, 288, 433, 4);
    btnHostSetup = place<TLustrelButton>(this, this, "btnHostSetup", 24, 296, 100, 25,
                                         QStringLiteral("Host &Setup"));
    btnHostSetup->OnClick = [this](TObject *s) { btnSetupClick(s); };
    btnEnter = place<TLustrelButton>(this, this, "btnEnter", 324, 296, 100, 25,
                                     QStringLiteral("&Login"));
    btnEnter->SetDefault(true);
    btnEnter->OnClick = [this](TObject *s) { btnEnterClick(s); };
    cbURL->OnChange = [this](TObject *s) { cbURLChange(s); };
    qln::setLabelFocusControl(lbHost, cbURL);
    qln::setLabelFocusControl(lbUser, edUser);
    qln::setLabelFocusControl(lbPassword, edPassword);
    qln::setLabelFocusControl(lbDBKey, edDBKey);
    SetActiveControl(edPassword);

    OnInit = [this](TObject *s) { QLNScreenInit(s); };
    OnAfterOpen = [this](TObject *s) { QLNScreenAfterOpen(s); };
    OnDestroy = [this](TObject *s) { QLNScreenDestroy(s); };
    // Called directly and last, because it uses the label and the link created above.
    QLNScreenCreate(this);
}

TLoginScreen::~TLoginScreen()
{
    // Cleared only if it still points here, so a screen that goes away late does not take the
    // pointer from its successor.
    if (LoginScreen == this)
        LoginScreen = nullptr;
}

void TLoginScreen::QLNScreenCreate(TObject *)
{
    lbStatus->SetCaption(QString());
    FindAnAnswer->SetURL(shell::vendorLoginHelpPage());
}

void TLoginScreen::QLNScreenInit(TObject *)
{
    LoginScreen = this;
    // The label sizes itself to its text, so the link's place depends on the font and is worked
    // out here, with a gap of 5.
    FindAnAnswer->SetLeft(lbHowTo->Left() + lbHowTo->Width() + 5);
}

void TLoginScreen::QLNScreenDestroy(TObject *)
{
    LoginScreen = nullptr;
}

THostInfo *TLoginScreen::SelectedHost() const
{
    const int i = cbURL->ItemIndex();
    // The record belongs to LoginApp's list and is valid only until that is loaded again. Null
    // means that nothing is selected.
    return i >= 0 && i < cbURL->Items()->Count() ? static_cast<THostInfo *>(cbURL->Items()->Objects(i))
                                                  : nullptr;
}

void TLoginScreen::FillHosts()
{
    // Copies what LoginApp holds at the moment and does not read the registry itself. Without
    // hosts the login button is disabled and the help link appears.
    THostList *hosts = LoginApp ? LoginApp->Hosts() : nullptr;
    const int count = hosts ? hosts->Count() : 0;
    btnEnter->SetEnabled(count > 0);
    lbSignUp->SetVisible(count == 0);
    // This also loses the selection. A single host is selected again at once; with several, the
    // caller has to choose.
    cbURL->Clear();
    for (int i = 0; i < count; ++i)
        cbURL->Items()->AddObject(hosts->Strings(i), hosts->Objects(i));
    if (cbURL->Items()->Count() == 1)
        cbURL->SetItemIndex(0);
}

void TLoginScreen::QLNScreenAfterOpen(TObject *)
{
    FillHosts();
    // The first host is the choice that remains if no stored one is found below.
    cbURL->SetItemIndex(0);
    edUser->SetText(QString());
    edPassword->SetText(QString());
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    try {
        if (reg.OpenKey(App() ? App()->GetRegistryPath()
                              : QString::fromUtf16(shell::kClientKey),
                        true)) {
            // Answers false and leaves the output untouched for a missing value, so one bad entry
            // does not keep the others from being restored.
            auto readText = [&reg](const QString &name, QString &out) {
                try {
                    if (!reg.ValueExists(name))
                        return false;
                    out = reg.ReadString(name);
                    return true;
                } catch (const ERegistryException &) {
                    return false; // a value of another type counts as none
                }
            };
            QString value;
            if (readText(QStringLiteral("LastHost"), value)) {
                for (int i = 0; i < cbURL->Items()->Count(); ++i) {
                    auto *host = static_cast<THostInfo *>(cbURL->Items()->Objects(i));
                    // The host is recognized by its registry path, the same value btnEnterClick
                    // stores, so two hosts with the same name stay distinct.
                    if (host && host->KeyPath == value) {
                        cbURL->SetItemIndex(i);
                        break;
                    }
                }
            }
            if (readText(QStringLiteral("LastUID"), value))
                edUser->SetText(value);
            if (readText(QStringLiteral("LastDBKey"), value))
                edDBKey->SetText(value);
        }
    } catch (const ERegistryException &) {
        // An unreadable store: the screen opens without the last values.
    }
    // Comes after the stored key is filled in, because a host that brings its own key must replace
    // it and lock the field.
    cbURLChange(this);
    // With a known user the focus stays on the password, as set in the constructor.
    if (edUser->Text().isEmpty())
        SetActiveControl(edUser);
}

void TLoginScreen::ParseHostAddress(const THostInfo *Host, QString &FastFormat, QString &Server)
{
    const QString url = Host ? Host->URL : QString();
    const QString marker = QString::fromUtf16(shell::kLoginMarker);
    // What follows the marker is the database key and what precedes it is the server. Without the
    // marker the whole address is the server and the user types the key.
    qsizetype end = url.indexOf(marker, 0, Qt::CaseInsensitive);
    FastFormat = QString::fromUtf16(shell::kFastFormat);
    if (end < 0) {
        edDBKey->SetEnabled(true);
        end = url.size();
    } else {
        edDBKey->SetText(url.mid(end + marker.size()));
        edDBKey->SetEnabled(false); // the key comes with the host
    }
    qsizetype start = 0;
    if (url.contains(QStringLiteral("https://"), Qt::CaseInsensitive))
        start = 8;
    else if (url.contains(QStringLiteral("http://"), Qt::CaseInsensitive))
        start = 7;
    Server = end > start ? url.mid(start, end - start) : QString();
    // The closing slash is taken off so that appending "/qln" below does not double it.
    if (Server.endsWith(QLatin1Char('/')) || Server.endsWith(QLatin1Char('\\')))
        Server.chop(1);
    // A vendor host typed without its path reaches the server's "/qln" folder.
    for (const QString &domain : {shell::vendorDomain(), shell::vendorSecondDomain()}) {
        // An empty domain is contained in every text and would add the folder to any server.
        if (domain.isEmpty())
            continue;
        if (Server.contains(domain, Qt::CaseInsensitive) &&
            !Server.contains(domain + QStringLiteral("/qln"), Qt::CaseInsensitive))
            Server += QStringLiteral("/qln");
    }
}

void TLoginScreen::cbURLChange(TObject *)
{
    // Without a selection the key field is left as it is.
    if (cbURL->ItemIndex() < 0)
        return;
    // Both results are thrown away here; the call is made for its effect on the key field.
    QString fast, server;
    ParseHostAddress(SelectedHost(), fast, server);
}

QString TLoginScreen::LoginAddress()
{
    QString fast, server;
    // Must come before the key is read, because it may put the host's own key into the field.
    ParseHostAddress(SelectedHost(), fast, server);
    const QString key = shell::queryValue(edDBKey->Text());
    if (rFast->Checked())
        return shell::formatAddress(fast, server, key);
    if (rSSL->Checked())
        return shell::formatAddress(QString::fromUtf16(shell::kSslFormat), server, key);
    return server;
}

void TLoginScreen::btnEnterClick(TObject *)
{
    // The screen stays open unless the last line of this method is reached.
    SetModalResult(mrNone);
    THostInfo *host = SelectedHost();
    if (!host)
        return;
    const QString address = LoginAddress();
    // Read after LoginAddress, so it is the key that is really used, including one that came with
    // the host.
    CurrentDB = edDBKey->Text();
    try {
        LoginApp->Login(address, edUser->Text(), edPassword->Text());
    } catch (const Exception &e) {
        // The message box says it once; the status line keeps saying it.
        ShowStatus(e.Message());
        throw;
    }
    // Only a successful login is remembered, and the password is not among the values. The host
    // record is used again here, so Login must not reload the host list in between.
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    try {
        if (reg.OpenKey(App() ? App()->GetRegistryPath() : QString::fromUtf16(shell::kClientKey),
                        true)) {
            reg.WriteString(QStringLiteral("LastHost"), host->KeyPath);
            reg.WriteString(QStringLiteral("LastUID"), edUser->Text());
            reg.WriteString(QStringLiteral("LastDBKey"), edDBKey->Text());
        }
    } catch (const ERegistryException &) {
        // Logged in all the same; the values are offered again only when they could be kept.
    }
    // Runs before the result is set, so if it throws, the screen stays open.
    if (MainForm)
        MainForm->StartWorkspace();
    SetModalResult(mrOk);
}

void TLoginScreen::btnSetupClick(TObject *)
{
    const THostInfo *selected = SelectedHost();
    // The path is copied, because the record behind the pointer may no longer exist once the host
    // list window has changed the hosts.
    const QString keyPath = selected ? selected->KeyPath : QString();
    auto *list = new TffHostList(this);
    // Runs whether the window closes normally or throws, so the combo box does not keep old
    // pointers. If the former host is gone, the selection stays as FillHosts left it.
    auto done = [&] {
        FillHosts();
        for (int i = 0; i < cbURL->Items()->Count(); ++i) {
            auto *host = static_cast<THostInfo *>(cbURL->Items()->Objects(i));
            if (host && host->KeyPath == keyPath) {
                cbURL->SetItemIndex(i);
                break;
            }
        }
        cbURLChange(this);
        delete list;
        Repaint();
    };
    try {
        list->ShowModal();
    } catch (...) {
        done();
        throw;
    }
    done();
}

void TLoginScreen::lbSignUpClick(TObject *)
{
    ShowWelcome();
}

void TLoginScreen::ShowStatus(const QString &Text)
{
    lbStatus->SetCaption(Text);
    // Painted at once, so the text is already visible when the message box for the same error
    // appears.
    lbStatus->Repaint();
}
