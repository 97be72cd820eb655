#pragma once

// The control model the kit is written against.
//
// A control is a QWidget and a TComponent at once: TControl : QWidget, TComponent, with
// Object() == the widget. Owner (who frees it, TComponent) and Parent (where it shows, the
// Qt parent widget) are separate, as in the original. Left/Top are in the parent's client
// coordinates: the parent's contents margins are its non-client frame. Exceptions leaving
// a handler of a control are handed to the application's exception handler at once.
// Keyboard events (KeyDown/OnKeyDown with Windows virtual keys) belong to TWinControl, the
// controls that take the focus; a control's inner Qt widgets count as the control.
//
// TGraphicControl is a non-focusable child widget that fills no background, so its
// parent's pixels show through wherever it does not paint - the Qt form of "painted on its
// parent". TCustomControl and TGraphicControl both paint through their Canvas in Paint().

#include "qlnplatform/Classes.h"
#include "qlnplatform/Graphics.h"
#include "qlnplatform/Messages.h"
#include "qlnplatform/Types.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QCursor>
#include <QFlags>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class TWinControl;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// The bevel settings of windowed controls and panels; controls that draw their own frame
// keep them as settings only.
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelEdge : unsigned { beLeft = 0x1, beTop = 0x2, beRight = 0x4, beBottom = 0x8 };
Q_DECLARE_FLAGS(TBevelEdges, TBevelEdge)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBevelEdges)
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };

enum TAnchorKind : unsigned { akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8 };
Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAnchors)

enum TControlStateFlag : unsigned {
    csLButtonDown = 0x1,
    csClicked = 0x2,
    csPalette = 0x4,
    csReadingState = 0x8,
    csAlignmentNeeded = 0x10,
    csFocusing = 0x20,
    csCreating = 0x40,
    csPaintCopy = 0x80,
    csCustomPaint = 0x100,
    csDestroyingHandle = 0x200,
    csDocking = 0x400,
};
Q_DECLARE_FLAGS(TControlState, TControlStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TControlState)

enum TControlStyleFlag : unsigned {
    csAcceptsControls = 0x1,
    csCaptureMouse = 0x2,
    csDesignInteractive = 0x4,
    csClickEvents = 0x8,
    csFramed = 0x10,
    csSetCaption = 0x20,
    csOpaque = 0x40, // paints every pixel: no background fill underneath
    csDoubleClicks = 0x80,
    csFixedWidth = 0x100,
    csFixedHeight = 0x200,
    csNoDesignVisible = 0x400,
    csReplicatable = 0x800,
    csNoStdEvents = 0x1000,
    csDisplayDragImage = 0x2000,
    csReflector = 0x4000,
    csActionClient = 0x8000,
    csMenuEvents = 0x10000,
    csNeedsBorderPaint = 0x20000,
    csParentBackground = 0x40000,
};
Q_DECLARE_FLAGS(TControlStyle, TControlStyleFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TControlStyle)

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned {
    ssShift = 0x1,
    ssAlt = 0x2,
    ssCtrl = 0x4,
    ssLeft = 0x8,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// Cursors with the original numbering.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;
constexpr TCursor crSize = crSizeAll;

// Windows virtual-key codes, which the key events carry.
enum : quint16 {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_CANCEL = 0x03,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD1,
    VK_NUMPAD2,
    VK_NUMPAD3,
    VK_NUMPAD4,
    VK_NUMPAD5,
    VK_NUMPAD6,
    VK_NUMPAD7,
    VK_NUMPAD8,
    VK_NUMPAD9,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F2,
    VK_F3,
    VK_F4,
    VK_F5,
    VK_F6,
    VK_F7,
    VK_F8,
    VK_F9,
    VK_F10,
    VK_F11,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
};

using TMouseEvent = std::function<void(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject *Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject *Sender, quint16 &Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject *Sender, QChar &Key)>;

// The pop-up menu a control shows on a right click; the menus module derives its
// TPopupMenu from it.
class QLNPLATFORM_EXPORT TCustomPopupMenu : public TComponent
{
    QLN_CLASS(TCustomPopupMenu, TComponent)

    explicit TCustomPopupMenu(TComponent *AOwner) : TComponent(AOwner) {}
    // Shows the menu at screen point (X, Y).
    virtual void Popup(int X, int Y) = 0;
    TComponent *PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(TComponent *component) { m_popupComponent = component; }

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    TComponent *m_popupComponent = nullptr;
};

// True when ch is the accelerator of caption: the character after a single "&".
QLNPLATFORM_EXPORT bool IsAccel(QChar ch, const QString &caption);

namespace platform {
// Qt key code and modifiers to the Windows virtual key (0 when there is none).
QLNPLATFORM_EXPORT quint16 virtualKey(int qtKey, Qt::KeyboardModifiers modifiers);
QLNPLATFORM_EXPORT TShiftState shiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
QLNPLATFORM_EXPORT Qt::CursorShape cursorShape(TCursor cursor);
// The cursor to show for a TCursor: Screen's replacement when there is one.
QLNPLATFORM_EXPORT QCursor cursorFor(TCursor cursor);
// The windowed control a widget belongs to: itself, or its nearest TWinControl ancestor in
// the same window (a control's inner Qt widgets count as the control).
QLNPLATFORM_EXPORT TWinControl *windowedControlOf(QWidget *widget);
// Raises a window; skipped on the offscreen platform, which cannot.
QLNPLATFORM_EXPORT void raiseWindow(QWidget *window);
// Hands the exception being handled (call inside a catch block) to the application's
// exception handler; never throws.
QLNPLATFORM_EXPORT void handleCurrentException(QObject *sender) noexcept;
} // namespace platform

class QLNPLATFORM_EXPORT TControl : public QWidget, public TComponent
{
    Q_OBJECT
    QLN_CLASS(TControl, TComponent)

    explicit TControl(TComponent *AOwner);
    ~TControl() override;

    TWinControl *Parent() const { return m_parent; }
    virtual void SetParent(TWinControl *parent);

    // Bounds in the parent's client coordinates (screen coordinates for windows).
    int Left() const;
    int Top() const;
    int Width() const { return QWidget::width(); }
    int Height() const { return QWidget::height(); }
    void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
    void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
    void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return Bounds(Left(), Top(), Width(), Height()); }
    void SetBoundsRect(const TRect &r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }

    // The client area: (0, 0, ClientWidth, ClientHeight), inside the contents margins.
    virtual TRect ClientRect() const;
    int ClientWidth() const { return ClientRect().Width(); }
    int ClientHeight() const { return ClientRect().Height(); }
    void SetClientWidth(int value);
    void SetClientHeight(int value);
    TPoint ClientOrigin() const;
    TPoint ClientToScreen(const TPoint &p) const;
    TPoint ScreenToClient(const TPoint &p) const;

    TAlign Align() const { return m_align; }
    void SetAlign(TAlign value);
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors value);

    // The control's own Visible flag (shown on screen also needs visible parents).
    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Showing() const { return QWidget::isVisible(); }
    bool Enabled() const { return m_enabled; }
    virtual void SetEnabled(bool value);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &value);
    QString Text() const { return m_caption; }
    void SetText(const QString &value) { SetCaption(value); }

    QString Hint() const { return m_hint; }
    void SetHint(const QString &value) { m_hint = value; }
    bool ShowHint() const;
    void SetShowHint(bool value);
    bool ParentShowHint() const { return m_parentShowHint; }
    void SetParentShowHint(bool value) { m_parentShowHint = value; }

    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor value);

    // Changing the font object makes ParentFont false; with ParentFont the font follows
    // the parent's.
    TFont *Font() { return &m_font; }
    const TFont *Font() const { return &m_font; }
    void SetFont(const TFont &font) { m_font.Assign(font); }
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool value);

    void Invalidate() { QWidget::update(); }
    void Repaint() { QWidget::repaint(); }
    void Refresh() { Repaint(); }
    // Paints what is invalid now.
    void Update();

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);
    // Makes the control fit its contents when AutoSize is set.
    virtual void AdjustSize();

    TControlState ControlState() const { return m_controlState; }
    void SetControlState(TControlState value) { m_controlState = value; }
    TControlStyle ControlStyle() const { return m_controlStyle; }
    void SetControlStyle(TControlStyle value);

    TCustomPopupMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TCustomPopupMenu *menu);

    // True while the mouse is over the control (between MouseEnter and MouseLeave).
    bool MouseInClient() const { return m_mouseInside; }
    void BringToFront();
    void SendToBack();

    // Enter and Escape on the form offered to every control until one takes it: buttons
    // with Default/Cancel answer true. The default passes nothing on.
    virtual bool DialogKey(quint16 key, TShiftState shift);
    // An accelerator character (Alt+letter, or a letter the focused control does not
    // take) offered the same way: a control whose caption has "&" before it answers true.
    virtual bool DialogChar(QChar ch, TShiftState shift);
    // Delivers a message at once to this control's Dispatch and answers its Result.
    LRESULT Perform(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    // Keeps the mouse events coming to this control while the mouse is outside it.
    bool MouseCapture() const;
    void SetMouseCapture(bool value);

    virtual void Click();
    virtual void DblClick();

    void Dispatch(TMessage &message) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    virtual void MouseDown(TMouseButton button, TShiftState shift, int X, int Y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int X, int Y);
    virtual void MouseMove(TShiftState shift, int X, int Y);
    // CM_MOUSEENTER / CM_MOUSELEAVE.
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void Resize();
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() { Invalidate(); }
    virtual void TextChanged() { Invalidate(); }
    virtual void FontChanged();
    virtual void ColorChanged();
    // Sets width and height a control wants for its contents; false keeps the size.
    virtual bool CanAutoSize(int &newWidth, int &newHeight);
    void RequestAlign();
    void Notification(TComponent *AComponent, TOperation Operation) override;
    // Runs fn and hands an exception from it to the application's handler.
    template <typename F>
    void guarded(F &&fn)
    {
        try {
            fn();
        } catch (...) {
            platform::handleCurrentException(this);
        }
    }
    // The background fill the control's Color asks for (none for graphic controls).
    virtual void updateBackground();
    // Marks a control that is a window of its own (forms, hint windows): it shows without
    // a parent.
    void setTopLevelWindow(bool value) { m_window = value; }
    bool isTopLevelWindow() const { return m_window; }

    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    friend class TWinControl;
    void parentFontChanged();
    void parentColorChanged();
    void updateAnchorRules();
    void applyBounds(int l, int t, int w, int h);
    void sizeChanged();
    QPoint clientOffsetInParent() const;

    bool m_window = false;
    QSize m_lastSize;

    TWinControl *m_parent = nullptr;
    TAlign m_align = alNone;
    TAnchors m_anchors = TAnchors(akLeft | akTop);
    struct AnchorRules
    {
        int left = 0, top = 0, right = 0, bottom = 0, parentWidth = 0, parentHeight = 0;
    } m_anchorRules;
    bool m_anchoring = false;
    bool m_visible = true;
    bool m_enabled = true;
    QString m_caption;
    QString m_hint;
    bool m_showHint = false;
    bool m_parentShowHint = true;
    TCursor m_cursor = crDefault;
    TFont m_font;
    bool m_parentFont = true;
    bool m_syncingFont = false;
    TColor m_color = clWindow;
    bool m_parentColor = true;
    bool m_autoSize = false;
    bool m_autoSizing = false;
    TControlState m_controlState;
    TControlStyle m_controlStyle;
    TCustomPopupMenu *m_popupMenu = nullptr;
    bool m_mouseInside = false;
};

class QLNPLATFORM_EXPORT TWinControl : public TControl
{
    Q_OBJECT
    QLN_CLASS(TWinControl, TControl)

    explicit TWinControl(TComponent *AOwner);
    ~TWinControl() override;

    // Child controls in Z order (the first is at the back).
    int ControlCount() const { return int(m_controls.size()); }
    TControl *Controls(int index) const;
    bool ContainsControl(TControl *control) const;
    // The child control at a client point, the topmost visible one (or nullptr).
    TControl *ControlAtPos(const TPoint &pos, bool allowDisabled = false) const;

    // Lays out the aligned children in Rect (from AdjustClientRect): alTop, alBottom,
    // alLeft, alRight, then alClient; within one kind by position, AControl first on ties.
    virtual void AlignControls(TControl *AControl, TRect &Rect);
    // The part of the client area aligned children share; the default is ClientRect.
    virtual void AdjustClientRect(TRect &Rect);
    void Realign();
    void DisableAlign() { ++m_alignDisabled; }
    void EnableAlign();
    bool AlignDisabled() const { return m_alignDisabled > 0; }

    bool CanFocus() const;
    bool Focused() const;
    // EInvalidOperation "Cannot focus a disabled or invisible window" when it cannot.
    virtual void SetFocus();
    int TabOrder() const;
    void SetTabOrder(int value);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool value);
    // The focusable children in tab order.
    std::vector<TWinControl *> TabList() const { return m_tabList; }

    bool HandleAllocated() const;
    void HandleNeeded();
    QWidget *Handle();

    bool DialogKey(quint16 key, TShiftState shift) override;
    bool DialogChar(QChar ch, TShiftState shift) override;

    // Focus entering or leaving this control or any control inside it.
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

protected:
    virtual void KeyDown(quint16 &key, TShiftState shift);
    virtual void KeyUp(quint16 &key, TShiftState shift);
    virtual void KeyPress(QChar &key);
    virtual void DoEnter();
    virtual void DoExit();
    virtual void ControlsAligned() {}
    void updateBackground() override;

    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    friend class TControl;
    friend class TApplication; // OnEnter/OnExit as focus moves
    void insertControl(TControl *control);
    void removeControl(TControl *control);
    void applyAnchors();
    void alignControl(TControl *control);
    void rebuildTabChain();
    bool isKeyTarget() const;

    std::vector<TControl *> m_controls;
    std::vector<TWinControl *> m_tabList;
    QPoint m_clientOffset;
    int m_alignDisabled = 0;
    bool m_aligning = false;
    bool m_alignPending = false;
    bool m_tabStop = false;
};

// A child without focus or window of its own, drawn over its parent's pixels.
class QLNPLATFORM_EXPORT TGraphicControl : public TControl
{
    Q_OBJECT
    QLN_CLASS(TGraphicControl, TControl)

    explicit TGraphicControl(TComponent *AOwner);
    ~TGraphicControl() override;

    // Bound to the widget only while Paint() runs; measuring text works at any time.
    TCanvas *Canvas() { return &m_canvas; }

protected:
    virtual void Paint() {}
    void updateBackground() override;
    void paintEvent(QPaintEvent *e) override;

private:
    TCanvas m_canvas;
};

// A windowed control that paints itself.
class QLNPLATFORM_EXPORT TCustomControl : public TWinControl
{
    Q_OBJECT
    QLN_CLASS(TCustomControl, TWinControl)

    explicit TCustomControl(TComponent *AOwner);
    ~TCustomControl() override;

    TCanvas *Canvas() { return &m_canvas; }

protected:
    virtual void Paint() {}
    void paintEvent(QPaintEvent *e) override;

private:
    TCanvas m_canvas;
};

// Buttons with Default (Enter), Cancel (Esc) and a ModalResult that a click hands to the
// form. The kit's buttons derive from it or answer DialogKey the same way.
class QLNPLATFORM_EXPORT TButtonControl : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TButtonControl, TCustomControl)

    explicit TButtonControl(TComponent *AOwner);
    ~TButtonControl() override;

    bool Default() const { return m_default; }
    void SetDefault(bool value) { m_default = value; }
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool value) { m_cancel = value; }
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int value) { m_modalResult = value; }

    // Sets the parent form's ModalResult (when non-zero), then runs OnClick.
    void Click() override;
    bool DialogKey(quint16 key, TShiftState shift) override;
    bool DialogChar(QChar ch, TShiftState shift) override;

protected:
    void KeyDown(quint16 &key, TShiftState shift) override;

private:
    bool m_default = false;
    bool m_cancel = false;
    int m_modalResult = 0;
};

// The window a hint is shown in; TApplication creates it through its HintWindowClass.
class QLNPLATFORM_EXPORT THintWindow : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(THintWindow, TCustomControl)

    explicit THintWindow(TComponent *AOwner);
    ~THintWindow() override;

    // The size the hint needs, as a rectangle at (0, 0), at most MaxWidth wide.
    virtual TRect CalcHintRect(int MaxWidth, const QString &AHint);
    // Shows the hint with the given screen rectangle, without taking the focus.
    virtual void ActivateHint(const TRect &Rect, const QString &AHint);
    virtual void ReleaseHandle();

protected:
    void Paint() override;
};
