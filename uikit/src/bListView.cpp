/*
 * Wraps two Qt item views in one list control: a tree widget that holds the items and draws the
 * columned report, and a list view that shows the same model and selection as icons, small icons,
 * list or tiles. activeView() tells which of the two is showing. Keys go to the control's handlers
 * before the view, mouse presses and releases after it. Items appended during an update wait in a
 * pending list, so indexes run through the tree's rows first and the pending ones after them.
 * Texts live in the items, which tell the control when they change. The derived list adds tile
 * columns and a header painted from a cached gradient.
 */
#include "LustrelKit/bListView.h"

#include "LustrelKit/LustrelTools.h"
#include "LustrelKit/bAccessible.h"
#include "LustrelKit/bControlFrame.h"

#include "qlnplatform/ImgList.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace kit {

// Input of the inner views: keys reach the control's KeyDown first, mouse events its
// MouseDown/MouseUp/MouseMove in client coordinates.
class ListViewInput
{
public:
    // Returns true when the view must not process the key itself. KeyDown comes first and swallows
    // the key by leaving it at 0; a printable character then goes to KeyPress, which swallows it
    // by leaving a null character. With Ctrl or Alt held, KeyPress is skipped. Return, Enter and
    // Escape are passed on to the control's parents instead of the view.
    static bool keyPress(TCustomListView *o, QAbstractItemView *view, QKeyEvent *e)
    {
        o->m_forwardedKey = nullptr;
        // A handler may delete the control. The pointer then turns null, and that counts as
        // consumed, so the function returns without touching o or the view again.
        QPointer<TCustomListView> self(o);
        bool consumed = false;
        o->guarded([&] {
            quint16 key = platform::virtualKey(e->key(), e->modifiers());
            const TShiftState shift = platform::shiftState(e->modifiers(), QGuiApplication::mouseButtons());
            if (key) {
                o->KeyDown(key, shift);
                if (!self || key == 0) {
                    consumed = true;
                    return;
                }
            }
            const QString text = e->text();
            if (!text.isEmpty() && text[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                QChar ch = text[0];
                o->KeyPress(ch);
                if (!self || ch.isNull())
                    consumed = true;
            }
        });
        if (consumed) {
            e->accept();
            return true;
        }
        const int k = e->key();
        // An open label editor is a QLineEdit below the view, and while one exists these keys are
        // left to the view's own handling. Otherwise Return or Enter activates the current item,
        // and all three keys are ignored so that Qt offers them to the parent widgets, where a
        // dialog can act on them.
        if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) &&
            !view->findChild<QLineEdit *>()) {
            if (k != Qt::Key_Escape && view->currentIndex().isValid())
                emit view->activated(view->currentIndex());
            e->ignore();
            // Qt passes an ignored key event on to the parent widget, which here is the control
            // itself. Remembering the event lets the control's keyPressEvent recognise it and pass
            // it on, rather than run KeyDown a second time for the same key.
            o->m_forwardedKey = e;
            return true;
        }
        return false;
    }

    // Runs after the view's own key handling. A key the view left unaccepted is about to travel up
    // to the control, which has already seen it through keyPress or keyRelease, so it is marked in
    // the same way.
    static void afterKey(TCustomListView *o, QKeyEvent *e)
    {
        if (!e->isAccepted())
            o->m_forwardedKey = e;
    }

    // The counterpart of keyPress for releases: KeyUp sees the key before the view and swallows it
    // by leaving it at 0. A key without a virtual code skips KeyUp and goes straight to the view.
    static bool keyRelease(TCustomListView *o, QKeyEvent *e)
    {
        o->m_forwardedKey = nullptr;
        quint16 key = platform::virtualKey(e->key(), e->modifiers());
        if (!key)
            return false;
        o->guarded([&] { o->KeyUp(key, platform::shiftState(e->modifiers(), QGuiApplication::mouseButtons())); });
        if (key == 0) {
            e->accept();
            return true;
        }
        return false;
    }

    // kind: 0 press, 1 release, 2 move, 3 double click
    static void mouse(TCustomListView *o, QAbstractItemView *view, QMouseEvent *e, int kind)
    {
        const QPoint p = e->position().toPoint() + clientOffset(o, view);
        // MouseDown or MouseUp may delete the control, so DblClick and Click run only while this
        // pointer is still set.
        QPointer<TCustomListView> self(o);
        o->guarded([&] {
            TShiftState shift = platform::shiftState(e->modifiers(), e->buttons());
            if (kind == 2) {
                o->MouseMove(shift, p.x(), p.y());
                return;
            }
            TMouseButton b;
            switch (e->button()) {
            case Qt::LeftButton: b = mbLeft; break;
            case Qt::RightButton: b = mbRight; break;
            case Qt::MiddleButton: b = mbMiddle; break;
            default: return;
            }
            // A left double click inside the viewport arrives as press, release, double click,
            // release. The control then gets MouseDown, MouseUp and Click, followed by MouseDown
            // with ssDouble, DblClick, MouseUp and Click.
            if (kind == 0 || kind == 3) {
                if (kind == 3)
                    shift |= ssDouble;
                o->MouseDown(b, shift, p.x(), p.y());
                if (self && kind == 3 && b == mbLeft)
                    o->DblClick();
            } else {
                o->MouseUp(b, shift, p.x(), p.y());
                // A release counts as a click only over the viewport, so pressing on an item and
                // letting go outside the view gives MouseUp without Click.
                if (self && b == mbLeft && view->viewport()->rect().contains(e->position().toPoint()))
                    o->Click();
            }
        });
    }

    // Tracks the item under the mouse and repaints only when it changes, since this runs on every
    // mouse move. With hot tracking off, or over empty space, the item is null, which also clears
    // a highlight left from before.
    static void hover(TCustomListView *o, QAbstractItemView *view, const QPoint &p)
    {
        TListItem *item = nullptr;
        if (o->m_hotTrack) {
            const QModelIndex idx = view->indexAt(p);
            if (idx.isValid())
                item = o->m_items.Item(idx.row());
        }
        if (item == o->m_hotItem)
            return;
        o->m_hotItem = item;
        view->viewport()->update();
    }

    // Where the view's viewport starts in the control's client area.
    static QPoint clientOffset(const TCustomListView *o, const QAbstractItemView *view)
    {
        // With a 2 pixel border and a 24 pixel header the report's viewport starts at (2, 26) in
        // the widget and the contents at (2, 2), giving an offset of (0, 24). Adding it turns a
        // viewport point into a client point; subtracting it goes the other way.
        return view->viewport()->mapTo(const_cast<TCustomListView *>(o), QPoint(0, 0)) - o->contentsRect().topLeft();
    }

    // Decides whether a label may be edited: not when the list is read-only or the index has no
    // item, otherwise as OnEditing leaves allow. Without a handler editing is allowed.
    static bool edit(TCustomListView *o, const QModelIndex &index)
    {
        if (o->m_readOnly || !index.isValid())
            return false;
        TListItem *item = o->m_items.Item(index.row());
        if (!item)
            return false;
        bool allow = true;
        if (o->OnEditing)
            o->guarded([&] { o->OnEditing(o, item, allow); });
        return allow;
    }
};

// The column header: the control may paint it and watch its mouse (the kit's gradient).
class ListHeader : public QHeaderView
{
public:
    explicit ListHeader(TCustomListView *owner) : QHeaderView(Qt::Horizontal), m_owner(owner)
    {
        // Sections can't be dragged into another order, so a section's logical index stays equal
        // to its column's position in m_columns.
        setSectionsMovable(false);
        setStretchLastSection(false);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Lets a column shrink to zero width, the lowest value TListColumn::SetWidth stores; a
        // larger minimum here would make the header disagree with the column.
        setMinimumSectionSize(0);
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        // The height follows the control's font rather than the style: a font 16 pixels high gives
        // a header of 23.
        s.setHeight(QFontMetrics(m_owner->Font()->ToQFont()).height() + 7);
        return s;
    }

    // On the divider between two sections (where the mouse resizes).
    bool onDivider(int x) const
    {
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        const int logical = logicalIndexAt(x);
        if (logical < 0) {
            // right of the last section: its right edge is a divider too
            const int last = logicalIndex(count() - 1);
            return last >= 0 && x < sectionViewportPosition(last) + sectionSize(last) + grip;
        }
        // Take a section at 100 that is 80 wide, with a grip of 4. Positions 100 to 103 belong to
        // the divider on its left and 177 to 179 to the one on its right, while 150 is on neither.
        // The first section has no divider on its left edge.
        const int pos = sectionViewportPosition(logical);
        const int visual = visualIndex(logical);
        if (x < pos + grip)
            return visual > 0;
        return x > pos + sectionSize(logical) - grip;
    }

protected:
    bool viewportEvent(QEvent *e) override
    {
        // a failure in the kit's own header handling leaves the header to its default
        bool handled = false;
        try {
            // The control sees header events before QHeaderView does. Returning true ends the
            // handling, as for a paint the control has done itself; false lets the header carry on
            // with its own resizing and clicking.
            handled = m_owner->HeaderWndProc(e);
        } catch (...) {
            handled = false;
        }
        if (handled)
            return true;
        return QHeaderView::viewportEvent(e);
    }

private:
    TCustomListView *m_owner;
};

class ListItemDelegate : public QStyledItemDelegate
{
public:
    ListItemDelegate(TCustomListView *owner, QObject *parent) : QStyledItemDelegate(parent), m_owner(owner) {}

    // Sizes must agree with what paintItem draws for the same view, as both work out the image and
    // text positions separately. In the report only the height counts for the rows, because the
    // widths come from the header.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const QFontMetrics fm(m_owner->Font()->ToQFont());
        switch (m_owner->m_systemView) {
        case LV_VIEW_DETAILS: return QSize(60, m_owner->rowHeight());
        case LV_VIEW_TILE: return m_owner->tileSize();
        case LV_VIEW_ICON: {
            const int img = m_owner->m_largeImages ? m_owner->m_largeImages->Height() : 32;
            // Room for the image, a gap and two lines of text: a 32 pixel image and a font 16 high
            // give 32 + 6 + 32 + 4 = 74. Without an image list the height of 32 is still reserved,
            // as in paintItem.
            return QSize(std::max(76, fm.averageCharWidth() * 10), img + 6 + 2 * fm.height() + 4);
        }
        default: {
            const int img = m_owner->m_smallImages ? m_owner->m_smallImages->Width() + 3 : 0;
            const QString text = index.data(Qt::DisplayRole).toString();
            return QSize(img + fm.horizontalAdvance(text) + 10, std::max(fm.height() + 3,
                                                                         m_owner->m_smallImages ? m_owner->m_smallImages->Height() + 1 : 0));
        }
        }
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TListItem *item = m_owner->m_items.Item(index.row());
        if (!item)
            return;
        // The canvas borrows Qt's painter for one cell and is released before returning, so it
        // doesn't hold on to a painter that Qt goes on using. The font is copied afresh for each
        // cell, so colours and underlines set for one item don't carry over to the next.
        TCanvas c(painter);
        c.Font()->Assign(*m_owner->Font());
        m_owner->guarded([&] { paintItem(c, option, index.column(), item); });
        c.Release();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFont(m_owner->Font()->ToQFont());
        return e;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (TListItem *item = m_owner->m_items.Item(index.row()))
            static_cast<QLineEdit *>(editor)->setText(item->Caption());
    }

    // Stores the text of the label editor. OnEdited sees it first, and what s holds afterwards
    // becomes the caption. If the handler throws, the exception is reported and the old caption
    // stays.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        TListItem *item = m_owner->m_items.Item(index.row());
        if (!item)
            return;
        QString s = static_cast<QLineEdit *>(editor)->text();
        if (m_owner->OnEdited) {
            try {
                m_owner->OnEdited(m_owner, item, s);
            } catch (...) {
                platform::handleCurrentException(m_owner);
                return;
            }
        }
        item->SetCaption(s);
    }

private:
    void drawImage(TCanvas &c, TCustomImageList *list, int index, int x, int y) const
    {
        if (list && list->Width() > 0)
            list->Draw(&c, x, y, index, m_owner->Enabled());
    }

    // Draws one cell in the style of the current view. Selection colours depend on whether the
    // active view has focus: highlight colours with it, button face without it. Each branch fills
    // the selection first, then switches to a clear brush for the text so that the text doesn't
    // paint over the fill, and goes back to a solid brush for a focus rectangle.
    void paintItem(TCanvas &c, const QStyleOptionViewItem &option, int column, TListItem *item) const
    {
        const TRect r = FromQRect(option.rect);
        const TCustomDrawState state = m_owner->stateOf(item);
        const bool focusedView = m_owner->activeView() && m_owner->activeView()->hasFocus();
        const bool selected = state & cdsSelected;
        const bool rtl = m_owner->layoutDirection() == Qt::RightToLeft;
        TColor text = m_owner->Enabled() ? m_owner->Font()->Color() : clGrayText;
        const TColor selBack = focusedView ? clHighlight : clBtnFace;
        const TColor selText = focusedView ? clHighlightText : clWindowText;
        unsigned rtlFlags = rtl ? unsigned(DT_RTLREADING) : 0u;
        c.Brush()->SetStyle(bsSolid);

        if (m_owner->m_systemView == LV_VIEW_DETAILS) {
            TRect cell = r;
            int x = cell.Left;
            if (column == 0) {
                // The image takes its width plus 4 pixels off the cell, so a 16 pixel image moves
                // the label's start from 0 to 20. From right to left the image sits at the right
                // edge and the space comes off that side. The selection fill uses the reduced cell
                // and so leaves the image uncovered.
                if (TCustomImageList *il = m_owner->m_smallImages; il && il->Width() > 0) {
                    drawImage(c, il, item->ImageIndex(), rtl ? cell.Right - 2 - il->Width() : x + 2,
                              cell.Top + (cell.Height() - il->Height()) / 2);
                    if (rtl)
                        cell.Right -= il->Width() + 4;
                    else
                        cell.Left += il->Width() + 4;
                }
            }
            const QString s = item->columnText(column);
            const bool fill = selected && (m_owner->m_rowSelect || column == 0);
            TRect back = cell;
            // The extra 12 pixels are the 6 pixel text margins on both sides: a text 40 wide in a
            // cell starting at 0 is filled from 0 to 52 and drawn from 6. A long text stops at the
            // cell's edge. With row select the whole cell is filled instead.
            if (fill && column == 0 && !m_owner->m_rowSelect) {
                // the label only
                const int w = c.TextWidth(s) + 12;
                if (rtl)
                    back.Left = std::max(cell.Left, cell.Right - w);
                else
                    back.Right = std::min(cell.Right, cell.Left + w);
            }
            if (fill) {
                c.Brush()->SetColor(selBack);
                c.FillRect(back);
                text = selText;
            }
            c.Font()->SetColor(text);
            // The underline marks a hot item only where no selection fill already sets it apart.
            if ((state & cdsHot) && !fill)
                c.Font()->SetStyle(c.Font()->Style() | fsUnderline);
            c.Brush()->SetStyle(bsClear);
            TRect tr(cell.Left + 6, cell.Top, cell.Right - 6, cell.Bottom);
            unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | rtlFlags;
            if (TListColumn *col = m_owner->m_columns.Items(column)) {
                if (col->Alignment() == taRightJustify)
                    flags |= DT_RIGHT;
                else if (col->Alignment() == taCenter)
                    flags |= DT_CENTER;
            }
            // Left alignment means the leading edge, so from right to left a column that is
            // neither right-aligned nor centred is drawn at the right.
            if (rtl && !(flags & (DT_RIGHT | DT_CENTER)))
                flags |= DT_RIGHT;
            c.DrawText(s, tr, flags);
            if ((state & cdsFocused) && (column == 0 || m_owner->m_rowSelect)) {
                c.Brush()->SetStyle(bsSolid);
                c.DrawFocusRect(m_owner->m_rowSelect ? r : back);
            }
            return;
        }

        if (m_owner->m_systemView == LV_VIEW_ICON) {
            TCustomImageList *il = m_owner->m_largeImages;
            // The fallback of 32 matches the one in sizeHint, so captions stay at the same place
            // whether or not there is an image list.
            const int ih = il ? il->Height() : 32;
            if (il)
                drawImage(c, il, item->ImageIndex(), r.Left + (r.Width() - il->Width()) / 2, r.Top + 2);
            TRect tr(r.Left + 2, r.Top + ih + 6, r.Right - 2, r.Bottom - 1);
            // A first pass with DT_CALCRECT measures the wrapped caption without drawing it, so
            // the fill can fit the text. In an item 74 high with a 32 pixel image the text area
            // runs from 38 to 73: one line of 16 gives a fill from 38 to 56, while three lines
            // would reach 88 and are cut at 73.
            TRect calc = tr;
            c.DrawText(item->Caption(), calc, DT_CENTER | DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX | DT_END_ELLIPSIS | rtlFlags);
            TRect back(tr.Left, tr.Top, tr.Right, std::min(tr.Bottom, tr.Top + calc.Height() + 2));
            if (selected) {
                c.Brush()->SetColor(selBack);
                c.FillRect(back);
                text = selText;
            }
            c.Font()->SetColor(text);
            c.Brush()->SetStyle(bsClear);
            c.DrawText(item->Caption(), back, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS | rtlFlags);
            if (state & cdsFocused) {
                c.Brush()->SetStyle(bsSolid);
                c.DrawFocusRect(back);
            }
            return;
        }

        if (m_owner->m_systemView == LV_VIEW_TILE) {
            // Tiles prefer the large images and fall back to the small ones, the same choice
            // tileSize() makes when it reserves room for them.
            TCustomImageList *il = m_owner->m_largeImages ? m_owner->m_largeImages : m_owner->m_smallImages;
            int left = r.Left + 4;
            if (il && il->Width() > 0) {
                drawImage(c, il, item->ImageIndex(), rtl ? r.Right - 4 - il->Width() : left,
                          r.Top + (r.Height() - il->Height()) / 2);
                left += il->Width() + 6;
            }
            const QStringList lines = tileLines(item);
            // The height of a sample text serves as the line height, and the whole block of lines
            // is centred in the tile. Lines left out by tileLines therefore move the rest towards
            // the middle instead of leaving a gap.
            const int lh = c.TextHeight(QStringLiteral("Wg"));
            const int blockH = lh * int(lines.size());
            int y = r.Top + (r.Height() - blockH) / 2;
            int widest = 0;
            for (const QString &l : lines)
                widest = std::max(widest, c.TextWidth(l));
            TRect textArea = rtl ? TRect(r.Left + 4, y, r.Right - (left - r.Left), y + blockH)
                                 : TRect(left, y, r.Right - 4, y + blockH);
            if (selected) {
                // The fill covers the widest line with 2 pixels to spare on both sides. With text
                // starting at 42 and 60 wide it runs from 40 to 104, unless the tile's edge comes
                // first.
                TRect back = textArea;
                InflateRect(back, 2, 1);
                if (rtl)
                    back.Left = std::max(back.Left, back.Right - widest - 4);
                else
                    back.Right = std::min(back.Right, back.Left + widest + 4);
                c.Brush()->SetColor(selBack);
                c.FillRect(back);
            }
            c.Brush()->SetStyle(bsClear);
            for (int i = 0; i < lines.size(); ++i) {
                // the caption in the font's colour, the sub-items greyed as the system shows them
                c.Font()->SetColor(selected ? selText : (i == 0 ? text : clGrayText));
                TRect lr(textArea.Left, y + i * lh, textArea.Right, y + (i + 1) * lh);
                c.DrawText(lines[i], lr, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | rtlFlags | (rtl ? DT_RIGHT : 0u));
            }
            return;
        }

        // small icons and list
        TCustomImageList *il = m_owner->m_smallImages;
        int left = r.Left + 2;
        if (il && il->Width() > 0) {
            drawImage(c, il, item->ImageIndex(), left, r.Top + (r.Height() - il->Height()) / 2);
            left += il->Width() + 3;
        }
        // The fill is the caption's width plus 6, cut at the item's edge; the text rectangle
        // inside it leaves 3 pixels on the left and 1 on the right.
        TRect back(left, r.Top, std::min(r.Right, left + c.TextWidth(item->Caption()) + 6), r.Bottom);
        if (selected) {
            c.Brush()->SetColor(selBack);
            c.FillRect(back);
            text = selText;
        }
        c.Font()->SetColor(text);
        c.Brush()->SetStyle(bsClear);
        TRect tr(back.Left + 3, back.Top, back.Right - 1, back.Bottom);
        c.DrawText(item->Caption(), tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | rtlFlags);
        if (state & cdsFocused) {
            c.Brush()->SetStyle(bsSolid);
            c.DrawFocusRect(back);
        }
    }

public:
    // The caption and the item's tile columns, up to the tile line count.
    QStringList tileLines(const TListItem *item) const
    {
        // Column 0 and lower are skipped because the caption is already the first line, and empty
        // texts don't use up a line. With m_tileLines at 2, columns 0, 1, 2, 3 and sub-items "a",
        // "" and "c", the tile shows the caption, "a" and "c". An item with no tile columns set
        // shows its caption alone.
        QStringList lines{item->Caption()};
        if (const std::vector<int> *cols = m_owner->itemTileColumns(item)) {
            int shown = 0;
            for (int col : *cols) {
                if (shown >= m_owner->m_tileLines)
                    break;
                if (col < 1)
                    continue;
                const QString s = item->columnText(col);
                if (s.isEmpty())
                    continue;
                lines << s;
                ++shown;
            }
        }
        return lines;
    }

private:
    TCustomListView *m_owner;
};

// The report: rows of columns under the header.
class ListReportView : public QTreeWidget
{
public:
    // Sets the tree up as a flat list: no decoration, no expanding and no indentation, so column 0
    // starts at the left edge. Uniform row heights let Qt measure one row for all of them, which
    // holds because rowHeight() doesn't depend on the item.
    explicit ListReportView(TCustomListView *owner) : QTreeWidget(owner), m_owner(owner)
    {
        setHeader(new ListHeader(owner));
        setRootIsDecorated(false);
        setItemsExpandable(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setFrameShape(QFrame::NoFrame);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        // Without tracking, Qt reports mouse moves only while a button is down, and the hot item
        // could not follow the pointer.
        setMouseTracking(true);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setIndentation(0);
        setFocusPolicy(Qt::StrongFocus);
    }

    ListHeader *listHeader() const { return static_cast<ListHeader *>(header()); }
    QModelIndex indexOf(QTreeWidgetItem *item) const { return indexFromItem(item); }
    QTreeWidgetItem *itemOf(const QModelIndex &index) const { return itemFromIndex(index); }
    // state() is protected in QAbstractItemView, so this is how code outside the view can ask
    // whether a label is being edited.
    bool editing() const { return state() == EditingState; }

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Items are flagged as never having children, so a model row is also an index into the
        // item list.
        TListItem *item = m_owner->m_items.Item(index.row());
        if (!item)
            return;
        bool handled = false;
        // The control's custom drawing goes first. When it reports the row as handled, the default
        // cells, the grid lines and the post-paint stage are all left out.
        m_owner->paintRow(painter, option, item, handled);
        if (handled)
            return;
        QTreeWidget::drawRow(painter, option, index);
        if (m_owner->m_gridLines) {
            // The pen is changed on the painter Qt uses for the other rows as well, so its state
            // is saved and put back.
            painter->save();
            painter->setPen(ColorToQColor(ColorToRGB(clBtnFace)));
            const QRect r = option.rect;
            painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            for (int i = 0; i < header()->count(); ++i) {
                // Vertical lines sit on each column's last pixel and move with horizontal
                // scrolling, since the position is taken in the viewport: a column at 100 that is
                // 80 wide gets its line at 179.
                const int x = columnViewportPosition(i) + columnWidth(i) - 1;
                painter->drawLine(x, r.top(), x, r.bottom());
            }
            painter->restore();
        }
        // The post-paint stage runs after the cells and the grid, so a handler can draw on top of
        // them. The value returned by CustomDrawItem has no use here, as the row is already
        // painted.
        if (m_owner->OnAdvancedCustomDrawItem) {
            TCanvas &c = m_owner->m_canvas;
            c.SetPainter(painter);
            m_owner->guarded([&] { m_owner->CustomDrawItem(item, m_owner->stateOf(item), cdPostPaint); });
            c.Release();
        }
    }

    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        // Triggers the view isn't set up for, such as a mere change of the current item, are
        // turned away here, before OnEditing is asked about an edit that would not start.
        if (trigger != NoEditTriggers && trigger != AllEditTriggers && !(editTriggers() & trigger))
            return false;
        // Only the caption can be edited, so an edit begun in another column of the row is moved
        // to column 0.
        const QModelIndex first = index.sibling(index.row(), 0);
        if (!ListViewInput::edit(m_owner, first))
            return false;
        return QTreeWidget::edit(first, trigger, event);
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        if (ListViewInput::keyPress(m_owner, this, e))
            return;
        QTreeWidget::keyPressEvent(e);
        ListViewInput::afterKey(m_owner, e);
    }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        if (ListViewInput::keyRelease(m_owner, e))
            return;
        QTreeWidget::keyReleaseEvent(e);
        ListViewInput::afterKey(m_owner, e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // The view handles the press first, so the selection is already up to date when MouseDown
        // runs. That handling emits signals whose handlers may delete the control, and the view
        // with it; the local pointer is checked before a member is read again.
        QPointer<TCustomListView> self(m_owner);
        QTreeWidget::mousePressEvent(e);
        if (self)
            ListViewInput::mouse(m_owner, this, e, 0);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QPointer<TCustomListView> self(m_owner);
        QTreeWidget::mouseReleaseEvent(e);
        if (self)
            ListViewInput::mouse(m_owner, this, e, 1);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        QPointer<TCustomListView> self(m_owner);
        QTreeWidget::mouseDoubleClickEvent(e);
        if (self)
            ListViewInput::mouse(m_owner, this, e, 3);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        ListViewInput::hover(m_owner, this, e->position().toPoint());
        QTreeWidget::mouseMoveEvent(e);
        ListViewInput::mouse(m_owner, this, e, 2);
    }
    bool viewportEvent(QEvent *e) override
    {
        // No item lies at (-1, -1), so the hot item is cleared when the mouse leaves the viewport.
        if (e->type() == QEvent::Leave)
            ListViewInput::hover(m_owner, this, QPoint(-1, -1));
        return QTreeWidget::viewportEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        // The name is taken again at each focus change, so a screen reader hears the current one
        // instead of the one from when the view was made.
        setAccessibleName(kit::accessibleName(m_owner));
        QTreeWidget::focusInEvent(e);
        header()->viewport()->update();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QTreeWidget::focusOutEvent(e);
        // The colour of the selection, and whether it shows at all when HideSelection is set,
        // depends on focus, so the rows are painted again.
        viewport()->update();
    }

private:
    TCustomListView *m_owner;
};

// Icons, small icons, the list and the tiles, over the report's items.
class ListIconView : public QListView
{
public:
    explicit ListIconView(TCustomListView *owner) : QListView(owner), m_owner(owner)
    {
        setFrameShape(QFrame::NoFrame);
        setMouseTracking(true);
        setUniformItemSizes(true);
        // Items stay where the layout puts them, and the layout is redone when the view changes
        // size, so the number of items in a line follows the width.
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        setFocusPolicy(Qt::StrongFocus);
    }

    bool editing() const { return state() == EditingState; }

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        if (trigger != NoEditTriggers && trigger != AllEditTriggers && !(editTriggers() & trigger))
            return false;
        // This view shows column 0 of the shared model, so the index goes through as it is,
        // without the move to the first column that the report needs.
        if (!ListViewInput::edit(m_owner, index))
            return false;
        return QListView::edit(index, trigger, event);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (ListViewInput::keyPress(m_owner, this, e))
            return;
        QListView::keyPressEvent(e);
        ListViewInput::afterKey(m_owner, e);
    }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        if (ListViewInput::keyRelease(m_owner, e))
            return;
        QListView::keyReleaseEvent(e);
        ListViewInput::afterKey(m_owner, e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        QPointer<TCustomListView> self(m_owner);
        QListView::mousePressEvent(e);
        if (self)
            ListViewInput::mouse(m_owner, this, e, 0);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QPointer<TCustomListView> self(m_owner);
        QListView::mouseReleaseEvent(e);
        if (self)
            ListViewInput::mouse(m_owner, this, e, 1);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        QPointer<TCustomListView> self(m_owner);
        QListView::mouseDoubleClickEvent(e);
        if (self)
            ListViewInput::mouse(m_owner, this, e, 3);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        ListViewInput::hover(m_owner, this, e->position().toPoint());
        QListView::mouseMoveEvent(e);
        ListViewInput::mouse(m_owner, this, e, 2);
    }
    bool viewportEvent(QEvent *e) override
    {
        if (e->type() == QEvent::Leave)
            ListViewInput::hover(m_owner, this, QPoint(-1, -1));
        return QListView::viewportEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        setAccessibleName(kit::accessibleName(m_owner));
        QListView::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QListView::focusOutEvent(e);
        viewport()->update();
    }

private:
    TCustomListView *m_owner;
};

} // namespace kit

// ---------------------------------------------------------------------------------------
// Columns

TListColumn::TListColumn(TCustomListView *owner) : m_owner(owner) {}

void TListColumn::SetCaption(const QString &value)
{
    m_caption = value;
    m_owner->columnsChanged();
}

int TListColumn::Width() const { return m_width; }

// The lower limit is applied before the upper one, so the upper one wins if they contradict: a
// minimum of 80 with a maximum of 50 gives 50. A limit of zero or less means no limit, and the
// result is never negative.
void TListColumn::SetWidth(int value)
{
    if (m_minWidth > 0)
        value = std::max(value, m_minWidth);
    if (m_maxWidth > 0)
        value = std::min(value, m_maxWidth);
    m_width = std::max(0, value);
    m_owner->columnWidthChanged(this);
}

void TListColumn::SetAlignment(TAlignment value)
{
    m_alignment = value;
    m_owner->columnsChanged();
}

void TListColumn::SetMinWidth(int value)
{
    // The current width goes through SetWidth again to bring it within the new limit: a column 20
    // wide grows to 40 when the minimum becomes 40.
    m_minWidth = value;
    SetWidth(m_width);
}

void TListColumn::SetMaxWidth(int value)
{
    m_maxWidth = value;
    SetWidth(m_width);
}

int TListColumn::Index() const { return m_owner->m_columns.IndexOf(this); }

TListColumns::TListColumns(TCustomListView *owner) : m_owner(owner) {}

TListColumns::~TListColumns() = default;

TListColumn *TListColumns::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[size_t(index)].get();
}

TListColumn *TListColumns::Add()
{
    // The list owns its columns. They are held by pointer, so one returned from here keeps its
    // address while others are added, up to its own removal through Delete or Clear or the end of
    // the list.
    m_items.push_back(std::make_unique<TListColumn>(m_owner));
    // Called after the list has changed, because columnsChanged reads the new count and captions
    // from it.
    m_owner->columnsChanged();
    return m_items.back().get();
}

void TListColumns::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    m_owner->columnsChanged();
}

void TListColumns::Clear()
{
    m_items.clear();
    m_owner->columnsChanged();
}

int TListColumns::IndexOf(const TListColumn *column) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].get() == column)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------
// Items

TListItem::TListItem(TListItems *owner) : QTreeWidgetItem(QTreeWidgetItem::UserType), m_owner(owner)
{
    // Ruling out children keeps the list flat, on which the use of model rows as item indexes
    // depends.
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren);
    // Edits to the sub-item strings reach the control through this callback. SubItemsChanged is
    // virtual, so a derived item can add its own work.
    m_subItems.OnChange = [this](TObject *) { SubItemsChanged(); };
}

TListItem::~TListItem()
{
    // The callback holds a plain pointer to the item, so it is cut first; nothing can then call
    // into an item that is partly destroyed. The parts of a derived class are already gone at this
    // point, so what itemDeleting receives is only a TListItem.
    m_subItems.OnChange = nullptr;
    if (m_owner)
        if (TCustomListView *lv = m_owner->Owner())
            lv->itemDeleting(this);
}

TCustomListView *TListItem::ListView() const { return m_owner ? m_owner->Owner() : nullptr; }

void TListItem::SetCaption(const QString &value)
{
    // Setting the same caption again causes neither a repaint nor an OnChange.
    if (value == m_caption)
        return;
    m_caption = value;
    if (TCustomListView *lv = ListView())
        lv->itemTextChanged(this);
}

void TListItem::SubItemsChanged()
{
    if (TCustomListView *lv = ListView())
        lv->itemTextChanged(this);
}

void TListItem::SetImageIndex(int value)
{
    if (value == m_imageIndex)
        return;
    m_imageIndex = value;
    // During an update the new index is stored without a notice, since EndUpdate reports all rows
    // as changed in one go.
    if (TCustomListView *lv = ListView(); lv && !lv->m_items.Updating()) {
        emitDataChanged();
        lv->Change(this, ctImage);
    }
}

QString TListItem::columnText(int column) const
{
    // Column 0 is the caption and column n is sub-item n - 1, so column 3 reads string 2. A column
    // without a sub-item gives an empty string, so rows may have fewer texts than the report has
    // columns.
    if (column == 0)
        return m_caption;
    if (column > 0 && column - 1 < m_subItems.Count())
        return m_subItems.Strings(column - 1);
    return QString();
}

QVariant TListItem::data(int column, int role) const
{
    // The texts come from the item's own members and not from the storage of QTreeWidgetItem. A
    // repaint is therefore enough to show a changed text, and models and accessibility read the
    // same values.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
        return columnText(column);
    return QTreeWidgetItem::data(column, role);
}

void TListItem::setData(int column, int role, const QVariant &value)
{
    // A caption written through the model takes the same path as SetCaption, so it also gives the
    // change notice.
    if (column == 0 && (role == Qt::EditRole || role == Qt::DisplayRole)) {
        SetCaption(value.toString());
        return;
    }
    QTreeWidgetItem::setData(column, role, value);
}

int TListItem::Index() const
{
    QTreeWidget *tw = treeWidget();
    // An item still waiting in the pending list is in no tree, and its index is worked out from
    // its place in that list.
    if (tw)
        return tw->indexOfTopLevelItem(const_cast<TListItem *>(this));
    return m_owner ? m_owner->pendingIndex(this) : -1;
}

bool TListItem::Selected() const { return isSelected(); }

void TListItem::SetSelected(bool value)
{
    // Selection is kept by the tree, so a pending item has to enter it first. This moves every
    // pending item, not just this one, which keeps their order.
    if (!treeWidget() && m_owner)
        m_owner->flushPending();
    setSelected(value);
}

bool TListItem::Focused() const
{
    QTreeWidget *tw = treeWidget();
    return tw && tw->currentItem() == this;
}

void TListItem::SetFocused(bool value)
{
    if (!treeWidget() && m_owner)
        m_owner->flushPending();
    QTreeWidget *tw = treeWidget();
    if (!tw)
        return;
    // NoUpdate moves the focus without touching the selection. Clearing the focus has an effect
    // only if this item has it, so another item doesn't lose it by mistake.
    if (value)
        tw->setCurrentItem(this, 0, QItemSelectionModel::NoUpdate);
    else if (tw->currentItem() == this)
        tw->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
}

// Gives the item's rectangle in client coordinates, or an empty one when the item is still pending
// or the view has no place for it. The index comes from the report but also fits the icon view,
// which shows the same model.
TRect TListItem::DisplayRect(TDisplayCode code) const
{
    TCustomListView *lv = ListView();
    if (!lv || !treeWidget())
        return TRect();
    QAbstractItemView *view = lv->activeView();
    auto *report = static_cast<kit::ListReportView *>(lv->ReportView());
    const QModelIndex idx = report->indexOf(const_cast<TListItem *>(this));
    QRect r = view->visualRect(idx);
    if (!r.isValid())
        return TRect();
    if (view == report) {
        // the whole row over every column
        r = QRect(-report->horizontalScrollBar()->value(), r.top(), report->header()->length(), r.height());
    }
    const QPoint off = kit::ListViewInput::clientOffset(lv, view);
    TRect out = FromQRect(r.translated(off));
    if (code == drIcon) {
        TCustomImageList *il = lv->SystemView() == LV_VIEW_ICON ? lv->LargeImages() : lv->SmallImages();
        const int w = il ? il->Width() : 0;
        out.Right = out.Left + w + (w ? 4 : 0);
    } else if (code == drLabel && view == report) {
        TCustomImageList *il = lv->SmallImages();
        out.Left += il && il->Width() > 0 ? il->Width() + 4 : 0;
        out.Right = std::min(out.Right, out.Left + report->columnWidth(0));
    }
    return out;
}

void TListItem::MakeVisible(bool)
{
    // A pending item has no row to scroll to until it is in the tree.
    if (!treeWidget() && m_owner)
        m_owner->flushPending();
    if (TCustomListView *lv = ListView()) {
        auto *report = static_cast<kit::ListReportView *>(lv->ReportView());
        lv->activeView()->scrollTo(report->indexOf(this));
    }
}

// The destructor takes the item off the control's records through itemDeleting, and
// QTreeWidgetItem's destructor removes it from the tree. Pointers to the item are invalid
// afterwards.
void TListItem::Delete() { delete this; }

TListItems::TListItems(TCustomListView *owner) : m_owner(owner) {}

int TListItems::Count() const
{
    // Pending items count too, so code that fills the list inside an update sees each one it has
    // added.
    QTreeWidget *tw = m_owner->ReportView();
    return (tw ? tw->topLevelItemCount() : 0) + int(m_pending.size());
}

TListItem *TListItems::Item(int index) const
{
    QTreeWidget *tw = m_owner->ReportView();
    if (!tw || index < 0)
        return nullptr;
    const int shown = tw->topLevelItemCount();
    // With 10 rows in the tree and 3 pending items, index 11 is the second pending one. An index
    // past both gives null, as does a negative one.
    if (index < shown)
        return static_cast<TListItem *>(tw->topLevelItem(index));
    index -= shown;
    return index < int(m_pending.size()) ? m_pending[size_t(index)] : nullptr;
}

TListItem *TListItems::Add() { return Insert(Count()); }

// Inside an update an item added at the end is only queued, which spares the tree a row insertion
// for each. An insertion further up needs the final order, so the queue is emptied into the tree
// first.
TListItem *TListItems::Insert(int index)
{
    TListItem *item = m_owner->CreateListItem();
    QTreeWidget *tw = m_owner->ReportView();
    if (Updating() && index >= Count()) {
        m_pending.push_back(item);
        return item;
    }
    flushPending();
    // An index outside the range is moved to the nearest end.
    tw->insertTopLevelItem(std::clamp(index, 0, tw->topLevelItemCount()), item);
    return item;
}

void TListItems::flushPending()
{
    if (m_pending.empty())
        return;
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(m_pending.size()));
    for (TListItem *i : m_pending)
        items.append(i);
    // The queue is emptied before the rows go in, because adding them sends model signals. Code
    // reached through these would otherwise find the items both in the tree and in the queue, and
    // Count() would be too high.
    m_pending.clear();
    m_owner->ReportView()->addTopLevelItems(items);
}

int TListItems::pendingIndex(const TListItem *item) const
{
    auto it = std::find(m_pending.begin(), m_pending.end(), item);
    if (it == m_pending.end())
        return -1;
    QTreeWidget *tw = m_owner->ReportView();
    // Pending items follow the tree's rows, so the first one has the number of rows as its index.
    return (tw ? tw->topLevelItemCount() : 0) + int(it - m_pending.begin());
}

// An index without an item gives null, and deleting null does nothing.
void TListItems::Delete(int index) { delete Item(index); }

void TListItems::Clear()
{
    QTreeWidget *tw = m_owner->ReportView();
    if (!tw)
        return;
    // The loop ends because each item's destructor calls itemDeleting, which takes it out of
    // m_pending. For the same reason the vector can't be walked with an iterator here.
    while (!m_pending.empty())
        delete m_pending.back();
    BeginUpdate();
    // The rows are taken out from the end, so none has to move up, and they are deleted only when
    // the tree is empty. OnDeletion handlers therefore run against an emptied list, where the
    // item's Index() is -1.
    const QList<QTreeWidgetItem *> all = [&] {
        QList<QTreeWidgetItem *> l;
        while (tw->topLevelItemCount() > 0)
            l.append(tw->takeTopLevelItem(tw->topLevelItemCount() - 1));
        return l;
    }();
    qDeleteAll(all);
    EndUpdate();
}

int TListItems::IndexOf(const TListItem *item) const { return item ? item->Index() : -1; }

void TListItems::BeginUpdate()
{
    // Calls may be nested; the outermost one turns off painting in both views, as either may be
    // showing.
    if (m_updateCount++ == 0) {
        m_owner->ReportView()->setUpdatesEnabled(false);
        m_owner->IconView()->setUpdatesEnabled(false);
    }
}

void TListItems::EndUpdate()
{
    // A call without a matching BeginUpdate does nothing, and an inner one only lowers the count.
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    // Painting is turned on again only after the queued items are in and the change is announced,
    // so the whole update ends in one repaint.
    flushPending();
    QTreeWidget *tw = m_owner->ReportView();
    // texts changed without notices meanwhile: the views read them again
    if (tw->topLevelItemCount() > 0)
        emit tw->model()->dataChanged(tw->model()->index(0, 0),
                                      tw->model()->index(tw->topLevelItemCount() - 1,
                                                         std::max(0, tw->columnCount() - 1)));
    tw->setUpdatesEnabled(true);
    m_owner->IconView()->setUpdatesEnabled(true);
    m_owner->activeView()->viewport()->update();
}

// ---------------------------------------------------------------------------------------
// TCustomListView

TCustomListView::TCustomListView(TComponent *AOwner) : TWinControl(AOwner), m_columns(this), m_items(this)
{
    SetBounds(Left(), Top(), 250, 150);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    // The report comes first because its model and selection serve the icon view too. Each view
    // gets its own delegate, with the view as its Qt parent.
    m_report = new kit::ListReportView(this);
    m_report->setItemDelegate(new kit::ListItemDelegate(this, m_report));
    m_icons = new kit::ListIconView(this);
    m_icons->setItemDelegate(new kit::ListItemDelegate(this, m_icons));
    QHeaderView *header = m_report->header();
    QObject::connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // resizeSection reports back through this signal as well; the flag tells a width set by
        // the program from one dragged with the mouse. A dragged width is stored directly, since
        // going through SetWidth would size the section again from within its own signal.
        if (m_syncingColumns)
            return;
        if (TListColumn *c = m_columns.Items(logical))
            c->m_width = size;
    });
    QObject::connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (TListColumn *c = m_columns.Items(logical))
            guarded([&] { ColClick(c); });
    });
    // The icon view uses the report's selection model, so this one connection serves all view
    // styles. Deselected items are announced first: going from row 2 to row 5 gives OnSelectItem
    // for row 2 with false, then for row 5 with true.
    QObject::connect(m_report->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this](const QItemSelection &selected, const QItemSelection &deselected) {
                         auto rows = [](const QItemSelection &s) {
                             std::vector<int> out;
                             for (const QModelIndex &i : s.indexes())
                                 if (i.column() == 0)
                                     out.push_back(i.row());
                             return out;
                         };
                         QPointer<TCustomListView> self(this);
                         for (int row : rows(deselected))
                             if (TListItem *item = m_items.Item(row); item && self) {
                                 guarded([&] {
                                     Change(item, ctState);
                                     if (OnSelectItem)
                                         OnSelectItem(this, item, false);
                                 });
                             }
                         for (int row : rows(selected))
                             if (TListItem *item = m_items.Item(row); item && self) {
                                 guarded([&] {
                                     Change(item, ctState);
                                     if (OnSelectItem)
                                         OnSelectItem(this, item, true);
                                 });
                             }
                     });
    // The steps from here on need the views; several of them return early while m_report is null,
    // so they are run once both exist.
    columnsChanged();
    applyFont();
    ColorChanged();
    applyViewMode();
    updateFrame();
}

TCustomListView::~TCustomListView()
{
    Destroying();
    // Pending items belong to no tree, so nothing else would delete them. Each one leaves the list
    // from within its destructor.
    while (!m_items.m_pending.empty())
        delete m_items.m_pending.back();
    // The icon view goes first, as it may be using the report's model and selection. Both are
    // deleted here and not left to Qt's clean-up of child widgets, because the items' destructors
    // still call itemDeleting, which needs this object's members.
    delete m_icons;
    m_icons = nullptr;
    delete m_report;
    m_report = nullptr;
}

QTreeWidget *TCustomListView::ReportView() const { return m_report; }
QListView *TCustomListView::IconView() const { return m_icons; }
QHeaderView *TCustomListView::Header() const { return m_report ? m_report->header() : nullptr; }

void TCustomListView::updateBackground() { setAutoFillBackground(false); }

QAbstractItemView *TCustomListView::activeView() const
{
    if (m_systemView == LV_VIEW_DETAILS)
        return m_report;
    return m_icons;
}

TRect TCustomListView::ClientRect() const
{
    QAbstractItemView *view = activeView();
    if (!view)
        return TWinControl::ClientRect();
    const QPoint off = kit::ListViewInput::clientOffset(this, view);
    // The offset is added back so that the header counts as client area while scroll bars don't. A
    // 250 by 150 control with a 2 pixel border, a 24 pixel header and a 17 pixel vertical scroll
    // bar has a 229 by 122 viewport and a client area of 229 by 146.
    return TRect(0, 0, view->viewport()->width() + off.x(), view->viewport()->height() + off.y());
}

void TCustomListView::Notification(TComponent *AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    bool changed = false;
    // One image list may serve in several of the three roles, so all are checked. The layout is
    // then redone, since row and tile sizes depend on the images.
    for (TCustomImageList **l : {&m_smallImages, &m_largeImages, &m_stateImages})
        if (*l == AComponent) {
            *l = nullptr;
            changed = true;
        }
    if (changed)
        applyFont();
}

void TCustomListView::SetViewStyle(TViewStyle value)
{
    m_viewStyle = value;
    switch (value) {
    case vsIcon: setSystemView(LV_VIEW_ICON); break;
    case vsSmallIcon: setSystemView(LV_VIEW_SMALLICON); break;
    case vsList: setSystemView(LV_VIEW_LIST); break;
    case vsReport: setSystemView(LV_VIEW_DETAILS); break;
    case vsTile: setSystemView(LV_VIEW_TILE); break;
    }
}

void TCustomListView::setSystemView(int view)
{
    // TLustrelListView relies on this test in its tile mode: it passes through the icon view
    // first, so that the change to tiles really runs applyViewMode.
    if (view == m_systemView)
        return;
    m_systemView = view;
    applyViewMode();
}

void TCustomListView::applyViewMode()
{
    const bool report = m_systemView == LV_VIEW_DETAILS;
    // Read before the views are shown or hidden, since a view that is hidden loses the focus.
    const bool hadFocus = (m_report && m_report->hasFocus()) || (m_icons && m_icons->hasFocus());
    // the icon view follows the items only while it shows: a report fills without it
    if (report) {
        if (m_icons->model() == m_report->model())
            m_icons->setModel(nullptr);
    } else if (m_icons->model() != m_report->model()) {
        m_icons->setModel(m_report->model());
        // setModel gives the view a selection model of its own. It is replaced by the report's, so
        // that selection and focus carry over between view styles, and then deleted, which Qt
        // leaves to the caller.
        QItemSelectionModel *own = m_icons->selectionModel();
        m_icons->setSelectionModel(m_report->selectionModel());
        if (own && own != m_report->selectionModel())
            own->deleteLater();
    }
    m_report->setVisible(report);
    m_icons->setVisible(!report);
    switch (m_systemView) {
    case LV_VIEW_ICON:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        // An empty grid size makes the view use the delegate's sizeHint; only tiles have a fixed
        // grid.
        m_icons->setGridSize(QSize());
        break;
    case LV_VIEW_SMALLICON:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setGridSize(QSize());
        break;
    case LV_VIEW_LIST:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        m_icons->setGridSize(QSize());
        break;
    case LV_VIEW_TILE:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setGridSize(tileSize());
        break;
    default: break;
    }
    QAbstractItemView *view = activeView();
    // Giving the control focus passes it to the view that is showing, so this has to follow each
    // change of view.
    setFocusProxy(view);
    if (hadFocus)
        view->setFocus();
    if (!report)
        m_icons->doItemsLayout();
    layoutViews();
}

void TCustomListView::SetBorderStyle(TBorderStyle value)
{
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    updateFrame();
}

void TCustomListView::SetRowSelect(bool value)
{
    m_rowSelect = value;
    activeView()->viewport()->update();
}

void TCustomListView::SetHideSelection(bool value)
{
    m_hideSelection = value;
    activeView()->viewport()->update();
}

void TCustomListView::SetMultiSelect(bool value)
{
    m_multiSelect = value;
    // The views share the selection but each has its own mode, so both are set and a later change
    // of view style keeps the behaviour.
    const auto mode = value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    m_report->setSelectionMode(mode);
    m_icons->setSelectionMode(mode);
}

void TCustomListView::SetGridLines(bool value)
{
    m_gridLines = value;
    m_report->viewport()->update();
}

void TCustomListView::SetShowColumnHeaders(bool value)
{
    m_showColumnHeaders = value;
    m_report->setHeaderHidden(!value);
}

void TCustomListView::SetColumnClick(bool value)
{
    m_columnClick = value;
    m_report->header()->setSectionsClickable(value);
}

void TCustomListView::SetSmallImages(TCustomImageList *value)
{
    // The notifications let the control drop its pointer when the list is destroyed; see
    // Notification. The old registration is removed before the pointer is overwritten, while the
    // control still knows which list it was.
    if (m_smallImages)
        RemoveFreeNotification(m_smallImages);
    m_smallImages = value;
    if (value)
        FreeNotification(value);
    applyFont();
}

void TCustomListView::SetLargeImages(TCustomImageList *value)
{
    if (m_largeImages)
        RemoveFreeNotification(m_largeImages);
    m_largeImages = value;
    if (value)
        FreeNotification(value);
    applyFont();
}

void TCustomListView::SetStateImages(TCustomImageList *value)
{
    if (m_stateImages)
        RemoveFreeNotification(m_stateImages);
    m_stateImages = value;
    if (value)
        FreeNotification(value);
    applyFont();
}

TListItem *TCustomListView::Selected() const
{
    if (!m_report)
        return nullptr;
    // the focused item when it is selected, else the first selected one
    if (auto *cur = static_cast<TListItem *>(m_report->currentItem()); cur && cur->isSelected())
        return cur;
    const auto rows = m_report->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // selectedRows() promises no particular order, so the topmost row is searched for.
    int first = rows.first().row();
    for (const QModelIndex &i : rows)
        first = std::min(first, i.row());
    return m_items.Item(first);
}

// Makes the item both current and selected. Null clears the selection only, so ItemFocused() can
// still return an item afterwards.
void TCustomListView::SetSelected(TListItem *item)
{
    if (item)
        m_report->setCurrentItem(item);
    else
        m_report->clearSelection();
}

int TCustomListView::ItemIndex() const
{
    TListItem *s = Selected();
    return s ? s->Index() : -1;
}

void TCustomListView::SetItemIndex(int value) { SetSelected(m_items.Item(value)); }

TListItem *TCustomListView::ItemFocused() const
{
    return m_report ? static_cast<TListItem *>(m_report->currentItem()) : nullptr;
}

int TCustomListView::SelCount() const
{
    return m_report ? int(m_report->selectionModel()->selectedRows().size()) : 0;
}

TListItem *TCustomListView::GetItemAt(int X, int Y) const
{
    QAbstractItemView *view = activeView();
    const QPoint p = QPoint(X, Y) - kit::ListViewInput::clientOffset(this, view);
    // Points over the header, a scroll bar or the border lie outside the viewport and give no
    // item. With a 24 pixel header, client point (10, 30) becomes (10, 6) in the viewport and
    // falls on the topmost visible row.
    if (!view->viewport()->rect().contains(p))
        return nullptr;
    QModelIndex idx;
    if (view == m_report) {
        // any column of the row, up to the last column's right edge
        if (p.x() >= m_report->header()->length() - m_report->horizontalScrollBar()->value())
            return nullptr;
        idx = m_report->indexAt(QPoint(m_report->columnViewportPosition(0) + 1, p.y()));
    } else {
        idx = view->indexAt(p);
    }
    return idx.isValid() ? m_items.Item(idx.row()) : nullptr;
}

int TCustomListView::VisibleRowCount() const
{
    const int h = rowHeight();
    // The division drops a row that is only partly visible: 122 pixels at 20 a row give 6.
    return h > 0 ? m_report->viewport()->height() / h : 0;
}

TListItem *TCustomListView::CreateListItem()
{
    // The default factory makes plain items; OnCreateItemClass can put another in its place to
    // supply a derived class. The item returned is in no list yet, and TListItems::Insert places
    // it.
    TListItemFactory factory = [](TListItems *owner) -> TListItem * { return new TListItem(owner); };
    if (OnCreateItemClass)
        OnCreateItemClass(this, factory);
    return factory(&m_items);
}

bool TCustomListView::HeaderWndProc(QEvent *) { return false; }

void TCustomListView::setTileViewInfo(int lines)
{
    m_tileLines = std::max(0, lines);
    if (m_systemView == LV_VIEW_TILE) {
        // The height of a tile grows with its number of lines, so the grid has to follow before
        // the layout is redone. In other views the value is only stored and is used at the next
        // change to tiles.
        m_icons->setGridSize(tileSize());
        m_icons->doItemsLayout();
        m_icons->viewport()->update();
    }
}

void TCustomListView::setItemTileColumns(TListItem *item, const std::vector<int> &columns)
{
    if (!item)
        return;
    // The map is keyed by the item's address, and itemDeleting removes the entry. Otherwise a new
    // item placed at the same address would take over the old one's columns.
    m_tileColumns.insert(item, columns);
    if (m_systemView == LV_VIEW_TILE)
        m_icons->viewport()->update();
}

const std::vector<int> *TCustomListView::itemTileColumns(const TListItem *item) const
{
    auto it = m_tileColumns.constFind(item);
    return it == m_tileColumns.constEnd() ? nullptr : &it.value();
}

// Returns false when a handler wants the default painting left out. OnCustomDrawItem is asked
// before painting only, OnAdvancedCustomDrawItem at both stages; when both are set, the advanced
// one receives the answer of the first and has the last word.
bool TCustomListView::CustomDrawItem(TListItem *item, TCustomDrawState state, TCustomDrawStage stage)
{
    bool def = true;
    if (stage == cdPrePaint && OnCustomDrawItem)
        OnCustomDrawItem(this, item, state, def);
    if (OnAdvancedCustomDrawItem)
        OnAdvancedCustomDrawItem(this, item, state, stage, def);
    return def;
}

void TCustomListView::Change(TListItem *item, TItemChange change)
{
    if (OnChange)
        OnChange(this, item, change);
}

void TCustomListView::ColClick(TListColumn *column)
{
    if (OnColumnClick)
        OnColumnClick(this, column);
}

// Lets the handlers draw a whole row before its cells. The shared canvas starts with the control's
// font and colour each time, so what a handler set for one row doesn't affect the next, and it
// lets go of Qt's painter at the end.
void TCustomListView::paintRow(QPainter *painter, const QStyleOptionViewItem &, TListItem *item, bool &handled)
{
    handled = false;
    if (!OnCustomDrawItem && !OnAdvancedCustomDrawItem)
        return;
    m_canvas.SetPainter(painter);
    m_canvas.Font()->Assign(*Font());
    m_canvas.Brush()->SetStyle(bsSolid);
    m_canvas.Brush()->SetColor(Color());
    guarded([&] { handled = !CustomDrawItem(item, stateOf(item), cdPrePaint); });
    m_canvas.Release();
}

// Works out the state that painting and the draw handlers share. A selected item counts as
// selected only while the view has focus or HideSelection is off. The focused item is read from
// the report even when the icon view shows, because both use one selection model.
TCustomDrawState TCustomListView::stateOf(TListItem *item) const
{
    TCustomDrawState s;
    QAbstractItemView *view = activeView();
    const bool focusedView = view && view->hasFocus();
    if (item->isSelected() && (focusedView || !m_hideSelection))
        s |= cdsSelected;
    if (focusedView && m_report->currentItem() == item)
        s |= cdsFocused;
    if (m_hotTrack && item == m_hotItem)
        s |= cdsHot;
    if (!Enabled())
        s |= cdsDisabled | cdsGrayed;
    return s;
}

int TCustomListView::rowHeight() const
{
    // The tallest of text and images sets the height: a font 16 high, 16 pixel small images and 24
    // pixel state images give the largest of 20, 17 and 25. State images count here although
    // paintItem doesn't draw them.
    const QFontMetrics fm(Font()->ToQFont());
    int h = fm.height() + 4;
    if (m_smallImages)
        h = std::max(h, m_smallImages->Height() + 1);
    if (m_stateImages)
        h = std::max(h, m_stateImages->Height() + 1);
    return h;
}

QSize TCustomListView::tileSize() const
{
    const QFontMetrics fm(Font()->ToQFont());
    TCustomImageList *il = m_largeImages ? m_largeImages : m_smallImages;
    const int imgW = il ? il->Width() + 6 : 0;
    const int imgH = il ? il->Height() : 0;
    // The caption's line comes on top of the tile lines. A 48 pixel image, a font 16 high with an
    // average character 7 wide and 2 tile lines give 54 + 126 + 8 = 188 in width, and the larger
    // of 56 and 58 in height.
    const int lines = 1 + m_tileLines;
    return QSize(std::max(140, imgW + fm.averageCharWidth() * 18 + 8),
                 std::max(imgH + 8, lines * fm.height() + 10));
}

void TCustomListView::columnsChanged()
{
    if (!m_report)
        return;
    m_syncingColumns = true;
    // At least one column stays, so captions show even in a list for which no columns were
    // defined. Its header text is then empty.
    const int n = std::max(1, m_columns.Count());
    m_report->setColumnCount(n);
    QTreeWidgetItem *h = m_report->headerItem();
    for (int i = 0; i < n; ++i) {
        TListColumn *c = m_columns.Items(i);
        h->setText(i, c ? c->Caption() : QString());
        if (c)
            m_report->header()->resizeSection(i, c->m_width);
    }
    m_syncingColumns = false;
    m_report->header()->viewport()->update();
    m_report->viewport()->update();
}

void TCustomListView::columnWidthChanged(TListColumn *column)
{
    const int i = m_columns.IndexOf(column);
    if (i < 0 || !m_report)
        return;
    // The flag keeps the sectionResized handler from writing the width back while it is being
    // passed to the header.
    m_syncingColumns = true;
    m_report->header()->resizeSection(i, column->m_width);
    m_syncingColumns = false;
}

// Called from the item's destructor, so the item must not be kept. The clean-up comes before the
// test for destruction, because the loop in the control's destructor ends only when each item
// leaves m_pending.
void TCustomListView::itemDeleting(TListItem *item)
{
    auto &pending = m_items.m_pending;
    pending.erase(std::remove(pending.begin(), pending.end(), item), pending.end());
    m_tileColumns.remove(item);
    if (m_hotItem == item)
        m_hotItem = nullptr;
    if (ComponentState() & csDestroying)
        return;
    if (OnDeletion)
        guarded([&] { OnDeletion(this, item); });
}

void TCustomListView::itemTextChanged(TListItem *item)
{
    // Changes during an update, or to an item that isn't in the tree yet, give no notice and no
    // OnChange; the repaint in EndUpdate shows the final texts.
    if (m_items.Updating() || !item->treeWidget())
        return;
    // a repaint, no model traffic and no layout: the texts live in the item
    activeView()->viewport()->update();
    if (OnChange)
        guarded([&] { Change(item, ctText); });
}

void TCustomListView::PaintBorder(TCanvas &c, const TRect &r)
{
    auto poly = [&c](TColor col, std::initializer_list<TPoint> pts) {
        c.Pen()->SetColor(col);
        c.Polyline(std::vector<TPoint>(pts));
    };
    // The first two lines form the outer ring and the last two the inner one, together the 2
    // pixels that borderSize() reserves.
    poly(clBtnShadow, {TPoint(r.Left, r.Bottom - 1), TPoint(r.Left, r.Top), TPoint(r.Right, r.Top)});
    poly(clBtnHighlight, {TPoint(r.Left, r.Bottom - 1), TPoint(r.Right - 1, r.Bottom - 1), TPoint(r.Right - 1, r.Top - 1)});
    poly(cl3DDkShadow, {TPoint(r.Left + 1, r.Bottom - 2), TPoint(r.Left + 1, r.Top + 1), TPoint(r.Right - 1, r.Top + 1)});
    poly(cl3DLight, {TPoint(r.Left + 1, r.Bottom - 2), TPoint(r.Right - 2, r.Bottom - 2), TPoint(r.Right - 2, r.Top)});
}

int TCustomListView::borderSize() const { return m_borderStyle == bsSingle ? 2 : 0; }

void TCustomListView::updateFrame()
{
    const int b = borderSize();
    // The margins define contentsRect(), from which layoutViews takes the size of both views, so
    // they are set first.
    setContentsMargins(b, b, b, b);
    layoutViews();
    update();
}

void TCustomListView::layoutViews()
{
    if (m_report)
        m_report->setGeometry(contentsRect());
    if (m_icons)
        m_icons->setGeometry(contentsRect());
}

void TCustomListView::paintEvent(QPaintEvent *)
{
    if (borderSize() <= 0)
        return;
    guarded([&] {
        QPainter p(this);
        TCanvas c(&p);
        // The area of the views is cut out, so only the frame around them is painted.
        c.ExcludeClipRect(FromQRect(contentsRect()));
        PaintBorder(c, TRect(0, 0, width(), height()));
        c.Release();
    });
}

void TCustomListView::resizeEvent(QResizeEvent *e)
{
    // The views get their new size before the base class handles the event, so code it reaches
    // finds them in place.
    layoutViews();
    TWinControl::resizeEvent(e);
}

void TCustomListView::applyFont()
{
    if (!m_report)
        return;
    const QFont f = Font()->ToQFont();
    m_report->setFont(f);
    m_report->header()->setFont(f);
    m_icons->setFont(f);
    // The header's height comes from the font through its sizeHint, so the layout must ask for it
    // again. Rows, icons and tiles are measured anew for the same reason, also after a change of
    // image lists.
    m_report->header()->updateGeometry();
    if (m_systemView == LV_VIEW_TILE)
        m_icons->setGridSize(tileSize());
    m_report->doItemsLayout();
    m_icons->doItemsLayout();
}

void TCustomListView::FontChanged()
{
    TWinControl::FontChanged();
    applyFont();
}

void TCustomListView::ColorChanged()
{
    TWinControl::ColorChanged();
    if (!m_report)
        return;
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_report), static_cast<QAbstractItemView *>(m_icons)}) {
        QPalette pal = v->palette();
        pal.setColor(QPalette::Base, ColorToQColor(Color()));
        v->setPalette(pal);
    }
}

void TCustomListView::keyPressEvent(QKeyEvent *e)
{
    // The view has already offered this event to the key handlers. Ignoring it sends it on to the
    // next parent, and the mark is cleared so that a later event at the same address isn't taken
    // for it.
    if (e == m_forwardedKey) {
        m_forwardedKey = nullptr;
        e->ignore();
        return;
    }
    TWinControl::keyPressEvent(e);
}

void TCustomListView::keyReleaseEvent(QKeyEvent *e)
{
    if (e == m_forwardedKey) {
        m_forwardedKey = nullptr;
        e->ignore();
        return;
    }
    TWinControl::keyReleaseEvent(e);
}

// ---------------------------------------------------------------------------------------
// Tile columns

TLustrelTileColumns::TLustrelTileColumns(const TLustrelTileColumns &other) { *this = other; }

TLustrelTileColumns &TLustrelTileColumns::operator=(const TLustrelTileColumns &other)
{
    // Assigning the list to itself would otherwise clear the source before it is copied. The copy
    // is deep: each column is made anew and filled by Assign.
    if (this == &other)
        return *this;
    m_items.clear();
    for (const auto &c : other.m_items)
        AddItem(c.get(), -1);
    return *this;
}

TLustrelTileColumn *TLustrelTileColumns::Items(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[size_t(index)].get();
}

TLustrelTileColumn *TLustrelTileColumns::Add() { return Insert(Count()); }

TLustrelTileColumn *TLustrelTileColumns::AddItem(const TLustrelTileColumn *item, int index)
{
    // A negative index appends, while one past the end is brought back by Insert. Without a source
    // item the new column keeps its default values.
    TLustrelTileColumn *c = Insert(index < 0 ? Count() : index);
    if (item)
        c->Assign(*item);
    return c;
}

TLustrelTileColumn *TLustrelTileColumns::Insert(int index)
{
    index = std::clamp(index, 0, Count());
    auto it = m_items.insert(m_items.begin() + index, std::make_unique<TLustrelTileColumn>());
    return it->get();
}

void TLustrelTileColumns::Delete(int index)
{
    if (index >= 0 && index < Count())
        m_items.erase(m_items.begin() + index);
}

std::vector<int> TLustrelTileColumns::columns() const
{
    std::vector<int> out;
    out.reserve(m_items.size());
    for (const auto &c : m_items)
        out.push_back(c->Column());
    return out;
}

void TLustrelListItem::SubItemsChanged()
{
    TListItem::SubItemsChanged();
    auto *lv = dynamic_cast<TLustrelListView *>(ListView());
    // Tile columns are stored for each item in the control, so an item filled while tiles are
    // showing gets them here. Until then it has no entry and its tile shows the caption alone.
    if (lv && lv->ViewStyle() == vsTile)
        lv->setItemTileColumns(this, lv->TileColumns().columns());
}

// ---------------------------------------------------------------------------------------
// TLustrelListView

TLustrelListView::TLustrelListView(TComponent *AOwner) : TCustomListView(AOwner)
{
    m_tileLinesProp = 1;
}

TLustrelListView::~TLustrelListView() = default;

TListItem *TLustrelListView::CreateListItem()
{
    // The same pattern as in the base class, with an item type that keeps its tile columns up to
    // date as the default.
    TListItemFactory factory = [](TListItems *owner) -> TListItem * { return new TLustrelListItem(owner); };
    if (OnCreateItemClass)
        OnCreateItemClass(this, factory);
    return factory(Items());
}

void TLustrelListView::SetViewStyle(TViewStyle value)
{
    if (value == vsTile) {
        // The base class records vsIcon and leaves tile mode. The tile lines and columns are then
        // set before the switch to tiles, so applyViewMode computes the grid from the new line
        // count. The recorded style is vsIcon in between, which is why it is stored again at the
        // end.
        TCustomListView::SetViewStyle(vsIcon);
        SetTileInfo();
        setSystemView(LV_VIEW_TILE);
        // the published value stays vsTile
        storeViewStyle(vsTile);
        return;
    }
    TCustomListView::SetViewStyle(value);
}

void TLustrelListView::SetTileColumns(const TLustrelTileColumns &value)
{
    // This member is the list of columns common to all tiles, whereas the member of the same name
    // in the base class maps single items to their columns. SetTileInfo copies from the one to the
    // other.
    m_tileColumns = value;
    if (ViewStyle() == vsTile)
        SetTileInfo();
}

void TLustrelListView::SetTileLines(int value)
{
    m_tileLinesProp = value;
    if (ViewStyle() == vsTile)
        SetTileInfo();
}

void TLustrelListView::UpdateTile()
{
    if (ViewStyle() == vsTile)
        SetTileInfo();
}

void TLustrelListView::SetTileInfo()
{
    setTileViewInfo(m_tileLinesProp);
    const std::vector<int> cols = m_tileColumns.columns();
    // Pending items are reached as well, since Count() and Item() include them.
    for (int i = 0; i < Items()->Count(); ++i)
        setItemTileColumns(Items()->Item(i), cols);
}

TRect TLustrelListView::GetHeaderSectionRect(int index) const
{
    QHeaderView *h = Header();
    if (!h || index < 0 || index >= h->count())
        return TRect();
    // The position is relative to the header's viewport, so a section scrolled partly out to the
    // left has a negative left edge.
    const int x = h->sectionViewportPosition(index);
    return TRect(x, 0, x + h->sectionSize(index), h->height());
}

void TLustrelListView::InvalidateHeader()
{
    // An empty image marks the cache as stale; the next paint builds it again in checkHeaderCache.
    m_headerCache = QImage();
    if (QHeaderView *h = Header())
        h->viewport()->update();
}

void TLustrelListView::checkHeaderCache(int height)
{
    const int w = std::max(1, ClientWidth());
    const int h = height > 0 ? height : 21;
    // The picture is kept for as long as the size stays the same, so repainting the header for a
    // pressed section doesn't compute the gradients again.
    if (!m_headerCache.isNull() && m_headerCache.height() == h && m_headerCache.width() == w)
        return;
    m_headerCache = QImage(w, h, QImage::Format_RGB32);
    m_headerCache.fill(Qt::white);
    TCanvas c(&m_headerCache);
    // The halves meet without a gap at odd heights: at 21 the upper one covers rows 0 to 10 and
    // the lower one, drawn later, rows 10 to 20. At 20 they split at row 10 exactly.
    const int upper = (h + 1) / 2;
    FillGradientX(&c, TRect(0, 0, w, upper), 5, TColor(0xFDFDFD), TColor(0xF1F0F1), gdVertical);
    FillGradientX(&c, TRect(0, h / 2, w, h), 5, TColor(0xE0DEE0), TColor(0xEDECED), gdVertical);
    c.Pen()->SetColor(TColor(0xB9B9B9));
    c.MoveTo(0, h - 1);
    c.LineTo(w, h - 1);
    c.Release();
}

void TLustrelListView::DrawHeaderSection(TCanvas &c, const TRect &rect, int, const QString &text, bool pressed,
                                         bool, bool)
{
    const int h = rect.Height();
    // The cached picture is stretched to the section. Its gradient runs from top to bottom and is
    // the same across the width, so stretching it sideways doesn't show.
    if (!m_headerCache.isNull())
        c.drawImage(rect, m_headerCache, TRect(0, 0, m_headerCache.width(), m_headerCache.height()));
    if (pressed) {
        FillGradientX(&c, TRect(rect.Left, rect.Top, rect.Right, rect.Top + (h + 1) / 2 + 1), 5, TColor(0xFDFDFD),
                      TColor(0xF1F0F1), gdVertical);
        FillGradientX(&c, TRect(rect.Left, rect.Top + h / 2 + 1, rect.Right, rect.Bottom - 2), 5, TColor(0xE0DEE0),
                      TColor(0xEDECED), gdVertical);
    }
    c.Pen()->SetColor(TColor(0xB9B9B9));
    c.MoveTo(rect.Right - 1, rect.Top);
    c.LineTo(rect.Right - 1, rect.Bottom - 1);
    if (text.trimmed().isEmpty())
        return;
    TRect r = rect;
    // The text sits one pixel above the middle. When pressed, the second offset cancels that and
    // adds one to the right, so the label moves down and right by a pixel.
    OffsetRect(r, 0, -1);
    if (pressed)
        OffsetRect(r, 1, 1);
    r.Left += 3;
    r.Right -= 3;
    c.Font()->Assign(*Font());
    c.Brush()->SetStyle(bsClear);
    unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
    if (layoutDirection() == Qt::RightToLeft)
        flags |= DT_RTLREADING | DT_RIGHT;
    c.DrawText(text, r, flags);
}

void TLustrelListView::PaintHeader()
{
    QHeaderView *h = Header();
    if (!h)
        return;
    QPainter p(h->viewport());
    TCanvas c(&p);
    // Two pixels wider than the header, so the line that closes the filler section at the right
    // falls outside the visible area.
    const TRect R(0, 0, h->width() + 2, h->height());
    if (!R.IsEmpty() && (SmallImages() || StateImages())) {
        c.Pen()->SetColor(clWhite);
        c.MoveTo(R.Left, R.Bottom - 1);
        c.LineTo(R.Right, R.Bottom - 1);
    }
    checkHeaderCache(R.IsEmpty() ? 0 : R.Height());
    int right = 0;
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical))
            continue;
        const TRect sr = GetHeaderSectionRect(logical);
        TListColumn *col = Columns()->Items(logical);
        DrawHeaderSection(c, sr, logical, col ? col->Caption() : QString(), logical == m_pressedSection, false, false);
        right = std::max(right, sr.Right);
    }
    // The space right of the last column is drawn as a section with index -1 and no text, so the
    // gradient runs to the edge.
    if (right < R.Right)
        DrawHeaderSection(c, TRect(right, R.Top, R.Right, R.Bottom), -1, QString(), false, false, true);
    c.Release();
}

bool TLustrelListView::HeaderWndProc(QEvent *event)
{
    auto *header = static_cast<kit::ListHeader *>(Header());
    switch (event->type()) {
    case QEvent::Paint:
        // Reporting the paint as handled keeps QHeaderView from drawing its own sections over
        // this.
        PaintHeader();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        const int x = me->position().toPoint().x();
        // A press on a divider starts a resize, so no section is shown as pressed. The event still
        // goes to the header, which does the actual resizing and clicking.
        m_pressedSection = header->onDivider(x) ? -1 : header->logicalIndexAt(x);
        header->viewport()->update();
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        m_pressedSection = -1;
        header->viewport()->update();
        return false;
    default: return false;
    }
}

void TLustrelListView::PaintBorder(TCanvas &canvas, const TRect &rect)
{
    kit::paintControlFrame(canvas, rect, fmThin, clWhite);
}

void TLustrelListView::MouseEnter()
{
    m_hot = true;
    TCustomListView::MouseEnter();
}

void TLustrelListView::MouseLeave()
{
    m_hot = false;
    TCustomListView::MouseLeave();
}

void TLustrelListView::resizeEvent(QResizeEvent *e)
{
    TCustomListView::resizeEvent(e);
    // The cached picture is as wide as the client area, so a new size needs a new one.
    InvalidateHeader();
}

void TLustrelListView::focusInEvent(QFocusEvent *e)
{
    TCustomListView::focusInEvent(e);
    InvalidateHeader();
    update();
}

namespace {
kit::AccessibleInfo listInfo()
{
    kit::AccessibleInfo info;
    info.role = QAccessible::List;
    info.captionIsName = false;
    info.value = [](TControl *c) {
        // The cast holds because this description is registered for TCustomListView below. The
        // value read out is the caption of the selected item, or empty without a selection.
        TListItem *i = static_cast<TCustomListView *>(c)->Selected();
        return i ? i->Caption() : QString();
    };
    return info;
}
} // namespace

KIT_ACCESSIBLE(TCustomListView, listInfo());
