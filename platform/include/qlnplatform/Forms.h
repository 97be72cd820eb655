#pragma once

// Forms, the application object and the screen.
//
// TCustomForm is a top-level TCustomControl. ShowModal runs a nested QEventLoop with
// application modality until ModalResult becomes non-zero (a button with a ModalResult,
// Close(), the window being closed or hidden, the application terminating); OnCloseQuery
// and OnClose may veto that end, as they may veto Close(). TApplication derives from
// QApplication and owns the forms made with CreateForm; its notify() hands every exception
// that leaves an event handler to HandleException (EAbort stays silent).

#include "qlnplatform/Controls.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <typeinfo>
#include <vector>

class QEventLoop;

namespace platform {
// Clears Terminated, for test programs that run one case after another in one process.
QLNPLATFORM_EXPORT void resetTerminated();
} // namespace platform

enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter,
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle; // controls use bsNone and bsSingle

enum TBorderIconFlag : unsigned { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biHelp = 0x8 };
Q_DECLARE_FLAGS(TBorderIcons, TBorderIconFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBorderIcons)

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Modal results with the Windows numbering (IDOK = 1 ... ).
using TModalResult = int;
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

using TCloseEvent = std::function<void(TObject *Sender, TCloseAction &Action)>;
using TCloseQueryEvent = std::function<void(TObject *Sender, bool &CanClose)>;

class QLNPLATFORM_EXPORT TCustomForm : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TCustomForm, TCustomControl)

    explicit TCustomForm(TComponent *AOwner);
    ~TCustomForm() override;

    // Fires OnCreate once (CreateForm, the class registry and the first Show call it).
    void AfterConstruction() override;
    // Fires OnDestroy once, while the form and what it owns are whole: Free(), Release(),
    // the owner freeing it. A plain delete fires it from ~TForm instead.
    void BeforeDestruction() override;

    TPosition Position() const { return m_position; }
    void SetPosition(TPosition value) { m_position = value; }
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle value);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    void SetBorderIcons(TBorderIcons value);
    TFormStyle FormStyle() const { return m_formStyle; }
    // fsStayOnTop keeps the window above others; a visible form is shown again.
    void SetFormStyle(TFormStyle value);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState value);
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool value) { m_keyPreview = value; }

    TWinControl *ActiveControl() const;
    void SetActiveControl(TWinControl *control);
    bool Active() const;

    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult value);
    // True while ShowModal runs.
    bool Modal() const { return m_modalLoop != nullptr; }
    // EInvalidOperation "Cannot make a visible window modal" for a visible form.
    TModalResult ShowModal();

    // Visible, in front and active.
    void Show();
    void SetVisible(bool value) override;
    // A modal form gets ModalResult mrCancel; otherwise OnCloseQuery, OnClose and the close
    // action: caHide hides, caFree frees later, caMinimize minimizes, caNone keeps it. The
    // main form ends the application instead.
    void Close();
    virtual bool CloseQuery();
    // Frees the form once the events being handled are done.
    void Release();
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Inside another control a form is a plain child without frame or size limits.
    void SetParent(TWinControl *parent) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    virtual void DoCreate();
    virtual void DoDestroy();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction &Action);
    virtual void Activate();
    virtual void Deactivate();
    void Paint() override;
    void TextChanged() override;

    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    friend class TApplication;
    bool previewKey(QKeyEvent *e);
    void updateWindowFlags();
    void updateFixedSize();
    void applyPosition();

    TPosition m_position = poDesigned;
    TFormBorderStyle m_borderStyle = bsSizeable;
    TBorderIcons m_borderIcons = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
    TFormStyle m_formStyle = fsNormal;
    bool m_keyPreview = false;
    QPointer<TWinControl> m_activeControl;
    TModalResult m_modalResult = mrNone;
    QEventLoop *m_modalLoop = nullptr;
    bool m_created = false;
    bool m_destroyFired = false;
    bool m_positioned = false;
    bool m_closingModal = false;
};

class QLNPLATFORM_EXPORT TForm : public TCustomForm
{
    Q_OBJECT
    QLN_CLASS(TForm, TCustomForm)

    explicit TForm(TComponent *AOwner);
    ~TForm() override;
};

// The form a control sits on (the control itself when it is one), or nullptr.
QLNPLATFORM_EXPORT TCustomForm *GetParentForm(const TControl *control);

// Hint texts "short|long": the part before the bar, the part after it (both the whole
// text when there is no bar).
QLNPLATFORM_EXPORT QString GetShortHint(const QString &hint);
QLNPLATFORM_EXPORT QString GetLongHint(const QString &hint);

// ---------------------------------------------------------------------------------------

// One monitor: its bounds and its work area (without panels and task bars).
struct QLNPLATFORM_EXPORT TMonitor
{
    int MonitorNum = 0;
    bool Primary = false;
    TRect BoundsRect;
    TRect WorkareaRect;

    int Left() const { return BoundsRect.Left; }
    int Top() const { return BoundsRect.Top; }
    int Width() const { return BoundsRect.Width(); }
    int Height() const { return BoundsRect.Height(); }
    TRect WorkAreaRect() const { return WorkareaRect; }
};

class QLNPLATFORM_EXPORT TScreen : public TComponent
{
    QLN_CLASS(TScreen, TComponent)

    explicit TScreen(TComponent *AOwner);
    ~TScreen() override;

    // The primary screen.
    int Width() const;
    int Height() const;
    TRect WorkAreaRect() const;
    int WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int WorkAreaHeight() const { return WorkAreaRect().Height(); }
    // All screens together.
    TRect DesktopRect() const;
    int MonitorCount() const;
    TMonitor Monitors(int index) const;
    TMonitor MonitorFromPoint(const TPoint &p) const;
    int PixelsPerInch() const { return 96; }

    TPoint CursorPos() const;
    // The application-wide cursor: anything but crDefault overrides every window's cursor
    // until set back to crDefault.
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor value);
    // The cursor a TCursor stands for; SetCursors replaces one (a program's own hand).
    QCursor Cursors(TCursor index) const;
    void SetCursors(TCursor index, const QCursor &cursor);

    // Forms in Z order as far as known: the most recently activated first.
    int FormCount() const;
    TCustomForm *Forms(int index) const;
    TCustomForm *ActiveForm() const;
    TWinControl *ActiveControl() const;

private:
    TCursor m_cursor = crDefault;
    std::map<TCursor, QCursor> m_cursors;
};

using TExceptionEvent = std::function<void(TObject *Sender, const Exception &E)>;
// Answers false to keep the application running.
using TTerminateProc = std::function<bool()>;
using THintWindowClass = std::function<THintWindow *(TComponent *AOwner)>;

// What a hint is about to show; OnShowHint handlers may change any of it.
struct THintInfo
{
    TControl *HintControl = nullptr;
    THintWindowClass HintWindowClass; // empty: a plain Qt tool tip
    TPoint HintPos;                   // screen position of the hint window
    int HintMaxWidth = 0;
    TPoint CursorPos;                 // in the control's client coordinates
    int HideTimeout = 0;              // milliseconds, 0: until the mouse moves on
    QString HintStr;
};
using TShowHintEvent = std::function<void(QString &HintStr, bool &CanShow, THintInfo &HintInfo)>;

// A component whose events join the application's: every TApplicationEvents alive hears
// exceptions, hints and hint changes, after the application's own handlers.
class QLNPLATFORM_EXPORT TApplicationEvents : public TComponent
{
    QLN_CLASS(TApplicationEvents, TComponent)

    explicit TApplicationEvents(TComponent *AOwner);
    ~TApplicationEvents() override;

    TExceptionEvent OnException;
    TShowHintEvent OnShowHint;
    TNotifyEvent OnHint;
};

class QLNPLATFORM_EXPORT TApplication : public QApplication, public TComponent
{
    Q_OBJECT
    QLN_CLASS(TApplication, TComponent)

    TApplication(int &argc, char **argv);
    ~TApplication() override;

    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }
    QString ExeName() const { return QCoreApplication::applicationFilePath(); }

    // The first form made by CreateForm, unless set otherwise. Closing it ends the
    // application.
    TCustomForm *MainForm() const { return m_mainForm; }
    void SetMainForm(TCustomForm *form);
    bool ShowMainForm() const { return m_showMainForm; }
    void SetShowMainForm(bool value) { m_showMainForm = value; }

    // Makes a form owned by the application and runs its OnCreate; the first becomes the
    // main form. When OnCreate raises, the form is freed again and the error propagates.
    template <typename T>
    T *CreateForm()
    {
        T *form = new T(this);
        try {
            form->AfterConstruction();
        } catch (...) {
            form->Free();
            throw;
        }
        if (!m_mainForm)
            SetMainForm(form);
        return form;
    }

    // Shows the main form and runs the message loop until Terminate.
    void Run();
    void ProcessMessages();
    // Asks the terminate procedures; when none refuses, Terminated becomes true and the
    // message loops end.
    void Terminate();
    bool Terminated() const { return m_terminated; }
    int AddTerminateProc(TTerminateProc proc);
    void RemoveTerminateProc(int id);
    bool CallTerminateProcs();

    // Call inside a catch block: EAbort is dropped, anything else goes to OnException and
    // the TApplicationEvents handlers, or to ShowException when there is none.
    void HandleException(TObject *Sender);
    void ShowException(const Exception &E);
    TExceptionEvent OnException;

    TCustomForm *ActiveForm() const;

    // Hints: the window class (THintWindow unless set), whether hints show, the delays.
    THintWindowClass HintWindowClass() const { return m_hintWindowClass; }
    void SetHintWindowClass(THintWindowClass cls);
    template <typename T>
    void SetHintWindowClass()
    {
        SetHintWindowClass([](TComponent *owner) -> THintWindow * { return new T(owner); });
    }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool value);
    int HintHidePause() const { return m_hintHidePause; }
    void SetHintHidePause(int ms) { m_hintHidePause = ms; }
    // The long part of the hint of the control under the mouse; OnHint runs on a change.
    QString Hint() const { return m_hint; }
    void SetHint(const QString &value);
    TNotifyEvent OnHint;
    // Runs before every hint shows.
    TShowHintEvent OnShowHint;
    void ActivateHint(TControl *control, const QPoint &globalPos);
    void CancelHint();
    THintWindow *HintWindow() const { return m_hintWindow; }

    bool notify(QObject *receiver, QEvent *e) override;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    friend void platform::resetTerminated();
    friend class TApplicationEvents;
    std::vector<TApplicationEvents *> m_events;
    const std::type_info *m_hintWindowType = nullptr;
    void focusMoved(QWidget *old, QWidget *now);
    QString m_title;
    QPointer<TCustomForm> m_mainForm;
    bool m_showMainForm = true;
    bool m_terminated = false;
    bool m_running = false;
    std::map<int, TTerminateProc> m_terminateProcs;
    int m_nextProcId = 1;
    THintWindowClass m_hintWindowClass;
    THintWindow *m_hintWindow = nullptr;
    QPointer<TControl> m_hintControl;
    bool m_showHint = true;
    int m_hintHidePause = 2500;
    QString m_hint;
    QTimer m_hintTimer;
};

extern QLNPLATFORM_EXPORT TApplication *Application;
extern QLNPLATFORM_EXPORT TScreen *Screen;
