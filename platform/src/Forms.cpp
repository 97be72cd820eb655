/*
 * Builds form, screen and application objects on top of Qt widgets. Forms register themselves in a
 * shared list ordered by activation, which the screen object reads to find the active form and the
 * application walks to end modal loops. Qt events enter through the application's notify, which
 * handles hints, key preview and accelerators before normal delivery; the form's event overrides
 * then turn them into the On... handlers. Exceptions caught in notify go to HandleException, which
 * passes them to the registered handlers or shows a message. The TApplication object must be
 * created first, since its constructor sets both globals, and its destructor clears them again.
 */
#include "qlnplatform/Forms.h"

#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

// Both globals are null outside the lifetime of the TApplication object, so code that may run
// before or after it tests them first.
TApplication *Application = nullptr;
TScreen *Screen = nullptr;

namespace {

// Every live form, the most recently activated first.
std::vector<TCustomForm *> &formList()
{
    static std::vector<TCustomForm *> forms;
    return forms;
}

// The other forms keep their relative order: with [A, B, C], activating C gives [C, A, B]. A form
// that is not in the list, or is already first, changes nothing.
void bringFormToFront(TCustomForm *form)
{
    auto &forms = formList();
    auto it = std::find(forms.begin(), forms.end(), form);
    if (it != forms.end() && it != forms.begin()) {
        forms.erase(it);
        forms.insert(forms.begin(), form);
    }
}

// The fixed rectangle keeps size and centring arithmetic working when Qt reports no primary
// screen.
QRect primaryGeometry()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// ---------------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent *AOwner) : TCustomControl(AOwner)
{
    setTopLevelWindow(true);
    TControl::SetVisible(false);
    SetParentColor(false);
    SetColor(clBtnFace);
    // Closing must not delete the widget: whether a form is hidden, minimized or freed is decided
    // by the close action.
    setAttribute(Qt::WA_DeleteOnClose, false);
    updateWindowFlags();
    // A new form goes to the end, because it has not been activated yet; its first WindowActivate
    // event moves it to the front.
    formList().push_back(this);
}

// The order matters: OnDestroy fires while the owned components still exist, then a running modal
// loop is told to end, and only then are the components destroyed. ShowModal wakes up later, finds
// its guarded pointer null and returns mrCancel.
TCustomForm::~TCustomForm()
{
    BeforeDestruction();
    if (m_modalLoop)
        m_modalLoop->exit();
    // The form leaves the list before its components go, so a lookup through Screen during their
    // destruction cannot return a half-destroyed form.
    auto &forms = formList();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    Destroying();
    DestroyComponents();
}

// SetVisible calls this too if the form is shown before it was finished, so m_created makes
// OnCreate run once. The flag is set before DoCreate, otherwise a handler that shows the form
// would enter here again.
void TCustomForm::AfterConstruction()
{
    TCustomControl::AfterConstruction();
    if (m_created)
        return;
    m_created = true;
    DoCreate();
}

// Reached from the deferred delete event and from the destructors, whichever comes first; the flag
// lets OnDestroy fire only once. Exceptions of the handler are reported here because they must not
// leave a destructor.
void TCustomForm::BeforeDestruction()
{
    if (!m_destroyFired) {
        m_destroyFired = true;
        try {
            DoDestroy();
        } catch (...) {
            platform::handleCurrentException(this);
        }
    }
    TCustomControl::BeforeDestruction();
}

void TCustomForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TCustomForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
}

void TCustomForm::DoShow()
{
    if (OnShow)
        OnShow(this);
}

void TCustomForm::DoHide()
{
    if (OnHide)
        OnHide(this);
}

// The handler changes Action by reference. Callers preset caHide, so a form without a handler is
// hidden when it closes.
void TCustomForm::DoClose(TCloseAction &Action)
{
    if (OnClose)
        OnClose(this, Action);
}

void TCustomForm::Activate()
{
    if (OnActivate)
        OnActivate(this);
}

void TCustomForm::Deactivate()
{
    if (OnDeactivate)
        OnDeactivate(this);
}

void TCustomForm::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

void TCustomForm::TextChanged()
{
    setWindowTitle(Caption());
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value)
{
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    updateWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons value)
{
    if (value == m_borderIcons)
        return;
    m_borderIcons = value;
    updateWindowFlags();
}

void TCustomForm::SetFormStyle(TFormStyle value)
{
    if (value == m_formStyle)
        return;
    m_formStyle = value;
    updateWindowFlags();
    // Changing the flags may have hidden and shown the window again, so a visible form is brought
    // back to the top and activated.
    if (Showing()) {
        platform::raiseWindow(this);
        activateWindow();
    }
}

// Translates border style, border icons and form style into Qt flags. CustomizeWindowHint switches
// off Qt's default buttons, so each one has to be requested: bsDialog with only biSystemMenu gets
// a title, a system menu and a close button, but no help button. In the default branch, minimize
// and maximize also depend on biSystemMenu.
void TCustomForm::updateWindowFlags()
{
    if (parentWidget())
        return; // a form placed inside another control has no window frame
    Qt::WindowFlags f;
    const bool sysMenu = m_borderIcons & biSystemMenu;
    switch (m_borderStyle) {
    case bsNone: f = Qt::Window | Qt::FramelessWindowHint; break;
    case bsToolWindow:
    case bsSizeToolWin:
        f = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (sysMenu)
            f |= Qt::WindowCloseButtonHint;
        break;
    case bsDialog:
        f = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (sysMenu)
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (m_borderIcons & biHelp)
            f |= Qt::WindowContextHelpButtonHint;
        break;
    default:
        f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (sysMenu) {
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (m_borderIcons & biMinimize)
                f |= Qt::WindowMinimizeButtonHint;
            if (m_borderIcons & biMaximize)
                f |= Qt::WindowMaximizeButtonHint;
        }
        break;
    }
    if (m_formStyle == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    // Setting flags hides the window, so unchanged flags are left alone to avoid flicker and
    // needless hide and show events.
    if (f == windowFlags())
        return;
    // Visibility and geometry are read before setWindowFlags, which hides the window and may lose
    // its position.
    const bool wasShown = Showing();
    const QRect geometry = this->geometry();
    setWindowFlags(f); // hides the window
    setGeometry(geometry);
    updateFixedSize();
    // The direct QWidget call brings the window back without going through SetVisible, which would
    // also place the form and move the focus.
    if (wasShown)
        QWidget::show();
}

// Fixed borders pin minimum and maximum to the current size, while the other styles get Qt's full
// range back. bsNone counts as sizeable here, so its limits stay open. A form inside another
// control is left to its parent.
void TCustomForm::updateFixedSize()
{
    if (parentWidget())
        return;
    const bool sizeable = m_borderStyle == bsSizeable || m_borderStyle == bsSizeToolWin || m_borderStyle == bsNone;
    if (sizeable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void TCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    const bool sizeable = m_borderStyle == bsSizeable || m_borderStyle == bsSizeToolWin || m_borderStyle == bsNone;
    // With a fixed border the old limits would clamp the new size, so they are moved first.
    // Negative sizes become 0, as Qt accepts no negative limits.
    if (!sizeable && !parentWidget())
        setFixedSize(std::max(0, AWidth), std::max(0, AHeight));
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TCustomForm::SetParent(TWinControl *parent)
{
    // A form that had a fixed border still carries its size limits; they are lifted so that the
    // parent can resize it.
    if (parent) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    TCustomControl::SetParent(parent);
    // While the form had a parent, updateWindowFlags returned early, so border changes made in
    // that time take effect only now.
    if (!parent)
        updateWindowFlags();
}

// Minimized is tested first because Qt can set it together with maximized, for a window that will
// return to its maximized state. Full screen is reported as maximized.
TWindowState TCustomForm::WindowState() const
{
    const Qt::WindowStates s = windowState();
    if (s & Qt::WindowMinimized)
        return wsMinimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState value)
{
    // Only the three size states are cleared; other bits, such as the active flag, pass through
    // unchanged.
    Qt::WindowStates s = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (value == wsMinimized)
        s |= Qt::WindowMinimized;
    else if (value == wsMaximized)
        s |= Qt::WindowMaximized;
    setWindowState(s);
}

// The focus may sit in a plain Qt widget inside a control, so the search climbs from there to the
// nearest TWinControl, stopping below the form itself. Without a match, the control remembered by
// SetActiveControl is returned.
TWinControl *TCustomForm::ActiveControl() const
{
    if (QWidget *focus = focusWidget()) {
        for (QWidget *w = focus; w && w != this; w = w->parentWidget())
            if (auto *wc = dynamic_cast<TWinControl *>(w))
                return wc;
    }
    return m_activeControl;
}

// On a hidden form the control is only remembered; SetVisible gives it the focus when the form is
// shown.
void TCustomForm::SetActiveControl(TWinControl *control)
{
    m_activeControl = control;
    if (control && control != this && Showing() && control->CanFocus() && !control->hasFocus())
        control->setFocus(Qt::OtherFocusReason);
}

bool TCustomForm::Active() const
{
    return isActiveWindow();
}

// Any value but mrNone wakes the loop in ShowModal, which then asks whether the form may close.
// Setting mrNone only clears the result.
void TCustomForm::SetModalResult(TModalResult value)
{
    m_modalResult = value;
    if (m_modalLoop && value != mrNone)
        m_modalLoop->exit();
}

// SetVisible calls this before the first showing only, as m_positioned is set at once; later the
// form stays where it was left. Position values without a case keep the current geometry.
void TCustomForm::applyPosition()
{
    m_positioned = true;
    QRect area;
    switch (m_position) {
    case poScreenCenter: area = primaryGeometry(); break;
    case poDesktopCenter:
        area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry()
                                                : primaryGeometry();
        break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        TCustomForm *ref = nullptr;
        if (m_position == poOwnerFormCenter)
            ref = dynamic_cast<TCustomForm *>(Owner());
        if (!ref && Application)
            ref = Application->MainForm();
        // A reference form that is hidden, or is this form itself, gives no useful centre, so the
        // primary screen is used instead.
        area = ref && ref != this && ref->Showing() ? ref->frameGeometry() : primaryGeometry();
        break;
    }
    default: return;
    }
    // The frame size is used rather than the client size, so borders count. On a 1920 by 1080
    // screen at 0,0 a frame of 800 by 600 lands at x = (1920 - 800) / 2 = 560 and y = (1080 - 600)
    // / 2 = 240.
    const QSize frame = frameGeometry().size();
    int x = area.x() + (area.width() - frame.width()) / 2;
    int y = area.y() + (area.height() - frame.height()) / 2;
    // keep the title bar on the desktop
    const QRect desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->virtualGeometry()
                                                           : primaryGeometry();
    // A frame higher than its area gives a negative offset: 1200 on 1080 yields y = -60, which is
    // raised to 0 when the desktop starts there.
    x = std::max(x, desktop.x());
    y = std::max(y, desktop.y());
    move(x, y);
}

// Shows the form application-modal and blocks in a local event loop until a result is set and the
// close is accepted. SetModalResult, Close, an outside hide and Terminate all end the wait by
// calling exit on that loop through m_modalLoop.
TModalResult TCustomForm::ShowModal()
{
    if (Showing() || !Enabled() || m_modalLoop)
        throw EInvalidOperation(QStringLiteral("Cannot make a visible window modal"));
    // Handlers run inside the loop and may delete this form or the previously active one; the
    // guarded pointers become null in that case.
    QPointer<TCustomForm> self(this);
    TCustomForm *previous = Screen ? Screen->ActiveForm() : nullptr;
    QPointer<TCustomForm> previousGuard(previous);
    // A widget that still grabs the mouse would keep receiving the clicks meant for the modal
    // form.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();

    m_modalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The loop lives on this stack frame, so the pointer must be cleared on each path that leaves
    // with the form still alive.
    m_modalLoop = &loop;
    TCloseAction action = caHide;
    try {
        Show();
        // A result set while the form was being shown is noticed before exec: calling exit on a
        // loop that does not run yet has no lasting effect. After exec, self is tested before any
        // member is read.
        for (;;) {
            if (Application && Application->Terminated())
                m_modalResult = mrCancel;
            // -1: the loops of this thread are being shut down
            if (m_modalResult == mrNone && loop.exec(QEventLoop::DialogExec) == -1 && self
                && m_modalResult == mrNone)
                m_modalResult = mrCancel;
            // The form was deleted during the loop, so no member may be touched from here on.
            if (!self)
                return mrCancel;
            if (Application && Application->Terminated() && m_modalResult == mrNone)
                m_modalResult = mrCancel;
            if (m_modalResult == mrNone)
                continue;
            // The end of the modal loop may still be refused.
            action = caNone;
            // While the close is being negotiated, a handler that hides the form must not count as
            // an outside cancel; hideEvent checks this flag.
            m_closingModal = true;
            // A refusal by CloseQuery leaves action at caNone. Only an accepted query presets
            // caHide and lets OnClose choose.
            if (CloseQuery()) {
                action = caHide;
                DoClose(action);
            }
            m_closingModal = false;
            // Once the application is terminated, a refusal no longer counts; otherwise this loop
            // would keep the program alive.
            if (action != caNone || (Application && Application->Terminated()))
                break;
            // The close was refused, so the result is dropped and the loop waits for the next one.
            m_modalResult = mrNone;
            if (!Showing()) // hidden from outside, but it may not go: back on the screen
                Show();
        }
    } catch (...) {
        // An exception must not leave the form modal, or the other windows would stay blocked. The
        // state is undone before the exception travels on to the caller.
        if (self) {
            m_closingModal = false;
            m_modalLoop = nullptr;
            SetVisible(false);
            setWindowModality(Qt::NonModal);
        }
        throw;
    }
    // The result is copied first, since hiding the form runs OnHide, which may change it. With
    // m_modalLoop already cleared, hideEvent does not treat this hide as a cancel.
    const TModalResult result = m_modalResult;
    m_modalLoop = nullptr;
    SetVisible(false);
    setWindowModality(Qt::NonModal);
    if (previousGuard && previousGuard->Showing())
        previousGuard->activateWindow();
    if (action == caFree)
        Release();
    return result;
}

void TCustomForm::Show()
{
    SetVisible(true);
    platform::raiseWindow(this);
    activateWindow();
}

void TCustomForm::SetVisible(bool value)
{
    if (value) {
        // OnCreate and the placement come before the window appears, so the form is not seen
        // jumping. A form inside a parent keeps the position given there.
        if (!m_created)
            AfterConstruction();
        if (!m_positioned && !parentWidget())
            applyPosition();
    }
    TCustomControl::SetVisible(value);
    if (value && m_activeControl && m_activeControl->CanFocus())
        m_activeControl->setFocus(Qt::OtherFocusReason);
}

bool TCustomForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close()
{
    // A modal form is not closed here: the result wakes ShowModal, which runs CloseQuery and
    // DoClose itself, so the questions are not asked twice.
    if (m_modalLoop) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // Closing the main form ends the program, whatever action other than caNone was chosen. If a
    // terminate procedure refuses, the form simply stays visible.
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide: SetVisible(false); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
    }
}

// Deletion is postponed to the event loop, so a handler of this form can call Release and still
// finish its work.
void TCustomForm::Release()
{
    deleteLater();
}

bool TCustomForm::event(QEvent *e)
{
    switch (e->type()) {
    // OnDestroy fires here, before any destructor has started, while the whole object including
    // derived classes is intact.
    case QEvent::DeferredDelete: BeforeDestruction(); break; // Release()
    case QEvent::WindowActivate:
        bringFormToFront(this);
        guarded([&] { Activate(); });
        break;
    case QEvent::WindowDeactivate: guarded([&] { Deactivate(); }); break;
    default: break;
    }
    return TCustomControl::event(e);
}

void TCustomForm::closeEvent(QCloseEvent *e)
{
    // The form decides itself whether it goes; Close() hides or frees it.
    e->ignore();
    guarded([&] { Close(); });
}

void TCustomForm::showEvent(QShowEvent *e)
{
    TCustomControl::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored, and do not count as showing the form.
    if (e->spontaneous())
        return;
    guarded([&] { DoShow(); });
}

void TCustomForm::hideEvent(QHideEvent *e)
{
    TCustomControl::hideEvent(e);
    // Minimizing by the window system is not a hide, so it neither fires OnHide nor cancels a
    // modal form.
    if (e->spontaneous())
        return;
    // Hidden from outside while modal: the modal loop ends with Cancel.
    if (m_modalLoop && m_modalResult == mrNone && !m_closingModal)
        SetModalResult(mrCancel);
    guarded([&] { DoHide(); });
}

// Handles keys the base class left unaccepted: Return, Enter and Escape go to DialogKey, letters
// and digits without Ctrl to DialogChar. The event ends up accepted only if one of them took the
// key.
void TCustomForm::keyPressEvent(QKeyEvent *e)
{
    TCustomControl::keyPressEvent(e);
    if (e->isAccepted())
        return;
    const int k = e->key();
    const TShiftState shift = platform::shiftState(e->modifiers(), QGuiApplication::mouseButtons());
    bool handled = false;
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
        guarded([&] { handled = DialogKey(platform::virtualKey(k, e->modifiers()), shift); });
    } else if (!e->text().isEmpty() && e->text()[0].isLetterOrNumber() && !(e->modifiers() & Qt::ControlModifier)) {
        // a key nobody took: the accelerator of a caption ("&OK")
        guarded([&] { handled = DialogChar(e->text()[0], shift); });
    }
    e->setAccepted(handled);
}

// Lets the form see a key before the focused control does. The handler gets the key by reference
// and swallows it by setting it to 0, and notify then stops the delivery. Keys without a virtual
// code are skipped, because their 0 would look like a swallowed key.
bool TCustomForm::previewKey(QKeyEvent *e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return false;
    quint16 key = platform::virtualKey(e->key(), e->modifiers());
    if (!key)
        return false;
    const TShiftState shift = platform::shiftState(e->modifiers(), QGuiApplication::mouseButtons());
    if (e->type() == QEvent::KeyPress)
        KeyDown(key, shift);
    else
        KeyUp(key, shift);
    return key == 0;
}

TForm::TForm(TComponent *AOwner) : TCustomForm(AOwner) {}

TForm::~TForm()
{
    // Fires OnDestroy while the object is still a TForm; the same call in the base destructor then
    // finds the flag set.
    BeforeDestruction();
}

// Goes by the top-level window, so a control on a form embedded in another form yields the outer
// one. The result is null if that window is not a form.
TCustomForm *GetParentForm(const TControl *control)
{
    if (!control)
        return nullptr;
    return dynamic_cast<TCustomForm *>(const_cast<TControl *>(control)->window());
}

// A hint holds two texts divided by the first bar: "Save|Saves the file" gives "Save" here and
// "Saves the file" from GetLongHint. Without a bar both return the whole text.
QString GetShortHint(const QString &hint)
{
    const int bar = int(hint.indexOf(u'|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString &hint)
{
    const int bar = int(hint.indexOf(u'|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

// ---------------------------------------------------------------------------------------

TScreen::TScreen(TComponent *AOwner) : TComponent(AOwner) {}

TScreen::~TScreen()
{
    // Takes back an override cursor that is still set.
    SetCursor(crDefault);
}

int TScreen::Width() const
{
    return primaryGeometry().width();
}

int TScreen::Height() const
{
    return primaryGeometry().height();
}

TRect TScreen::WorkAreaRect() const
{
    QScreen *s = QGuiApplication::primaryScreen();
    return FromQRect(s ? s->availableGeometry() : primaryGeometry());
}

TRect TScreen::DesktopRect() const
{
    QScreen *s = QGuiApplication::primaryScreen();
    return FromQRect(s ? s->virtualGeometry() : primaryGeometry());
}

int TScreen::MonitorCount() const
{
    return int(QGuiApplication::screens().size());
}

TMonitor TScreen::Monitors(int index) const
{
    const auto screens = QGuiApplication::screens();
    // Screens can be plugged in or removed at run time, so an index is valid only against the list
    // as it is now.
    if (index < 0 || index >= screens.size())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    TMonitor m;
    m.MonitorNum = index;
    m.Primary = screens[index] == QGuiApplication::primaryScreen();
    m.BoundsRect = FromQRect(screens[index]->geometry());
    m.WorkareaRect = FromQRect(screens[index]->availableGeometry());
    return m;
}

// Returns the screen containing the point. A point outside all screens gives the primary one, then
// the first, and an empty TMonitor if there are no screens; the nearest screen is not searched
// for.
TMonitor TScreen::MonitorFromPoint(const TPoint &p) const
{
    const auto screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i]->geometry().contains(p.ToQPoint()))
            return Monitors(i);
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i] == QGuiApplication::primaryScreen())
            return Monitors(i);
    return screens.isEmpty() ? TMonitor{} : Monitors(0);
}

TPoint TScreen::CursorPos() const
{
    return FromQPoint(QCursor::pos());
}

// Qt keeps override cursors on a stack. The old entry is popped before the new one is pushed, so
// this class holds at most one entry and crDefault means none.
void TScreen::SetCursor(TCursor value)
{
    if (value == m_cursor)
        return;
    if (m_cursor != crDefault)
        QGuiApplication::restoreOverrideCursor();
    m_cursor = value;
    if (value != crDefault)
        QGuiApplication::setOverrideCursor(Cursors(value));
}

// A cursor registered with SetCursors wins over the built-in shape of the same index.
QCursor TScreen::Cursors(TCursor index) const
{
    auto it = m_cursors.find(index);
    return it != m_cursors.end() ? it->second : QCursor(platform::cursorShape(index));
}

void TScreen::SetCursors(TCursor index, const QCursor &cursor)
{
    m_cursors[index] = cursor;
}

int TScreen::FormCount() const
{
    return int(formList().size());
}

// The index follows activation order, so the same index can mean another form after a window was
// activated.
TCustomForm *TScreen::Forms(int index) const
{
    const auto &forms = formList();
    if (index < 0 || index >= int(forms.size()))
        throw EComponentError(Format("List index out of bounds (%d)", index));
    return forms[size_t(index)];
}

// Qt's active window comes first, then its active modal widget. If neither is a form, for instance
// while another program has the focus, the most recently activated visible form is taken.
TCustomForm *TScreen::ActiveForm() const
{
    if (auto *form = dynamic_cast<TCustomForm *>(QApplication::activeWindow()))
        return form;
    if (auto *form = dynamic_cast<TCustomForm *>(QApplication::activeModalWidget()))
        return form;
    for (TCustomForm *form : formList())
        if (form->Showing())
            return form;
    return nullptr;
}

TWinControl *TScreen::ActiveControl() const
{
    TCustomForm *form = ActiveForm();
    return form ? form->ActiveControl() : nullptr;
}

// ---------------------------------------------------------------------------------------

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv), TComponent(nullptr, this)
{
    Application = this;
    // The program ends through Terminate; hiding the last window must not stop the event loop.
    setQuitOnLastWindowClosed(false);
    m_title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // Created without an owner, so DestroyComponents does not reach it and the destructor deletes
    // it explicitly.
    Screen = new TScreen(nullptr);
    SetHintWindowClass<THintWindow>();
    m_hintTimer.setSingleShot(true);
    QObject::connect(&m_hintTimer, &QTimer::timeout, [this] { CancelHint(); });
    QObject::connect(this, &QApplication::focusChanged, [this](QWidget *old, QWidget *now) { focusMoved(old, now); });
}

// Turns one focus change into exit and enter calls for the controls whose subtree lost or gained
// the focus. Moving from edit A to edit B on the same panel calls DoExit for A and DoEnter for B;
// the panel is in both chains and gets neither.
void TApplication::focusMoved(QWidget *old, QWidget *now)
{
    // The windowed controls from the focused one out to its window, innermost first.
    auto chain = [](QWidget *w) {
        std::vector<QPointer<TWinControl>> out;
        // The walk stops at the window, so the form itself is not part of the chain. Guarded
        // pointers are stored because an exit or enter handler may delete a control that is still
        // to come.
        for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
            if (auto *wc = dynamic_cast<TWinControl *>(p))
                if (!(wc->ComponentState() & csDestroying))
                    out.emplace_back(wc);
        return out;
    };
    const auto left = chain(old);
    const auto entered = chain(now);
    auto contains = [](const std::vector<QPointer<TWinControl>> &list, TWinControl *c) {
        return std::any_of(list.begin(), list.end(), [c](const QPointer<TWinControl> &p) { return p == c; });
    };
    for (const auto &c : left) {
        if (!c || contains(entered, c))
            continue;
        try {
            c->DoExit();
        } catch (...) {
            HandleException(c);
        }
    }
    // Entering runs outermost first, the reverse of leaving, so a container is entered before the
    // control inside it.
    for (auto it = entered.rbegin(); it != entered.rend(); ++it) {
        TWinControl *c = *it;
        if (!c || contains(left, c))
            continue;
        try {
            c->DoEnter();
        } catch (...) {
            HandleException(c);
        }
    }
}

TApplication::~TApplication()
{
    // The components go while Application is still set, so a TApplicationEvents among them can
    // remove itself from m_events. Screen is deleted here, in the body, because resetting its
    // cursor needs the Qt application, whose base destructor runs afterwards.
    CancelHint();
    Destroying();
    DestroyComponents();
    m_hintWindow = nullptr;
    delete Screen;
    Screen = nullptr;
    Application = nullptr;
}

void TApplication::SetMainForm(TCustomForm *form)
{
    m_mainForm = form;
}

void TApplication::Run()
{
    if (m_mainForm && m_showMainForm && !m_terminated)
        m_mainForm->Show();
    // Terminate may already have been called, for example from a login window, and then the loop
    // is not entered. m_running tells Terminate whether there is a main loop to exit.
    if (!m_terminated) {
        m_running = true;
        QApplication::exec();
        m_running = false;
    }
    m_terminated = true;
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The returned id is the handle for RemoveTerminateProc. The counter only goes up, so removing a
// procedure does not free its number for another.
int TApplication::AddTerminateProc(TTerminateProc proc)
{
    const int id = m_nextProcId++;
    m_terminateProcs.emplace(id, std::move(proc));
    return id;
}

void TApplication::RemoveTerminateProc(int id)
{
    m_terminateProcs.erase(id);
}

bool TApplication::CallTerminateProcs()
{
    // Copy: a procedure may remove itself.
    const auto procs = m_terminateProcs;
    // The first procedure that returns false refuses the termination, and the remaining ones are
    // not asked. Empty procedures are skipped.
    for (const auto &[id, proc] : procs)
        if (proc && !proc())
            return false;
    return true;
}

void TApplication::Terminate()
{
    if (!CallTerminateProcs())
        return;
    // Set before any loop is told to exit, since ShowModal reads it on waking to tell termination
    // from a normal close.
    m_terminated = true;
    if (m_running) {
        QCoreApplication::exit(0); // ends the nested loops too
        return;
    }
    // Before Run (a modal login window): end the modal loops; they see Terminated.
    for (TCustomForm *form : formList())
        if (form->m_modalLoop)
            form->m_modalLoop->exit();
}

// Must be called from inside a catch block, as it picks up the exception being handled; otherwise
// it returns at once. The exception is rethrown here to sort it by type and hand it to the
// handlers.
void TApplication::HandleException(TObject *Sender)
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return;
    if (QThread::currentThread() != QObject::thread()) {
        // An event handler on a worker thread failed: report it on the user-interface
        // thread, where the handler may show a dialog.
        QMetaObject::invokeMethod(
            this,
            [this, current] {
                // Rethrowing makes the stored exception current again on this thread, which the
                // nested call relies on. The sender is not passed on and arrives as null.
                try {
                    std::rethrow_exception(current);
                } catch (...) {
                    HandleException(nullptr);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    auto deliver = [&](const Exception &e) {
        // Wraps each handler, so one that throws is only logged and the next ones still run.
        auto run = [&](const TExceptionEvent &handler) {
            try {
                handler(Sender, e);
            } catch (const std::exception &inner) {
                qWarning("Exception in the exception handler: %s", inner.what());
            } catch (...) {
                qWarning("Exception in the exception handler");
            }
        };
        bool handled = false;
        if (OnException) {
            run(OnException);
            handled = true;
        }
        // Handlers may create or destroy TApplicationEvents objects. The loop runs over a copy and
        // checks that each entry is still registered before touching it; ShowException is used
        // only if no handler was called.
        const std::vector<TApplicationEvents *> events = m_events;
        for (TApplicationEvents *ev : events) {
            if (std::find(m_events.begin(), m_events.end(), ev) == m_events.end() || !ev->OnException)
                continue;
            run(ev->OnException);
            handled = true;
        }
        if (!handled)
            run([this](TObject *, const Exception &ex) { ShowException(ex); });
    };
    try {
        std::rethrow_exception(current);
    } catch (const EAbort &) {
        // the silent abort ends a flow quietly
    } catch (const Exception &e) {
        deliver(e);
    } catch (const std::exception &e) {
        deliver(Exception(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        deliver(Exception(QStringLiteral("Unknown exception")));
    }
}

// Completes the text with a full stop, so "Disk full" is shown as "Disk full.", while a text
// already ending in one is unchanged.
void TApplication::ShowException(const Exception &E)
{
    QString text = E.Message().trimmed();
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    // Without a display nobody could answer the box; say it on the console instead.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")
        || QGuiApplication::platformName() == QLatin1String("minimal")) {
        qWarning("%s: %s", qPrintable(m_title), qPrintable(text));
        return;
    }
    QMessageBox::critical(ActiveForm(), m_title, text);
}

TCustomForm *TApplication::ActiveForm() const
{
    return Screen ? Screen->ActiveForm() : nullptr;
}

// The window of the old class is dropped, and the next ActivateHint builds one from the new class.
// CancelHint comes first because it still uses the old window.
void TApplication::SetHintWindowClass(THintWindowClass cls)
{
    CancelHint();
    delete m_hintWindow;
    m_hintWindow = nullptr;
    m_hintWindowType = nullptr;
    m_hintWindowClass = std::move(cls);
}

void TApplication::SetShowHint(bool value)
{
    m_showHint = value;
    if (!value)
        CancelHint();
}

void TApplication::SetHint(const QString &value)
{
    if (value == m_hint)
        return;
    m_hint = value;
    if (OnHint)
        OnHint(this);
    // As in HandleException, a copy is walked and membership checked, because a handler may remove
    // entries.
    const std::vector<TApplicationEvents *> events = m_events;
    for (TApplicationEvents *ev : events)
        if (std::find(m_events.begin(), m_events.end(), ev) != m_events.end() && ev->OnHint)
            ev->OnHint(this);
}

// Finds the hint for a control, publishes its long part through SetHint, lets handlers adjust or
// veto the short part, and then shows it in a hint window or a Qt tooltip.
void TApplication::ActivateHint(TControl *control, const QPoint &globalPos)
{
    TControl *owner = control;
    // A control without a hint borrows that of its nearest ancestor with one; ShowHint is then
    // asked of that ancestor.
    while (owner && owner->Hint().isEmpty())
        owner = owner->Parent();
    const QString hint = owner ? owner->Hint() : QString();
    // The long text is published even if no popup follows, and moving to a control without a hint
    // clears it.
    SetHint(GetLongHint(hint));
    const QString text = GetShortHint(hint);
    if (!m_showHint || !owner || !owner->ShowHint() || text.isEmpty()) {
        CancelHint();
        return;
    }
    THintInfo info;
    info.HintControl = owner;
    info.HintWindowClass = m_hintWindowClass;
    info.HintPos = TPoint(globalPos.x(), globalPos.y() + 20);
    info.HintMaxWidth = Screen ? Screen->Width() : 800;
    info.CursorPos = owner->ScreenToClient(FromQPoint(globalPos));
    info.HideTimeout = m_hintHidePause;
    info.HintStr = text;
    // Handlers change this copy by reference, one after the other, and it is the text finally
    // shown; info.HintStr keeps the original.
    QString hintStr = text;
    bool canShow = true;
    if (OnShowHint)
        OnShowHint(hintStr, canShow, info);
    const std::vector<TApplicationEvents *> events = m_events;
    for (TApplicationEvents *ev : events)
        if (std::find(m_events.begin(), m_events.end(), ev) != m_events.end() && ev->OnShowHint)
            ev->OnShowHint(hintStr, canShow, info);
    if (!canShow || hintStr.isEmpty()) {
        CancelHint();
        return;
    }
    m_hintControl = owner;
    if (!info.HintWindowClass) {
        QToolTip::showText(info.HintPos.ToQPoint(), hintStr, control);
        return;
    }
    // A handler may ask for another window class for this hint.
    const std::type_info &type = info.HintWindowClass.target_type();
    // The type of the stored factory shows whether the existing window still fits. If so, it is
    // reused; otherwise it is destroyed and built anew.
    if (m_hintWindow && m_hintWindowType != &type) {
        m_hintWindow->ReleaseHandle();
        delete m_hintWindow;
        m_hintWindow = nullptr;
    }
    if (!m_hintWindow) {
        m_hintWindow = info.HintWindowClass(this);
        m_hintWindowType = &type;
    }
    if (!m_hintWindow)
        return;
    TRect r = m_hintWindow->CalcHintRect(info.HintMaxWidth, hintStr);
    // Moves the measured rectangle to the hint position: (0, 0, 100, 18) at 300,220 becomes (300,
    // 220, 400, 238).
    OffsetRect(r, info.HintPos.X, info.HintPos.Y);
    m_hintWindow->ActivateHint(r, hintStr);
    // With a timeout of 0 or less the hint stays until something calls CancelHint.
    if (info.HideTimeout > 0)
        m_hintTimer.start(info.HideTimeout);
}

// Ends both kinds of hint, as either may be showing. The window object is kept for the next hint,
// only its handle is released.
void TApplication::CancelHint()
{
    m_hintTimer.stop();
    m_hintControl = nullptr;
    if (m_hintWindow && m_hintWindow->Showing())
        m_hintWindow->ReleaseHandle();
    QToolTip::hideText();
}

void TApplication::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // The hint window was freed elsewhere; dropping the pointer prevents a later use or a second
    // delete.
    if (Operation == opRemove && AComponent == m_hintWindow)
        m_hintWindow = nullptr;
}

// Events pass here before their receiver sees them. Returning true early means the event was
// consumed. Exceptions are caught here because they must not travel through Qt's event loop.
bool TApplication::notify(QObject *receiver, QEvent *e)
{
    try {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (m_hintControl && e->type() == QEvent::KeyPress)
                CancelHint();
            if (receiver->isWidgetType()) {
                auto *form = dynamic_cast<TCustomForm *>(static_cast<QWidget *>(receiver)->window());
                // Keys sent to the form itself need no preview, since it receives them anyway.
                if (form && form != receiver && form->KeyPreview()
                    && form->previewKey(static_cast<QKeyEvent *>(e)))
                    return true;
                // Alt+letter is the form's (the system's menu character): a caption
                // accelerator takes it before a focused edit could type the letter
                auto *ke = static_cast<QKeyEvent *>(e);
                if (form && e->type() == QEvent::KeyPress && (ke->modifiers() & Qt::AltModifier)
                    && !(ke->modifiers() & Qt::ControlModifier) && !ke->text().isEmpty()
                    && ke->text()[0].isLetterOrNumber()) {
                    bool handled = false;
                    const TShiftState shift = platform::shiftState(ke->modifiers(), QGuiApplication::mouseButtons());
                    form->guarded([&] { handled = form->DialogChar(ke->text()[0], shift); });
                    if (handled)
                        return true;
                }
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            if (m_hintControl)
                CancelHint();
            break;
        case QEvent::Leave:
            // Only leaving the control that owns the hint cancels it; Leave events of other
            // widgets are ignored.
            if (m_hintControl && receiver == static_cast<QObject *>(m_hintControl.data()))
                CancelHint();
            break;
        default: break;
        }
        return QApplication::notify(receiver, e);
    } catch (...) {
        HandleException(TComponent::FromObject(receiver));
        return true;
    }
}

// Registration order is the order in which the handlers are called. An object created while there
// is no application stays unregistered.
TApplicationEvents::TApplicationEvents(TComponent *AOwner) : TComponent(AOwner)
{
    if (Application)
        Application->m_events.push_back(this);
}

TApplicationEvents::~TApplicationEvents()
{
    // The application may already be gone, and its list with it.
    if (Application) {
        auto &list = Application->m_events;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// Run leaves the flag set when it ends, and a set flag makes modal loops cancel at once; clearing
// it lets forms be shown modally again.
void platform::resetTerminated()
{
    if (Application)
        Application->m_terminated = false;
}
