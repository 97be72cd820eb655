/*
 * Bridges Qt widgets and the component model: Qt events enter through overridden handlers, are
 * translated into virtual-key codes, shift flags and client coordinates, and go on to virtual
 * methods that fire the matching handlers. Positions are kept relative to the parent's client
 * area, not the widget's corner. A size change flows through SetBounds and sizeChanged into
 * anchors, alignment, auto-sizing and the resize handler, with flags stopping the recursion these
 * would cause. Font and colour pass from parent to child. Buttons and the hint window build on
 * these base classes.
 */
#include "qlnplatform/Controls.h"
#include "qlnplatform/Forms.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace platform {

// Returns 0 for a key without a mapping, and the key handlers then skip KeyDown and KeyUp. Qt's
// codes for digits and capital letters equal their ASCII values, so those pass unchanged; function
// keys are offset from VK_F1, so F3 gives VK_F1 + 2.
quint16 virtualKey(int key, Qt::KeyboardModifiers)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint16(key); // same codes as 'A'..'Z'
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return quint16(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return quint16(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
    }
}

// Merges modifiers and held buttons into one set. On a release Qt no longer counts the released
// button as held, so the set lacks the button that MouseUp reports.
TShiftState shiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState s;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

Qt::CursorShape cursorShape(TCursor cursor)
{
    switch (cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// Finds the control a focused or clicked widget belongs to, which may be an inner widget of a
// composite. The walk tests a window before stopping at it, so a form can be the answer, but it
// does not cross into the window's parent.
TWinControl *windowedControlOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *wc = dynamic_cast<TWinControl *>(w))
            return wc;
        if (w->isWindow())
            return nullptr;
    }
    return nullptr;
}

void raiseWindow(QWidget *window)
{
    // Evaluated once, as the platform plugin is fixed for the run. Child widgets are raised
    // everywhere; windows are skipped on the two display-less plugins.
    static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal");
    if (!window->isWindow() || canRaise)
        window->raise();
}

QCursor cursorFor(TCursor cursor)
{
    // Prefers the Screen object's cursor table and falls back to the built-in shape mapping while
    // there is no Screen.
    return Screen ? Screen->Cursors(cursor) : QCursor(cursorShape(cursor));
}

// Must be called from within a catch block, because the bare throw rethrows the exception being
// handled and would end the program if there were none. EAbort is dropped silently, and an
// exception raised by the application's own handler ends in the log.
void handleCurrentException(QObject *sender) noexcept
{
    try {
        if (Application) {
            Application->HandleException(TComponent::FromObject(sender));
            return;
        }
        throw;
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        qWarning("Unhandled exception: %s", e.what());
    } catch (...) {
        qWarning("Unhandled exception");
    }
}

} // namespace platform

namespace {

TMouseButton mouseButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

// One paint event of a control: a painter on the widget with the client area's origin,
// bound to the control's canvas, which is released when the scope ends, also when Paint
// throws, before the painter goes.
class PaintScope
{
public:
    PaintScope(QWidget *widget, TCanvas &canvas) : m_painter(widget), m_canvas(canvas)
    {
        m_painter.translate(widget->contentsRect().topLeft());
        m_canvas.SetPainter(&m_painter);
    }
    ~PaintScope() { m_canvas.Release(); }
    PaintScope(const PaintScope &) = delete;
    PaintScope &operator=(const PaintScope &) = delete;

private:
    QPainter m_painter;
    TCanvas &m_canvas;
};

} // namespace

// ---------------------------------------------------------------------------------------

void TCustomPopupMenu::Notification(TComponent *AComponent, TOperation Operation)
{
    // The base call passes the news on to owned components. After that the menu forgets the
    // control it was last opened for, so the pointer does not outlive it.
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_popupComponent)
        m_popupComponent = nullptr;
}

// ---------------------------------------------------------------------------------------

TControl::TControl(TComponent *AOwner) : QWidget(nullptr), TComponent(AOwner, this)
{
    // The owner is not the visual parent: the widget starts without a Qt parent, and SetParent
    // places it. Passing this to TComponent makes the widget its own QObject.
    m_controlStyle = TControlStyle(csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks);
    setMouseTracking(true);
    QWidget::setFont(m_font.ToQFont());
    // A direct change of the font ends inheritance from the parent. m_syncingFont marks the
    // changes that parentFontChanged makes itself, which must leave m_parentFont set.
    m_font.OnChange = [this](TGraphicsObject *) {
        if (!m_syncingFont)
            m_parentFont = false;
        FontChanged();
    };
    m_lastSize = size();
}

// Owned components go while this is still a full TControl, so their handlers can use it. The font
// hook is cut next, and the parent drops its list entries before the widget disappears.
TControl::~TControl()
{
    Destroying();
    DestroyComponents();
    m_font.OnChange = nullptr;
    if (m_parent)
        m_parent->removeControl(this);
    m_parent = nullptr;
}

// Distance from the parent widget's corner to its client area, for example (2, 2) with a frame two
// pixels wide. Windows are placed on the screen and have no such offset.
QPoint TControl::clientOffsetInParent() const
{
    if (isWindow())
        return QPoint();
    const QWidget *p = parentWidget();
    return p ? p->contentsRect().topLeft() : QPoint();
}

// Client coordinate: with the parent's client area starting at x = 2, a widget at Qt position 12
// has Left 10. applyBounds adds the same offset back.
int TControl::Left() const
{
    return QWidget::x() - clientOffsetInParent().x();
}

int TControl::Top() const
{
    return QWidget::y() - clientOffsetInParent().y();
}

void TControl::applyBounds(int l, int t, int w, int h)
{
    if (isWindow()) {
        // For a window, move() counts the frame just as QWidget::x() does, so Left() reads back
        // what was set. setGeometry() would place the inner area instead.
        move(l, t);
        resize(w, h);
    } else {
        const QPoint off = clientOffsetInParent();
        setGeometry(l + off.x(), t + off.y(), w, h);
    }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Negative sizes become 0. Anchoring can ask for them when the parent gets narrower than the
    // margins.
    AWidth = std::max(0, AWidth);
    AHeight = std::max(0, AHeight);
    if (ALeft != Left() || ATop != Top() || AWidth != Width() || AHeight != Height())
        applyBounds(ALeft, ATop, AWidth, AHeight);
    // A move by the program defines new margins. A move made by applyAnchors must keep the old
    // ones: with margins of 10 and 10 in a parent shrunk to 15 the width is clamped to 0, yet a
    // parent of 100 brings it back to 80.
    if (!m_anchoring)
        updateAnchorRules();
    // Called directly because Qt delays the resize event of a hidden widget until it is shown. If
    // the event did arrive already, sizeChanged sees an unchanged size and returns.
    sizeChanged();
    RequestAlign();
}

void TControl::sizeChanged()
{
    if (size() == m_lastSize)
        return;
    // Stored before the work below, so nested calls for the same size stop at the check above.
    // Children are anchored and aligned first, then the auto-size may correct the result, and the
    // resize handler runs last.
    m_lastSize = size();
    if (auto *wc = dynamic_cast<TWinControl *>(this)) {
        wc->applyAnchors();
        wc->Realign();
    }
    if (m_autoSize && !m_autoSizing)
        AdjustSize();
    Resize();
}

TRect TControl::ClientRect() const
{
    const QRect r = contentsRect();
    return TRect(0, 0, r.width(), r.height());
}

void TControl::SetClientWidth(int value)
{
    // The frame's share of the width is kept: with Width 104 and ClientWidth 100, asking for 200
    // sets Width to 204.
    SetWidth(value + (Width() - ClientWidth()));
}

void TControl::SetClientHeight(int value)
{
    SetHeight(value + (Height() - ClientHeight()));
}

TPoint TControl::ClientOrigin() const
{
    return FromQPoint(mapToGlobal(contentsRect().topLeft()));
}

TPoint TControl::ClientToScreen(const TPoint &p) const
{
    return FromQPoint(mapToGlobal(p.ToQPoint() + contentsRect().topLeft()));
}

TPoint TControl::ScreenToClient(const TPoint &p) const
{
    return FromQPoint(mapFromGlobal(p.ToQPoint()) - contentsRect().topLeft());
}

// Moves the control between parents and keeps its client position. Null detaches it, in which case
// nothing after the pointer assignment runs. Passing itself or one of its descendants throws
// before anything has changed.
void TControl::SetParent(TWinControl *parent)
{
    if (parent == m_parent)
        return;
    if (parent == this)
        throw EInvalidOperation(QStringLiteral("A control cannot have itself as its parent"));
    for (TWinControl *p = parent; p; p = p->Parent())
        if (p == this)
            throw EInvalidOperation(QStringLiteral("A control cannot have one of its children as its parent"));
    // Read before the Qt parent changes, because Left and Top depend on the old parent's client
    // offset. applyBounds then adds the new parent's offset.
    const TRect bounds = BoundsRect();
    TWinControl *old = m_parent;
    if (old) {
        old->removeControl(this);
        m_parent = nullptr;
    }
    QWidget::setParent(parent);
    m_parent = parent;
    if (parent) {
        applyBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        parent->insertControl(this);
        if (m_parentFont)
            parentFontChanged();
        if (m_parentColor)
            parentColorChanged();
        // Qt hides a widget when its parent is set, so the wanted visibility is applied again. The
        // anchor margins follow after the bounds, since they are measured in the new parent.
        QWidget::setVisible(m_visible);
        updateAnchorRules();
        RequestAlign();
    }
}

void TControl::SetAlign(TAlign value)
{
    if (value == m_align)
        return;
    m_align = value;
    // An aligned control is held by the edges it is aligned to.
    switch (value) {
    case alTop: m_anchors = TAnchors(akLeft | akTop | akRight); break;
    case alBottom: m_anchors = TAnchors(akLeft | akRight | akBottom); break;
    case alLeft: m_anchors = TAnchors(akLeft | akTop | akBottom); break;
    case alRight: m_anchors = TAnchors(akRight | akTop | akBottom); break;
    case alClient: m_anchors = TAnchors(akLeft | akTop | akRight | akBottom); break;
    default: break;
    }
    RequestAlign();
}

void TControl::SetAnchors(TAnchors value)
{
    m_anchors = value;
    updateAnchorRules();
}

void TControl::updateAnchorRules()
{
    // Without a parent there is nothing to measure against. With a client width of 300, Left 10
    // and Width 80, the right margin stored is 210; the parent's size is kept too, for controls
    // anchored to neither side.
    if (!m_parent)
        return;
    const int pw = m_parent->ClientWidth();
    const int ph = m_parent->ClientHeight();
    m_anchorRules.left = Left();
    m_anchorRules.top = Top();
    m_anchorRules.right = pw - (Left() + Width());
    m_anchorRules.bottom = ph - (Top() + Height());
    m_anchorRules.parentWidth = pw;
    m_anchorRules.parentHeight = ph;
}

void TControl::SetVisible(bool value)
{
    const bool changed = value != m_visible;
    m_visible = value;
    // A widget with no parent would pop up as a window of its own if shown, so Qt is told just
    // when there is a parent or the control is meant as a window. Otherwise the flag waits for
    // SetParent.
    if (m_parent || parentWidget() || isTopLevelWindow())
        QWidget::setVisible(value);
    if (!changed)
        return;
    VisibleChanged();
    // Hidden controls take no part in alignment, so the siblings must be laid out again to fill or
    // free the space. An unaligned control can still affect the extent of an auto-sized parent.
    if (m_parent && m_align != alNone)
        m_parent->alignControl(this);
    else if (m_parent && m_parent->AutoSize())
        m_parent->AdjustSize();
}

void TControl::SetEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    QWidget::setEnabled(value);
    EnabledChanged();
}

void TControl::SetCaption(const QString &value)
{
    if (value == m_caption)
        return;
    m_caption = value;
    TextChanged();
    if (m_autoSize)
        AdjustSize();
}

// Asks up the parent chain as long as the setting is inherited; the first control with its own
// value, or the topmost one, decides.
bool TControl::ShowHint() const
{
    if (m_parentShowHint && m_parent)
        return m_parent->ShowHint();
    return m_showHint;
}

void TControl::SetShowHint(bool value)
{
    m_showHint = value;
    m_parentShowHint = false;
}

void TControl::SetCursor(TCursor value)
{
    m_cursor = value;
    if (value == crDefault)
        unsetCursor();
    else
        QWidget::setCursor(platform::cursorFor(value));
}

void TControl::SetParentFont(bool value)
{
    m_parentFont = value;
    if (value)
        parentFontChanged();
}

void TControl::parentFontChanged()
{
    if (!m_parentFont || !m_parent)
        return;
    m_syncingFont = true;
    m_font.Assign(*m_parent->Font());
    m_syncingFont = false;
}

// Pushes the font and its colour into the Qt widget, then offers the change to the children, of
// which those with ParentFont take it over and so pass it further down. The caption's extent may
// differ now, hence the auto-size.
void TControl::FontChanged()
{
    QWidget::setFont(m_font.ToQFont());
    QPalette pal = palette();
    const QColor text = ColorToQColor(m_font.Color());
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ButtonText, text);
    setPalette(pal);
    if (auto *wc = dynamic_cast<TWinControl *>(this))
        for (TControl *c : wc->m_controls)
            c->parentFontChanged();
    if (m_autoSize)
        AdjustSize();
    Invalidate();
}

void TControl::SetColor(TColor value)
{
    // Leaving the parent's colour counts as a change even when the value is the same, because
    // updateBackground fills or not depending on that setting.
    const bool changed = value != m_color || m_parentColor;
    m_parentColor = false;
    m_color = value;
    if (changed)
        ColorChanged();
}

void TControl::SetParentColor(bool value)
{
    m_parentColor = value;
    if (value)
        parentColorChanged();
    else
        updateBackground();
}

// Copies the parent's colour while keeping m_parentColor set, which SetColor would clear.
// ColorChanged then carries it on to this control's own children.
void TControl::parentColorChanged()
{
    if (!m_parentColor || !m_parent)
        return;
    m_color = m_parent->Color();
    ColorChanged();
}

void TControl::ColorChanged()
{
    updateBackground();
    if (auto *wc = dynamic_cast<TWinControl *>(this))
        for (TControl *c : wc->m_controls)
            c->parentColorChanged();
    Invalidate();
}

void TControl::updateBackground() {}

void TControl::Update()
{
    // Delivers pending repaint requests now instead of at the next turn of the event loop. The
    // window is served first because Qt gathers the repaints of child widgets there.
    QCoreApplication::sendPostedEvents(window(), QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

void TControl::SetAutoSize(bool value)
{
    if (value == m_autoSize)
        return;
    m_autoSize = value;
    if (value)
        AdjustSize();
}

// Computes the size that encloses the visible children, measured from the client origin, plus the
// frame. Children reaching to (10 + 80, 5 + 20) in a control whose frame takes 4 in both
// directions give 94 by 29. With no visible child it declines and the size stays.
bool TControl::CanAutoSize(int &newWidth, int &newHeight)
{
    auto *wc = dynamic_cast<TWinControl *>(this);
    if (!wc)
        return false;
    int right = 0, bottom = 0;
    bool any = false;
    for (TControl *c : wc->m_controls) {
        if (!c->Visible())
            continue;
        any = true;
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    if (!any)
        return false;
    newWidth = right + (Width() - ClientWidth());
    newHeight = bottom + (Height() - ClientHeight());
    return true;
}

void TControl::AdjustSize()
{
    if (!m_autoSize || m_autoSizing)
        return;
    int w = Width(), h = Height();
    if (!CanAutoSize(w, h))
        return;
    // A fixed dimension discards the computed one, so a control can grow in height while its width
    // stays put, or the reverse.
    if (m_controlStyle & csFixedWidth)
        w = Width();
    if (m_controlStyle & csFixedHeight)
        h = Height();
    // SetBounds leads to sizeChanged, which would call AdjustSize again; the flag ends that loop.
    m_autoSizing = true;
    SetBounds(Left(), Top(), w, h);
    m_autoSizing = false;
}

void TControl::SetControlStyle(TControlStyle value)
{
    m_controlStyle = value;
    // An opaque control paints its whole area itself, so Qt need not erase beneath it, and
    // updateBackground turns the automatic fill off for it.
    setAttribute(Qt::WA_OpaquePaintEvent, bool(value & csOpaque));
    updateBackground();
}

void TControl::SetPopupMenu(TCustomPopupMenu *menu)
{
    if (m_popupMenu == menu)
        return;
    // The old menu's link is cut before the new one is made. The link is what brings opRemove here
    // when a menu owned elsewhere is destroyed, and Notification then clears the pointer.
    if (m_popupMenu)
        m_popupMenu->RemoveFreeNotification(this);
    m_popupMenu = menu;
    if (menu)
        menu->FreeNotification(this);
}

void TControl::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_popupMenu)
        m_popupMenu = nullptr;
}

// The end of the parent's list is the top of the stacking order, which is why ControlAtPos
// searches backwards. The list and Qt's own order have to be changed together.
void TControl::BringToFront()
{
    if (m_parent) {
        auto &list = m_parent->m_controls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.push_back(this);
    }
    platform::raiseWindow(this);
    if (isWindow())
        activateWindow();
}

void TControl::SendToBack()
{
    if (m_parent) {
        auto &list = m_parent->m_controls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.insert(list.begin(), this);
    }
    lower();
}

// Reports a change of bounds or alignment to the parent. While the parent is laying out its
// children this call is ignored there, so SetBounds can make it without starting another round.
void TControl::RequestAlign()
{
    if (!m_parent)
        return;
    m_parent->alignControl(this);
    if (m_parent->AutoSize())
        m_parent->AdjustSize();
}

bool TControl::DialogKey(quint16, TShiftState)
{
    return false;
}

bool TControl::DialogChar(QChar, TShiftState)
{
    return false;
}

// Sends the message synchronously, bypassing the event queue, so Result is filled in by the time
// it returns.
LRESULT TControl::Perform(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    Dispatch(m);
    return m.Result;
}

bool TControl::MouseCapture() const
{
    return QWidget::mouseGrabber() == this;
}

void TControl::SetMouseCapture(bool value)
{
    if (value)
        grabMouse();
    else if (MouseCapture())
        releaseMouse();
}

// Compares with the first real accelerator, ignoring case. In R&&D &Go the doubled sign is skipped
// and G is compared; a lone & at the very end marks nothing.
bool IsAccel(QChar ch, const QString &caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i; // "&&" is a literal ampersand
            continue;
        }
        return caption[i + 1].toUpper() == ch.toUpper();
    }
    return false;
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TControl::Dispatch(TMessage &message)
{
    TComponent::Dispatch(message);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, X, Y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, X, Y);
}

void TControl::MouseMove(TShiftState shift, int X, int Y)
{
    if (OnMouseMove)
        OnMouseMove(this, shift, X, Y);
}

void TControl::MouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TControl::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(this);
}

// Entry point for events, and the place where exceptions stop: they must not travel through Qt's
// event loop. A failed event counts as handled.
bool TControl::event(QEvent *e)
{
    try {
        if (e->type() == TMessageEvent::EventType()) {
            Dispatch(static_cast<TMessageEvent *>(e)->Message);
            return true;
        }
        // A window shown or hidden through Qt directly keeps its Visible flag true to it.
        if (m_window && !e->spontaneous() && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
            m_visible = e->type() == QEvent::Show;
        if (e->type() == QEvent::ToolTip) {
            // Without an Application object the tooltip event falls through to Qt's own treatment.
            if (Application) {
                Application->ActivateHint(this, static_cast<QHelpEvent *>(e)->globalPos());
                return true;
            }
        }
        return QWidget::event(e);
    } catch (...) {
        platform::handleCurrentException(this);
        return true;
    }
}

void TControl::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    guarded([&] {
        const TMouseButton b = mouseButton(e->button());
        if (b == mbLeft) {
            // A click is armed here and completed on release. csClicked is set just for controls
            // that want clicks, while csLButtonDown records the press in either case.
            m_controlState |= csLButtonDown;
            if (m_controlStyle & csClickEvents)
                m_controlState |= csClicked;
        }
        const QPoint p = e->position().toPoint() - contentsRect().topLeft();
        MouseDown(b, platform::shiftState(e->modifiers(), e->buttons()), p.x(), p.y());
    });
}

void TControl::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    // Click may delete the control, for instance by closing its form. The guarded pointer then
    // turns null and MouseUp is skipped.
    QPointer<TControl> self(this);
    guarded([&] {
        const TMouseButton b = mouseButton(e->button());
        const QPoint p = e->position().toPoint() - contentsRect().topLeft();
        const TShiftState shift = platform::shiftState(e->modifiers(), e->buttons());
        if (b == mbLeft) {
            const bool clicked = m_controlState & csClicked;
            // Both flags are cleared before Click, so a handler that runs its own event loop does
            // not find the button still pressed. Releasing outside the control disarms the click
            // without firing it.
            m_controlState &= ~TControlState(csLButtonDown | csClicked);
            if (clicked && rect().contains(e->position().toPoint())) {
                Click();
                if (!self)
                    return;
            }
        }
        MouseUp(b, shift, p.x(), p.y());
    });
}

void TControl::mouseDoubleClickEvent(QMouseEvent *e)
{
    e->accept();
    QPointer<TControl> self(this);
    guarded([&] {
        const TMouseButton b = mouseButton(e->button());
        const QPoint p = e->position().toPoint() - contentsRect().topLeft();
        const TShiftState shift = platform::shiftState(e->modifiers(), e->buttons()) | ssDouble;
        if (b == mbLeft && (m_controlStyle & csDoubleClicks)) {
            // csClicked is left unset, so the release that follows a double click does not fire
            // Click a second time. The sequence is Click, DblClick, with MouseDown after it.
            m_controlState |= csLButtonDown;
            DblClick();
            if (!self)
                return;
        } else if (b == mbLeft) {
            // without double clicks a second press is a plain press
            m_controlState |= csLButtonDown;
            if (m_controlStyle & csClickEvents)
                m_controlState |= csClicked;
        }
        MouseDown(b, shift, p.x(), p.y());
    });
}

void TControl::mouseMoveEvent(QMouseEvent *e)
{
    e->accept();
    guarded([&] {
        const QPoint p = e->position().toPoint() - contentsRect().topLeft();
        MouseMove(platform::shiftState(e->modifiers(), e->buttons()), p.x(), p.y());
    });
}

void TControl::enterEvent(QEnterEvent *)
{
    m_mouseInside = true;
    guarded([&] { MouseEnter(); });
}

void TControl::leaveEvent(QEvent *)
{
    m_mouseInside = false;
    guarded([&] { MouseLeave(); });
}

void TControl::resizeEvent(QResizeEvent *)
{
    guarded([&] { sizeChanged(); });
}

void TControl::contextMenuEvent(QContextMenuEvent *e)
{
    // Ignoring the event lets Qt offer it to the parent widget, so a control without a menu shows
    // the one of its container.
    if (!m_popupMenu) {
        e->ignore();
        return;
    }
    e->accept();
    guarded([&] {
        // Set before the menu opens, so its handlers can tell which control it was opened for.
        m_popupMenu->SetPopupComponent(this);
        m_popupMenu->Popup(e->globalPos().x(), e->globalPos().y());
    });
}

void TControl::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
}

// ---------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent *AOwner) : TControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    // The current client origin is remembered so that a later change of the frame can be turned
    // into a shift of the children.
    m_clientOffset = contentsRect().topLeft();
    updateBackground();
}

// Owned components and children have to go here, while the child and tab lists still exist; by the
// time ~TControl runs, those members are gone.
TWinControl::~TWinControl()
{
    Destroying();
    DestroyComponents();
    // Children go with their parent, whoever owns them.
    while (!m_controls.empty()) {
        TControl *c = m_controls.back();
        m_controls.pop_back();
        m_tabList.erase(std::remove_if(m_tabList.begin(), m_tabList.end(),
                                       [c](TWinControl *w) { return static_cast<TControl *>(w) == c; }),
                        m_tabList.end());
        // With the parent pointer cleared, the child's destructor does not call removeControl on
        // this half-destroyed parent. The list entries were taken out above for the same reason.
        c->m_parent = nullptr;
        try {
            c->BeforeDestruction();
        } catch (...) {
            platform::handleCurrentException(this);
        }
        delete c;
    }
}

TControl *TWinControl::Controls(int index) const
{
    if (index < 0 || index >= ControlCount())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    return m_controls[size_t(index)];
}

bool TWinControl::ContainsControl(TControl *control) const
{
    for (TControl *c = control; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

// Searches from the topmost control down, so with overlapping controls the one seen by the user
// wins. pos is in client coordinates, and children of children are not examined.
TControl *TWinControl::ControlAtPos(const TPoint &pos, bool allowDisabled) const
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) {
        TControl *c = *it;
        if (c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(pos))
            return c;
    }
    return nullptr;
}

void TWinControl::insertControl(TControl *control)
{
    // Windowed controls also join the tab list at its end; controls without a window of their own
    // cannot take part in tabbing.
    m_controls.push_back(control);
    if (auto *wc = dynamic_cast<TWinControl *>(control)) {
        m_tabList.push_back(wc);
        rebuildTabChain();
    }
}

void TWinControl::removeControl(TControl *control)
{
    const bool wasHere = std::find(m_controls.begin(), m_controls.end(), control) != m_controls.end();
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
    // Closes the gap left by an aligned control. A parent that is being destroyed skips this, as
    // the layout no longer matters.
    if (wasHere && control->m_align != alNone && !(ComponentState() & csDestroying))
        Realign();
    // Compared as TControl addresses: this is also called from ~TControl, when the object is no
    // longer a TWinControl and a dynamic_cast to that type would give null.
    m_tabList.erase(std::remove_if(m_tabList.begin(), m_tabList.end(),
                                   [control](TWinControl *w) { return static_cast<TControl *>(w) == control; }),
                    m_tabList.end());
}

void TWinControl::AdjustClientRect(TRect &) {}

void TWinControl::Realign()
{
    alignControl(nullptr);
}

// Undoes one level of disabling. When the last one goes, requests that came in meanwhile are
// answered by a single full layout.
void TWinControl::EnableAlign()
{
    if (m_alignDisabled > 0)
        --m_alignDisabled;
    if (m_alignDisabled == 0 && m_alignPending) {
        m_alignPending = false;
        Realign();
    }
}

// Runs one layout pass. Each child's SetBounds asks for alignment again, and m_aligning swallows
// those requests; it is also reset when a handler throws, or the control would stop aligning for
// good.
void TWinControl::alignControl(TControl *control)
{
    if (m_alignDisabled > 0) {
        m_alignPending = true;
        return;
    }
    if (m_aligning)
        return;
    m_aligning = true;
    try {
        TRect r = ClientRect();
        AlignControls(control, r);
    } catch (...) {
        m_aligning = false;
        throw;
    }
    m_aligning = false;
    ControlsAligned();
}

namespace {

// Sorts by the edge the control is aligned to. On a tie, top and left place the newcomer behind
// while bottom and right place it ahead.
bool insertBefore(TControl *c1, TControl *c2, TAlign align)
{
    switch (align) {
    case alTop: return c1->Top() < c2->Top();
    case alBottom: return c1->Top() + c1->Height() >= c2->Top() + c2->Height();
    case alLeft: return c1->Left() < c2->Left();
    case alRight: return c1->Left() + c1->Width() >= c2->Left() + c2->Width();
    default: return false;
    }
}

} // namespace

// Hands out the client area from the outside in, in the fixed order of the list below. In 200 by
// 100, a top control of height 20 leaves 200 by 80, a left one of width 50 then gets 50 by 80, and
// a client control gets the remaining 150 by 80.
void TWinControl::AlignControls(TControl *AControl, TRect &Rect)
{
    AdjustClientRect(Rect);
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl *> list;
        // The control that caused the pass is entered first, and the others are then placed around
        // it by insertBefore, which settles ties in relation to it.
        if (AControl && AControl->Parent() == this && AControl->Align() == align && AControl->Visible())
            list.push_back(AControl);
        for (TControl *c : m_controls) {
            if (c == AControl || c->Align() != align || !c->Visible())
                continue;
            size_t j = 0;
            while (j < list.size() && !insertBefore(c, list[j], align))
                ++j;
            list.insert(list.begin() + long(j), c);
        }
        for (TControl *c : list) {
            const int w = std::max(0, Rect.Width());
            const int h = std::max(0, Rect.Height());
            switch (align) {
            case alTop:
                c->SetBounds(Rect.Left, Rect.Top, w, c->Height());
                // The height is read again after SetBounds, so if a control settled on another
                // size than requested, the next one still starts at its real edge.
                Rect.Top += c->Height();
                break;
            case alBottom:
                c->SetBounds(Rect.Left, Rect.Bottom - c->Height(), w, c->Height());
                Rect.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(Rect.Left, Rect.Top, c->Width(), h);
                Rect.Left += c->Width();
                break;
            case alRight:
                c->SetBounds(Rect.Right - c->Width(), Rect.Top, c->Width(), h);
                Rect.Right -= c->Width();
                break;
            // The rectangle is not reduced here, so several client-aligned controls lie on top of
            // one another.
            case alClient: c->SetBounds(Rect.Left, Rect.Top, w, h); break;
            default: break;
            }
        }
    }
}

void TWinControl::applyAnchors()
{
    const int pw = ClientWidth();
    const int ph = ClientHeight();
    const bool wasAligning = m_aligning;
    // Keeps the children's requests from starting a layout after each move; sizeChanged calls
    // Realign once anchoring is finished. The former value is restored, as this can run inside a
    // layout pass.
    m_aligning = true;
    for (TControl *c : m_controls) {
        if (c->Align() != alNone)
            continue;
        const TAnchors a = c->Anchors();
        // Held at left and top alone, a control does not react to a new parent size, so nothing
        // has to be computed.
        if (a == TAnchors(akLeft | akTop))
            continue;
        const auto &r = c->m_anchorRules;
        int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        if ((a & akLeft) && (a & akRight)) {
            l = r.left;
            // Held on both sides: both margins stay and the width follows. Margins of 10 and 210
            // in a parent now 400 wide give 180.
            w = pw - r.left - r.right;
        } else if (a & akRight) {
            l = pw - r.right - w;
        } else if (!(a & akLeft) && r.parentWidth > 0) {
            // Held on neither side: the centre keeps its relative place. With left 50, width 20
            // and a parent growing from 200 to 400, the centre moves from 60 to 120 and left
            // becomes 110. The check for a positive old width avoids dividing by zero.
            l = int((r.left + w / 2.0) * pw / r.parentWidth - w / 2.0);
        }
        if ((a & akTop) && (a & akBottom)) {
            t = r.top;
            h = ph - r.top - r.bottom;
        } else if (a & akBottom) {
            t = ph - r.bottom - h;
        } else if (!(a & akTop) && r.parentHeight > 0) {
            t = int((r.top + h / 2.0) * ph / r.parentHeight - h / 2.0);
        }
        c->m_anchoring = true;
        c->SetBounds(l, t, w, h);
        c->m_anchoring = false;
    }
    m_aligning = wasAligning;
}

// The control and all its ancestors must be visible and enabled. For the topmost one Qt is asked
// as well, since its flag alone does not prove that the window is on screen.
bool TWinControl::CanFocus() const
{
    for (const TControl *c = this; c; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled())
            return false;
        if (!c->Parent() && !c->QWidget::isVisible())
            return false;
    }
    return true;
}

bool TWinControl::Focused() const
{
    return hasFocus();
}

void TWinControl::SetFocus()
{
    if (!CanFocus())
        throw EInvalidOperation(QStringLiteral("Cannot focus a disabled or invisible window"));
    // The form learns of its active control before the focus moves, so handlers run by the focus
    // change already find it. A form focusing itself has no such step.
    if (TCustomForm *form = GetParentForm(this))
        if (form != this)
            form->SetActiveControl(this);
    setFocus(Qt::OtherFocusReason);
}

int TWinControl::TabOrder() const
{
    if (!Parent())
        return -1;
    const auto &list = Parent()->m_tabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int value)
{
    TWinControl *p = Parent();
    if (!p)
        return;
    auto &list = p->m_tabList;
    // Removed first, so the index refers to the list without this control. Moving a to 2 in a, b,
    // c leaves b, c, allows 0 to 2 and results in b, c, a. Values out of range go to the nearest
    // end.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    value = std::clamp(value, 0, int(list.size()));
    list.insert(list.begin() + value, this);
    p->rebuildTabChain();
}

void TWinControl::SetTabStop(bool value)
{
    m_tabStop = value;
    setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
}

// Qt knows tab order as pairs, so the list is chained link by link: a, b, c becomes a to b, then b
// to c.
void TWinControl::rebuildTabChain()
{
    TWinControl *prev = nullptr;
    for (TWinControl *w : m_tabList) {
        if (prev)
            QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

bool TWinControl::HandleAllocated() const
{
    return testAttribute(Qt::WA_WState_Created);
}

// Forces Qt to create the native window early, for code that needs a handle before the control is
// first shown.
void TWinControl::HandleNeeded()
{
    if (!HandleAllocated())
        create();
}

QWidget *TWinControl::Handle()
{
    HandleNeeded();
    return this;
}

namespace {

// Offers a dialog key or character to each visible, enabled child until one takes it; the
// list is copied because a handler may add or remove controls.
template<typename Offer>
bool offerToChildren(const std::vector<TControl *> &children, Offer offer)
{
    const std::vector<TControl *> controls = children;
    for (TControl *c : controls) {
        if (c->Visible() && c->Enabled() && offer(c))
            return true;
    }
    return false;
}

} // namespace

bool TWinControl::DialogKey(quint16 key, TShiftState shift)
{
    return offerToChildren(m_controls, [&](TControl *c) { return c->DialogKey(key, shift); });
}

bool TWinControl::DialogChar(QChar ch, TShiftState shift)
{
    return offerToChildren(m_controls, [&](TControl *c) { return c->DialogChar(ch, shift); });
}

void TWinControl::KeyDown(quint16 &key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(quint16 &key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(QChar &key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

// Qt offers an ignored key to one parent after another. This test lets a single control treat it:
// the one nearest to the focus widget, or the window when no control contains it. Without it, each
// parent would fire its own key handlers too.
bool TWinControl::isKeyTarget() const
{
    QWidget *focus = QApplication::focusWidget();
    // a window without a focused control takes its keys itself
    if (!focus || focus->window() != window())
        return isWindow();
    TWinControl *owner = platform::windowedControlOf(focus);
    return owner == this || (!owner && isWindow());
}

void TWinControl::keyPressEvent(QKeyEvent *e)
{
    if (!isKeyTarget()) {
        e->ignore();
        return;
    }
    bool handled = false;
    QPointer<TWinControl> self(this);
    guarded([&] {
        quint16 key = platform::virtualKey(e->key(), e->modifiers());
        const TShiftState shift = platform::shiftState(e->modifiers(), QGuiApplication::mouseButtons());
        if (key) {
            // Handlers get the key by reference and set it to 0 to consume it, which also
            // suppresses KeyPress.
            KeyDown(key, shift);
            if (key == 0) {
                handled = true;
                return;
            }
        }
        // KeyDown may have deleted this control, so nothing of it may be touched from here on.
        if (!self)
            return;
        const QString text = e->text();
        // KeyPress sees printable characters typed without Ctrl or Alt, so Enter or Escape arrive
        // through KeyDown alone. A handler consumes the character by setting it to null.
        if (!text.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            && text[0].isPrint()) {
            QChar ch = text[0];
            KeyPress(ch);
            if (ch.isNull())
                handled = true;
        }
    });
    // An unhandled key is passed back to Qt, which offers it to the parents.
    e->setAccepted(handled);
}

void TWinControl::keyReleaseEvent(QKeyEvent *e)
{
    if (!isKeyTarget()) {
        e->ignore();
        return;
    }
    bool handled = false;
    guarded([&] {
        quint16 key = platform::virtualKey(e->key(), e->modifiers());
        if (key) {
            KeyUp(key, platform::shiftState(e->modifiers(), QGuiApplication::mouseButtons()));
            handled = key == 0;
        }
    });
    e->setAccepted(handled);
}

bool TWinControl::event(QEvent *e)
{
    if (e->type() == QEvent::ContentsRectChange) {
        // The client origin moved: children keep their client coordinates.
        const QPoint now = contentsRect().topLeft();
        const QPoint delta = now - m_clientOffset;
        m_clientOffset = now;
        if (!delta.isNull())
            for (TControl *c : m_controls)
                c->move(c->pos() + delta);
        guarded([&] {
            applyAnchors();
            Realign();
        });
    }
    return TControl::event(e);
}

void TWinControl::updateBackground()
{
    // The background is filled when the control has a colour of its own or no parent to show
    // through. With the fill off, a control using the parent's colour lets the parent's background
    // be seen.
    const bool fill = !(ControlStyle() & csOpaque) && (!ParentColor() || !Parent());
    if (fill) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ColorToQColor(Color()));
        setPalette(pal);
    }
    setAutoFillBackground(fill);
}

// ---------------------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent *AOwner) : TControl(AOwner)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::updateBackground()
{
    // A graphic control paints straight onto what its parent shows, so a colour change must not
    // switch the fill on.
    setAutoFillBackground(false);
}

void TGraphicControl::paintEvent(QPaintEvent *)
{
    guarded([&] {
        PaintScope scope(this, m_canvas);
        Paint();
    });
}

TCustomControl::TCustomControl(TComponent *AOwner) : TWinControl(AOwner) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::paintEvent(QPaintEvent *)
{
    guarded([&] {
        PaintScope scope(this, m_canvas);
        Paint();
    });
}

// ---------------------------------------------------------------------------------------

TButtonControl::TButtonControl(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetTabStop(true);
}

TButtonControl::~TButtonControl() = default;

// The form gets its modal result before the click handler runs, so the handler can already read it
// there.
void TButtonControl::Click()
{
    if (m_modalResult != mrNone)
        if (TCustomForm *form = GetParentForm(this))
            form->SetModalResult(m_modalResult);
    TCustomControl::Click();
}

// Lets the default button answer Enter and the cancel button answer Escape from anywhere in the
// form. Qt's own state is tested because it includes hidden or disabled ancestors.
bool TButtonControl::DialogKey(quint16 key, TShiftState shift)
{
    if (shift & (ssAlt | ssCtrl))
        return false;
    const bool mine = (key == VK_RETURN && m_default) || (key == VK_ESCAPE && m_cancel);
    if (!mine || !QWidget::isVisible() || !QWidget::isEnabled())
        return false;
    Click();
    return true;
}

bool TButtonControl::DialogChar(QChar ch, TShiftState shift)
{
    if (!IsAccel(ch, Caption()) || !QWidget::isVisible() || !QWidget::isEnabled())
        return false;
    // Focus moves first, so the control being left runs its exit handling before the click acts on
    // its contents. A button that is no tab stop is clicked without taking the focus.
    if (TabStop() && CanFocus())
        setFocus(Qt::ShortcutFocusReason);
    Click();
    return true;
}

void TButtonControl::KeyDown(quint16 &key, TShiftState shift)
{
    // The user's handler comes first; if it sets the key to 0, the test below fails and no click
    // follows.
    TCustomControl::KeyDown(key, shift);
    if (key == VK_RETURN || key == VK_SPACE) {
        key = 0;
        Click();
    }
}

// ---------------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent *AOwner) : TCustomControl(AOwner)
{
    setTopLevelWindow(true);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    // A hint must not take the activation, and with it the keyboard focus, from the window the
    // user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetVisible(false);
    SetColor(clInfoBk);
    Font()->SetColor(clInfoText);
}

THintWindow::~THintWindow() = default;

// Wraps the text at MaxWidth, with a height limit large enough not to matter. A text of 100 by 15
// gives a window of 106 by 17, and Paint's insets leave 102 by 15 of that for the text.
TRect THintWindow::CalcHintRect(int MaxWidth, const QString &AHint)
{
    const QFontMetrics fm(Font()->ToQFont());
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, MaxWidth), 1 << 20),
                                    Qt::TextWordWrap | Qt::AlignLeft, AHint);
    return TRect(0, 0, r.width() + 6, r.height() + 2);
}

void THintWindow::ActivateHint(const TRect &Rect, const QString &AHint)
{
    SetCaption(AHint);
    TRect r = Rect;
    QScreen *s = QGuiApplication::screenAt(QPoint(r.Left, r.Top));
    // A point between or outside the screens has no screen; the primary one is used then.
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (s) {
        const TRect area = FromQRect(s->availableGeometry());
        // Right is corrected before left and bottom before top, so a hint larger than the screen
        // keeps its beginning in view. With the area ending at 1920, a hint from 1900 to 2000 is
        // shifted by -80.
        if (r.Right > area.Right)
            OffsetRect(r, area.Right - r.Right, 0);
        if (r.Left < area.Left)
            OffsetRect(r, area.Left - r.Left, 0);
        if (r.Bottom > area.Bottom)
            OffsetRect(r, 0, area.Bottom - r.Bottom);
        if (r.Top < area.Top)
            OffsetRect(r, 0, area.Top - r.Top);
    }
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    SetVisible(true);
    platform::raiseWindow(this);
    Invalidate();
}

// Hides the window and keeps it, so the next ActivateHint can show it again with a new text.
void THintWindow::ReleaseHandle()
{
    SetVisible(false);
}

void THintWindow::Paint()
{
    TCanvas *c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    // The frame is drawn with the brush, so its colour is switched between filling and framing. It
    // is set to clear afterwards so that the text does not paint a background of its own.
    c->Brush()->SetColor(clBlack);
    c->FrameRect(r);
    c->SetFont(*Font());
    c->Brush()->SetStyle(bsClear);
    TRect text(r.Left + 2, r.Top + 1, r.Right - 2, r.Bottom - 1);
    c->DrawText(Caption(), text, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
}
