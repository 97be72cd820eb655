// The host list and host settings windows.

#include "qlnwin/hostslist.h"
#include "qlnwin/hostsetup.h"
#include "qlnwin/login_app.h"

#include "form_parts.h"
#include "listbox.h"

#include "qlnlib/qln_screen.h"
#include "qlnlib/qlndlg.h"
#include "qlnlib/qlnintf.h"

#include "qlnplatform/Registry.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

using shell::place;

namespace shell {

// Finds the lowest free number. Names are compared in upper case because registry keys ignore
// case. With "host0" and "Host2" the count is 2: 0 is taken, 1 is free, so the answer is "Host1".
// If every number below the count is taken, those names are the whole list, so "Host" plus the
// count must be free.
QString newHostKeyName(const QStringList &existing)
{
    QSet<QString> names;
    for (const QString &name : existing)
        names.insert(name.toUpper());
    const int count = int(existing.size());
    for (int n = 0; n < count; ++n)
        if (!names.contains(QStringLiteral("HOST%1").arg(n)))
            return QStringLiteral("Host%1").arg(n);
    return QStringLiteral("Host%1").arg(count);
}

} // namespace shell

namespace {

const QString kSaveFailed = QStringLiteral("Error while saving host settings");

// Gives both windows the same look. The size is that of the client area, so the design coordinates
// fit whatever the frame's thickness.
void frameDialog(TModFrm *form, const QString &caption, int w, int h)
{
    shell::useDialogFont(form);
    form->SetCaption(caption);
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(biSystemMenu);
    form->SetPosition(poOwnerFormCenter);
    form->SetClientWidth(w);
    form->SetClientHeight(h);
}

// Autosizing must be off before the second SetBounds, otherwise the label could shrink to its text
// again.
TLabel *header(TModFrm *form, const QString &text, int width)
{
    auto *lb = place<TLabel>(form, form, "lbHeader", 12, 10, width, 16, text);
    lb->SetAutoSize(false);
    lb->Font()->SetStyle(TFontStyles(fsBold));
    lb->SetBounds(12, 10, width, 16); // the size of the bold text, not of the first one
    return lb;
}

} // namespace

// ---------------------------------------------------------------------------------------

TffHostSettings::TffHostSettings(TComponent *AOwner) : TModFrm(AOwner)
{
    SetName(QStringLiteral("ffHostSettings"));
    frameDialog(this, QStringLiteral("Quillon Host Settings"), 392, 150);
    lbHeader = header(this, QStringLiteral("Set Quillon Host settings"), 368);
    const QString history = QStringLiteral("Software\\Quillon\\QLN Windows Client\\History");
    lbName = place<TLabel>(this, this, "lbName", 12, 44, 88, 14, QStringLiteral("Host name:"));
    edName = place<TLustrelEdit>(this, this, "edName", 104, 40, 276, 22);
    lbURL = place<TLabel>(this, this, "lbURL", 12, 78, 88, 14, QStringLiteral("Host address:"));
    edURL = place<TLustrelEdit>(this, this, "edURL", 104, 74, 276, 22);
    // Both fields know the history's registry path, but using and saving it are switched off for
    // each.
    for (TLustrelEdit *ed : {edName, edURL}) {
        ed->SetRegPathPrefix(history);
        ed->SetUseHistory(false);
        ed->SetSaveHistory(false);
    }
    qln::setLabelFocusControl(lbName, edName);
    qln::setLabelFocusControl(lbURL, edURL);

    // Covers the same area as the fields: it spans 36 to 100 from the top, the edits 40 to 96. The
    // two must therefore never be visible together, which btnAdvancedClick sees to.
    pnlAdvanced = place<TLustrelContainer>(this, this, "pnlAdvanced", 12, 36, 368, 64);
    lbExample = place<TLabel>(this, pnlAdvanced, "lbExample", 0, 0, 368, 14,
                              QStringLiteral("Example: server.example.com/qln"));
    lbNote = place<TLabel>(this, pnlAdvanced, "lbNote", 0, 20, 368, 28,
                           QStringLiteral("Signed up for hosting? Your host address came with "
                                          "your welcome mail."));
    // The caption was set with autosizing on, so the bounds are given again once wrapping is on,
    // to get a block two lines high.
    lbNote->SetAutoSize(false);
    lbNote->SetWordWrap(true);
    lbNote->SetBounds(0, 20, 368, 28);
    btnBasic = place<TLustrelButton>(this, pnlAdvanced, "btnBasic", 0, 40, 90, 22,
                                     QStringLiteral("<<< &Basic"));
    pnlAdvanced->SetVisible(false);
    btnAdvanced = place<TLustrelButton>(this, this, "btnAdvanced", 12, 114, 100, 25,
                                        QStringLiteral("&Advanced >>>"));
    btnAdvanced->SetVisible(false);
    // Both buttons can share one handler because it switches to whichever view is not showing.
    btnAdvanced->OnClick = [this](TObject *s) { btnAdvancedClick(s); };
    btnBasic->OnClick = [this](TObject *s) { btnAdvancedClick(s); };

    btnOK = place<TLustrelButton>(this, this, "btnOK", 144, 114, 75, 25, QStringLiteral("&OK"));
    btnOK->SetDefault(true);
    btnOK->OnClick = [this](TObject *s) { btnOKClick(s); };
    btnCancel = place<TLustrelButton>(this, this, "btnCancel", 224, 114, 75, 25,
                                      QStringLiteral("&Cancel"));
    btnCancel->SetCancel(true);
    btnCancel->OnClick = [this](TObject *s) { btnCancelClick(s); };
    btnHelp = place<TLustrelButton>(this, this, "btnHelp", 304, 114, 75, 25, QStringLiteral("&Help"));
    btnHelp->OnClick = [this](TObject *s) { btnHelpClick(s); };
    SetActiveControl(edName);
}

TffHostSettings::~TffHostSettings() = default;

// Marks every empty field before raising, so the user sees all that is missing at once. The modal
// result is set only after both checks pass.
void TffHostSettings::btnOKClick(TObject *)
{
    const bool noName = edName->Text().isEmpty();
    const bool noURL = edURL->Text().isEmpty();
    // The address is checked last, so that its field gets the focus when both are empty.
    if (noName) {
        lbName->Font()->SetColor(clRed);
        SetActiveControl(edName);
        // A hidden or disabled field cannot take the focus, so it is asked first; the active
        // control is set either way.
        if (edName->CanFocus())
            edName->SetFocus();
    }
    if (noURL) {
        lbURL->Font()->SetColor(clRed);
        SetActiveControl(edURL);
        if (edURL->CanFocus())
            edURL->SetFocus();
    }
    // Raising here leaves the modal result unset, so RunModal cannot report success with a field
    // empty.
    if (noName || noURL)
        throw Exception(QStringLiteral("Please fill required fields"));
    SetModalResult(mrOk);
}

// Closes without mrOk, so RunModal answers false and the callers return before touching the
// registry.
void TffHostSettings::btnCancelClick(TObject *)
{
    Close();
}

// Does nothing while there is no main window, since that is what shows the help.
void TffHostSettings::btnHelpClick(TObject *)
{
    if (MainForm)
        MainForm->ShowHelp(QStringLiteral("qln.server.connecting.html"), QStringLiteral("index"));
}

void TffHostSettings::btnAdvancedClick(TObject *)
{
    const bool advanced = !pnlAdvanced->Visible();
    pnlAdvanced->SetVisible(advanced);
    for (TControl *c : std::initializer_list<TControl *>{lbName, edName, lbURL, edURL})
        c->SetVisible(!advanced);
}

// Only OK counts as acceptance; any other way of leaving the window answers false.
bool TffHostSettings::RunModal()
{
    return ShowModal() == mrOk;
}

// ---------------------------------------------------------------------------------------

TffHostList::TffHostList(TComponent *AOwner) : TModFrm(AOwner)
{
    SetName(QStringLiteral("ffHostList"));
    frameDialog(this, QStringLiteral("Quillon Host List"), 380, 270);
    lbHeader = header(this, QStringLiteral("Create new or modify host record"), 356);
    frHosts = place<TLustrelControlFrame>(this, this, "frHosts", 6, 30, 276, 234);
    frHosts->SetMode(fmThin);
    // The size is a placeholder; alClient makes the list fill the frame.
    lbHosts = place<TListBox>(this, frHosts, "lbHosts", 0, 0, 10, 10);
    lbHosts->SetAlign(alClient);
    lbHosts->SetBorderStyle(bsNone);
    lbHosts->SetStyle(lbOwnerDrawFixed);
    // Leaves one pixel above and below the 16-pixel picture.
    lbHosts->SetItemHeight(18);
    // Sorting makes row numbers differ from positions in the host list, so each row carries its
    // record and an index must not be used to look one up in Hosts().
    lbHosts->SetSorted(true);
    lbHosts->OnDrawItem = [this](TWinControl *c, int i, const TRect &r, TOwnerDrawState s) {
        lbHostsDrawItem(c, i, r, s);
    };
    lbHosts->OnMeasureItem = [this](TWinControl *c, int i, int &h) { lbHostsMeasureItem(c, i, h); };
    lbHosts->OnDblClick = [this](TObject *s) { btnEditClick(s); };
    HostImage = shell::hostIcon();

    btnNew = place<TLustrelButton>(this, this, "btnNew", 292, 37, 80, 25, QStringLiteral("&New"));
    btnEdit = place<TLustrelButton>(this, this, "btnEdit", 292, 69, 80, 25, QStringLiteral("&Modify"));
    btnDelete = place<TLustrelButton>(this, this, "btnDelete", 292, 101, 80, 25,
                                      QStringLiteral("&Delete"));
    btnCancel = place<TLustrelButton>(this, this, "btnCancel", 292, 232, 80, 25, QStringLiteral("Close"));
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    btnNew->OnClick = [this](TObject *s) { btnNewClick(s); };
    btnEdit->OnClick = [this](TObject *s) { btnEditClick(s); };
    btnDelete->OnClick = [this](TObject *s) { btnDeleteClick(s); };

    PopupMenu1 = new QMenu(this);
    New1 = PopupMenu1->addAction(QStringLiteral("&New"));
    Modify1 = PopupMenu1->addAction(QStringLiteral("&Modify"));
    Delete1 = PopupMenu1->addAction(QStringLiteral("&Delete"));
    // The handlers can raise, and an exception must not escape through Qt's signal delivery, so
    // menu actions run them inside guarded.
    auto bind = [this](QAction *a, void (TffHostList::*handler)(TObject *)) {
        QObject::connect(a, &QAction::triggered, this,
                         [this, handler] { guarded([&] { (this->*handler)(this); }); });
    };
    bind(New1, &TffHostList::btnNewClick);
    bind(Modify1, &TffHostList::btnEditClick);
    bind(Delete1, &TffHostList::btnDeleteClick);
    lbHosts->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(lbHosts, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint &p) { PopupMenu1->popup(lbHosts->mapToGlobal(p)); });
    SetActiveControl(lbHosts);
    // Comes last because filling needs the list box to exist.
    FormCreate(this);
}

TffHostList::~TffHostList() = default;

void TffHostList::FormCreate(TObject *)
{
    FillList();
}

// Rows keep pointers to the records of LoginApp's list. Each handler that calls LoadHosts calls
// this straight afterwards, so that no row is left pointing at a record from the previous load.
// Without a LoginApp the list stays empty.
void TffHostList::FillList()
{
    lbHosts->Clear();
    THostList *hosts = LoginApp ? LoginApp->Hosts() : nullptr;
    for (int i = 0; hosts && i < hosts->Count(); ++i)
        lbHosts->AddItem(hosts->Strings(i), hosts->Objects(i));
}

// The cast relies on FillList storing nothing but host records. Callers test for null, which
// stands for no selected host.
THostInfo *TffHostList::SelectedHost() const
{
    return static_cast<THostInfo *>(lbHosts->Objects(lbHosts->ItemIndex()));
}

// Must agree with the item height set in the constructor.
void TffHostList::lbHostsMeasureItem(TWinControl *, int, int &Height)
{
    Height = 18;
}

// The picture takes 2 to 18 from the left and the text starts at 20. With 2 pixels kept free on
// the right, a row 200 wide leaves 178 for the name. Text 12 high in an 18-pixel row starts 3
// pixels down.
void TffHostList::lbHostsDrawItem(TWinControl *, int Index, const TRect &Rect, TOwnerDrawState State)
{
    TCanvas &c = *lbHosts->Canvas();
    // Both branches set both colours, because the canvas keeps those of the row drawn before.
    if (State & odSelected) {
        c.Brush()->SetColor(clHighlight);
        c.Font()->SetColor(clHighlightText);
    } else {
        c.Brush()->SetColor(clWindow);
        c.Font()->SetColor(clWindowText);
    }
    c.FillRect(Rect);
    HostImage.paint(c.Handle(), QRect(Rect.Left + 2, Rect.Top + 1, 16, 16));
    // A name longer than the row ends with an ellipsis instead of being cut off.
    const QString name = QFontMetrics(c.Font()->ToQFont())
                             .elidedText(lbHosts->Items(Index), Qt::ElideRight,
                                         std::max(0, Rect.Width() - 22));
    // A clear brush keeps the text from painting its own background. It is set back to solid so
    // that the next row's FillRect fills again.
    c.Brush()->SetStyle(bsClear);
    c.TextOut(Rect.Left + 20, Rect.Top + (Rect.Height() - c.TextHeight(name)) / 2, name);
    c.Brush()->SetStyle(bsSolid);
}

// Nothing is written until the dialog is accepted. Then the hosts key is opened to find a free
// name, the new subkey is created and filled, and the list is reloaded from the registry.
void TffHostList::btnNewClick(TObject *)
{
    TffHostSettings settings(this);
    if (!settings.RunModal())
        return;
    // Ends in a backslash so that the new key's name can be appended directly.
    const QString hostsKey = QString::fromUtf16(shell::kHostsKey) + QLatin1Char('\\');
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Creates the key if it does not exist yet. Ordinary users often lack write access to
    // HKEY_LOCAL_MACHINE, so the system's reason goes into the message.
    if (!reg.OpenKey(hostsKey, true))
        throw Exception(kSaveFailed + QStringLiteral(": ") + reg.LastErrorMsg());
    // Has to be read before the next OpenKey, which makes the new host's key the current one.
    const QString name = shell::newHostKeyName(reg.GetKeyNames());
    // The leading backslash makes the path start at the root; without it the path would be taken
    // relative to the hosts key just opened.
    if (!reg.OpenKey(QLatin1Char('\\') + hostsKey + name, true))
        throw Exception(kSaveFailed + QStringLiteral(": ") + reg.LastErrorMsg());
    try {
        reg.WriteString(QStringLiteral("HostName"), settings.edName->Text().trimmed());
        // Spaces around the address are dropped, as they are for the name. A failed write is
        // raised again as a plain Exception with the same opening words as the failures above.
        reg.WriteString(QStringLiteral("URL"), settings.edURL->Text().trimmed());
    } catch (const ERegistryException &e) {
        throw Exception(kSaveFailed + QStringLiteral(": ") + e.Message());
    }
    reg.CloseKey();
    LoginApp->LoadHosts();
    FillList();
}

// Also serves the double click and the popup menu, so it can run with no host selected and then
// does nothing.
void TffHostList::btnEditClick(TObject *)
{
    THostInfo *host = SelectedHost();
    if (!host)
        return;
    TffHostSettings settings(this);
    settings.edName->SetText(host->HostName);
    settings.edURL->SetText(host->URL);
    if (!settings.RunModal())
        return;
    host->HostName = settings.edName->Text().trimmed();
    host->URL = settings.edURL->Text().trimmed();
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(host->KeyPath, true)) {
        reg.WriteString(QStringLiteral("HostName"), host->HostName);
        reg.WriteString(QStringLiteral("URL"), host->URL);
    }
    reg.CloseKey();
    // The reload may replace the record that host points to, so the pointer must not be used from
    // here on.
    LoginApp->LoadHosts();
    FillList();
}

void TffHostList::btnDeleteClick(TObject *)
{
    THostInfo *host = SelectedHost();
    if (!host)
        return;
    // Any answer other than Yes keeps the record.
    if (qlnMessageBox(quintptr(winId()), QStringLiteral("Delete Login entry?"), mtConfirmation,
                      MB_YESNO) != IDYES)
        return;
    // Copied now because the message below needs it after LoadHosts, when host may no longer be
    // valid.
    const QString name = host->HostName;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // The outcome is kept and not raised at once, so that the list shows the registry's actual
    // state even when the deletion failed.
    const bool deleted = reg.DeleteKey(host->KeyPath);
    LoginApp->LoadHosts();
    FillList();
    if (!deleted)
        throw Exception(QStringLiteral("The host \"%1\" could not be deleted: %2")
                            .arg(name, reg.LastErrorMsg()));
}
