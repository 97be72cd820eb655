#pragma once

// TLoginScreen: the first window the user sees, screen "0" of the login module, opened
// modally by the main window. Host, login name, password, database key and transport make
// the login address; a successful login stores the last host, login name and key, starts
// the workspace and closes the screen with mrOk.

#include "qlnlib/qln_screen.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bComboBox.h"
#include "LustrelKit/bDivider.h"
#include "LustrelKit/bEdit.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bSpecialButtons.h"
#include "LustrelKit/bWebLink.h"

#include <QString>

class THostInfo;

class TLoginScreen : public TQLNScreen
{
    Q_OBJECT
    QLN_CLASS(TLoginScreen, TQLNScreen)

    explicit TLoginScreen(TComponent *AOwner);
    ~TLoginScreen() override;

    // Components (names as on the design).
    TLabel *lbHost;
    TLustrelComboBox *cbURL;
    TLabel *lbUser;
    TLustrelEdit *edUser;
    TLabel *lbPassword;
    TLustrelEdit *edPassword;
    TLabel *lbDBKey;
    TLustrelEdit *edDBKey;
    TLabel *lbTransport;
    TLustrelRadio *rFast;
    TLustrelRadio *rSSL;
    TLabel *lbStatus;
    TLabel *lbHowTo;
    TLustrelWebLink *FindAnAnswer;
    TLabel *lbSignUp;
    TDottedDivider *Divider1;
    TLustrelButton *btnHostSetup;
    TLustrelButton *btnEnter;

    void QLNScreenCreate(TObject *Sender);
    void QLNScreenInit(TObject *Sender);
    void QLNScreenAfterOpen(TObject *Sender);
    void QLNScreenDestroy(TObject *Sender);
    void btnEnterClick(TObject *Sender);
    void btnSetupClick(TObject *Sender);
    void cbURLChange(TObject *Sender);
    void lbSignUpClick(TObject *Sender);

    void FillHosts();
    void ShowStatus(const QString &Text);
    // Splits a record's address into the server part; the key it carries goes into edDBKey
    // (disabled then), else edDBKey is left to the user.
    void ParseHostAddress(const THostInfo *Host, QString &FastFormat, QString &Server);

    // The selected record, or nil.
    THostInfo *SelectedHost() const;
    // The login address that Enter would use now (the database key percent-encoded).
    QString LoginAddress();
};

// The login screen while it exists.
extern TLoginScreen *LoginScreen;

namespace shell {
inline constexpr char16_t kFastFormat[] = u"http://%s/login.php?DB_KEY=%s";
inline constexpr char16_t kSslFormat[] = u"https://%s/login.php?DB_KEY=%s";
inline constexpr char16_t kLoginMarker[] = u"login.php?DB_KEY=";
// A query value as the server decodes it back: the wire bytes, percent-encoded.
QString queryValue(const QString &value);
// The format with its two "%s" replaced in order.
QString formatAddress(const QString &format, const QString &server, const QString &key);
} // namespace shell
