// The small modal windows of the shell: administrator welcome, minimize-to-tray notice,
// About and welcome.

#include "qlnwin/about.h"
#include "qlnwin/adminwelcome.h"
#include "qlnwin/login_app.h"
#include "qlnwin/main.h"
#include "qlnwin/minWarning.h"
#include "qlnwin/version.h"
#include "qlnwin/welcome.h"

#include "build_settings.h"
#include "form_parts.h"

#include "qlnlib/qlnintf.h"

#include "qlnplatform/Registry.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

using shell::place;

namespace {

const QString kClientKey = QString::fromUtf16(shell::kClientKey);
const QString kDsaKey = QStringLiteral("Software\\Quillon\\QLN Windows Client\\DSA");

// A flag stored as an integer; anything else (missing, another type) leaves the default.
bool readFlag(TRegistry &reg, const QString &name, bool fallback)
{
    // The caller must have the key open already. A missing value is sorted out by ValueExists and
    // a value of another type by the exception; both end at the fallback, so the caller decides
    // what counts as the answer of a user who has not chosen yet.
    try {
        if (reg.ValueExists(name))
            return reg.ReadBool(name);
    } catch (const ERegistryException &) {
    }
    return fallback;
}

// Stored when the key can be opened for writing; a user who cannot store it sees the window
// again next time, nothing else.
void writeFlag(HKEY root, const QString &key, const QString &name, bool value)
{
    // The root picks the scope: HKEY_LOCAL_MACHINE keeps one answer for the whole machine,
    // HKEY_CURRENT_USER one for each user. The key is opened with true so that the first write may
    // create it.
    TRegistry reg;
    reg.SetRootKey(root);
    try {
        if (reg.OpenKey(key, true))
            reg.WriteBool(name, value);
    } catch (const ERegistryException &) {
    }
}

void setDialogFrame(TLustrelForm *form, int clientWidth, int clientHeight)
{
    // The sizes are those of the client area, without title bar and border, so they compare
    // directly with the coordinates in the constructors: in the 604 wide administrator window a
    // label at 16 with a width of 572 leaves 16 at the right.
    shell::useDialogFont(form);
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(biSystemMenu);
    form->SetPosition(poScreenCenter);
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(clientHeight);
}

TLabel *wrappedLabel(TComponent *owner, TWinControl *parent, const char *name, int l, int t, int w,
                     int h)
{
    auto *label = place<TLabel>(owner, parent, name, l, t, w, h, QString());
    // The bounds are set again once auto-sizing is off, because a label that fits itself to its
    // empty caption would not keep the given box. Captions set later wrap inside that fixed box.
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetBounds(l, t, w, h);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------

TffAdminWelcome::TffAdminWelcome(TComponent *AOwner) : TLustrelForm(AOwner)
{
    SetName(QStringLiteral("ffAdminWelcome"));
    setDialogFrame(this, 604, 185);
    SetCaption(QStringLiteral("Welcome"));
    // The two tables pair each member with its object name so that one loop can fill all four
    // pointers. The labels get the tops 14, 40, 66 and 92; the last ends at 116, clear of the
    // check box at 152. Their texts are set by ShowAdminWelcome.
    TLabel **labels[] = {&lb215, &lb216, &lb217, &lb218};
    const char *names[] = {"lb215", "lb216", "lb217", "lb218"};
    for (int i = 0; i < 4; ++i) {
        *labels[i] = wrappedLabel(this, this, names[i], 16, 14 + i * 26, 572, 24);
        (*labels[i])->SetAlignment(taCenter);
    }
    cb803 = place<TLustrelCheckBox>(this, this, "cb803", 16, 152, 400, 17, QString());
    btnClose = place<TLustrelButton>(this, this, "btnClose", 513, 148, 75, 25, QString());
    btnClose->SetModalResult(mrOk);
    // Enter and Esc both reach this one button, so either key closes the window with mrOk.
    btnClose->SetDefault(true);
    btnClose->SetCancel(true);
}

TffAdminWelcome::~TffAdminWelcome() = default;

void ShowAdminWelcome(TffAdminWelcome *window, ILocalization *loc)
{
    // The check box doubles as the variable for the stored flag: it is loaded here, decides below
    // whether the window appears at all, and is written back after closing. The caller keeps
    // ownership of the window.
    window->cb803->SetChecked(false);
    {
        // The inner block ends the registry object before the modal window opens, so the key is
        // not held while the user reads. If the key cannot be opened, the box stays unticked and
        // the window is shown.
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        try {
            if (reg.OpenKey(kClientKey, true))
                window->cb803->SetChecked(
                    readFlag(reg, QStringLiteral("SkipAdminWelcome"), false));
        } catch (const ERegistryException &) {
        }
    }
    // Without a localization the captions are empty, but the window still works.
    auto text = [loc](const char *id) { return loc ? loc->GetLocString(QString::fromLatin1(id)) : QString(); };
    window->cb803->SetCaption(text("803"));
    window->lb215->SetCaption(text("215"));
    window->lb216->SetCaption(text("216"));
    window->lb217->SetCaption(text("217"));
    window->lb218->SetCaption(text("218"));
    window->btnClose->SetCaption(text("800"));
    if (window->cb803->Checked())
        return;
    window->ShowModal();
    // Written after each showing, so an unticked box stores false as well.
    writeFlag(HKEY_LOCAL_MACHINE, kClientKey, QStringLiteral("SkipAdminWelcome"),
              window->cb803->Checked());
}

// ---------------------------------------------------------------------------------------

TMinDlg::TMinDlg(TComponent *AOwner) : TLustrelForm(AOwner)
{
    SetName(QStringLiteral("MinDlg"));
    setDialogFrame(this, 401, 150);
    qIcon = place<shell::TIconImage>(this, this, "qIcon", 16, 16, 32, 32);
    qIcon->SetIcon(shell::informationIcon());
    lblText = wrappedLabel(this, this, "lblText", 64, 16, 321, 72);
    cbDSA = place<TLustrelCheckBox>(this, this, "cbDSA", 64, 96, 236, 17, QString());
    OKBtn = place<TLustrelButton>(this, this, "OKBtn", 310, 114, 75, 25, QStringLiteral("&OK"));
    OKBtn->SetModalResult(mrOk);
    OKBtn->SetDefault(true);
    OKBtn->SetCancel(true);
    // The texts are taken once, at construction. Without MainLocalization the label and the check
    // box keep their empty captions.
    if (MainLocalization) {
        SetCaption(MainLocalization->GetLocString(QStringLiteral("801")));
        lblText->SetCaption(MainLocalization->GetLocString(QStringLiteral("802")));
        cbDSA->SetCaption(MainLocalization->GetLocString(QStringLiteral("803")));
    }
}

TMinDlg::~TMinDlg() = default;

void ShowMinimizeNotice()
{
    // The notice is shown unless the user has declined it: a missing key, a missing value or one
    // of another type leaves this true.
    bool show = true;
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        try {
            // Opened with false, because merely asking need not create the key; writeFlag creates
            // it when there is an answer to keep.
            if (reg.OpenKey(kDsaKey, false))
                show = readFlag(reg, QStringLiteral("ShowMinimizeToTray"), true);
        } catch (const ERegistryException &) {
        }
    }
    if (!show)
        return;
    TMinDlg dlg(Application);
    dlg.ShowModal();
    // The stored flag is the opposite of the check box: ticking it writes false, and the next call
    // reads that and returns before a dialog is built. The dialog object outlives its closing, so
    // the box can still be read here.
    writeFlag(HKEY_CURRENT_USER, kDsaKey, QStringLiteral("ShowMinimizeToTray"),
              !dlg.cbDSA->Checked());
}

// ---------------------------------------------------------------------------------------

TffAboutBox::TffAboutBox(TComponent *AOwner) : TLustrelForm(AOwner)
{
    SetName(QStringLiteral("ffAboutBox"));
    setDialogFrame(this, 465, 306);
    lbProduct = place<TLabel>(this, this, "lbProduct", 16, 14, 300, 30, QStringLiteral("Quillon"));
    lbProduct->Font()->SetName(QStringLiteral("Arial"));
    // A negative font height counts the characters alone, without the internal leading, so this
    // asks for characters 24 pixels high.
    lbProduct->Font()->SetHeight(-24);
    lbProduct->Font()->SetStyle(TFontStyles(fsBold));
    // A TColor holds its bytes as blue, green, red: here B3 blue, 62 green and no red.
    lbProduct->Font()->SetColor(TColor(0xB36200)); // the user label's blue
    lbClient = place<TLabel>(this, this, "lbClient", 16, 46, 300, 16, QStringLiteral("Windows Client"));
    lbClient->Font()->SetStyle(TFontStyles(fsBold));
    lbVersion = place<TLabel>(this, this, "lbVersion", 16, 80, 60, 14, QStringLiteral("Version:"));
    lbBuild = place<TLabel>(this, this, "lbBuild", 80, 80, 200, 14, QString());
    lbBuildDate = place<TLabel>(this, this, "lbBuildDate", 16, 100, 433, 14, QString());
    Label1 = wrappedLabel(this, this, "Label1", 16, 128, 433, 64);
    lnkSite = place<TLustrelWebLink>(this, this, "lnkSite", 16, 204, 300, 14, shell::vendorSite());
    lnkSite->SetURL(shell::vendorSite());
    lnkSupport = place<TLustrelWebLink>(this, this, "lnkSupport", 16, 224, 300, 14,
                                        shell::vendorSupportMail());
    lnkSupport->SetURL(QStringLiteral("mailto:") + shell::vendorSupportMail());
    btnClose = place<TLustrelButton>(this, this, "btnClose", 374, 268, 75, 25, QStringLiteral("OK"));
    btnClose->SetModalResult(mrCancel);
    btnClose->SetDefault(true);
    btnClose->SetCancel(true);
    SetActiveControl(btnClose); // Enter closes, as the default button's window should
    // Version, date and texts are filled in at each showing, not here, so they follow what
    // ProgramDate, ffMain and LoginApp hold at that moment.
    OnShow = [this](TObject *s) { FormShow(s); };
}

TffAboutBox::~TffAboutBox() = default;

void TffAboutBox::FormShow(TObject *)
{
    const QString version = QString::fromLatin1(shell::programVersion());
    lbBuild->SetCaption(version.isEmpty() ? QStringLiteral("0") : version);
    // The date is taken from the first source that has one: ProgramDate if valid, then the main
    // form's date, and without a main form the time the executable was last modified.
    QDateTime date = ProgramDate;
    if (!date.isValid())
        date = ffMain ? ffMain->ProgramDate()
                      : QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    lbBuildDate->SetCaption(QStringLiteral("Build Date: ") +
                            QLocale::system().toString(date.date(), QLocale::LongFormat));
    SetCaption(QStringLiteral("Quillon Windows Client 1.3"));
    Label1->SetCaption(LoginApp ? LoginApp->GetLocString(QStringLiteral("805")) : QString());
}

// ---------------------------------------------------------------------------------------

TffWelcome::TffWelcome(TComponent *AOwner) : TLustrelForm(AOwner)
{
    SetName(QStringLiteral("ffWelcome"));
    shell::useDialogFont(this);
    SetBorderStyle(bsSingle);
    SetBorderIcons(TBorderIcons(biSystemMenu | biMinimize | biHelp));
    SetPosition(poScreenCenter);
    SetClientWidth(489);
    SetClientHeight(364);
    // Each row names the three members to fill and the texts of one box, so a further box needs
    // only a row and its members. The pointers to the members let the loop below assign them.
    struct Group
    {
        TLustrelGroupBox **box;
        TLabel **label;
        TLustrelButton **button;
        const char *boxName, *labelName, *buttonName;
        QString title, text, caption;
    } groups[] = {
        {&gbSign, &lbSign, &btnSign, "gbSign", "lbSign", "btnSign", QStringLiteral("New to Quillon?"),
         QStringLiteral("Sign up for a Quillon account on the vendor's site. You get the address "
                        "of your server and your login by mail."),
         QStringLiteral("Sign Up Now!")},
        {&gbSetup, &lbSetup, &btnSetup, "gbSetup", "lbSetup", "btnSetup",
         QStringLiteral("Have an account?"),
         QStringLiteral("Enter the address of your Quillon server once; the client keeps it "
                        "for the next logins."),
         QStringLiteral("Setup Login")},
        {&gbLearn, &lbLearn, &btnLearn, "gbLearn", "lbLearn", "btnLearn",
         QStringLiteral("What is Quillon?"),
         QStringLiteral("Read how the client and the server work together and what you can do "
                        "with them."),
         QStringLiteral("Learn more...")},
    };
    // The boxes are 108 high with a gap of 10, hence the step of 118: tops 12, 130 and 248. The
    // last ends at 356, within the client height of 364. Labels and buttons have their box as
    // parent, so their coordinates count from its corner.
    int top = 12;
    for (Group &g : groups) {
        *g.box = place<TLustrelGroupBox>(this, this, g.boxName, 12, top, 465, 108, g.title);
        *g.label = wrappedLabel(this, *g.box, g.labelName, 12, 24, 300, 70);
        (*g.label)->SetCaption(g.text);
        *g.button = place<TLustrelButton>(this, *g.box, g.buttonName, 330, 40, 120, 25, g.caption);
        top += 118;
    }
    // This must follow the loop, which creates the buttons. Only the setup button has a modal
    // result; the other two run their handlers and leave the window open.
    btnSetup->SetModalResult(mrOk);
    btnSetup->SetDefault(true);
    btnSign->OnClick = [this](TObject *s) { btnSignClick(s); };
    btnLearn->OnClick = [this](TObject *s) { btnLearnClick(s); };
}

TffWelcome::~TffWelcome() = default;

void TffWelcome::btnSignClick(TObject *)
{
    QDesktopServices::openUrl(QUrl(shell::vendorSignUpPage()));
}

void TffWelcome::btnLearnClick(TObject *)
{
    // The language is set before the help call and also when there is no MainForm to show the
    // help.
    CurrentLang = QStringLiteral("eng");
    if (MainForm)
        MainForm->ShowHelp(QString(), QString());
}

int ShowWelcome()
{
    // The window lives on the stack and is gone when the result is returned; mrOk means that the
    // setup button was pressed.
    TffWelcome welcome(Application);
    welcome.SetCaption(QStringLiteral("Welcome to ") + QStringLiteral("Quillon Windows Client 1.3"));
    return welcome.ShowModal();
}
