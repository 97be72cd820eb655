#pragma once

// qlnMessageBox: the one way every part of the client shows a message. Button and result
// codes follow the numbering of the Windows message box so that plug-ins can keep using them.

#include "qlnlib/qlnlib_export.h"

#include <QList>
#include <QString>

#include <functional>

#ifndef QLN_TMSGDLGTYPE_DEFINED
#define QLN_TMSGDLGTYPE_DEFINED
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
#endif

// Buttons codes (Windows headers define the same names as macros with the same values)
#ifndef MB_OK
constexpr int MB_OK = 0;
#endif
#ifndef MB_OKCANCEL
constexpr int MB_OKCANCEL = 1;
#endif
#ifndef MB_ABORTRETRYIGNORE
constexpr int MB_ABORTRETRYIGNORE = 2;
#endif
#ifndef MB_YESNOCANCEL
constexpr int MB_YESNOCANCEL = 3;
#endif
#ifndef MB_YESNO
constexpr int MB_YESNO = 4;
#endif
#ifndef MB_RETRYCANCEL
constexpr int MB_RETRYCANCEL = 5;
#endif

// Result codes
#ifndef IDOK
constexpr int IDOK = 1;
#endif
#ifndef IDCANCEL
constexpr int IDCANCEL = 2;
#endif
#ifndef IDABORT
constexpr int IDABORT = 3;
#endif
#ifndef IDRETRY
constexpr int IDRETRY = 4;
#endif
#ifndef IDIGNORE
constexpr int IDIGNORE = 5;
#endif
#ifndef IDYES
constexpr int IDYES = 6;
#endif
#ifndef IDNO
constexpr int IDNO = 7;
#endif

// Owner (a window handle) is accepted and not used.
// Title from DlgType: the application title, or the shell's string "352" (warning), "351"
// (error), "353" (information), "350" (confirmation) once MainLocalization is assigned.
QLNLIB_EXPORT int qlnMessageBox(quintptr Owner, const QString &Msg, TMsgDlgType DlgType, int Buttons);
QLNLIB_EXPORT int qlnMessageBox(quintptr Owner, const QString &Msg, const QString &Caption,
                                TMsgDlgType DlgType, int Buttons);

namespace qln {

// One request to the message dialog: the buttons are given by their modal results, in the
// order the dialog lays them out (Yes, No, OK, Cancel, Abort, Retry, Ignore).
struct MessageDlgRequest
{
    QString caption;
    QString message;
    TMsgDlgType type = mtCustom;
    QList<int> buttons;
};

// The dialog behind qlnMessageBox; returns the modal result. Replaceable so that headless
// runs and tests can answer; an empty function restores the default dialog.
using MessageDlgFunc = std::function<int(const MessageDlgRequest &)>;
QLNLIB_EXPORT MessageDlgFunc setMessageDlgFunc(MessageDlgFunc f);

// The modal results shown for a Buttons code (any unknown code shows OK).
QLNLIB_EXPORT QList<int> buttonsForCode(int Buttons);
// The Windows result code for a modal result (0 for anything outside OK..No).
QLNLIB_EXPORT int resultCode(int modalResult);
// The application title, used where no other title is given.
QLNLIB_EXPORT QString applicationTitle();

} // namespace qln
