#pragma once

// Don't-show-again dialogs: a register of dialog IDs with the store that keeps each one's
// state (registry or memory), the check-mark texts, the message functions with the
// "Don't show this dialog again" box, and TLustrelDSADialog, which gives any form the same
// behaviour. Once the user ticks the box, the answer is stored and returned from then on
// without showing the dialog.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bDialogs.h"

#include "qlnplatform/Classes.h"
#include "qlnplatform/Registry.h"
#include "qlnplatform/SysUtils.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TCustomForm;
class TWinControl;

QLN_DECLARE_EXCEPTION_EXPORT(EbDSADialog, Exception, LUSTRELKIT_EXPORT)

class TDSAStorage;

struct LUSTRELKIT_EXPORT TDSARegItem
{
    int ID = 2147483647;
    QString Name;
    QString Description;
    TDSAStorage *Storage = nullptr; // not owned
    int ChkTextKind = 0;
};

// The ID of the item answered for an unknown dialog.
constexpr int bDSAUnknownID = 2147483647;

enum TDSAStorageState { ssRead, ssWrite, ssCustomRead, ssCustomWrite };

// A handler that reads or writes further values of a dialog while the store is in custom
// read or custom write mode.
using TDSACustomData = std::function<void(TDSAStorage *Storage, const TDSARegItem &DSAInfo)>;

class LUSTRELKIT_EXPORT TDSAStorage
{
public:
    TDSAStorage();
    TDSAStorage(const TDSAStorage &) = delete;
    TDSAStorage &operator=(const TDSAStorage &) = delete;
    virtual ~TDSAStorage();

    virtual void BeginCustomRead(const TDSARegItem &DSAInfo);
    virtual void BeginCustomWrite(const TDSARegItem &DSAInfo);
    virtual void BeginRead(const TDSARegItem &DSAInfo);
    virtual void BeginWrite(const TDSARegItem &DSAInfo);
    virtual void EndCustomRead(const TDSARegItem &DSAInfo);
    virtual void EndCustomWrite(const TDSARegItem &DSAInfo);
    virtual void EndRead(const TDSARegItem &DSAInfo);
    virtual void EndWrite(const TDSARegItem &DSAInfo);
    virtual QString GetCheckMarkTextSuffix() const = 0;
    virtual void SetCheckMarkTextSuffix(const QString &Value) = 0;
    virtual bool GetState(const TDSARegItem &DSAInfo, int &LastResult,
                          const TDSACustomData &OnCustomData = nullptr);
    virtual bool ReadBool(const TDSARegItem &DSAInfo, const QString &Key) = 0;
    virtual bool ReadBoolDef(const TDSARegItem &DSAInfo, const QString &Key, bool Default) = 0;
    virtual long double ReadFloat(const TDSARegItem &DSAInfo, const QString &Key) = 0;
    virtual long double ReadFloatDef(const TDSARegItem &DSAInfo, const QString &Key,
                                     long double Default) = 0;
    virtual qint64 ReadInt64(const TDSARegItem &DSAInfo, const QString &Key) = 0;
    virtual qint64 ReadInt64Def(const TDSARegItem &DSAInfo, const QString &Key, qint64 Default) = 0;
    virtual int ReadInteger(const TDSARegItem &DSAInfo, const QString &Key) = 0;
    virtual int ReadIntegerDef(const TDSARegItem &DSAInfo, const QString &Key, int Default) = 0;
    virtual QString ReadString(const TDSARegItem &DSAInfo, const QString &Key) = 0;
    virtual QString ReadStringDef(const TDSARegItem &DSAInfo, const QString &Key,
                                  const QString &Default) = 0;
    virtual void SetState(const TDSARegItem &DSAInfo, bool DontShowAgain, int LastResult,
                          const TDSACustomData &OnCustomData = nullptr);
    virtual void WriteBool(const TDSARegItem &DSAInfo, const QString &Key, bool Value) = 0;
    virtual void WriteFloat(const TDSARegItem &DSAInfo, const QString &Key, long double Value) = 0;
    virtual void WriteInt64(const TDSARegItem &DSAInfo, const QString &Key, qint64 Value) = 0;
    virtual void WriteInteger(const TDSARegItem &DSAInfo, const QString &Key, int Value) = 0;
    virtual void WriteString(const TDSARegItem &DSAInfo, const QString &Key, const QString &Value) = 0;

    // "DSA_State" and "LastResult" only in read or write mode, any other name only in
    // custom read or custom write mode.
    bool IsKeyNameAllowed(const QString &Name) const;
    // The mode on top of the stack; false when the stack is empty.
    bool CurrentState(TDSAStorageState &state) const;

private:
    void endState(TDSAStorageState state);
    std::vector<TDSAStorageState> m_states;
};

// Each dialog under Key + "\" + its name: Booleans and Integers as 32-bit integers, Int64
// as 8 bytes, Float as the 10 bytes of an 80-bit extended number, strings as text.
class LUSTRELKIT_EXPORT TDSARegStorage : public TDSAStorage
{
public:
    TDSARegStorage(HKEY RootKey, const QString &Key);
    ~TDSARegStorage() override;

    HKEY RootKey() const { return m_rootKey; }
    QString Key() const { return m_key; }
    // Makes sure the dialog's subkey exists; EbDSADialog "Unable to create key %s".
    void CreateKey(const TDSARegItem &DSAInfo);

    QString GetCheckMarkTextSuffix() const override { return QString(); }
    void SetCheckMarkTextSuffix(const QString &) override {}
    bool ReadBool(const TDSARegItem &DSAInfo, const QString &Key) override;
    bool ReadBoolDef(const TDSARegItem &DSAInfo, const QString &Key, bool Default) override;
    long double ReadFloat(const TDSARegItem &DSAInfo, const QString &Key) override;
    long double ReadFloatDef(const TDSARegItem &DSAInfo, const QString &Key,
                             long double Default) override;
    qint64 ReadInt64(const TDSARegItem &DSAInfo, const QString &Key) override;
    qint64 ReadInt64Def(const TDSARegItem &DSAInfo, const QString &Key, qint64 Default) override;
    int ReadInteger(const TDSARegItem &DSAInfo, const QString &Key) override;
    int ReadIntegerDef(const TDSARegItem &DSAInfo, const QString &Key, int Default) override;
    QString ReadString(const TDSARegItem &DSAInfo, const QString &Key) override;
    QString ReadStringDef(const TDSARegItem &DSAInfo, const QString &Key,
                          const QString &Default) override;
    void WriteBool(const TDSARegItem &DSAInfo, const QString &Key, bool Value) override;
    void WriteFloat(const TDSARegItem &DSAInfo, const QString &Key, long double Value) override;
    void WriteInt64(const TDSARegItem &DSAInfo, const QString &Key, qint64 Value) override;
    void WriteInteger(const TDSARegItem &DSAInfo, const QString &Key, int Value) override;
    void WriteString(const TDSARegItem &DSAInfo, const QString &Key, const QString &Value) override;

private:
    QString itemKey(const TDSARegItem &DSAInfo) const;

    HKEY m_rootKey;
    QString m_key;
};

// Value kinds of the in-memory store.
enum TDSAValueKind { dvkBoolean = 1, dvkFloat = 2, dvkInt64 = 3, dvkInteger = 4, dvkString = 5 };

// The values of one dialog in the in-memory store: lines "name=value", sorted, each tagged
// with its kind.
class LUSTRELKIT_EXPORT TDSAValues
{
public:
    struct Value
    {
        QString text;
        TDSAValueKind kind = dvkString;
    };
    // Names compare without regard to case.
    struct Less
    {
        bool operator()(const QString &a, const QString &b) const
        {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        }
    };
    std::map<QString, Value, Less> Lines;
};

class LUSTRELKIT_EXPORT TDSAQueueStorage : public TDSAStorage
{
public:
    TDSAQueueStorage();
    ~TDSAQueueStorage() override;

    // Index of the dialog's list in the sorted names (added when missing).
    int AddDSA(const QString &DSAName);
    void DeleteDSA(int Index);
    // -1 when there is none.
    int FindDSA(const QString &DSAName) const;
    // EbDSADialog when the dialog or the value is missing or of another kind.
    QString GetDSAValue(const TDSARegItem &DSAInfo, const QString &Key, TDSAValueKind Kind) const;
    void SetDSAValue(const TDSARegItem &DSAInfo, const QString &Key, TDSAValueKind Kind,
                     const QString &Value);
    bool HasDSAKey(const TDSARegItem &DSAInfo, const QString &Key) const;
    void Clear();
    int Count() const { return int(m_names.size()); }

    QString GetCheckMarkTextSuffix() const override { return m_suffix; }
    void SetCheckMarkTextSuffix(const QString &Value) override { m_suffix = Value; }
    bool ReadBool(const TDSARegItem &DSAInfo, const QString &Key) override;
    bool ReadBoolDef(const TDSARegItem &DSAInfo, const QString &Key, bool Default) override;
    long double ReadFloat(const TDSARegItem &DSAInfo, const QString &Key) override;
    long double ReadFloatDef(const TDSARegItem &DSAInfo, const QString &Key,
                             long double Default) override;
    qint64 ReadInt64(const TDSARegItem &DSAInfo, const QString &Key) override;
    qint64 ReadInt64Def(const TDSARegItem &DSAInfo, const QString &Key, qint64 Default) override;
    int ReadInteger(const TDSARegItem &DSAInfo, const QString &Key) override;
    int ReadIntegerDef(const TDSARegItem &DSAInfo, const QString &Key, int Default) override;
    QString ReadString(const TDSARegItem &DSAInfo, const QString &Key) override;
    QString ReadStringDef(const TDSARegItem &DSAInfo, const QString &Key,
                          const QString &Default) override;
    void WriteBool(const TDSARegItem &DSAInfo, const QString &Key, bool Value) override;
    void WriteFloat(const TDSARegItem &DSAInfo, const QString &Key, long double Value) override;
    void WriteInt64(const TDSARegItem &DSAInfo, const QString &Key, qint64 Value) override;
    void WriteInteger(const TDSARegItem &DSAInfo, const QString &Key, int Value) override;
    void WriteString(const TDSARegItem &DSAInfo, const QString &Key, const QString &Value) override;

private:
    const TDSAValues *values(const TDSARegItem &DSAInfo) const;
    bool hasValue(const TDSARegItem &DSAInfo, const QString &Key) const;

    std::map<QString, TDSAValues, TDSAValues::Less> m_names;
    QString m_suffix;
};

// Register.
LUSTRELKIT_EXPORT void bRegisterDSA(int DlgID, const QString &Name, const QString &Description,
                                    TDSAStorage *Storage, int CheckTextKind = 0);
LUSTRELKIT_EXPORT void UnbRegisterDSA(int DlgID);
LUSTRELKIT_EXPORT TDSARegItem bLocateDSAReg(int DlgID);
LUSTRELKIT_EXPORT int bDSACount();
LUSTRELKIT_EXPORT TDSARegItem bDSAItem(int Index);

// Check-mark texts by kind: 0 "&Don't show this dialog again", 1 "&Don't ask me again",
// 2 "&Don't warn me again". Registering a kind again replaces its text.
LUSTRELKIT_EXPORT void bRegisterDSACheckMarkText(int ID, const QString &Text);
LUSTRELKIT_EXPORT void bUnRegisterDSACheckMarkText(int ID);
LUSTRELKIT_EXPORT QString bGetDSACheckMarkText(int ID);
// The check-box caption of a registered dialog: its kind's text (kind 0's when empty),
// " " and its store's suffix when there is one, then ".".
LUSTRELKIT_EXPORT QString bDSACheckBoxCaption(const TDSARegItem &DSAInfo);

// The shared stores: the registry one under the current user's
// "Software\Kestrune\" + application title + "\DSA", and the in-memory one.
LUSTRELKIT_EXPORT TDSARegStorage *bDSARegStore();
LUSTRELKIT_EXPORT TDSAQueueStorage *bDSAQueueStore();

// EbDSADialog "DSA dialog %d does not exist." for an unregistered ID.
LUSTRELKIT_EXPORT bool bGetDSAState(int DlgID);
LUSTRELKIT_EXPORT bool bGetDSAState(int DlgID, int &ResCode,
                                    const TDSACustomData &OnCustomData = nullptr);
LUSTRELKIT_EXPORT void bSetDSAState(int DlgID, bool DontShowAgain, int LastResult = 0,
                                    const TDSACustomData &OnCustomData = nullptr);

// Message functions with the check box. Without type and caption the caption is the
// dialog's registered name and the picture the kit's MAINICON.
LUSTRELKIT_EXPORT int bDSAShowMessage(int DlgID, const QString &Msg,
                                      TDlgCenterKind Center = dckScreen, int Timeout = 0);
LUSTRELKIT_EXPORT int bDSAShowMessageFmt(int DlgID, const QString &Msg, const QVariantList &Args,
                                         TDlgCenterKind Center = dckScreen, int Timeout = 0);

LUSTRELKIT_EXPORT int bDSAMessageDlg(int DlgID, const QString &Msg, TMsgDlgButtons Buttons,
                                     int HelpCtx = 0, TDlgCenterKind Center = dckScreen,
                                     int Timeout = 0, TMsgDlgBtn DefaultButton = mbDefault,
                                     TMsgDlgBtn CancelButton = mbDefault,
                                     TMsgDlgBtn HelpButton = mbHelp);
LUSTRELKIT_EXPORT int bDSAMessageDlg(int DlgID, const QString &Msg, TMsgDlgType DlgType,
                                     TMsgDlgButtons Buttons, int HelpCtx = 0,
                                     TDlgCenterKind Center = dckScreen, int Timeout = 0,
                                     TMsgDlgBtn DefaultButton = mbDefault,
                                     TMsgDlgBtn CancelButton = mbDefault,
                                     TMsgDlgBtn HelpButton = mbHelp);
LUSTRELKIT_EXPORT int bDSAMessageDlg(int DlgID, const QString &Caption, const QString &Msg,
                                     TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                     int HelpCtx = 0, TDlgCenterKind Center = dckScreen,
                                     int Timeout = 0, TMsgDlgBtn DefaultButton = mbDefault,
                                     TMsgDlgBtn CancelButton = mbDefault,
                                     TMsgDlgBtn HelpButton = mbHelp);
LUSTRELKIT_EXPORT int bDSAMessageDlg(int DlgID, const QString &Caption, const QString &Msg,
                                     const QImage &Picture, TMsgDlgButtons Buttons,
                                     int HelpCtx = 0, TDlgCenterKind Center = dckScreen,
                                     int Timeout = 0, TMsgDlgBtn DefaultButton = mbDefault,
                                     TMsgDlgBtn CancelButton = mbDefault,
                                     TMsgDlgBtn HelpButton = mbHelp);

LUSTRELKIT_EXPORT int bDSAMessageDlgEx(int DlgID, const QString &Msg, const QStringList &Buttons,
                                       const QList<int> &Results, int HelpCtx = 0,
                                       TDlgCenterKind Center = dckScreen, int Timeout = 0,
                                       int DefaultButton = 0, int CancelButton = 1,
                                       int HelpButton = -1);
LUSTRELKIT_EXPORT int bDSAMessageDlgEx(int DlgID, const QString &Msg, TMsgDlgType DlgType,
                                       const QStringList &Buttons, const QList<int> &Results,
                                       int HelpCtx = 0, TDlgCenterKind Center = dckScreen,
                                       int Timeout = 0, int DefaultButton = 0,
                                       int CancelButton = 1, int HelpButton = -1);
LUSTRELKIT_EXPORT int bDSAMessageDlgEx(int DlgID, const QString &Caption, const QString &Msg,
                                       TMsgDlgType DlgType, const QStringList &Buttons,
                                       const QList<int> &Results, int HelpCtx = 0,
                                       TDlgCenterKind Center = dckScreen, int Timeout = 0,
                                       int DefaultButton = 0, int CancelButton = 1,
                                       int HelpButton = -1);
LUSTRELKIT_EXPORT int bDSAMessageDlgEx(int DlgID, const QString &Caption, const QString &Msg,
                                       const QImage &Picture, const QStringList &Buttons,
                                       const QList<int> &Results, int HelpCtx = 0,
                                       TDlgCenterKind Center = dckScreen, int Timeout = 0,
                                       int DefaultButton = 0, int CancelButton = 1,
                                       int HelpButton = -1);

// ---------------------------------------------------------------------------------------

class TLustrelDSADialog;
using TLustrelDSADataEvent =
    std::function<void(TObject *Sender, const TDSARegItem &DSAInfo, TDSAStorage *Storage)>;
using TLustrelDSAAutoCloseEvent = std::function<void(TObject *Sender, bool &Handled)>;

namespace kit {
class DSAModalInterceptor;

// bSetDSAState for an answer the caller gets whatever happens: when the state cannot be
// stored (a read-only registry) the error goes to the application's exception handling
// once, after the caller has the answer, instead of being raised.
LUSTRELKIT_EXPORT void storeDSAAnswer(int DlgID, bool DontShowAgain, int LastResult,
                                      const TDSACustomData &OnCustomData = {});
}

// Gives its form the don't-show-again behaviour: while the component exists, showing any
// form of its form's class modally first asks the dialog's stored state.
class LUSTRELKIT_EXPORT TLustrelDSADialog : public TComponent
{
    QLN_CLASS(TLustrelDSADialog, TComponent)

    // EbDSADialog when the owner is not a form or already has one.
    explicit TLustrelDSADialog(TComponent *AOwner);
    ~TLustrelDSADialog() override;

    int Timeout() const { return m_timeout; }
    void SetTimeout(int value) { m_timeout = value; }
    TWinControl *CheckControl() const { return m_checkControl.data(); }
    // The control needs "Checked" and "Caption" properties; EbDSADialog otherwise.
    void SetCheckControl(TWinControl *value);
    int DialogID() const { return m_dialogID; }
    // Only while the form is being loaded; EbDSADialog otherwise.
    void SetDialogID(int value);
    bool IgnoreDSAChkMrkTxt() const { return m_ignoreText; }
    void SetIgnoreDSAChkMrkTxt(bool value) { m_ignoreText = value; }

    // Seconds left while a countdown runs, else 0.
    int SecondsLeft() const;
    void CancelCountdown();
    // The form this component sits on.
    TCustomForm *OwnerForm() const { return m_form; }

    // One second of the countdown.
    void TimerEvent();

    TLustrelDSADataEvent OnApplyKeys;
    TLustrelDSADataEvent OnUpdateKeys;
    TNotifyEvent OnCountdown;
    TLustrelDSAAutoCloseEvent OnAutoClose;

protected:
    void Loaded() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    virtual void DoApplyKeys(TDSAStorage *Storage, const TDSARegItem &DSAInfo);
    virtual void DoUpdateKeys(TDSAStorage *Storage, const TDSARegItem &DSAInfo);
    virtual bool DoAutoClose();
    virtual void DoCountdown();

private:
    friend class kit::DSAModalInterceptor;
    // The modal show of the form, as the interception runs it: answers true when the form
    // is suppressed and result holds the stored answer.
    bool beforeModalShow(int &result);
    void afterModalShow(int result);
    bool checkedOfControl() const;

    int m_timeout = 0;
    QPointer<TWinControl> m_checkControl;
    int m_dialogID = 0;
    bool m_ignoreText = false;
    TCustomForm *m_form = nullptr;
    std::unique_ptr<QTimer> m_timer;
    int m_secondsLeft = 0;
    bool m_patched = false;
    QString m_patchedClass;
};
