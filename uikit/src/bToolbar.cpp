/*
 * Implements a classic tool bar with its buttons on top of Qt, plus a flat, transparent variant
 * that paints gradients behind hot and pressed buttons. The buttons hold state only: a change goes
 * through the bar, which measures and places them in AlignControls and paints them in DrawButton.
 * Their order is not stored but read back from their positions, so layout, group handling, indexes
 * and arrow keys all start from orderedButtons. Keyboard focus stays on the bar itself, while
 * m_keyButton marks the button that keys act on. The code at the end describes bar and buttons to
 * screen readers.
 */
#include "LustrelKit/bToolbar.h"

#include "LustrelKit/LustrelTools.h"
#include "LustrelKit/bAccessible.h"

#include "qlnplatform/ImgList.h"

#include <QFocusEvent>

#include <algorithm>

namespace {
// Shared by buttonSize, which adds it to the width, DrawButton, which keeps it free of image and
// text, and MouseDown, which tests clicks against it. The three must agree, or the arrow drawn and
// the area that opens the menu drift apart.
constexpr int kDropArrowWidth = 12;
}

// ---------------------------------------------------------------------------------------
// TToolButton

TToolButton::TToolButton(TComponent *AOwner) : TGraphicControl(AOwner)
{
    // the button clicks itself on release inside (check and group rules first)
    SetControlStyle(ControlStyle() & ~TControlStyle(csClickEvents));
    SetBounds(Left(), Top(), 23, 22);
}

TToolButton::~TToolButton() = default;

// Null when the parent is not a TToolBar or there is no parent yet, so callers test the result
// before using it.
TToolBar *TToolButton::ToolBar() const { return dynamic_cast<TToolBar *>(Parent()); }

// Common tail of the setters that can alter a button's size: the bar measures and places its
// buttons again, then this one repaints. Without a bar only the repaint happens.
void TToolButton::changed()
{
    if (TToolBar *bar = ToolBar())
        bar->Realign();
    Invalidate();
}

void TToolButton::SetStyle(TToolButtonStyle value)
{
    if (value == m_style)
        return;
    const bool wasSeparator = IsSeparator();
    m_style = value;
    // buttonSize leaves a separator's width alone, so it needs a sensible one at the moment it
    // becomes a separator. Switching between the two separator kinds keeps a width set earlier.
    if (IsSeparator() && !wasSeparator)
        SetWidth(8);
    changed();
}

void TToolButton::SetImageIndex(int value)
{
    if (value == m_imageIndex)
        return;
    m_imageIndex = value;
    changed();
}

// m_down is stored before the neighbours are touched. They are set to false, and that path skips
// the group search, so the calls cannot bounce back and forth.
void TToolButton::SetDown(bool value)
{
    if (value == m_down)
        return;
    m_down = value;
    if (value && m_grouped && m_style == tbsCheck)
        if (TToolBar *bar = ToolBar()) {
            // the other buttons of the group next to it go up
            const auto buttons = bar->orderedButtons();
            auto it = std::find(buttons.begin(), buttons.end(), this);
            // Walks left, then right, and stops at the first button that is not a grouped check
            // button. In a row A B | C D, where | is a separator, pressing B raises A but leaves C
            // and D as they are.
            for (auto l = it; l != buttons.begin();) {
                --l;
                if (!(*l)->m_grouped || (*l)->m_style != tbsCheck)
                    break;
                (*l)->SetDown(false);
            }
            for (auto r = it + 1; r != buttons.end(); ++r) {
                if (!(*r)->m_grouped || (*r)->m_style != tbsCheck)
                    break;
                (*r)->SetDown(false);
            }
        }
    Invalidate();
    QAccessible::State st;
    // Set whether the button went down or up, so it names the state that changed and does not
    // carry the new value.
    st.checked = true;
    kit::notifyAccessibleState(this, st);
}

void TToolButton::SetDropdownMenu(TCustomPopupMenu *value)
{
    if (value == m_dropdownMenu)
        return;
    // Passing null is allowed and just detaches the menu. The free notification is what lets
    // Notification clear the pointer when the menu is destroyed first.
    if (m_dropdownMenu)
        m_dropdownMenu->RemoveFreeNotification(this);
    m_dropdownMenu = value;
    if (value)
        value->FreeNotification(this);
    changed();
}

void TToolButton::Notification(TComponent *AComponent, TOperation Operation)
{
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_dropdownMenu)
        m_dropdownMenu = nullptr;
}

void TToolButton::SetWrap(bool value)
{
    m_wrap = value;
    changed();
}

// Position among the bar's buttons in reading order, hidden ones and separators included, or -1
// outside a bar. It is searched anew on each call and may change after a layout.
int TToolButton::Index() const
{
    TToolBar *bar = ToolBar();
    if (!bar)
        return -1;
    const auto buttons = bar->orderedButtons();
    auto it = std::find(buttons.begin(), buttons.end(), this);
    return it == buttons.end() ? -1 : int(it - buttons.begin());
}

void TToolButton::SetKeyboardFocus(bool value)
{
    if (value == m_keyboardFocus)
        return;
    m_keyboardFocus = value;
    Invalidate();
}

// The check state changes before the inherited Click, so click handlers already see the new Down
// value. Mouse, keyboard and screen reader presses all come through here and thus follow the same
// group rules.
void TToolButton::Click()
{
    if (m_style == tbsCheck) {
        if (m_grouped && m_down && !m_allowAllUp) {
            // a grouped button stays down until another one goes down
        } else {
            SetDown(!m_down);
        }
    }
    TGraphicControl::Click();
}

void TToolButton::CheckMenuDropdown()
{
    if (!m_dropdownMenu)
        return;
    // The menu's corner goes to the bottom left of the button, in screen coordinates.
    const TPoint p = ClientToScreen(TPoint(0, Height()));
    m_dropdownMenu->SetPopupComponent(this);
    m_dropdownMenu->Popup(p.X, p.Y);
}

void TToolButton::Paint()
{
    if (TToolBar *bar = ToolBar())
        bar->DrawButton(*Canvas(), this);
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    TGraphicControl::MouseDown(button, shift, X, Y);
    if (button != mbLeft || !Enabled() || IsSeparator())
        return;
    // On a button 35 wide the arrow part starts at X = 23. m_tracking stays false on this path, so
    // releasing the mouse afterwards does not count as a click as well.
    if (m_style == tbsDropDown && X >= Width() - kDropArrowWidth) {
        // the arrow part opens the menu at once
        m_pressed = true;
        // Repaint draws at once, so the pressed look is on screen before the menu call; a mere
        // Invalidate would wait for the event loop.
        Repaint();
        CheckMenuDropdown();
        m_pressed = false;
        Invalidate();
        return;
    }
    m_tracking = true;
    m_pressed = true;
    Repaint();
}

void TToolButton::MouseMove(TShiftState shift, int X, int Y)
{
    TGraphicControl::MouseMove(shift, X, Y);
    if (!m_tracking)
        return;
    // While the button is held, dragging off it lifts it and dragging back presses it again.
    // MouseUp reads m_pressed, so releasing outside cancels the click.
    const bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
    if (inside != m_pressed) {
        m_pressed = inside;
        Invalidate();
    }
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    // Has to be worked out before the two flags are cleared below. Click itself comes last, so its
    // handlers find the button already released.
    const bool click = m_tracking && button == mbLeft && m_pressed;
    m_tracking = false;
    m_pressed = false;
    Invalidate();
    // TControl's own click comes with csClickEvents; the button decides here instead
    TGraphicControl::MouseUp(button, shift, X, Y);
    if (click)
        Click();
}

// Qt sends this event in place of the second press of a fast pair, so it is passed on as an
// ordinary press.
void TToolButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    // a double click is two presses for a tool button
    mousePressEvent(e);
}

void TToolButton::MouseEnter()
{
    TGraphicControl::MouseEnter();
    if (!IsSeparator() && Enabled()) {
        m_hot = true;
        Invalidate();
    }
}

void TToolButton::MouseLeave()
{
    TGraphicControl::MouseLeave();
    // Enabled is not asked here, unlike in MouseEnter: a button disabled under the mouse must
    // still lose its hot look.
    if (m_hot) {
        m_hot = false;
        Invalidate();
    }
}

void TToolButton::TextChanged()
{
    TGraphicControl::TextChanged();
    changed();
}

// ---------------------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(Left(), Top(), 150, 29);
    SetAlign(alTop);
    SetTabStop(true);
    // Tab reaches the bar, but a mouse click does not take the focus away from the control being
    // edited.
    setFocusPolicy(Qt::TabFocus);
    updateBackground();
}

TToolBar::~TToolBar() = default;

void TToolBar::updateBackground()
{
    if (m_transparent)
        setAutoFillBackground(false);
    else
        TCustomControl::updateBackground();
}

// Sorts by Top, then by Left, which is reading order because AlignControls gives the buttons of a
// row the same Top. Buttons at equal positions keep their order in Controls. The result is a
// snapshot, so callers may move buttons while looping over it.
std::vector<TToolButton *> TToolBar::orderedButtons() const
{
    std::vector<TToolButton *> out;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto *b = dynamic_cast<TToolButton *>(Controls(i)))
            out.push_back(b);
    std::stable_sort(out.begin(), out.end(), [](TToolButton *a, TToolButton *b) {
        return a->Top() != b->Top() ? a->Top() < b->Top() : a->Left() < b->Left();
    });
    return out;
}

int TToolBar::ButtonCount() const { return int(orderedButtons().size()); }

TToolButton *TToolBar::Buttons(int index) const
{
    const auto b = orderedButtons();
    // An index out of range gives null. Each call builds and sorts the list again, so a loop over
    // many buttons is cheaper with orderedButtons.
    return index >= 0 && index < int(b.size()) ? b[size_t(index)] : nullptr;
}

void TToolBar::SetButtonWidth(int value)
{
    m_buttonWidth = value;
    Realign();
}

void TToolBar::SetButtonHeight(int value)
{
    m_buttonHeight = value;
    Realign();
}

void TToolBar::SetFlat(bool value)
{
    m_flat = value;
    Invalidate();
    for (auto *b : orderedButtons())
        b->Invalidate();
}

void TToolBar::SetTransparent(bool value)
{
    m_transparent = value;
    updateBackground();
    Invalidate();
}

void TToolBar::SetEdgeBorders(TEdgeBorders value)
{
    m_edgeBorders = value;
    Realign();
    Invalidate();
}

void TToolBar::SetShowCaptions(bool value)
{
    m_showCaptions = value;
    Realign();
}

void TToolBar::SetList(bool value)
{
    m_list = value;
    Realign();
}

void TToolBar::SetWrapable(bool value)
{
    m_wrapable = value;
    Realign();
}

void TToolBar::SetIndent(int value)
{
    m_indent = value;
    Realign();
}

void TToolBar::SetImages(TCustomImageList *value)
{
    if (m_images)
        RemoveFreeNotification(m_images);
    m_images = value;
    if (value)
        FreeNotification(value);
    Realign();
    Invalidate();
}

// Needs no Realign, since buttonSize measures m_images alone; hot images do not influence the size
// of a button.
void TToolBar::SetHotImages(TCustomImageList *value)
{
    if (m_hotImages)
        RemoveFreeNotification(m_hotImages);
    m_hotImages = value;
    if (value)
        FreeNotification(value);
}

void TToolBar::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == m_images) {
        m_images = nullptr;
        Realign();
    }
    if (AComponent == m_hotImages)
        m_hotImages = nullptr;
    // The pointer is cleared directly and not through setKeyButton, which would call methods on a
    // button that is already being destroyed.
    if (m_keyButton && AComponent == static_cast<TComponent *>(m_keyButton))
        m_keyButton = nullptr;
}

// The size a button gets from AlignControls. A separator keeps its own width; others start from
// the bar's button size and are measured only if captions show or the button sizes itself.
QSize TToolBar::buttonSize(const TToolButton *b) const
{
    if (b->IsSeparator())
        return QSize(b->Width(), m_buttonHeight);
    int w = m_buttonWidth;
    int h = m_buttonHeight;
    if (m_showCaptions || b->AutoSize()) {
        const QFontMetrics fm(Font()->ToQFont());
        const int img = m_images && m_images->Width() > 0 ? m_images->Width() : 0;
        const int text = m_showCaptions ? fm.horizontalAdvance(kit::stripAccelerator(b->Caption())) : 0;
        // With an image of 16 and a text of 30, list mode gives 16 + 4 + 30 + 8 = 58, image beside
        // text; otherwise they are stacked and the wider one counts, 30 + 8 = 38. The 4 is the gap
        // DrawButton leaves between them, the 8 is margin.
        if (m_list)
            w = img + (text ? text + (img ? 4 : 0) : 0) + 8;
        else
            w = std::max(img, text) + 8;
        // The bar's button width is a minimum for ordinary buttons, while an AutoSize button may
        // become narrower than that.
        if (!b->AutoSize())
            w = std::max(w, m_buttonWidth);
        // Stacked image and text need height for both: image 16 and font height 13 give 16 + 2 +
        // 13 + 6 = 37, if that exceeds the bar's button height.
        if (m_showCaptions && !m_list)
            h = std::max(h, (img ? img + 2 : 0) + fm.height() + 6);
    }
    if (b->Style() == tbsDropDown)
        w += kDropArrowWidth;
    return QSize(w, h);
}

void TToolBar::AlignControls(TControl *AControl, TRect &Rect)
{
    // the buttons in their order, in rows that wrap at the client width
    TCustomControl::AlignControls(AControl, Rect);
    const TRect client = ClientRect();
    // Each border is two lines thick in Paint, so the buttons start 2 pixels further in where one
    // is shown.
    const int top0 = (m_edgeBorders & ebTop) ? 2 : 0;
    const int left0 = m_indent + ((m_edgeBorders & ebLeft) ? 2 : 0);
    int x = left0, y = top0, rowH = 0;
    for (TToolButton *b : orderedButtons()) {
        if (!b->Visible())
            continue;
        const QSize s = buttonSize(b);
        // The test x > left0 keeps a button wider than the bar from wrapping when it is already
        // first in its row, which would leave an empty row. With a client width of 150 and buttons
        // of 40, three fit; the fourth would end at 160 and starts a new row.
        if (m_wrapable && x > left0 && x + s.width() > client.Right) {
            x = left0;
            y += rowH;
            rowH = 0;
        }
        b->SetBounds(x, y, s.width(), s.height());
        x += s.width();
        rowH = std::max(rowH, s.height());
        // A forced break after this button, independent of m_wrapable. On the last button it adds
        // no empty row, because rowH is 0 again when the height is summed up.
        if (b->Wrap()) {
            x = left0;
            y += rowH;
            rowH = 0;
        }
    }
    // Two rows of 22 with top and bottom borders give 2 + 22 + 22 + 2 = 48. CanAutoSize hands this
    // on as the bar's height, so it is only as fresh as the last layout.
    m_layoutHeight = y + rowH + ((m_edgeBorders & ebBottom) ? 2 : 0);
}

bool TToolBar::CanAutoSize(int &newWidth, int &newHeight)
{
    (void)newWidth;
    // Before the first layout there is nothing to offer and the proposed height stands. The width
    // is left to the caller.
    if (m_layoutHeight > 0)
        newHeight = m_layoutHeight;
    return true;
}

TCustomDrawState TToolBar::buttonState(const TToolButton *b) const
{
    TCustomDrawState s;
    if (b->Hot())
        s |= cdsHot;
    if (b->Pressed())
        s |= cdsSelected;
    if (b->Down())
        s |= cdsChecked;
    if (!b->Enabled())
        s |= cdsDisabled | cdsGrayed;
    if (b->KeyboardFocus())
        s |= cdsFocused;
    return s;
}

bool TToolBar::IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage)
{
    if (target != dtItem)
        return false;
    // Before painting either event is reason enough to call CustomDrawButton, at later stages only
    // the advanced one, because the simple event is not raised there.
    if (stage == cdPrePaint)
        return OnCustomDrawButton || OnAdvancedCustomDrawButton;
    return bool(OnAdvancedCustomDrawButton);
}

bool TToolBar::CustomDrawButton(TToolButton *button, TCustomDrawState state, TCustomDrawStage stage,
                                TTBCustomDrawFlags &flags)
{
    // Both handlers share def. The advanced one runs second, so it sees the simple one's answer
    // and has the last word.
    bool def = true;
    if (stage == cdPrePaint && OnCustomDrawButton)
        OnCustomDrawButton(this, button, state, def);
    if (OnAdvancedCustomDrawButton)
        OnAdvancedCustomDrawButton(this, button, state, stage, flags, def);
    return def;
}

// Called from the button's Paint with the button's own canvas, so coordinates start at the
// button's top left corner. A false result at the pre-paint stage ends the drawing here,
// post-paint stage included. The flags filled in at pre-paint steer the drawing below and are
// handed on to post-paint.
void TToolBar::DrawButton(TCanvas &c, TToolButton *b)
{
    const TCustomDrawState state = buttonState(b);
    TTBCustomDrawFlags flags;
    const TRect r(0, 0, b->Width(), b->Height());
    c.Font()->Assign(*Font());
    if (IsCustomDrawn(dtItem, cdPrePaint) && !CustomDrawButton(b, state, cdPrePaint, flags))
        return;

    if (b->IsSeparator()) {
        // A plain separator on a bar that is not flat stays an empty gap; the etched line appears
        // for dividers, or on a flat bar.
        if (b->Style() == tbsDivider || m_flat) {
            const int x = r.Width() / 2 - 1;
            c.Pen()->SetColor(clBtnShadow);
            c.MoveTo(x, r.Top + 2);
            c.LineTo(x, r.Bottom - 2);
            c.Pen()->SetColor(clBtnHighlight);
            c.MoveTo(x + 1, r.Top + 2);
            c.LineTo(x + 1, r.Bottom - 2);
        }
    } else {
        const bool sunken = (state & cdsSelected) || (state & cdsChecked);
        // A flat bar shows edges only around hot, pressed or checked buttons. Light and dark sides
        // swap when the button is pressed or checked, which makes it look sunken.
        const bool edges = !(flags & tbNoEdges) && (!m_flat || (state & (cdsHot | cdsSelected | cdsChecked)));
        if (edges) {
            c.Pen()->SetColor(sunken ? clBtnShadow : clBtnHighlight);
            c.Polyline({TPoint(0, r.Bottom - 1), TPoint(0, 0), TPoint(r.Right, 0)});
            c.Pen()->SetColor(sunken ? clBtnHighlight : clBtnShadow);
            c.Polyline({TPoint(0, r.Bottom - 1), TPoint(r.Right - 1, r.Bottom - 1), TPoint(r.Right - 1, -1)});
        }
        // Only a pressed button shifts its content by a pixel; one that is merely checked looks
        // sunken but does not shift.
        const int off = (state & cdsSelected) && !(flags & tbNoOffset) ? 1 : 0;
        const int arrow = b->Style() == tbsDropDown ? kDropArrowWidth : 0;
        TRect face(r.Left, r.Top, r.Right - arrow, r.Bottom);
        TCustomImageList *il = (state & cdsHot) && m_hotImages ? m_hotImages : m_images;
        // An index outside the list, negative ones included, means no image, and the text is then
        // centred alone.
        const bool hasImage = il && il->Width() > 0 && b->ImageIndex() >= 0 && b->ImageIndex() < il->Count();
        const QString caption = m_showCaptions ? b->Caption() : QString();
        const int imgW = hasImage ? il->Width() : 0, imgH = hasImage ? il->Height() : 0;
        const int th = caption.isEmpty() ? 0 : c.TextHeight(caption);
        const int tw = caption.isEmpty() ? 0 : c.TextWidth(kit::stripAccelerator(caption));
        c.Brush()->SetStyle(bsClear);
        if (!b->Enabled())
            c.Font()->SetColor(clGrayText);
        if (m_list) {
            // Image and text are centred as one block. For image 16 and text 30 the block is 50
            // wide, so in a face of 58 it starts at 4, half the margin added by buttonSize.
            const int total = imgW + (tw ? tw + (imgW ? 4 : 0) : 0);
            int x = face.Left + (face.Width() - total) / 2 + off;
            if (hasImage)
                il->Draw(&c, x, face.Top + (face.Height() - imgH) / 2 + off, b->ImageIndex(), b->Enabled());
            x += imgW + (imgW ? 4 : 0);
            if (tw) {
                TRect tr(x, face.Top + off, face.Right, face.Bottom + off);
                c.DrawText(caption, tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
            }
        } else {
            const int total = imgH + (th ? th + (imgH ? 2 : 0) : 0);
            int y = face.Top + (face.Height() - total) / 2 + off;
            if (hasImage)
                il->Draw(&c, face.Left + (face.Width() - imgW) / 2 + off, y, b->ImageIndex(), b->Enabled());
            y += imgH + (imgH ? 2 : 0);
            if (th) {
                TRect tr(face.Left + off, y, face.Right + off, y + th);
                c.DrawText(caption, tr, DT_SINGLELINE | DT_CENTER | DT_END_ELLIPSIS);
            }
        }
        if (arrow) {
            // Centres a triangle 5 wide and 3 high in the arrow part. On a button 35 wide and 22
            // high, not pressed, x is 35 - 12 + 3 = 26 and y is 9.
            const int x = r.Right - arrow + (arrow - 5) / 2 + off;
            const int y = r.Top + (r.Height() - 3) / 2 + off;
            c.Pen()->SetColor(b->Enabled() ? clBlack : clGrayText);
            c.Brush()->SetStyle(bsSolid);
            c.Brush()->SetColor(b->Enabled() ? clBlack : clGrayText);
            const TPoint tri[3] = {TPoint(x, y), TPoint(x + 4, y), TPoint(x + 2, y + 2)};
            c.Polygon(tri, 3);
        }
        if (state & cdsFocused)
            kit::drawKeyboardFocus(c, r);
    }
    if (IsCustomDrawn(dtItem, cdPostPaint))
        CustomDrawButton(b, state, cdPostPaint, flags);
}

void TToolBar::Paint()
{
    TCanvas &c = *Canvas();
    const TRect r = ClientRect();
    if (!m_transparent) {
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(Color());
        c.FillRect(r);
    }
    auto edge = [&](int x0, int y0, int x1, int y1, TColor col) {
        c.Pen()->SetColor(col);
        c.MoveTo(x0, y0);
        c.LineTo(x1, y1);
    };
    if (m_edgeBorders & ebTop) {
        edge(0, 0, r.Right, 0, clBtnShadow);
        edge(0, 1, r.Right, 1, clBtnHighlight);
    }
    if (m_edgeBorders & ebBottom) {
        edge(0, r.Bottom - 2, r.Right, r.Bottom - 2, clBtnShadow);
        edge(0, r.Bottom - 1, r.Right, r.Bottom - 1, clBtnHighlight);
    }
    // Left and right borders are drawn after top and bottom, so they win where the lines cross in
    // the corners.
    if (m_edgeBorders & ebLeft) {
        edge(0, 0, 0, r.Bottom, clBtnShadow);
        edge(1, 0, 1, r.Bottom, clBtnHighlight);
    }
    if (m_edgeBorders & ebRight) {
        edge(r.Right - 2, 0, r.Right - 2, r.Bottom, clBtnShadow);
        edge(r.Right - 1, 0, r.Right - 1, r.Bottom, clBtnHighlight);
    }
}

// The buttons the keyboard can stop at, in reading order: hidden, disabled and separator buttons
// are left out.
std::vector<TToolButton *> TToolBar::keyButtons() const
{
    std::vector<TToolButton *> out;
    for (TToolButton *b : orderedButtons())
        if (b->Visible() && b->Enabled() && !b->IsSeparator())
            out.push_back(b);
    return out;
}

// The single place where the key button is switched while both buttons are alive. The old one
// gives up its free notification and focus mark before the new one gets them, so at most one
// button is marked. Null just clears the mark.
void TToolBar::setKeyButton(TToolButton *button)
{
    if (button == m_keyButton)
        return;
    if (m_keyButton) {
        m_keyButton->RemoveFreeNotification(this);
        m_keyButton->SetKeyboardFocus(false);
    }
    m_keyButton = button;
    if (m_keyButton) {
        m_keyButton->FreeNotification(this);
        m_keyButton->SetKeyboardFocus(true);
        // Qt's focus never leaves the bar, so a screen reader has to be told explicitly which
        // button is meant.
        if (QAccessible::isActive()) {
            QAccessibleEvent e(m_keyButton, QAccessible::Focus);
            QAccessible::updateAccessibility(&e);
        }
    }
}

void TToolBar::focusInEvent(QFocusEvent *e)
{
    TCustomControl::focusInEvent(e);
    const auto buttons = keyButtons();
    // Entering with Shift+Tab starts at the last button, any other way at the first.
    if (!m_keyButton && !buttons.empty())
        setKeyButton(e->reason() == Qt::BacktabFocusReason ? buttons.back() : buttons.front());
}

void TToolBar::focusOutEvent(QFocusEvent *e)
{
    TCustomControl::focusOutEvent(e);
    setKeyButton(nullptr);
}

void TToolBar::KeyDown(quint16 &key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    // The inherited handling may have used the key and set it to 0. The branches below do the
    // same, and keys not used here keep their value.
    if (key == 0)
        return;
    const auto buttons = keyButtons();
    if (buttons.empty())
        return;
    // Gives end() if there is no key button or it can no longer be reached. The next key then goes
    // to the first button and the previous key to the last, the same places where stepping wraps
    // round.
    auto it = std::find(buttons.begin(), buttons.end(), m_keyButton);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const quint16 next = rtl ? VK_LEFT : VK_RIGHT, prev = rtl ? VK_RIGHT : VK_LEFT;
    if (key == next) {
        setKeyButton(it == buttons.end() || it + 1 == buttons.end() ? buttons.front() : *(it + 1));
        key = 0;
    } else if (key == prev) {
        setKeyButton(it == buttons.end() || it == buttons.begin() ? buttons.back() : *(it - 1));
        key = 0;
    } else if (key == VK_HOME) {
        setKeyButton(buttons.front());
        key = 0;
    } else if (key == VK_END) {
        setKeyButton(buttons.back());
        key = 0;
    } else if ((key == VK_SPACE || key == VK_RETURN) && m_keyButton) {
        key = 0;
        m_keyButton->Click();
    } else if (key == VK_DOWN && m_keyButton && m_keyButton->DropdownMenu()) {
        key = 0;
        m_keyButton->CheckMenuDropdown();
    }
}

// ---------------------------------------------------------------------------------------
// TLustrelToolbar

TLustrelToolbar::TLustrelToolbar(TComponent *AOwner) : TToolBar(AOwner)
{
    SetTransparent(true);
    SetFlat(true);
    SetEdgeBorders(TEdgeBorders());
    SetHeight(26);
}

TLustrelToolbar::~TLustrelToolbar() = default;

bool TLustrelToolbar::IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage)
{
    // every item at the pre-paint stage; the events may want more
    if (target == dtItem && stage == cdPrePaint)
        return true;
    return TToolBar::IsCustomDrawn(target, stage);
}

bool TLustrelToolbar::CustomDrawButton(TToolButton *button, TCustomDrawState state, TCustomDrawStage stage,
                                       TTBCustomDrawFlags &flags)
{
    // Runs before image and text are drawn, so the fill lies behind them. A checked button that is
    // neither hot nor pressed gets no fill and keeps the sunken edges of TToolBar.
    if (stage == cdPrePaint && !button->IsSeparator() && (state & (cdsHot | cdsSelected))) {
        TCanvas &c = *button->Canvas();
        const TRect r(0, 0, button->Width(), button->Height());
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(TColor(0xABA397));
        c.FillRect(r);
        // The gradient covers the lower half of the button. At height 22 it starts at 11, or at 13
        // with captions beside the images.
        int mid = r.Height() / 2;
        if (ShowCaptions() && List())
            mid += 2;
        const TRect lower(r.Left, r.Top + mid, r.Right, r.Bottom);
        FillGradientX(&c, lower, std::max(1, lower.Height()), TColor(0x968C7F), TColor(0xABA397), gdVertical);
        // The filled area replaces the edges, so DrawButton leaves them out for this button.
        flags |= tbNoEdges;
    }
    return TToolBar::CustomDrawButton(button, state, stage, flags);
}

// Setting true only records the flag. Setting false makes the buttons and then the bar fit their
// content, again on each such call.
void TLustrelToolbar::SetLockResize(bool value)
{
    m_lockResize = value;
    if (value)
        return;
    // Layout is held back while the loop fetches buttons by position, so that they do not move
    // between two calls of Buttons.
    DisableAlign();
    for (int i = 0; i < ButtonCount(); ++i)
        Buttons(i)->SetAutoSize(true);
    EnableAlign();
    // Has to come before AdjustSize, so that CanAutoSize finds the height of the new layout.
    Realign();
    SetAutoSize(true);
    AdjustSize();
}

namespace {
kit::AccessibleInfo barInfo()
{
    kit::AccessibleInfo info;
    info.role = QAccessible::ToolBar;
    info.captionIsName = false;
    return info;
}
kit::AccessibleInfo buttonInfo()
{
    kit::AccessibleInfo info;
    info.role = QAccessible::Button;
    info.actionName = QAccessibleActionInterface::pressAction();
    // The casts in these functions rely on the registration at the end of the file, which ties
    // this description to TToolButton. Pressing a separator does nothing.
    info.action = [](TControl *c) {
        auto *b = static_cast<TToolButton *>(c);
        if (!b->IsSeparator())
            b->Click();
    };
    info.state = [](TControl *c, QAccessible::State &s) {
        auto *b = static_cast<TToolButton *>(c);
        if (b->Style() == tbsCheck) {
            s.checkable = true;
            s.checked = b->Down();
        }
        s.pressed = b->Pressed();
        s.hotTracked = b->Hot();
        s.hasPopup = b->DropdownMenu() != nullptr;
    };
    info.name = [](TControl *c) {
        // a button without a caption is named by its hint
        const QString n = kit::stripAccelerator(c->Caption()).trimmed();
        return n.isEmpty() ? c->Hint().trimmed() : n;
    };
    return info;
}
} // namespace

KIT_ACCESSIBLE(TToolBar, barInfo());
KIT_ACCESSIBLE(TToolButton, buttonInfo());
