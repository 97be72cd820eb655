/*
 * Implements a panel that lines up its child controls in one row or one column, with optional
 * dotted dividers between them and an etched line along its bottom. The direction follows from
 * shape and alignment, and layout, painting and arrow keys use the same client area and direction.
 * A bounds change first derives the square button size, then lays out the children, whose order
 * comes from their positions. The panel keeps the Qt focus itself and marks one button as the
 * target of the keys. It also hands its image list to its tool buttons and withdraws it when the
 * list goes away.
 */
#include "LustrelKit/bToolbarEx.h"

#include "LustrelKit/LustrelTools.h"
#include "LustrelKit/bAccessible.h"
#include "LustrelKit/bButtons.h"

#include "qlnplatform/ImgList.h"

#include <QFocusEvent>

#include <algorithm>

// ---------------------------------------------------------------------------------------
// TLustrelToolbarExDivider

TLustrelToolbarExDivider::TLustrelToolbarExDivider(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetBounds(Left(), Top(), 8, 22);
}

TLustrelToolbarExDivider::~TLustrelToolbarExDivider() = default;

void TLustrelToolbarExDivider::SetSpacer(bool value)
{
    if (value == m_spacer)
        return;
    m_spacer = value;
    Invalidate();
}

// A spacer draws nothing but still takes up its width in the row. Otherwise two dotted lines are
// drawn, the dark one a pixel to the left of and above the light one, which looks engraved.
void TLustrelToolbarExDivider::Paint()
{
    if (m_spacer)
        return;
    TCanvas &c = *Canvas();
    const TRect client = ClientRect();
    TRect r(0, 0, 2, client.Height());
    RectCenter(r, client);
    c.Brush()->SetStyle(bsClear);
    c.Pen()->SetColor(TColor(0xE6E6E6));
    DottedVLine(&c, r.Left + 1, r.Top + 3, r.Bottom - 1, 3);
    c.Pen()->SetColor(clBlack);
    DottedVLine(&c, r.Left, r.Top + 2, r.Bottom - 2, 3);
}

// ---------------------------------------------------------------------------------------
// TLustrelToolbarEx

TLustrelToolbarEx::TLustrelToolbarEx(TComponent *AOwner) : TCustomControl(AOwner)
{
    // The panel lets what lies under it show through, so it must not be treated as opaque;
    // updateBackground keeps Qt from filling it too.
    SetControlStyle((ControlStyle() | csAcceptsControls) & ~TControlStyle(csOpaque));
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(Left(), Top(), 200, 33);
    // Gives 33 - 6 = 27 for the starting height.
    m_buttonWidth = Height() - 6;
    SetAlign(alTop);
    // reachable by Tab for the keyboard; a click on a button leaves the focus where it was
    SetTabStop(true);
    setFocusPolicy(Qt::TabFocus);
    updateBackground();
}

TLustrelToolbarEx::~TLustrelToolbarEx() = default;

void TLustrelToolbarEx::updateBackground() { setAutoFillBackground(false); }

void TLustrelToolbarEx::SetPadding(int value)
{
    if (value == m_padding)
        return;
    m_padding = value;
    Realign();
    Invalidate();
}

// With automatic sizing on, the value lasts only until the next SetBounds, which derives it again
// from the panel's size. With it off, AlignControls does not apply it to the buttons.
void TLustrelToolbarEx::SetButtonWidth(int value)
{
    if (value == m_buttonWidth)
        return;
    m_buttonWidth = value;
    Realign();
}

void TLustrelToolbarEx::SetButtonAutoSize(bool value)
{
    if (value == m_buttonAutoSize)
        return;
    m_buttonAutoSize = value;
    if (value)
        Realign();
}

void TLustrelToolbarEx::SetDividerWidth(int value)
{
    if (value == m_dividerWidth)
        return;
    m_dividerWidth = value;
    Realign();
}

void TLustrelToolbarEx::SetShowDivider(bool value)
{
    if (value == m_showDivider)
        return;
    m_showDivider = value;
    Realign();
    Invalidate();
}

void TLustrelToolbarEx::SetImages(TCustomImageList *value)
{
    if (m_images == value)
        return;
    if (m_images)
        m_images->RemoveFreeNotification(this);
    m_images = value;
    if (m_images)
        m_images->FreeNotification(this);
    // The buttons get a pointer to the list's images, or null when there is no list. The loop
    // reaches the tool buttons that are children at this moment.
    const std::vector<QImage> *list = m_images ? m_images->Images() : nullptr;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto *b = dynamic_cast<TLustrelToolButton *>(Controls(i)))
            b->SetImages(list);
}

void TLustrelToolbarEx::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == m_images) {
        // The buttons were given a pointer to this list's images, so they are reset while the list
        // is being removed.
        m_images = nullptr;
        for (int i = 0; i < ControlCount(); ++i)
            if (auto *b = dynamic_cast<TLustrelToolButton *>(Controls(i)))
                b->SetImages(nullptr);
    }
    // Cleared directly, because setKeyButton would still call methods on the button being
    // destroyed.
    if (m_keyButton && AComponent == static_cast<TComponent *>(m_keyButton))
        m_keyButton = nullptr;
}

bool TLustrelToolbarEx::IsHorizontal() const
{
    // A square panel counts as horizontal, and so does one aligned to top or bottom even while it
    // is narrower than high.
    return Width() >= Height() || Align() == alTop || Align() == alBottom;
}

// The area for the children. A panel of 200 by 33 with padding 3 gives 3, 3, 197, 30; the bottom
// line takes another 2, so the area then ends at 28.
TRect TLustrelToolbarEx::toolClientRect() const
{
    TRect r(m_padding, m_padding, Width() - m_padding, Height() - m_padding);
    if (m_showDivider)
        r.Bottom -= 2;
    return r;
}

void TLustrelToolbarEx::AdjustClientRect(TRect &Rect) { Rect = toolClientRect(); }

void TLustrelToolbarEx::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Direction and size come from the arguments, since Width and Height still hold the old values
    // here. It is done before the inherited call so that a layout started from there already uses
    // the new width. Height 33 with a border of 3 gives buttons of 27.
    if (m_buttonAutoSize) {
        // square buttons: as wide as the panel is high (or as high as it is wide)
        const bool horizontal = AWidth >= AHeight || Align() == alTop || Align() == alBottom;
        m_buttonWidth = (horizontal ? AHeight : AWidth) - 2 * m_borderWidth;
    }
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    Realign();
}

// Places the visible children without the inherited layout. It first sets the size along the row
// for tool buttons and dividers, then sorts by position, then puts the controls one after another.
// Other kinds of control keep their own length.
void TLustrelToolbarEx::AlignControls(TControl *AControl, TRect &Rect)
{
    const bool horizontal = IsHorizontal();
    if (m_buttonAutoSize) {
        for (int i = 0; i < ControlCount(); ++i) {
            TControl *c = Controls(i);
            if (!c->Visible())
                continue;
            const bool button = dynamic_cast<TLustrelToolButton *>(c) != nullptr;
            const bool divider = dynamic_cast<TLustrelToolbarExDivider *>(c) != nullptr;
            if (!button && !divider)
                continue;
            const int size = button ? m_buttonWidth : m_dividerWidth;
            if (horizontal)
                c->SetWidth(size);
            else
                c->SetHeight(size);
        }
    }
    Rect = toolClientRect();

    // the control that asked first, the others by position
    std::vector<TControl *> list;
    if (AControl && AControl->Parent() == this && AControl->Visible())
        list.push_back(AControl);
    for (int i = 0; i < ControlCount(); ++i) {
        TControl *c = Controls(i);
        if (c == AControl || !c->Visible())
            continue;
        // Inserts before the first control lying further along, so the list stays sorted and equal
        // positions keep their order. AControl is already listed, so on a tie it stays in front,
        // and a control moved onto another's place goes before it.
        auto it = std::find_if(list.begin(), list.end(), [&](TControl *listed) {
            return horizontal ? listed->Left() > c->Left() : listed->Top() > c->Top();
        });
        list.insert(it, c);
    }

    // Controls follow each other with a gap of 2. Starting at 3, a button of 27 and a divider of 8
    // put the next control at 3 + 29 + 10 = 42. Across the row they fill the area, limited to 0
    // when the padding leaves no room.
    int edge = horizontal ? Rect.Left : Rect.Top;
    for (TControl *c : list) {
        if (horizontal) {
            c->SetBounds(edge, Rect.Top, c->Width(), std::max(0, Rect.Height()));
            edge += c->Width() + 2;
        } else {
            c->SetBounds(Rect.Left, edge, std::max(0, Rect.Width()), c->Height());
            edge += c->Height() + 2;
        }
    }
}

void TLustrelToolbarEx::Paint()
{
    // the window under the panel already shows: the panel draws no background of its own
    if (!m_showDivider)
        return;
    TCanvas &c = *Canvas();
    const int W = Width(), H = Height();
    // These two lines occupy the bottom 2 pixels that toolClientRect keeps free of children.
    c.Pen()->SetColor(TColor(0x858585));
    c.MoveTo(0, H - 2);
    c.LineTo(W, H - 2);
    c.Pen()->SetColor(TColor(0xC4C4C4));
    c.MoveTo(0, H - 1);
    c.LineTo(W, H - 1);
}

// ---------------------------------------------------------------------------------------
// Keyboard

std::vector<TLustrelFlatButtonBase *> TLustrelToolbarEx::keyButtons() const
{
    std::vector<TLustrelFlatButtonBase *> out;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto *b = dynamic_cast<TLustrelFlatButtonBase *>(Controls(i)))
            if (b->Visible() && b->Enabled())
                out.push_back(b);
    const bool horizontal = IsHorizontal();
    std::stable_sort(out.begin(), out.end(), [&](TControl *a, TControl *b) {
        return horizontal ? a->Left() < b->Left() : a->Top() < b->Top();
    });
    return out;
}

// Takes mark and free notification from the old button before giving them to the new one, so two
// buttons are not marked at once. Null clears the mark, as happens when the panel loses focus.
void TLustrelToolbarEx::setKeyButton(TLustrelFlatButtonBase *button)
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
        // the reader follows the keyboard onto the button
        if (QAccessible::isActive()) {
            QAccessibleEvent e(m_keyButton, QAccessible::Focus);
            QAccessible::updateAccessibility(&e);
        }
    }
}

void TLustrelToolbarEx::focusInEvent(QFocusEvent *e)
{
    TCustomControl::focusInEvent(e);
    const auto buttons = keyButtons();
    // Shift+Tab enters at the last button, other ways of getting the focus at the first.
    if (!m_keyButton && !buttons.empty())
        setKeyButton(e->reason() == Qt::BacktabFocusReason ? buttons.back() : buttons.front());
}

void TLustrelToolbarEx::focusOutEvent(QFocusEvent *e)
{
    TCustomControl::focusOutEvent(e);
    setKeyButton(nullptr);
}

void TLustrelToolbarEx::KeyDown(quint16 &key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    if (key == 0)
        return;
    const auto buttons = keyButtons();
    if (buttons.empty())
        return;
    // With no key button, or one that is hidden or disabled by now, this is end(), and stepping
    // begins at the first or last button.
    auto it = std::find(buttons.begin(), buttons.end(), m_keyButton);
    const bool horizontal = IsHorizontal();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a row the arrow keys follow the reading direction, so they swap in a right-to-left
    // layout; in a column Up and Down are used and the layout direction does not matter.
    const quint16 next = horizontal ? (rtl ? VK_LEFT : VK_RIGHT) : VK_DOWN;
    const quint16 prev = horizontal ? (rtl ? VK_RIGHT : VK_LEFT) : VK_UP;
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
    } else if (key == VK_DOWN && horizontal && m_keyButton) {
        // a button with a menu opens it
        if (auto *tb = dynamic_cast<TLustrelToolButton *>(m_keyButton); tb && tb->DropDownMenu()) {
            key = 0;
            tb->Click();
        }
    }
}

namespace {
kit::AccessibleInfo toolbarInfo()
{
    kit::AccessibleInfo info;
    info.role = QAccessible::ToolBar;
    info.captionIsName = false;
    return info;
}
kit::AccessibleInfo dividerInfo()
{
    // Dividers and spacers alike are reported as separators, and their caption is not used as a
    // name.
    kit::AccessibleInfo info;
    info.role = QAccessible::Separator;
    info.captionIsName = false;
    return info;
}
} // namespace

KIT_ACCESSIBLE(TLustrelToolbarEx, toolbarInfo());
KIT_ACCESSIBLE(TLustrelToolbarExDivider, dividerInfo());
