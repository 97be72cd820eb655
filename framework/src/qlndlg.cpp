/*
 * Shows message boxes with Windows-style button codes and results on top of whichever dialog is
 * available. The shorter qlnMessageBox chooses a caption and calls the full one, which turns the
 * button code into a list of results and passes a request on. An installed function answers it
 * first; otherwise the kit's dialog does if its header was found at compile time, or else a Qt
 * message box. Whatever answers, the number returned is then limited to the standard results.
 */
#include "qlnlib/qlndlg.h"

#include "qlnlib/qlnintf.h"

#include "qlnplatform/Forms.h"

#if __has_include("LustrelKit/bDialogs.h")
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bDialogs.h"
// showDialog tests this to choose between the kit's window and defaultMessageDlg.
#define QLN_HAVE_KIT_DIALOGS 1
#endif

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace qln {

namespace {

MessageDlgFunc &dialogFunc()
{
    static MessageDlgFunc f;
    return f;
}

// Stands in for the kit's message window where the kit has none: the same buttons, the
// same results, centred on the screen.
[[maybe_unused]] int defaultMessageDlg(const MessageDlgRequest &r)
{
    QMessageBox box;
    box.setWindowTitle(r.caption);
    box.setText(r.message);
    switch (r.type) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case mtCustom: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Kind
    {
        int result;
        QMessageBox::StandardButton button;
    };
    // Read in both directions: from the requested results to Qt buttons, and from the clicked
    // button back to its result.
    static const Kind kinds[] = {
        {IDYES, QMessageBox::Yes},     {IDNO, QMessageBox::No},
        {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel},
        {IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry},
        {IDIGNORE, QMessageBox::Ignore},
    };
    for (const Kind &k : kinds)
        if (r.buttons.contains(k.result))
            box.addButton(k.button);
    // The automatic roles of the kit's dialog: OK, else Yes, else Retry is the default;
    // Cancel, else No, else OK answers Esc.
    for (int res : {IDOK, IDYES, IDRETRY}) {
        if (r.buttons.contains(res)) {
            for (const Kind &k : kinds)
                if (k.result == res)
                    box.setDefaultButton(k.button);
            // The first result present in the order wins. For Yes, No and Cancel the default is
            // Yes, and the loop below gives Esc to Cancel; for Abort, Retry and Ignore the default
            // is Retry and no escape button is set.
            break;
        }
    }
    for (int res : {IDCANCEL, IDNO, IDOK}) {
        if (r.buttons.contains(res)) {
            for (const Kind &k : kinds)
                if (k.result == res)
                    box.setEscapeButton(k.button);
            break;
        }
    }
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // A box closed without a button counts as cancelled, even if the request had no Cancel button.
    if (!clicked)
        return IDCANCEL;
    const QMessageBox::StandardButton sb = box.standardButton(clicked);
    for (const Kind &k : kinds)
        if (k.button == sb)
            return k.result;
    return 0;
}

// The installed function comes before both built-in dialogs, so it can answer requests without a
// window being shown.
int showDialog(const MessageDlgRequest &r)
{
    if (dialogFunc())
        return dialogFunc()(r);
#ifdef QLN_HAVE_KIT_DIALOGS
    // The kit's message window: centred on the screen, no time-out, default and cancel
    // buttons chosen by the window, the help kind mbHelp.
    return bMessageDlg(r.caption, r.message, r.type, kit::msgDlgButtonsFromResults(r.buttons), 0,
                       dckScreen, 0, mbDefault, mbDefault, mbHelp);
#else
    return defaultMessageDlg(r);
#endif
}

} // namespace

// Returns the previous function so that it can be restored; installing an empty one brings the
// built-in dialog back.
MessageDlgFunc setMessageDlgFunc(MessageDlgFunc f)
{
    MessageDlgFunc previous = std::move(dialogFunc());
    dialogFunc() = std::move(f);
    return previous;
}

// The whole value is compared, so a code combined with icon or default-button flags matches no
// case and gives a lone OK button, as MB_OK does.
QList<int> buttonsForCode(int Buttons)
{
    switch (Buttons) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

// IDOK is 1 and IDNO is 7, so 6 (Yes) passes unchanged while 8 becomes 0.
int resultCode(int modalResult)
{
    // The modal results OK..No carry the same numbers as the message-box results.
    return modalResult >= IDOK && modalResult <= IDNO ? modalResult : 0;
}

// The title set on Application comes first, then Qt's display name, then Qt's application name;
// the result can still be empty.
QString applicationTitle()
{
    if (Application && !Application->Title().isEmpty())
        return Application->Title();
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty())
        title = QCoreApplication::applicationName();
    return title;
}

} // namespace qln

// Owner has no influence on the box. The result is one of the standard codes, or 0 when the dialog
// answers with anything else.
int qlnMessageBox(quintptr Owner, const QString &Msg, const QString &Caption, TMsgDlgType DlgType,
                  int Buttons)
{
    Q_UNUSED(Owner);
    qln::MessageDlgRequest r;
    r.caption = Caption;
    r.message = Msg;
    r.type = DlgType;
    r.buttons = qln::buttonsForCode(Buttons);
    return qln::resultCode(qln::showDialog(r));
}

int qlnMessageBox(quintptr Owner, const QString &Msg, TMsgDlgType DlgType, int Buttons)
{
    QString caption = qln::applicationTitle();
    // Without the shell's texts, and for mtCustom, the application title stays as the caption.
    if (MainLocalization) {
        switch (DlgType) {
        case mtWarning: caption = MainLocalization->GetLocString(QStringLiteral("352")); break;
        case mtError: caption = MainLocalization->GetLocString(QStringLiteral("351")); break;
        case mtInformation: caption = MainLocalization->GetLocString(QStringLiteral("353")); break;
        case mtConfirmation: caption = MainLocalization->GetLocString(QStringLiteral("350")); break;
        case mtCustom: break;
        }
    }
    return qlnMessageBox(Owner, Msg, caption, DlgType, Buttons);
}
