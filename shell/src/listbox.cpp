/*
 * Keeps strings with their objects and draws them as rows under a scroll position and one
 * selection. Mouse and keys work out an index and pass it to select, which goes on through
 * SetItemIndex, makeVisible and SetTopIndex to the scroll bar; its valueChanged signal writes
 * m_topIndex back. A change to the number of items or the row height must be followed by
 * updateScrollBar, which keeps the top row in range. Invalidate then leads to Paint, which calls
 * DrawItem for the rows in view.
 */
#include "listbox.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

TListBox::TListBox(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetTabStop(true);
    SetColor(clWindow);
    setFocusPolicy(Qt::StrongFocus);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->hide();
    // The signal comes for the user's dragging and for setValue calls in this class alike, so this
    // is where both meet.
    QObject::connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        m_topIndex = v;
        Invalidate();
    });
    // Set last, because the resizing it may bring uses m_scroll.
    SetBounds(0, 0, 121, 97);
}

TListBox::~TListBox() = default;

QString TListBox::Items(int index) const
{
    return index >= 0 && index < Count() ? m_items[index].text : QString();
}

TObject *TListBox::Objects(int index) const
{
    return index >= 0 && index < Count() ? m_items[index].object : nullptr;
}

int TListBox::AddItem(const QString &item, TObject *object)
{
    int at = Count();
    if (m_sorted) {
        // The binary search relies on the order SetSorted established and uses the same
        // comparison. An equal string goes behind those present: adding "BETA" to "Alpha", "beta"
        // gives place 2.
        at = int(std::upper_bound(m_items.begin(), m_items.end(), item,
                                  [](const QString &s, const Item &i) {
                                      return s.compare(i.text, Qt::CaseInsensitive) < 0;
                                  }) -
                 m_items.begin());
    }
    m_items.insert(at, Item{item, object});
    // Keeps the same item selected when the new one goes in before it: with item 1 selected, an
    // insertion at 1 makes it 2. No selection, -1, stays as it is.
    if (m_itemIndex >= at)
        ++m_itemIndex;
    updateScrollBar();
    Invalidate();
    return at;
}

void TListBox::Clear()
{
    // The selection and the top row are reset before updateScrollBar, which reads m_topIndex.
    // Click is not raised.
    m_items.clear();
    m_itemIndex = -1;
    m_topIndex = 0;
    updateScrollBar();
    Invalidate();
}

int TListBox::IndexOf(const QString &item) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[i].text.compare(item, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TListBox::SetSorted(bool value)
{
    if (m_sorted == value)
        return;
    m_sorted = value;
    // Switching sorting off leaves the items in their present order; only later additions go to
    // the end.
    if (!value)
        return;
    // The selected item is remembered by object and text, since sorting changes its index, and is
    // looked up again afterwards.
    TObject *selected = Objects(m_itemIndex);
    const QString selectedText = Items(m_itemIndex);
    std::stable_sort(m_items.begin(), m_items.end(), [](const Item &a, const Item &b) {
        return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
    if (m_itemIndex >= 0)
        for (int i = 0; i < Count(); ++i)
            if (m_items[i].object == selected && m_items[i].text == selectedText)
                m_itemIndex = i;
    Invalidate();
}

void TListBox::SetStyle(TListBoxStyle value)
{
    m_style = value;
    Invalidate();
}

void TListBox::SetItemHeight(int value)
{
    // Owner-drawn rows use this height as it is, and the row height is a divisor in visibleRows
    // and ItemAtPos, so zero must not get in.
    if (value <= 0)
        return;
    m_itemHeight = value;
    updateScrollBar();
    Invalidate();
}

void TListBox::SetItemIndex(int value)
{
    // An index out of range clears the selection. Setting it from code raises no Click; that is
    // left to select.
    if (value < -1 || value >= Count())
        value = -1;
    if (value == m_itemIndex)
        return;
    m_itemIndex = value;
    if (value >= 0)
        makeVisible(value);
    Invalidate();
}

void TListBox::SetTopIndex(int value)
{
    m_scroll->setValue(value); // clamps, and tells us through valueChanged
    // Read back because the scroll bar sends no signal when its value stays the same.
    m_topIndex = m_scroll->value();
    Invalidate();
}

void TListBox::SetBorderStyle(TBorderStyle value)
{
    m_borderStyle = value;
    // The border takes space from the rows and shifts the scroll bar, so the layout is worked out
    // anew.
    Resize();
    Invalidate();
}

int TListBox::rowHeight() const
{
    // Standard rows grow with the font: with an item height of 16 and a font 19 high, a row is 19.
    // Owner-drawn rows keep the exact height set.
    return m_style == lbStandard ? std::max(m_itemHeight, QFontMetrics(Font()->ToQFont()).height())
                                 : m_itemHeight;
}

int TListBox::visibleRows() const
{
    const int border = m_borderStyle == bsSingle ? 2 : 0;
    // Counts whole rows only: a client height of 97 with a border of 2 and rows of 16 gives 93 /
    // 16 = 5. At least 1 is answered, even for a box too low for a row.
    return std::max(1, (ClientHeight() - 2 * border) / rowHeight());
}

TRect TListBox::ItemRect(int index) const
{
    const int border = m_borderStyle == bsSingle ? 2 : 0;
    const int right = ClientWidth() - border - (m_scroll->isVisible() ? m_scroll->width() : 0);
    // Rows above the top one get a position above the box; the index is not checked. With top row
    // 1, rows of 16 and a border of 2, item 3 starts at 34.
    const int top = border + (index - m_topIndex) * rowHeight();
    return TRect(border, top, right, top + rowHeight());
}

int TListBox::ItemAtPos(const TPoint &pos, bool existing) const
{
    const int border = m_borderStyle == bsSingle ? 2 : 0;
    // Only the height of the point counts. With existing false the answer is a place to insert at:
    // the top row above the first row, Count() below the last item.
    if (pos.Y < border)
        return existing ? -1 : m_topIndex;
    const int index = m_topIndex + (pos.Y - border) / rowHeight();
    if (index < Count())
        return index;
    return existing ? -1 : Count();
}

void TListBox::updateScrollBar()
{
    const int rows = visibleRows();
    // The highest top row still fills the box: 12 items in 5 rows give 7. The range is set before
    // the value, because the scroll bar clamps a value to its range.
    const int maxTop = std::max(0, Count() - rows);
    m_scroll->setRange(0, maxTop);
    m_scroll->setPageStep(rows);
    m_scroll->setVisible(maxTop > 0);
    m_topIndex = std::min(m_topIndex, maxTop);
    m_scroll->setValue(m_topIndex);
}

void TListBox::makeVisible(int index)
{
    // Scrolls no further than needed: with 5 rows from top 0, item 7 gives top 3, so that it
    // becomes the last whole row.
    const int rows = visibleRows();
    if (index < m_topIndex)
        SetTopIndex(index);
    else if (index >= m_topIndex + rows)
        SetTopIndex(index - rows + 1);
}

void TListBox::select(int index, bool click)
{
    // A click below the last item arrives here as -1 and keeps the selection.
    if (index < 0 || index >= Count())
        return;
    // Compared before SetItemIndex overwrites the old index; Click is raised only for a real
    // change.
    const bool changed = index != m_itemIndex;
    SetItemIndex(index);
    if (changed && click)
        Click();
}

void TListBox::Resize()
{
    TCustomControl::Resize();
    const int border = m_borderStyle == bsSingle ? 2 : 0;
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    m_scroll->setGeometry(width() - border - w, border, w, std::max(0, height() - 2 * border));
    updateScrollBar();
}

void TListBox::Paint()
{
    TCanvas &c = *Canvas();
    c.Font()->Assign(*Font());
    const TRect all = ClientRect();
    c.Brush()->SetColor(Color());
    c.FillRect(all);
    if (m_borderStyle == bsSingle) {
        // A sunken edge: dark outside at top and left, light at bottom and right.
        c.Pen()->SetColor(clBtnShadow);
        c.MoveTo(0, all.Bottom - 1);
        c.LineTo(0, 0);
        c.LineTo(all.Right, 0);
        c.Pen()->SetColor(clBtnHighlight);
        c.MoveTo(0, all.Bottom - 1);
        c.LineTo(all.Right - 1, all.Bottom - 1);
        c.LineTo(all.Right - 1, -1);
        c.Pen()->SetColor(cl3DDkShadow);
        c.MoveTo(1, all.Bottom - 2);
        c.LineTo(1, 1);
        c.LineTo(all.Right - 1, 1);
        c.Pen()->SetColor(cl3DLight);
        c.MoveTo(1, all.Bottom - 2);
        c.LineTo(all.Right - 2, all.Bottom - 2);
        c.LineTo(all.Right - 2, 0);
    }
    const int border = m_borderStyle == bsSingle ? 2 : 0;
    // The clipping keeps a partly visible last row, and whatever OnDrawItem paints, off the
    // border.
    c.SaveDC();
    c.IntersectClipRect(border, border, all.Right - border, all.Bottom - border);
    // One row more than fits is drawn, for the part of a row left at the bottom.
    const int last = std::min(Count(), m_topIndex + visibleRows() + 1);
    for (int i = m_topIndex; i < last; ++i) {
        TOwnerDrawState state;
        if (i == m_itemIndex)
            state |= odSelected;
        if (i == m_itemIndex && hasFocus())
            state |= odFocused;
        if (!Enabled())
            state |= odDisabled;
        const TRect r = ItemRect(i);
        // Assigned anew for each row, because DrawItem changes the font colour.
        c.Font()->Assign(*Font());
        DrawItem(i, r, state);
        if (state & odFocused)
            c.DrawFocusRect(r);
    }
    c.RestoreDC();
}

void TListBox::DrawItem(int index, const TRect &rect, TOwnerDrawState state)
{
    TCanvas &c = *Canvas();
    // The colours are set before OnDrawItem is called, so a handler starts with those that suit
    // the state. An owner-drawn list without a handler gets the standard text below.
    if (state & odSelected) {
        c.Brush()->SetColor(clHighlight);
        c.Font()->SetColor(clHighlightText);
    } else {
        c.Brush()->SetColor(Color());
        c.Font()->SetColor(Font()->Color());
    }
    if (m_style == lbOwnerDrawFixed && OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    c.FillRect(rect);
    // The clear brush lets the text lie on the row's colour; the solid one is put back for the
    // next fill.
    c.Brush()->SetStyle(bsClear);
    c.TextOut(rect.Left + 2, rect.Top + (rect.Height() - c.TextHeight(Items(index))) / 2,
              Items(index));
    c.Brush()->SetStyle(bsSolid);
}

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    if (CanFocus())
        SetFocus();
    // The right button selects too, so that a context menu acts on the item under it.
    select(ItemAtPos(TPoint(X, Y)), true);
    TCustomControl::MouseDown(button, shift, X, Y);
}

void TListBox::DblClick()
{
    TCustomControl::DblClick();
    if (OnDblClick)
        OnDblClick(this);
}

void TListBox::KeyDown(quint16 &key, TShiftState shift)
{
    // The base goes first and gets the key by reference, so it may change the key before the
    // switch looks at it.
    TCustomControl::KeyDown(key, shift);
    if (Count() == 0)
        return;
    const int rows = visibleRows();
    int to = -1;
    switch (key) {
    case VK_UP: to = std::max(0, m_itemIndex - 1); break;
    case VK_DOWN: to = std::min(Count() - 1, m_itemIndex + 1); break;
    case VK_PRIOR: to = std::max(0, m_itemIndex - rows + 1); break;
    // A page moves by one row less than is visible, which keeps one row in sight: from item 2 with
    // 5 rows to 6. With nothing selected it counts from 0.
    case VK_NEXT: to = std::min(Count() - 1, std::max(0, m_itemIndex) + rows - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = Count() - 1; break;
    default: return;
    }
    // Zero marks the key as used up.
    key = 0;
    select(to, true);
}

void TListBox::wheelEvent(QWheelEvent *e)
{
    // One notch of a usual wheel is 120 and moves three rows; smaller movements give 0 steps. The
    // event is accepted even if nothing scrolls, so it does not go on to the parent.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0 && m_scroll->isVisible())
        SetTopIndex(m_topIndex - steps * 3);
    e->accept();
}

void TListBox::focusInEvent(QFocusEvent *e)
{
    TCustomControl::focusInEvent(e);
    Invalidate();
}

void TListBox::focusOutEvent(QFocusEvent *e)
{
    TCustomControl::focusOutEvent(e);
    Invalidate();
}
