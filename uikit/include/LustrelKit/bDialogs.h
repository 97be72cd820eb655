#pragma once

// The kit's message window: TDSAMessageForm, built at run time for every message by
// bCreateDSAMessageForm (picture, word-wrapped text, optional don't-show-again box and
// countdown line, dotted divider, right-aligned skinned buttons), and the bShowMessage /
// bMessageDlg / bMessageDlgEx family that shows it modally and answers its modal result.
// The don't-show-again functions that use the same window live in bDSA.h.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bModalForm.h"

#include "qlnplatform/Controls.h"
#include "qlnplatform/Graphics.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <initializer_list>

class TLustrelButton;
class TLustrelCheckBox;

#ifndef QLN_TMSGDLGTYPE_DEFINED
#define QLN_TMSGDLGTYPE_DEFINED
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
#endif

// Standard buttons in the order they appear from left to right. mbDefault (254) stands for
// "choose automatically" where a default, cancel or help kind is asked for.
enum TMsgDlgBtn : int {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbDefault = 254,
};

// A set of standard buttons.
class LUSTRELKIT_EXPORT TMsgDlgButtons
{
public:
    constexpr TMsgDlgButtons() = default;
    TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons);
    bool contains(TMsgDlgBtn button) const;
    TMsgDlgButtons &insert(TMsgDlgBtn button);
    bool isEmpty() const { return m_bits == 0; }
    bool operator==(const TMsgDlgButtons &o) const { return m_bits == o.m_bits; }

private:
    unsigned m_bits = 0;
};

LUSTRELKIT_EXPORT extern const TMsgDlgButtons mbYesNoCancel;
LUSTRELKIT_EXPORT extern const TMsgDlgButtons mbYesNo;
LUSTRELKIT_EXPORT extern const TMsgDlgButtons mbOKCancel;
LUSTRELKIT_EXPORT extern const TMsgDlgButtons mbAbortRetryIgnore;

// The area a message window is centred on; a form that does not exist means the screen.
enum TDlgCenterKind { dckScreen, dckMainForm, dckActiveForm };

// The help index that stands for the last button.
constexpr int bLastButtonIndex = 2147483647;

class LUSTRELKIT_EXPORT TDSAMessageForm : public TLustrelModalForm
{
    Q_OBJECT
    QLN_CLASS(TDSAMessageForm, TLustrelModalForm)

    explicit TDSAMessageForm(TComponent *AOwner);
    ~TDSAMessageForm() override;

    // Seconds left until the window closes itself (0: no auto-close).
    int Timeout() const { return m_timeout; }
    void SetTimeout(int value) { m_timeout = value; }
    bool CountdownRunning() const { return m_timer.isActive(); }
    // The countdown line while it shows, else nullptr.
    TLabel *CountdownLabel() const { return m_countdown.data(); }

    // One second of the countdown (the timer calls it).
    void TimerEvent();
    void HelpButtonClick();
    // Stops the countdown and removes its line.
    void CancelAutoClose();
    bool IsDSAChecked() const;
    static QString TimeoutUnit(int count);
    // The window as plain text, as Ctrl+C copies it.
    QString GetFormText() const;
    static void WriteToClipBoard(const QString &text);

    // Bound to the window's show, key-down and mouse-down events.
    void CustomShow(TObject *Sender);
    void CustomKeyDown(TObject *Sender, quint16 &Key, TShiftState Shift);
    void CustomMouseDown(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

private:
    int m_timeout = 0;
    QTimer m_timer;
    QPointer<TLabel> m_countdown;
};

namespace kit {

// The picture control of the message window (class name "TImage"): draws its image 1:1,
// alpha kept, over the wallpaper.
class LUSTRELKIT_EXPORT MessagePicture : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TImage, TGraphicControl)

    explicit MessagePicture(TComponent *AOwner);
    ~MessagePicture() override;
    const QImage &Picture() const { return m_image; }
    void SetPicture(const QImage &image);

protected:
    void Paint() override;

private:
    QImage m_image;
};

// Texts of the message window (the kit's string table).
LUSTRELKIT_EXPORT QString msgDlgButtonCaption(TMsgDlgBtn button);
LUSTRELKIT_EXPORT int msgDlgButtonResult(TMsgDlgBtn button);
LUSTRELKIT_EXPORT QString msgDlgTypeTitle(TMsgDlgType type);
// The system icon of a message type (null for mtCustom).
LUSTRELKIT_EXPORT QImage msgDlgTypeIcon(TMsgDlgType type);
// The kit's own program icon "MAINICON".
LUSTRELKIT_EXPORT QImage mainIcon();
// "This dialog is closing in %d %s." for the given seconds.
LUSTRELKIT_EXPORT QString countdownText(int seconds);

// Standard kinds to the caption and result arrays, with the automatic default (OK, else
// Yes, else Retry) and cancel (Cancel, else No, else OK) roles turned into button indexes
// (the last button with that result; -1 when there is none).
struct MsgDlgArrays
{
    QStringList captions;
    QList<int> results;
    int defaultIndex = -1;
    int cancelIndex = -1;
    int helpIndex = -1;
};
LUSTRELKIT_EXPORT MsgDlgArrays msgDlgArrays(TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                                            TMsgDlgBtn cancelButton, TMsgDlgBtn helpButton);
// The standard buttons whose modal results are listed (unknown results are left out).
LUSTRELKIT_EXPORT TMsgDlgButtons msgDlgButtonsFromResults(const QList<int> &results);

// The measured layout of a message window, as bCreateDSAMessageForm computes it.
struct MessageFormMetrics
{
    int charWidth = 0, charHeight = 0;
    int hMargin = 0, vMargin = 0, hSpacing = 0, vSpacing = 0;
    int buttonWidth = 0, buttonHeight = 0, buttonSpacing = 0;
    int textWidth = 0, textHeight = 0;
    int iconTextWidth = 0, iconTextHeight = 0;
    int clientWidth = 0, clientHeight = 0;
};
LUSTRELKIT_EXPORT MessageFormMetrics lastMessageFormMetrics();

} // namespace kit

// Builds the message window without showing it; the caller shows and frees it. A help
// index of bLastButtonIndex means the last button; indexes outside the buttons give no role.
LUSTRELKIT_EXPORT TDSAMessageForm *bCreateDSAMessageForm(
    const QString &Caption, const QString &Msg, const QImage &Picture, const QStringList &Buttons,
    const QList<int> &Results, int HelpCtx, const QString &CheckCaption,
    TDlgCenterKind Center = dckScreen, int Timeout = 0, int DefaultButton = 0,
    int CancelButton = 1, int HelpButton = -1);

LUSTRELKIT_EXPORT int bShowMessage(const QString &Msg, TDlgCenterKind Center = dckScreen,
                                   int Timeout = 0);
LUSTRELKIT_EXPORT int bShowMessageFmt(const QString &Msg, const QVariantList &Args,
                                      TDlgCenterKind Center = dckScreen, int Timeout = 0);

// Caption "Message", the kit's MAINICON.
LUSTRELKIT_EXPORT int bMessageDlg(const QString &Msg, TMsgDlgButtons Buttons, int HelpCtx = 0,
                                  TDlgCenterKind Center = dckScreen, int Timeout = 0,
                                  TMsgDlgBtn DefaultButton = mbDefault,
                                  TMsgDlgBtn CancelButton = mbDefault,
                                  TMsgDlgBtn HelpButton = mbHelp);
// Caption and picture from the type.
LUSTRELKIT_EXPORT int bMessageDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                  int HelpCtx = 0, TDlgCenterKind Center = dckScreen,
                                  int Timeout = 0, TMsgDlgBtn DefaultButton = mbDefault,
                                  TMsgDlgBtn CancelButton = mbDefault,
                                  TMsgDlgBtn HelpButton = mbHelp);
// The given caption (the application title when empty), picture from the type.
LUSTRELKIT_EXPORT int bMessageDlg(const QString &Caption, const QString &Msg, TMsgDlgType DlgType,
                                  TMsgDlgButtons Buttons, int HelpCtx = 0,
                                  TDlgCenterKind Center = dckScreen, int Timeout = 0,
                                  TMsgDlgBtn DefaultButton = mbDefault,
                                  TMsgDlgBtn CancelButton = mbDefault,
                                  TMsgDlgBtn HelpButton = mbHelp);
// The given caption and picture.
LUSTRELKIT_EXPORT int bMessageDlg(const QString &Caption, const QString &Msg, const QImage &Picture,
                                  TMsgDlgButtons Buttons, int HelpCtx = 0,
                                  TDlgCenterKind Center = dckScreen, int Timeout = 0,
                                  TMsgDlgBtn DefaultButton = mbDefault,
                                  TMsgDlgBtn CancelButton = mbDefault,
                                  TMsgDlgBtn HelpButton = mbHelp);

LUSTRELKIT_EXPORT int bMessageDlgEx(const QString &Msg, TMsgDlgType DlgType,
                                    const QStringList &Buttons, const QList<int> &Results,
                                    int HelpCtx = 0, TDlgCenterKind Center = dckScreen,
                                    int Timeout = 0, int DefaultButton = 0, int CancelButton = 1,
                                    int HelpButton = -1);
LUSTRELKIT_EXPORT int bMessageDlgEx(const QString &Caption, const QString &Msg, TMsgDlgType DlgType,
                                    const QStringList &Buttons, const QList<int> &Results,
                                    int HelpCtx = 0, TDlgCenterKind Center = dckScreen,
                                    int Timeout = 0, int DefaultButton = 0, int CancelButton = 1,
                                    int HelpButton = -1);
LUSTRELKIT_EXPORT int bMessageDlgEx(const QString &Caption, const QString &Msg,
                                    const QImage &Picture, const QStringList &Buttons,
                                    const QList<int> &Results, int HelpCtx = 0,
                                    TDlgCenterKind Center = dckScreen, int Timeout = 0,
                                    int DefaultButton = 0, int CancelButton = 1,
                                    int HelpButton = -1);
