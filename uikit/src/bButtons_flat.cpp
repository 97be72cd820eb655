// The window-less speed and tool buttons: the shared down/group/hot state machine, their
// skins, and the tool button's drop-down menu, images and automatic width.

#include "LustrelKit/bButtons.h"

#include "LustrelKit/bAccessible.h"

#include "LustrelKit/LustrelTools.h"

#include "qlnplatform/Forms.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QToolTip>

namespace {

// The order runs clockwise from the top-left corner and is used by index: kit::paintButtonFace
// takes the even entries as corners and the odd ones as edges, so a reordering here would put
// pieces in the wrong places.
const char *const kFrameNames[8] = {"bBtnTopLeft",  "bBtnTop", "bBtnTopRight", "bBtnRight",
                                    "bBtnBotRight", "bBtnBot", "bBtnBotLeft",  "bBtnLeft"};

// The suffix picks the skin state, so "P" turns "bBtnTop" into "bBtnTopP". The returned pointers
// refer to images held in the cache of kit::skinImage, so the caller owns nothing and must not
// delete them.
kit::FrameImages frameSet(const char *suffix)
{
    kit::FrameImages f{};
    for (int i = 0; i < 8; ++i)
        f[size_t(i)] =
            &kit::skinImage(QString::fromLatin1(kFrameNames[i]) + QString::fromLatin1(suffix));
    return f;
}

// There is just one alternative set, "H". The tool button asks for it both when hot and when
// pressed, and kit::paintToolButtonFace relies on this order of four corners followed by two
// fills.
std::array<const QImage *, 6> toolImages(bool hot)
{
    static const char *const names[6] = {"bToolBtnTopLeft",  "bToolBtnTopRight",
                                         "bToolBtnBotRight", "bToolBtnBotLeft",
                                         "bToolBtnLeftFill", "bToolBtnRightFill"};
    std::array<const QImage *, 6> r{};
    for (int i = 0; i < 6; ++i)
        r[size_t(i)] = &kit::skinImage(QString::fromLatin1(names[i]) +
                                       (hot ? QStringLiteral("H") : QString()));
    return r;
}

// The flag does two jobs later: it is passed on to the text drawing, and CalcButtonLayout tests it
// to swap a left glyph with a right one.
unsigned biDiFlags(const QWidget *w)
{
    return w->layoutDirection() == Qt::RightToLeft ? unsigned(DT_RTLREADING) : 0u;
}

qint64 tickCount()
{
    // Never 0, so 0 can mean "no drop-down yet".
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// ---------------------------------------------------------------------------------------

TLustrelFlatButtonBase::TLustrelFlatButtonBase(TComponent *AOwner) : TGraphicControl(AOwner)
{
    // MouseUp calls Click itself once the down state is settled, so the control's built-in click
    // on release is switched off. With both in place one release could click twice.
    SetControlStyle((ControlStyle() | csCaptureMouse | csDoubleClicks) &
                    ~TControlStyle(csClickEvents));
    SetBounds(0, 0, 22, 23);
    SetColor(clBtnFace);
    SetParentFont(true);
    SetCursor(crHandPoint);
    // The callback captures this, so it is valid only as long as the button lives; the destructor
    // takes it off again.
    m_glyph.OnChange = [this] { glyphChanged(); };
}

// Members are destroyed after this body has run. Clearing the callback first keeps a glyph change
// during teardown from reaching a button that is already partly gone.
TLustrelFlatButtonBase::~TLustrelFlatButtonBase() { m_glyph.OnChange = nullptr; }

// No repaint is asked for here because the glyph reports the new bitmap through its OnChange
// callback. A null value empties the glyph.
void TLustrelFlatButtonBase::SetGlyph(const TBitmap *value) { m_glyph.SetGlyph(value); }

void TLustrelFlatButtonBase::SetLayout(TButtonLayout value)
{
    m_layout = value;
    Invalidate();
}

// -1 is a real setting that lets the layout work out the margin. Anything lower is ignored and the
// old value stays.
void TLustrelFlatButtonBase::SetMargin(int value)
{
    if (value < -1)
        return;
    m_margin = value;
    Invalidate();
}

void TLustrelFlatButtonBase::SetNumGlyphs(int value) { m_glyph.SetNumGlyphs(value); }

// Spacing is part of the tool button's automatic width, so this goes through glyphChanged instead
// of a plain Invalidate.
void TLustrelFlatButtonBase::SetSpacing(int value)
{
    m_spacing = value;
    glyphChanged();
}

// The setting belongs to the group as a whole: UpdateExclusive makes the siblings with the same
// group index copy it.
void TLustrelFlatButtonBase::SetAllowAllUp(bool value)
{
    if (m_allowAllUp == value)
        return;
    m_allowAllUp = value;
    UpdateExclusive();
}

void TLustrelFlatButtonBase::SetGroupIndex(int value)
{
    if (m_groupIndex == value)
        return;
    m_groupIndex = value;
    UpdateExclusive();
}

// A group is formed by the buttons that share a parent and a nonzero index. The cast is to the
// common base, so speed and tool buttons can sit in one group. If A is down in group 1 and B goes
// down, B sends ButtonPressed(1, B) and A comes up.
void TLustrelFlatButtonBase::UpdateExclusive()
{
    if (m_groupIndex == 0 || !Parent())
        return;
    TWinControl *parent = Parent();
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto *b = dynamic_cast<TLustrelFlatButtonBase *>(parent->Controls(i)))
            if (b != this)
                b->ButtonPressed(m_groupIndex, this);
}

// Also arrives when just the group index or the all-up setting of the sender changed, so a button
// is raised only if the sender is really down.
void TLustrelFlatButtonBase::ButtonPressed(int groupIndex, TLustrelFlatButtonBase *sender)
{
    if (groupIndex != m_groupIndex || sender == this)
        return;
    if (sender->m_down && m_down) {
        // Written directly because SetDown would refuse to raise a down button while m_allowAllUp
        // is false, and the group would then keep two buttons down.
        m_down = false;
        m_state = bsUp;
        Invalidate();
    }
    // Copied without the setter, which would broadcast again to the whole group.
    m_allowAllUp = sender->m_allowAllUp;
}

void TLustrelFlatButtonBase::SetDown(bool value)
{
    // Without a group there is no lasting down state, so a request to go down becomes a request to
    // be up.
    if (m_groupIndex == 0)
        value = false;
    if (value == m_down)
        return;
    if (m_down && !m_allowAllUp)
        return; // a down button of a group stays down until another goes down
    m_down = value;
    if (value) {
        // Coming from bsDown the pressed face is in use already, so a paint is requested only from
        // bsUp. MouseUp repaints after its own call in any case where the button ends up down.
        if (m_state == bsUp)
            Invalidate();
        m_state = bsExclusive;
        UpdateExclusive();
    } else {
        m_state = bsUp;
        Repaint();
    }
}

// Not a pure query: it brings m_state in line with Enabled and stores the result. A grouped button
// that was down when disabled returns to bsExclusive once enabled, others to bsUp.
TButtonState TLustrelFlatButtonBase::paintState()
{
    if (!Enabled())
        m_state = bsDisabled;
    else if (m_state == bsDisabled)
        m_state = (m_down && m_groupIndex != 0) ? bsExclusive : bsUp;
    return m_state;
}

void TLustrelFlatButtonBase::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    // each user handler may free the button: look again before going on with it
    QPointer<TLustrelFlatButtonBase> self(this);
    TGraphicControl::MouseDown(button, shift, X, Y);
    if (!self)
        return;
    if (button == mbLeft && Enabled()) {
        // A button that is already down keeps bsExclusive while pressed, but tracking starts all
        // the same so that the release can toggle it.
        if (!m_down) {
            m_state = bsDown;
            Invalidate();
        }
        m_tracking = true;
    }
}

void TLustrelFlatButtonBase::MouseMove(TShiftState shift, int X, int Y)
{
    QPointer<TLustrelFlatButtonBase> self(this);
    TGraphicControl::MouseMove(shift, X, Y);
    if (!self)
        return;
    // During a press, dragging out of the button shows it up and dragging back shows it pressed
    // again. A grouped button that is down looks the same in both places.
    if (m_tracking) {
        const bool inside = X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight();
        TButtonState newState;
        if (inside)
            newState = m_down ? bsExclusive : bsDown;
        else
            newState = m_down ? bsExclusive : bsUp;
        if (newState != m_state) {
            m_state = newState;
            Invalidate();
        }
    } else if (!m_hot) {
        UpdateTracking();
    }
}

void TLustrelFlatButtonBase::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    QPointer<TLustrelFlatButtonBase> self(this);
    TGraphicControl::MouseUp(button, shift, X, Y);
    // Tracking is set by an accepted left press. Without one the release is not a click, which is
    // also how the tool button's menu press avoids a second action.
    if (!self || !m_tracking)
        return;
    m_tracking = false;
    const bool inside = X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight();
    if (m_groupIndex == 0) {
        m_state = bsUp;
        // With the flag cleared, UpdateTracking at the end sees a difference if the mouse is still
        // over the button, and MouseEnter turns the hot look on again.
        m_hot = false;
        if (inside)
            Invalidate();
    } else if (inside) {
        // If the button is down and the group does not allow all up, SetDown refuses and m_down
        // stays true. The repaint below covers that case too.
        SetDown(!m_down);
        if (m_down)
            Repaint();
    } else {
        if (m_down)
            m_state = bsExclusive;
        Repaint();
    }
    // The click comes after the state changes so that the handler sees the final value of Down.
    // The handler may delete the button, hence the look at self before members are used again.
    if (inside)
        Click();
    if (self)
        UpdateTracking();
}

void TLustrelFlatButtonBase::Click() { TGraphicControl::Click(); }

// Compares the real mouse position with m_hot and sends the missing enter or leave. This catches
// up on changes that MouseEnter and MouseLeave skipped while a press was being tracked.
void TLustrelFlatButtonBase::UpdateTracking()
{
    if (!Enabled())
        return;
    const bool over = underMouse();
    if (over != m_hot) {
        if (over)
            MouseEnter();
        else
            MouseLeave();
    }
}

void TLustrelFlatButtonBase::MouseEnter()
{
    QPointer<TLustrelFlatButtonBase> self(this);
    TGraphicControl::MouseEnter();
    // The hot look is held back during a press. The base call comes first because a user handler
    // may run there and free the button.
    if (self && !m_hot && Enabled() && !m_tracking && !m_transparentFlag) {
        m_hot = true;
        Repaint();
    }
}

void TLustrelFlatButtonBase::SetKeyboardFocus(bool value)
{
    if (value == m_keyboardFocus)
        return;
    m_keyboardFocus = value;
    Invalidate();
}

void TLustrelFlatButtonBase::MouseLeave()
{
    QPointer<TLustrelFlatButtonBase> self(this);
    TGraphicControl::MouseLeave();
    if (self && m_hot && !m_tracking) {
        m_hot = false;
        Repaint();
    }
}

void TLustrelFlatButtonBase::EnabledChanged()
{
    m_glyph.Invalidate();
    // UpdateTracking returns early for a disabled button, so a hot flag left set here would not be
    // corrected by it.
    if (!Enabled())
        m_hot = false;
    Invalidate();
}

void TLustrelFlatButtonBase::TextChanged() { Invalidate(); }

void TLustrelFlatButtonBase::FontChanged()
{
    TGraphicControl::FontChanged();
    Invalidate();
}

// Qt delivers the second press of a quick pair as a double click instead of a press. Passing it on
// as a press keeps rapid clicking from losing clicks; a button that is down reports DblClick
// instead.
void TLustrelFlatButtonBase::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (m_down) {
        DblClick();
        return;
    }
    mousePressEvent(e); // a second press
}

void TLustrelFlatButtonBase::changeEvent(QEvent *e)
{
    // The cached glyph pictures have the face, highlight and shadow colours painted into them, so
    // they must be built again for a new palette.
    if (e->type() == QEvent::PaletteChange)
        m_glyph.Invalidate();
    TGraphicControl::changeEvent(e);
}

// Goes to Click without passing through MouseDown and MouseUp, so no press is tracked. On a tool
// button with a menu this can open the menu.
bool TLustrelFlatButtonBase::DialogChar(QChar ch, TShiftState shift)
{
    // The caption's accelerator clicks the button.
    if (IsAccel(ch, Caption()) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
        Click();
        return true;
    }
    return TGraphicControl::DialogChar(ch, shift);
}

// ---------------------------------------------------------------------------------------

TLustrelSpeedButton::TLustrelSpeedButton(TComponent *AOwner) : TLustrelFlatButtonBase(AOwner) {}

TLustrelSpeedButton::~TLustrelSpeedButton() = default;

void TLustrelSpeedButton::Paint()
{
    TCanvas &c = *Canvas();
    // Taken once and reused, since the call may change m_state. Everything below must agree on the
    // same state.
    const TButtonState state = paintState();
    const bool pressed = state == bsDown || state == bsExclusive;
    // Pressed wins over hot, and keyboard focus borrows the hot skin. A disabled button gets the
    // plain skin even with the focus.
    const char *suffix = pressed ? "P" : ((m_hot || m_keyboardFocus) && state != bsDisabled ? "H" : "");
    c.Brush()->SetStyle(bsClear);
    kit::paintButtonFace(c, Width(), Height(), frameSet(suffix), pressed);
    c.Font()->Assign(*Font());
    m_glyph.Draw(c, ClientRect(), pressed ? TPoint(1, 1) : TPoint(0, 0), Caption(), m_layout,
                 m_margin, m_spacing, state, true, biDiFlags(this));
    if (m_keyboardFocus)
        kit::drawKeyboardFocus(c, ClientRect());
}

// ---------------------------------------------------------------------------------------

TLustrelToolButton::TLustrelToolButton(TComponent *AOwner) : TLustrelFlatButtonBase(AOwner) {}

TLustrelToolButton::~TLustrelToolButton() = default;

void TLustrelToolButton::Paint()
{
    TCanvas &c = *Canvas();
    const TButtonState state = paintState();
    const bool pressed = state == bsDown || state == bsExclusive;
    const bool hot = (m_hot || m_keyboardFocus) && state != bsDisabled;
    // On a tool-bar panel (or a container) the window under the panel shows behind the
    // button, not the panel's own drawing.
    TWinControl *parent = Parent();
    if (parent && parent->Parent() &&
        (parent->ClassNameIs(QStringLiteral("TLustrelToolbarEx")) ||
         parent->ClassNameIs(QStringLiteral("TLustrelContainer")))) {
        // The button's rectangle in the grandparent's coordinates: a button at (10, 2) on a panel
        // at (0, 30) becomes (10, 32). The intersection then cuts off what lies outside the
        // panel's client area.
        TRect inGrand = Bounds(Left() + parent->Left(), Top() + parent->Top(), Width(), Height());
        TRect clip;
        if (IntersectRect(clip, inGrand,
                          Bounds(parent->Left(), parent->Top(), parent->ClientWidth(),
                                 parent->ClientHeight()))) {
            const QImage under = kit::renderParentArea(parent->Parent(), clip, true);
            if (!under.isNull())
                c.drawImage(Bounds(clip.Left - inGrand.Left, clip.Top - inGrand.Top, under.width(),
                                   under.height()),
                            under, TRect(0, 0, under.width(), under.height()));
        }
    }
    c.Brush()->SetStyle(bsClear);
    kit::paintToolButtonFace(c, Width(), Height(), toolImages(pressed || hot), pressed, hot);
    c.Font()->Assign(*Font());
    TRect r = ClientRect();
    // Keeps 8 pixels on the right free for the arrow, matching the 8 that AdjustBounds adds to the
    // width.
    if (m_dropDownMenu)
        r.Right -= 8;
    const TPoint offset = pressed ? TPoint(1, 1) : TPoint(0, 0);
    const TRect text = m_glyph.Draw(c, r, offset, Caption(), m_layout, m_margin, m_spacing, state,
                                    true, biDiFlags(this));
    if (m_dropDownMenu) {
        // The arrow follows the text instead of sticking to the right edge. It is 6 wide and 3
        // high; in a button 23 high it starts at (23 - 3) / 2 = 10, plus one when pressed.
        const int x = text.Right + 4;
        const int y = r.Top + offset.Y + (r.Height() - 3) / 2;
        c.Pen()->SetColor(clBlack);
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(clBlack);
        const TPoint tri[3] = {TPoint(x, y), TPoint(x + 6, y), TPoint(x + 3, y + 3)};
        c.Polygon(tri, 3);
    }
    if (m_keyboardFocus)
        kit::drawKeyboardFocus(c, ClientRect());
}

// The button does not own the menu. The free notification tells it when the menu is destroyed
// elsewhere, so the old menu is unregistered before the new one is stored.
void TLustrelToolButton::SetDropDownMenu(TCustomPopupMenu *value)
{
    if (m_dropDownMenu == value)
        return;
    if (m_dropDownMenu)
        m_dropDownMenu->RemoveFreeNotification(this);
    m_dropDownMenu = value;
    if (value)
        value->FreeNotification(this);
    AdjustBounds();
    Invalidate();
}

void TLustrelToolButton::Notification(TComponent *AComponent, TOperation Operation)
{
    TLustrelFlatButtonBase::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_dropDownMenu) {
        m_dropDownMenu = nullptr;
        Invalidate();
    }
}

// Only the pointer is kept, so the caller's vector must outlive its use here, and later changes to
// its contents do not update the glyph by themselves.
void TLustrelToolButton::SetImages(const std::vector<QImage> *value)
{
    m_images = value;
    updateImageGlyph();
}

void TLustrelToolButton::SetImageIndex(int value)
{
    m_imageIndex = value;
    updateImageGlyph();
}

void TLustrelToolButton::updateImageGlyph()
{
    // An index outside the list, or no list, leaves the present glyph as it is.
    if (m_images && m_imageIndex >= 0 && m_imageIndex < int(m_images->size())) {
        const QImage &img = (*m_images)[size_t(m_imageIndex)];
        QImage glyph(img.size(), QImage::Format_RGB32);
        // The picture is laid over a magenta ground in a format without alpha, so its transparent
        // pixels turn into a colour that can be masked out later.
        glyph.fill(qRgb(255, 0, 255));
        {
            QPainter p(&glyph);
            p.drawImage(0, 0, img);
        }
        TBitmap bmp;
        bmp.SetImage(glyph);
        bmp.SetTransparentMode(tmAuto); // follows the bottom-left pixel
        m_glyph.SetGlyph(&bmp);
    }
    AdjustBounds();
}

void TLustrelToolButton::glyphChanged()
{
    AdjustBounds();
    Invalidate();
}

void TLustrelToolButton::AdjustBounds()
{
    // While the form is loading, the caption, font and glyph may still change. Loaded calls this
    // again when they are in place.
    if (!AutoSize() || (ComponentState() & (csLoading | csReading)))
        return;
    // The text is measured with whatever font the canvas holds, so the button's own font has to be
    // set first.
    Canvas()->Font()->Assign(*Font());
    const kit::ButtonLayoutResult l = m_glyph.CalcButtonLayout(
        *Canvas(), ClientRect(), TPoint(0, 0), Caption(), m_layout, m_margin, m_spacing,
        biDiFlags(this));
    // For a text 40 wide, a single glyph of 16 and a spacing of 4 this gives 80, or 88 with a
    // menu.
    int w = l.textBounds.Width() + Glyph()->Width() + m_spacing + 20;
    if (m_dropDownMenu)
        w += 8;
    if (w != Width())
        SetBounds(Left(), Top(), w, Height());
}

void TLustrelToolButton::Loaded()
{
    TLustrelFlatButtonBase::Loaded();
    AdjustBounds();
}

void TLustrelToolButton::TextChanged()
{
    TLustrelFlatButtonBase::TextChanged();
    AdjustBounds();
}

void TLustrelToolButton::FontChanged()
{
    TLustrelFlatButtonBase::FontChanged();
    AdjustBounds();
}

void TLustrelToolButton::DropDown()
{
    if (OnDropDown)
        OnDropDown(m_dropDownMenu);
}

void TLustrelToolButton::DoDropDown()
{
    QPointer<TLustrelToolButton> self(this);
    DropDown();
    // The handler may have freed the button or removed its menu, and it may also have set another
    // one, so the member is read again from here on.
    if (!self || !m_dropDownMenu)
        return;
    const TPoint p = ClientToScreen(TPoint(0, Height()));
    int x = p.X;
    const int y = p.Y;

    // The menu's width: its widest item in the menu font, plus room for check and arrow.
    int menuWidth = 56;
    // The menu component's object may be the QMenu itself or just hold one as a child. If neither
    // is found, the base width of 56 is used.
    QMenu *qmenu = qobject_cast<QMenu *>(m_dropDownMenu->Object());
    if (!qmenu && m_dropDownMenu->Object())
        qmenu = m_dropDownMenu->Object()->findChild<QMenu *>();
    if (qmenu) {
        const QFontMetrics fm(qmenu->font());
        int widest = 0;
        // The ampersands mark accelerators and take no room of their own, so they are removed
        // before measuring.
        for (QAction *a : qmenu->actions())
            widest = std::max(widest, fm.horizontalAdvance(QString(a->text()).remove(QLatin1Char('&'))));
        menuWidth += widest;
    }

    int limit = -1;
    for (QScreen *s : QGuiApplication::screens())
        if (s->geometry().contains(QPoint(p.X, p.Y))) {
            limit = s->availableGeometry().x() + s->availableGeometry().width();
            break;
        }
    if (limit < 0) {
        QScreen *s = window() ? window()->screen() : QGuiApplication::primaryScreen();
        limit = s ? s->availableGeometry().width() : 0;
    }
    // Lines up the menu's right edge with the button's. With x = 1850, a button 60 wide, a menu of
    // 146 and a limit of 1920, the menu would end at 1996; it moves to 1764 and ends at 1910.
    if (x + menuWidth > limit)
        x -= menuWidth - Width();
    // Recorded before Popup, because a menu item may free the button and no member may be touched
    // after that.
    m_lastDropDownPos = TPoint(x, y);
    ++m_dropDownCount;
    m_dropDownMenu->SetPopupComponent(this);
    m_dropDownMenu->Popup(x, y);
}

void TLustrelToolButton::dropDownPress()
{
    const qint64 now = tickCount();
    // m_lastDropDown holds the time the menu closed. A press 40 ms later is taken as the one that
    // closed it and is swallowed; the time is then reset to 0, so the next press opens the menu.
    if (m_lastDropDown != 0 && now - m_lastDropDown < 100) {
        // The press that closed the menu does not open it again.
        m_ignoreNextClick = true;
        m_lastDropDown = 0;
    } else {
        // OnDropDown and the menu's items run in between and may free the button
        QPointer<TLustrelToolButton> self(this);
        DoDropDown();
        if (!self)
            return;
        m_ignoreNextClick = true;
        // Read anew because the menu may have stayed open for a long time since now was taken.
        m_lastDropDown = tickCount();
    }
    m_state = bsUp;
    m_hot = false;
    SetDown(!m_down);
    // With tracking off, the release that follows leaves MouseUp at its first test and does not
    // click.
    m_tracking = false;
    Invalidate();
}

void TLustrelToolButton::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    m_toggle = !m_toggle;
    // Just a plain left press opens the menu at once, with the double-click mark ignored. With
    // Ctrl or Shift held, the press takes the ordinary route through MouseDown and MouseUp.
    if (button == mbLeft && m_dropDownMenu && Enabled() &&
        (shift & ~TShiftState(ssDouble)) == TShiftState(ssLeft)) {
        QPointer<TLustrelToolButton> self(this);
        // Skips the flat button's version on purpose of order: the user's handler runs, but
        // neither the pressed state nor tracking is started before the menu opens.
        TGraphicControl::MouseDown(button, shift, X, Y);
        if (self)
            dropDownPress();
        return;
    }
    TLustrelFlatButtonBase::MouseDown(button, shift, X, Y);
}

void TLustrelToolButton::Click()
{
    // Set by dropDownPress to swallow one click; it is cleared here so that the one after it
    // counts.
    if (m_ignoreNextClick) {
        m_ignoreNextClick = false;
        return;
    }
    if (m_dropDownMenu) {
        dropDownPress();
        return;
    }
    TLustrelFlatButtonBase::Click();
}

bool TLustrelToolButton::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        QString text;
        if (ShowHint()) {
            if (!Hint().trimmed().isEmpty())
                text = GetShortHint(Hint());
            else if (!Caption().trimmed().isEmpty())
                text = Caption();
        }
        // An empty text hides a tip that may still be showing from another control. Returning true
        // ends the handling of the event in both cases.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), text, this);
        return true;
    }
    return TLustrelFlatButtonBase::event(e);
}
