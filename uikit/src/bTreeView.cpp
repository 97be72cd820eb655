/*
 * Implements a tree control as a frame-drawing window wrapped around a private Qt tree widget,
 * whose items are the control's own node objects. The inner view keeps layout, scrolling,
 * selection and editing, while its row painting is handed back to the control, which runs the
 * custom-draw events and then draws lines, buttons, image and label. Mouse and key input arrives
 * at the view and is passed to the control's event methods, and a key the view leaves unused
 * travels on to the control marked as already handled. Expanding, collapsing and selection changes
 * come back as Qt signals, which the control turns into events that may veto. Geometry is shared
 * through the view's item rectangles, so painting, hit testing and the label editor agree as long
 * as indent and root settings are changed on both sides together.
 */
#include "LustrelKit/bTreeView.h"

#include "LustrelKit/bAccessible.h"
#include "LustrelKit/bControlFrame.h"

#include "qlnplatform/ImgList.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

namespace kit {

// The item view inside a tree view: the control draws every row itself, and the view's
// input reaches the control's events first.
class TreeViewWidget : public QTreeWidget
{
public:
    explicit TreeViewWidget(TCustomTreeView *owner) : QTreeWidget(owner), m_owner(owner)
    {
        setColumnCount(1);
        setHeaderHidden(true);
        setFrameShape(QFrame::NoFrame);
        // The view measures one row and uses that height for the rest. This holds because the
        // delegate's height comes from ItemHeight(), which does not depend on the node.
        setUniformRowHeights(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setMouseTracking(true);
        setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        setAutoScroll(true);
        // With stretching off and the section fixed, the column keeps exactly the width that
        // ensureColumnWidth gives it.
        header()->setStretchLastSection(false);
        header()->setSectionResizeMode(QHeaderView::Fixed);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setFocusPolicy(Qt::StrongFocus);
        // Changes merely set a flag. Measuring waits for the next ensureColumnWidth call, so a
        // long run of inserts costs one measurement instead of one per node.
        auto mark = [this] { m_columnDirty = true; };
        connect(model(), &QAbstractItemModel::rowsInserted, this, mark);
        connect(model(), &QAbstractItemModel::rowsRemoved, this, mark);
        connect(model(), &QAbstractItemModel::dataChanged, this, mark);
        connect(model(), &QAbstractItemModel::modelReset, this, mark);
        connect(this, &QTreeView::expanded, this, mark);
        connect(this, &QTreeView::collapsed, this, mark);
    }

    // Looks up a row by height alone. The probe sits one pixel inside the column, and
    // columnViewportPosition moves with horizontal scrolling, so it stays within the column when
    // the view is scrolled sideways. Below the last row the result is null.
    TTreeNode *nodeAtY(int y) const
    {
        const QModelIndex idx = indexAt(QPoint(columnViewportPosition(0) + 1, y));
        return idx.isValid() ? static_cast<TTreeNode *>(itemFromIndex(idx)) : nullptr;
    }

    // The single column spans at least the viewport, so every point of a row belongs to it
    // and a long label still gets a horizontal scroll bar.
    void ensureColumnWidth()
    {
        // Both conditions matter: the flag covers content changes, the stored width covers a
        // resized viewport.
        if (!m_columnDirty && m_lastViewportWidth == viewport()->width())
            return;
        // Flag and width are stored before the section is resized, so a nested call from
        // resizeEvent at the same width, for instance when the horizontal scroll bar appears,
        // returns at once.
        m_columnDirty = false;
        m_lastViewportWidth = viewport()->width();
        // In a viewport 200 wide, a widest row of 150 gives a column of 200, while a widest row of
        // 320 gives 320 and leaves 120 pixels to scroll.
        const int want = std::max(viewport()->width(), sizeHintForColumn(0));
        if (header()->sectionSize(0) != want)
            header()->resizeSection(0, want);
    }

    // For changes that the model does not signal, such as font, indent or root decoration.
    void markColumnDirty() { m_columnDirty = true; }
    // state() is protected in Qt's view class, so the control asks through this method.
    bool editing() const { return state() == EditingState; }

    QModelIndex indexOf(QTreeWidgetItem *item) const { return indexFromItem(item); }

protected:
    // The base paintEvent calls this for the rows it has to show. The base version is not called,
    // so Qt draws neither its own selection nor the item text.
    void drawRow(QPainter *painter, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (auto *node = static_cast<TTreeNode *>(itemFromIndex(index)))
            m_owner->paintRow(painter, node);
    }

    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override {}

    // Runs in a fixed order: column width, whole-control pre-paint event, the rows, then the
    // post-paint event.
    void paintEvent(QPaintEvent *e) override
    {
        ensureColumnWidth();
        const bool custom = m_owner->OnCustomDraw || m_owner->OnAdvancedCustomDraw;
        if (custom) {
            bool def = true;
            {
                // The inner scope ends this painter before the base class opens its own on the
                // same viewport, since Qt allows one active painter per device.
                QPainter p(viewport());
                m_owner->m_canvas.SetPainter(&p);
                // The handler starts with the control's font and colour, not with what the shared
                // canvas held after the last row painted.
                m_owner->m_canvas.Font()->Assign(*m_owner->Font());
                m_owner->m_canvas.Brush()->SetStyle(bsSolid);
                m_owner->m_canvas.Brush()->SetColor(m_owner->Color());
                m_owner->guarded([&] { def = m_owner->CustomDraw(m_owner->ClientRect(), cdPrePaint); });
                m_owner->m_canvas.Release();
            }
            // A handler that clears the flag takes over the whole drawing: the rows and the
            // post-paint stage are both skipped.
            if (!def)
                return;
        }
        QTreeWidget::paintEvent(e);
        // The post-paint stage is of use to the advanced event alone, and its result is dropped
        // because nothing is left to suppress.
        if (m_owner->OnAdvancedCustomDraw) {
            QPainter p(viewport());
            m_owner->m_canvas.SetPainter(&p);
            m_owner->guarded([&] { m_owner->CustomDraw(m_owner->ClientRect(), cdPostPaint); });
            m_owner->m_canvas.Release();
        }
    }

    void resizeEvent(QResizeEvent *e) override
    {
        QTreeWidget::resizeEvent(e);
        ensureColumnWidth();
    }

    // Both user edits and EditText() come through here, so read-only mode and the OnEditing veto
    // are enforced in one place.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override
    {
        if (m_owner->ReadOnly())
            return false;
        // A trigger missing from editTriggers(), a double click for example, is refused before
        // OnEditing is raised. AllEditTriggers must pass because Qt uses it for edits started from
        // code, as editItem does.
        if (trigger != NoEditTriggers && trigger != AllEditTriggers && !(editTriggers() & trigger))
            return false;
        auto *node = static_cast<TTreeNode *>(itemFromIndex(index));
        if (!node)
            return false;
        bool allow = true;
        if (m_owner->OnEditing)
            m_owner->guarded([&] { m_owner->OnEditing(m_owner, node, allow); });
        if (!allow)
            return false;
        return QTreeWidget::edit(index, trigger, event);
    }

    // Offers the key to KeyDown, then a printable character to KeyPress, then to the view itself.
    // What remains unaccepted goes to the parent control, with m_forwardedKey telling it that
    // these steps have been done.
    void keyPressEvent(QKeyEvent *e) override
    {
        // Cleared first, because a pointer left from an earlier key could equal the address of a
        // new event and make the control skip it.
        m_owner->m_forwardedKey = nullptr;
        // A handler may destroy the control, and the view along with it. After each callback self
        // is tested before any member is touched.
        QPointer<TCustomTreeView> self(m_owner);
        bool consumed = false;
        m_owner->guarded([&] {
            quint16 key = platform::virtualKey(e->key(), e->modifiers());
            const TShiftState shift = platform::shiftState(e->modifiers(), QGuiApplication::mouseButtons());
            if (key) {
                m_owner->KeyDown(key, shift);
                // Setting the key to 0 is how a handler swallows it. A destroyed control counts as
                // consumed too, so the code below leaves without using the dead view.
                if (!self || key == 0) {
                    consumed = true;
                    return;
                }
            }
            const QString text = e->text();
            // Enter and Backspace carry text that is not printable, and shortcuts come with Ctrl
            // or Alt, so none of these reach KeyPress.
            if (!text.isEmpty() && text[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                QChar ch = text[0];
                m_owner->KeyPress(ch);
                if (!self || ch.isNull())
                    consumed = true;
            }
        });
        if (consumed) {
            e->accept();
            return;
        }
        // Enter and Escape belong to the form (default and cancel buttons).
        const int k = e->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
            if (state() != EditingState) {
                if (k != Qt::Key_Escape && currentIndex().isValid())
                    emit activated(currentIndex());
                // An ignored key event is passed by Qt to the parent widget, here the control,
                // whose keyPressEvent recognises the same event object and lets it go on up.
                e->ignore();
                m_owner->m_forwardedKey = e;
                return;
            }
        }
        QTreeWidget::keyPressEvent(e);
        // The base call can change the current node and so run an OnChange handler. If that
        // destroyed the control, there is nobody left to mark the key for.
        if (!e->isAccepted() && self)
            m_owner->m_forwardedKey = e;
    }

    // Follows the same forwarding scheme as the key press, without a character step.
    void keyReleaseEvent(QKeyEvent *e) override
    {
        m_owner->m_forwardedKey = nullptr;
        quint16 key = platform::virtualKey(e->key(), e->modifiers());
        if (key) {
            m_owner->guarded([&] {
                m_owner->KeyUp(key, platform::shiftState(e->modifiers(), QGuiApplication::mouseButtons()));
            });
            if (key == 0) {
                e->accept();
                return;
            }
        }
        QTreeWidget::keyReleaseEvent(e);
        if (!e->isAccepted())
            m_owner->m_forwardedKey = e;
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        // The click may come before the next paint. With a stale width, part of the row could lie
        // outside the column and the press would miss it.
        ensureColumnWidth();
        const QPoint p = e->position().toPoint();
        // Right clicks bypass the base class, whose press handling would move the selection. As a
        // result the focus has to be set by hand.
        if (e->button() == Qt::RightButton) {
            // Without RightClickSelect a right click leaves the selection alone.
            if (m_owner->RightClickSelect()) {
                if (TTreeNode *n = nodeAtY(p.y()))
                    setCurrentItem(n);
            }
            setFocus(Qt::MouseFocusReason);
            e->accept();
        } else {
            QTreeWidget::mousePressEvent(e);
        }
        // The control is told after the base class has moved the selection, so a MouseDown handler
        // already sees the new selected node.
        mouseToOwner(e, 0);
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The base class can close an editor or emit signals on release, and a handler may destroy
        // the control there.
        QPointer<TCustomTreeView> self(m_owner);
        if (e->button() != Qt::RightButton)
            QTreeWidget::mouseReleaseEvent(e);
        else
            e->accept();
        if (self)
            mouseToOwner(e, 1);
    }

    // The base class sees left double clicks and no others. The control then gets MouseDown with
    // ssDouble set, followed by DblClick, with a test between the two because the first handler
    // may destroy it.
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        QPointer<TCustomTreeView> self(m_owner);
        if (e->button() == Qt::LeftButton)
            QTreeWidget::mouseDoubleClickEvent(e);
        if (!self)
            return;
        mouseToOwner(e, 0);
        if (self && e->button() == Qt::LeftButton)
            m_owner->guarded([&] { m_owner->DblClick(); });
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPoint p = e->position().toPoint();
        // With hot tracking off this passes null, which also drops a row that was still marked
        // hot.
        setHot(m_owner->HotTrack() ? nodeAtY(p.y()) : nullptr);
        QTreeWidget::mouseMoveEvent(e);
        m_owner->guarded([&] {
            m_owner->MouseMove(platform::shiftState(e->modifiers(), e->buttons()), p.x(), p.y());
        });
    }

    bool viewportEvent(QEvent *e) override
    {
        // No move event follows once the mouse has left, so the hot row has to be dropped here or
        // it would stay underlined.
        if (e->type() == QEvent::Leave)
            setHot(nullptr);
        return QTreeWidget::viewportEvent(e);
    }

    void focusInEvent(QFocusEvent *e) override
    {
        // the reader hears the control's name when the focus lands in the view
        setAccessibleName(kit::accessibleName(m_owner));
        QTreeWidget::focusInEvent(e);
    }

private:
    void setHot(TTreeNode *node)
    {
        // A reference to the control's own field, so the assignment below is what stateOf() reads
        // when the rows are repainted.
        TTreeNode *&hot = m_owner->m_hotNode;
        if (hot == node)
            return;
        // The item's rectangle starts after the indent, so it is widened by a viewport width on
        // both sides to cover the entire row. With a viewport of 200, a span from 38 to 199
        // becomes -162 to 399, and Qt clips the rest.
        if (hot)
            viewport()->update(visualItemRect(hot).adjusted(-viewport()->width(), 0, viewport()->width(), 0));
        hot = node;
        if (hot)
            viewport()->update(visualItemRect(hot).adjusted(-viewport()->width(), 0, viewport()->width(), 0));
    }

    // kind: 0 press, 1 release
    void mouseToOwner(QMouseEvent *e, int kind)
    {
        TMouseButton b;
        switch (e->button()) {
        case Qt::LeftButton: b = mbLeft; break;
        case Qt::RightButton: b = mbRight; break;
        case Qt::MiddleButton: b = mbMiddle; break;
        // Extra buttons have no counterpart in TMouseButton, so the control is not told of them
        // and b is never read unset.
        default: return;
        }
        const QPoint p = e->position().toPoint();
        QPointer<TCustomTreeView> self(m_owner);
        m_owner->guarded([&] {
            TShiftState shift = platform::shiftState(e->modifiers(), e->buttons());
            if (kind == 0) {
                if (e->type() == QEvent::MouseButtonDblClick)
                    shift |= ssDouble;
                m_owner->MouseDown(b, shift, p.x(), p.y());
            } else {
                m_owner->MouseUp(b, shift, p.x(), p.y());
                // Click needs a left release inside the viewport, so pressing and dragging out
                // cancels it. The test of self comes first, because after a MouseUp handler
                // destroys the control viewport() must not be called.
                if (self && b == mbLeft && viewport()->rect().contains(p))
                    m_owner->Click();
            }
        });
    }

    TCustomTreeView *m_owner;
    bool m_columnDirty = true;
    // No real viewport has this width, so it cannot match before the first measurement.
    int m_lastViewportWidth = -1;
};

// Row height and label editing; the rows themselves are painted by the control.
class TreeItemDelegate : public QStyledItemDelegate
{
public:
    // The parent must be the TreeViewWidget: updateEditorGeometry and setModelData cast parent()
    // to it without a check.
    TreeItemDelegate(TCustomTreeView *owner, QObject *parent) : QStyledItemDelegate(parent), m_owner(owner) {}

    // Reports the row without its indent, which Qt's tree view adds itself. A text of 50 pixels
    // with a 16 pixel image gives 50 + 6 + 16 + 3 = 75. An image list of zero width adds nothing.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const QFontMetrics fm(m_owner->Font()->ToQFont());
        int w = fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 6;
        if (TCustomImageList *il = m_owner->Images(); il && il->Width() > 0)
            w += il->Width() + 3;
        return QSize(w, m_owner->ItemHeight());
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFont(m_owner->Font()->ToQFont());
        e->setFrame(true);
        return e;
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override
    {
        auto *view = static_cast<TreeViewWidget *>(parent());
        auto *node = static_cast<TTreeNode *>(view->itemFromIndex(index));
        // The editor sits over the label, not over the whole cell, and leaves room to type. A
        // label at 40 with width 60 gives an editor at 39 with width 100, and a label 20 wide gets
        // the minimum of 80.
        TRect r = node ? node->DisplayRect(true) : FromQRect(option.rect);
        editor->setGeometry(r.Left - 1, r.Top, std::max(r.Width() + 40, 80), r.Height());
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::DisplayRole).toString());
    }

    // Called when an edit is committed. The text passes through OnEdited first, and whatever s
    // holds afterwards goes to the node.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *view = static_cast<TreeViewWidget *>(parent());
        auto *node = static_cast<TTreeNode *>(view->itemFromIndex(index));
        if (!node)
            return;
        QString s = static_cast<QLineEdit *>(editor)->text();
        if (m_owner->OnEdited) {
            try {
                // Caught here so that a handler that throws leaves the node with its old text: the
                // return skips SetText.
                m_owner->OnEdited(m_owner, node, s);
            } catch (...) {
                platform::handleCurrentException(m_owner);
                return;
            }
        }
        node->SetText(s);
    }

private:
    TCustomTreeView *m_owner;
};

} // namespace kit

// ---------------------------------------------------------------------------------------
// TTreeNode

TTreeNode::TTreeNode(TTreeNodes *owner) : QTreeWidgetItem(QTreeWidgetItem::UserType), m_owner(owner)
{
    // Qt refuses to open an editor on an item without the editable flag. Read-only mode is checked
    // in the view's edit() instead, not per node.
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
}

TTreeNode::~TTreeNode()
{
    // children go first, so each deletion is told while its parent is whole
    const QList<QTreeWidgetItem *> kids = takeChildren();
    // Each child runs this same destructor, so a branch is reported from the bottom up:
    // grandchildren, then children, then this node.
    qDeleteAll(kids);
    // The base destructor, which unlinks the node from its tree, runs after this body, so the
    // control still gets a node with its text and data.
    if (m_owner)
        if (TCustomTreeView *tv = m_owner->Owner())
            tv->nodeDeleting(this);
}

// Goes through the owning collection and not treeWidget(), so it also works for a node that has
// been taken out of the tree.
TCustomTreeView *TTreeNode::TreeView() const { return m_owner ? m_owner->Owner() : nullptr; }

// An equal text is skipped, which avoids a change signal and, with it, a new column measurement.
void TTreeNode::SetText(const QString &value)
{
    if (value != text(0))
        setText(0, value);
}

void TTreeNode::SetImageIndex(int value)
{
    m_imageIndex = value;
    emitDataChanged();
}

// A negative value makes DrawItem fall back to the normal image when the node is selected.
void TTreeNode::SetSelectedIndex(int value)
{
    m_selectedIndex = value;
    emitDataChanged();
}

int TTreeNode::Level() const
{
    int level = 0;
    for (QTreeWidgetItem *p = parent(); p; p = p->parent())
        ++level;
    return level;
}

// An index out of range gives null, so callers can probe without checking the count.
TTreeNode *TTreeNode::Item(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    return static_cast<TTreeNode *>(child(index));
}

// Also true for a node with no children whose indicator was forced on, so it can show a button
// before its children are added.
bool TTreeNode::HasChildren() const
{
    return childCount() > 0 || childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

// False does not hide existing children: the indicator then simply follows whether there are any.
void TTreeNode::SetHasChildren(bool value)
{
    setChildIndicatorPolicy(value ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Top-level nodes have no parent item and are kept in the widget's own list, hence the two
// branches. Each call searches the list for this node, so the cost grows with the number of
// siblings.
TTreeNode *TTreeNode::getNextSibling() const
{
    QTreeWidgetItem *p = parent();
    if (p) {
        const int i = p->indexOfChild(const_cast<TTreeNode *>(this));
        return i + 1 < p->childCount() ? static_cast<TTreeNode *>(p->child(i + 1)) : nullptr;
    }
    QTreeWidget *tw = treeWidget();
    if (!tw)
        return nullptr;
    const int i = tw->indexOfTopLevelItem(const_cast<TTreeNode *>(this));
    return i + 1 < tw->topLevelItemCount() ? static_cast<TTreeNode *>(tw->topLevelItem(i + 1)) : nullptr;
}

TTreeNode *TTreeNode::getPrevSibling() const
{
    QTreeWidgetItem *p = parent();
    if (p) {
        const int i = p->indexOfChild(const_cast<TTreeNode *>(this));
        return i > 0 ? static_cast<TTreeNode *>(p->child(i - 1)) : nullptr;
    }
    QTreeWidget *tw = treeWidget();
    if (!tw)
        return nullptr;
    const int i = tw->indexOfTopLevelItem(const_cast<TTreeNode *>(this));
    return i > 0 ? static_cast<TTreeNode *>(tw->topLevelItem(i - 1)) : nullptr;
}

// Steps through the tree in reading order: the first child, otherwise the next sibling of the node
// or of its nearest ancestor that has one. With A holding A1 (holding A1a) and A2, followed by B,
// A1a leads to A2 and A2 leads to B.
TTreeNode *TTreeNode::GetNext() const
{
    if (childCount() > 0)
        return Item(0);
    for (const TTreeNode *n = this; n; n = n->Parent())
        if (TTreeNode *s = n->getNextSibling())
            return s;
    return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent if
// there is none. In the same example B leads back to A2, A2 to A1a, and A1 to A.
TTreeNode *TTreeNode::GetPrev() const
{
    TTreeNode *prev = getPrevSibling();
    if (!prev)
        return Parent();
    while (prev->Count() > 0)
        prev = prev->GetLastChild();
    return prev;
}

int TTreeNode::Index() const
{
    if (QTreeWidgetItem *p = parent())
        return p->indexOfChild(const_cast<TTreeNode *>(this));
    if (QTreeWidget *tw = treeWidget())
        return tw->indexOfTopLevelItem(const_cast<TTreeNode *>(this));
    return -1;
}

// Counts the nodes before this one in reading order, collapsed ones included. With A, A1, A1a, A2,
// B the results run from 0 to 4 and match TTreeNodes::Item. The walk is linear, so avoid it inside
// loops.
int TTreeNode::AbsoluteIndex() const
{
    int i = 0;
    for (const TTreeNode *n = GetPrev(); n; n = n->GetPrev())
        ++i;
    return i;
}

bool TTreeNode::Expanded() const { return isExpanded(); }

void TTreeNode::SetExpanded(bool value)
{
    if (value)
        Expand(false);
    else
        Collapse(false);
}

// Opening the node emits itemExpanded, where the control can veto it. The node goes before its
// children, and childCount() is read on each pass, so children added by an OnExpanding handler are
// expanded too.
void TTreeNode::Expand(bool recurse)
{
    if (!isExpanded())
        setExpanded(true);
    if (recurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Expand(true);
}

// Children close before the node itself, the opposite order to Expand.
void TTreeNode::Collapse(bool recurse)
{
    if (recurse)
        for (int i = 0; i < childCount(); ++i)
            Item(i)->Collapse(true);
    if (isExpanded())
        setExpanded(false);
}

bool TTreeNode::Selected() const
{
    QTreeWidget *tw = treeWidget();
    return tw && tw->currentItem() == this && isSelected();
}

// Deselecting clears the selection but leaves the node current, so Focused() can stay true while
// Selected() turns false.
void TTreeNode::SetSelected(bool value)
{
    QTreeWidget *tw = treeWidget();
    if (!tw)
        return;
    if (value)
        tw->setCurrentItem(this);
    else if (tw->currentItem() == this)
        setSelected(false);
}

bool TTreeNode::Focused() const
{
    QTreeWidget *tw = treeWidget();
    return tw && tw->currentItem() == this;
}

// Says whether all ancestors are open, not whether the row is scrolled into view. A top-level node
// has no ancestors and gives true.
bool TTreeNode::IsVisible() const
{
    for (QTreeWidgetItem *p = parent(); p; p = p->parent())
        if (!p->isExpanded())
            return false;
    return true;
}

void TTreeNode::MakeVisible()
{
    for (TTreeNode *p = Parent(); p; p = p->Parent())
        p->Expand(false);
    if (QTreeWidget *tw = treeWidget())
        tw->scrollToItem(this);
}

// A node under a collapsed ancestor has no row and yields an empty rectangle.
TRect TTreeNode::DisplayRect(bool textOnly) const
{
    TCustomTreeView *tv = TreeView();
    if (!tv || !IsVisible())
        return TRect();
    auto *self = const_cast<TTreeNode *>(this);
    return textOnly ? tv->labelRect(self) : tv->rowRect(self);
}

bool TTreeNode::EditText()
{
    QTreeWidget *tw = treeWidget();
    if (!tw)
        return false;
    TCustomTreeView *tv = TreeView();
    if (!tv || tv->ReadOnly())
        return false;
    tw->setCurrentItem(this);
    tw->editItem(this, 0);
    // editItem returns nothing, and the view's edit() may have been refused by OnEditing, so the
    // result is read from the view's state.
    return tv->IsEditing();
}

// The pointer is invalid after this call, as are those of all descendants.
void TTreeNode::Delete() { delete this; }

void TTreeNode::DeleteChildren()
{
    const QList<QTreeWidgetItem *> kids = takeChildren();
    qDeleteAll(kids);
}

// ---------------------------------------------------------------------------------------
// TTreeNodes

TTreeNodes::TTreeNodes(TCustomTreeView *owner) : m_owner(owner) {}

// Counts nested nodes as well, by walking the whole tree on each call.
int TTreeNodes::Count() const
{
    int n = 0;
    for (TTreeNode *node = GetFirstNode(); node; node = node->GetNext())
        ++n;
    return n;
}

// Numbers nodes as AbsoluteIndex does and walks from the first one. Visiting all nodes by index is
// therefore quadratic; GetNext does it in one pass.
TTreeNode *TTreeNodes::Item(int index) const
{
    if (index < 0)
        return nullptr;
    TTreeNode *node = GetFirstNode();
    while (node && index-- > 0)
        node = node->GetNext();
    return node;
}

TTreeNode *TTreeNodes::GetFirstNode() const
{
    QTreeWidget *tw = m_owner->View();
    return tw && tw->topLevelItemCount() > 0 ? static_cast<TTreeNode *>(tw->topLevelItem(0)) : nullptr;
}

// The text is set while the node is still outside the tree, so no change signal is sent. Nobody
// owns the node until insertAt places it.
TTreeNode *TTreeNodes::make(const QString &s, void *ptr)
{
    auto *node = new TTreeNode(this);
    node->setText(0, s);
    node->SetData(ptr);
    return node;
}

// Clamping lets callers pass INT_MAX for the end: with 3 children it becomes 3. A null parent
// means the top level.
void TTreeNodes::insertAt(TTreeNode *parent, int index, TTreeNode *node)
{
    if (parent) {
        parent->insertChild(std::clamp(index, 0, parent->childCount()), node);
    } else {
        QTreeWidget *tw = m_owner->View();
        tw->insertTopLevelItem(std::clamp(index, 0, tw->topLevelItemCount()), node);
    }
}

// The sibling serves to choose the level, not the position: the new node goes to the end of that
// level, or of the top level if sibling is null.
TTreeNode *TTreeNodes::AddObject(TTreeNode *sibling, const QString &s, void *ptr)
{
    TTreeNode *parent = sibling ? sibling->Parent() : nullptr;
    TTreeNode *node = make(s, ptr);
    insertAt(parent, INT_MAX, node);
    return node;
}

TTreeNode *TTreeNodes::AddObjectFirst(TTreeNode *sibling, const QString &s, void *ptr)
{
    TTreeNode *parent = sibling ? sibling->Parent() : nullptr;
    TTreeNode *node = make(s, ptr);
    insertAt(parent, 0, node);
    return node;
}

TTreeNode *TTreeNodes::AddChildObject(TTreeNode *parent, const QString &s, void *ptr)
{
    TTreeNode *node = make(s, ptr);
    insertAt(parent, INT_MAX, node);
    return node;
}

TTreeNode *TTreeNodes::AddChildObjectFirst(TTreeNode *parent, const QString &s, void *ptr)
{
    TTreeNode *node = make(s, ptr);
    insertAt(parent, 0, node);
    return node;
}

// The new node takes the sibling's index and pushes it down by one. Without a sibling it is
// appended at the top level.
TTreeNode *TTreeNodes::InsertObject(TTreeNode *sibling, const QString &s, void *ptr)
{
    if (!sibling)
        return AddObject(nullptr, s, ptr);
    TTreeNode *node = make(s, ptr);
    insertAt(sibling->Parent(), sibling->Index(), node);
    return node;
}

void TTreeNodes::Delete(TTreeNode *node) { delete node; }

void TTreeNodes::Clear()
{
    QTreeWidget *tw = m_owner->View();
    if (!tw)
        return;
    BeginUpdate();
    // Nodes are removed from the end, so the remaining ones keep their positions. The count is
    // read again each time, since an OnDeletion handler may change the tree.
    while (tw->topLevelItemCount() > 0)
        delete tw->takeTopLevelItem(tw->topLevelItemCount() - 1);
    EndUpdate();
}

// Calls may be nested: the outermost pair alone switches painting off and on.
void TTreeNodes::BeginUpdate()
{
    if (m_updateCount++ == 0)
        if (QTreeWidget *tw = m_owner->View())
            tw->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate()
{
    // A surplus call is ignored, which keeps the counter from going below zero.
    if (m_updateCount == 0)
        return;
    if (--m_updateCount == 0)
        if (QTreeWidget *tw = m_owner->View()) {
            tw->setUpdatesEnabled(true);
            tw->viewport()->update();
        }
}

// ---------------------------------------------------------------------------------------
// TCustomTreeView

TCustomTreeView::TCustomTreeView(TComponent *AOwner) : TWinControl(AOwner), m_items(this)
{
    SetBounds(Left(), Top(), 121, 97);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    m_view = new kit::TreeViewWidget(this);
    // The view does not take ownership of a delegate, so passing it as parent frees the delegate
    // with it.
    m_view->setItemDelegate(new kit::TreeItemDelegate(this, m_view));
    m_view->setIndentation(m_indent);
    m_view->setRootIsDecorated(m_showRoot);
    // Focus given to the control lands in the view. This is why the drawing code asks m_view, not
    // the control, whether it has focus.
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);
    // Runs with null when the current item is cleared. Automatic expansion comes before Change, so
    // a handler finds the node already open.
    QObject::connect(m_view, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        auto *node = static_cast<TTreeNode *>(current);
        if (node && m_autoExpand)
            node->Expand(false);
        guarded([&] { Change(node); });
    });
    // Qt emits this after the node has opened, so a veto means closing it again. m_vetoing keeps
    // that correction from raising the collapse events.
    QObject::connect(m_view, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (m_vetoing)
            return;
        auto *node = static_cast<TTreeNode *>(item);
        bool allow = true;
        guarded([&] { allow = CanExpand(node); });
        if (!allow) {
            m_vetoing = true;
            m_view->collapseItem(item);
            m_vetoing = false;
            return;
        }
        guarded([&] { Expand(node); });
    });
    // Mirrors the handler above: a refused collapse is undone by expanding again, silently.
    QObject::connect(m_view, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (m_vetoing)
            return;
        auto *node = static_cast<TTreeNode *>(item);
        bool allow = true;
        guarded([&] { allow = CanCollapse(node); });
        if (!allow) {
            m_vetoing = true;
            m_view->expandItem(item);
            m_vetoing = false;
            return;
        }
        guarded([&] { Collapse(node); });
    });
    // The view did not exist while bounds and colour were set above, so font, palette and geometry
    // are pushed into it now.
    applyFont();
    ColorChanged();
    updateFrame();
}

TCustomTreeView::~TCustomTreeView()
{
    // nodes go while this is still a tree view; nobody is told any more
    Destroying();
    // Node destructors call back into the control through m_items. Left to the base class, the
    // view would be deleted after those members are gone.
    delete m_view;
    m_view = nullptr;
}

QTreeWidget *TCustomTreeView::View() const { return m_view; }

// The client area is the view's viewport, without border and scroll bars, and starts at 0,0. Mouse
// positions from the view use the same coordinates.
TRect TCustomTreeView::ClientRect() const
{
    if (!m_view)
        return TWinControl::ClientRect();
    const QWidget *vp = m_view->viewport();
    return TRect(0, 0, vp->width(), vp->height());
}

void TCustomTreeView::Notification(TComponent *AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    // The image list is dropped when it is being freed elsewhere. The rows may become lower
    // without it, so the layout is redone through applyFont.
    if (Operation == opRemove && AComponent == m_images) {
        m_images = nullptr;
        applyFont();
    }
}

void TCustomTreeView::updateBackground() { setAutoFillBackground(false); }

TTreeNode *TCustomTreeView::Selected() const
{
    if (!m_view)
        return nullptr;
    auto *node = static_cast<TTreeNode *>(m_view->currentItem());
    return node && node->isSelected() ? node : nullptr;
}

void TCustomTreeView::SetSelected(TTreeNode *node)
{
    if (!m_view)
        return;
    if (node)
        m_view->setCurrentItem(node);
    else
        m_view->setCurrentItem(nullptr);
}

// The row that covers the top pixel, even if it is partly scrolled out, or null in an empty tree.
TTreeNode *TCustomTreeView::TopItem() const
{
    return m_view ? m_view->nodeAtY(0) : nullptr;
}

void TCustomTreeView::SetBorderStyle(TBorderStyle value)
{
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    updateFrame();
}

void TCustomTreeView::SetHideSelection(bool value)
{
    m_hideSelection = value;
    m_view->viewport()->update();
}

// Switching off also forgets the hot node, since no move is needed for the underline to go.
void TCustomTreeView::SetHotTrack(bool value)
{
    m_hotTrack = value;
    if (!value)
        m_hotNode = nullptr;
    m_view->viewport()->update();
}

void TCustomTreeView::SetIndent(int value)
{
    m_indent = std::max(0, value);
    m_view->setIndentation(m_indent);
    m_view->markColumnDirty();
}

void TCustomTreeView::SetReadOnly(bool value)
{
    m_readOnly = value;
    // New edits are refused in the view's edit(), so what remains is to close an editor that is
    // already open.
    if (value && IsEditing())
        m_view->closePersistentEditor(m_view->currentItem());
}

void TCustomTreeView::SetRowSelect(bool value)
{
    m_rowSelect = value;
    m_view->viewport()->update();
}

// Changes neither the height nor the width of rows, so a repaint is enough and the column need not
// be measured again.
void TCustomTreeView::SetShowButtons(bool value)
{
    m_showButtons = value;
    m_view->viewport()->update();
}

void TCustomTreeView::SetShowLines(bool value)
{
    m_showLines = value;
    m_view->viewport()->update();
}

// Showing the root level moves every row one indent to the right. The view and m_showRoot must
// change together: item rectangles follow the view, while lines, buttons and hit tests are
// computed from the field.
void TCustomTreeView::SetShowRoot(bool value)
{
    m_showRoot = value;
    m_view->setRootIsDecorated(value);
    m_view->markColumnDirty();
}

// The notification is moved from the old list to the new one, so that Notification can clear the
// pointer if the list is freed first.
void TCustomTreeView::SetImages(TCustomImageList *value)
{
    if (m_images)
        RemoveFreeNotification(m_images);
    m_images = value;
    if (m_images)
        FreeNotification(m_images);
    applyFont();
}

// A font 16 pixels high gives 19. An image list of height 16 leaves that unchanged, while one of
// height 32 raises the row to 32.
int TCustomTreeView::ItemHeight() const
{
    const QFontMetrics fm(Font()->ToQFont());
    int h = fm.height() + 3;
    if (m_images)
        h = std::max(h, m_images->Height());
    return h;
}

// X is merely checked against the viewport: a point in the indent or to the right of the label
// still finds the row's node.
TTreeNode *TCustomTreeView::GetNodeAt(int X, int Y) const
{
    if (!m_view || X < 0 || Y < 0 || X >= m_view->viewport()->width() || Y >= m_view->viewport()->height())
        return nullptr;
    m_view->ensureColumnWidth();
    return m_view->nodeAtY(Y);
}

// Outside the client area the flags combine, so -5,-5 gives htAbove with htToLeft. Inside, the row
// is tested from the indent outwards: button, indent, image, label, then the rest.
THitTests TCustomTreeView::GetHitTestInfoAt(int X, int Y) const
{
    const TRect client = ClientRect();
    THitTests r;
    if (Y < 0)
        r |= htAbove;
    if (Y >= client.Bottom)
        r |= htBelow;
    if (X < 0)
        r |= htToLeft;
    if (X >= client.Right)
        r |= htToRight;
    if (r)
        return r;
    TTreeNode *node = GetNodeAt(X, Y);
    if (!node)
        return htNowhere;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? client.Right - 1 - X : X; // measured from the indent side
    const int depth = node->Level() + (m_showRoot ? 1 : 0);
    // At level 1 with the root shown and an indent of 19, depth is 2 and the indent ends at 38,
    // less the scroll offset. The button zone is the whole last step, 19 to 37, not just the small
    // box drawn in it.
    const int indentEnd = depth * m_indent - m_view->horizontalScrollBar()->value();
    if (x < indentEnd) {
        if (depth > 0 && m_showButtons && node->HasChildren() && x >= indentEnd - m_indent)
            return htOnButton;
        return htOnIndent;
    }
    TRect label = labelRect(node);
    const int imgW = m_images && m_images->Width() > 0 ? m_images->Width() + 3 : 0;
    // In a right-to-left layout the label is measured from the right edge like x: with a client
    // width of 200, a label from 100 to 160 becomes 40 to 100.
    const int labelStart = rtl ? client.Right - label.Right : label.Left;
    const int labelEnd = rtl ? client.Right - label.Left : label.Right;
    if (imgW && x >= labelStart - imgW && x < labelStart)
        return THitTests(htOnIcon);
    if (x >= labelStart && x < labelEnd)
        return THitTests(htOnLabel);
    return htOnRight;
}

void TCustomTreeView::FullExpand()
{
    for (TTreeNode *n = m_items.GetFirstNode(); n; n = n->getNextSibling())
        n->Expand(true);
}

void TCustomTreeView::FullCollapse()
{
    for (TTreeNode *n = m_items.GetFirstNode(); n; n = n->getNextSibling())
        n->Collapse(true);
}

bool TCustomTreeView::IsEditing() const
{
    return m_view && m_view->editing();
}

bool TCustomTreeView::CanExpand(TTreeNode *node)
{
    bool allow = true;
    if (OnExpanding)
        OnExpanding(this, node, allow);
    return allow;
}

// Just raises the event after the node has opened. Use the node's own Expand to open one.
void TCustomTreeView::Expand(TTreeNode *node)
{
    if (OnExpanded)
        OnExpanded(this, node);
}

bool TCustomTreeView::CanCollapse(TTreeNode *node)
{
    bool allow = true;
    if (OnCollapsing)
        OnCollapsing(this, node, allow);
    return allow;
}

void TCustomTreeView::Collapse(TTreeNode *node)
{
    if (OnCollapsed)
        OnCollapsed(this, node);
}

void TCustomTreeView::Change(TTreeNode *node)
{
    if (OnChange)
        OnChange(this, node);
}

// The plain event is raised in the pre-paint stage alone. The advanced one follows in both stages
// and receives def as the plain handler left it.
bool TCustomTreeView::CustomDraw(const TRect &rect, TCustomDrawStage stage)
{
    bool def = true;
    if (stage == cdPrePaint && OnCustomDraw)
        OnCustomDraw(this, rect, def);
    if (OnAdvancedCustomDraw)
        OnAdvancedCustomDraw(this, rect, stage, def);
    return def;
}

bool TCustomTreeView::CustomDrawItem(TTreeNode *node, TCustomDrawState state, TCustomDrawStage stage,
                                     bool &paintImages)
{
    bool def = true;
    if (stage == cdPrePaint && OnCustomDrawItem)
        OnCustomDrawItem(this, node, state, def);
    if (OnAdvancedCustomDrawItem)
        OnAdvancedCustomDrawItem(this, node, state, stage, paintImages, def);
    return def;
}

void TCustomTreeView::nodeDeleting(TTreeNode *node)
{
    // Cleared before the check for destruction, so the pointer never outlives its node, even while
    // the control is being torn down.
    if (m_hotNode == node)
        m_hotNode = nullptr;
    if (ComponentState() & csDestroying)
        return;
    if (OnDeletion)
        guarded([&] { OnDeletion(this, node); });
}

TCustomDrawState TCustomTreeView::stateOf(TTreeNode *node) const
{
    TCustomDrawState s;
    const bool focusedView = m_view->hasFocus();
    // Without focus, the selection is shown when HideSelection is off. DrawItem relies on this
    // flag, so a hidden selection also gets the normal image and text colour.
    if (node->isSelected() && (focusedView || !m_hideSelection))
        s |= cdsSelected;
    if (m_view->currentItem() == node && focusedView)
        s |= cdsFocused;
    if (node == m_hotNode && m_hotTrack)
        s |= cdsHot;
    if (!Enabled())
        s |= cdsDisabled | cdsGrayed;
    return s;
}

TRect TCustomTreeView::rowRect(TTreeNode *node) const
{
    m_view->ensureColumnWidth();
    const QRect r = m_view->visualItemRect(node);
    if (!r.isValid())
        return TRect();
    // QRect::bottom() is the last pixel inside while TRect ends one past it, hence the + 1: a row
    // at 19 with height 19 has bottom 37 and becomes 19 to 38. The width is that of the viewport,
    // whatever the indent or scroll offset.
    return TRect(0, r.top(), m_view->viewport()->width(), r.bottom() + 1);
}

// The item's rectangle begins after the indent, and the image strip comes first in it. From 38, a
// 16 pixel image and its gap of 3 put the label at 57, and a text of 50 makes it end at 111. The 4
// extra pixels are the margin that DrawItem splits between both sides.
TRect TCustomTreeView::labelRect(TTreeNode *node) const
{
    m_view->ensureColumnWidth();
    const QRect r = m_view->visualItemRect(node);
    if (!r.isValid())
        return TRect();
    const QFontMetrics fm(Font()->ToQFont());
    const int w = fm.horizontalAdvance(node->Text()) + 4;
    const int imgW = m_images && m_images->Width() > 0 ? m_images->Width() + 3 : 0;
    if (layoutDirection() == Qt::RightToLeft) {
        const int right = r.right() + 1 - imgW;
        return TRect(right - w, r.top(), right, r.bottom() + 1);
    }
    const int left = r.left() + imgW;
    return TRect(left, r.top(), left + w, r.bottom() + 1);
}

void TCustomTreeView::paintRow(QPainter *painter, TTreeNode *node)
{
    m_canvas.SetPainter(painter);
    // The canvas is shared by all rows, so font and colours are reset for each one; otherwise a
    // handler's changes would carry over to the next row.
    m_canvas.Font()->Assign(*Font());
    m_canvas.Brush()->SetStyle(bsSolid);
    m_canvas.Brush()->SetColor(Color());
    m_canvas.Pen()->SetColor(Font()->Color());
    const TCustomDrawState state = stateOf(node);
    guarded([&] {
        bool paintImages = true;
        // A handler that clears the flag replaces the whole row, and the post-paint stage is
        // skipped with it.
        if (!CustomDrawItem(node, state, cdPrePaint, paintImages))
            return;
        DrawItem(m_canvas, node, state, paintImages);
        if (OnAdvancedCustomDrawItem)
            CustomDrawItem(node, state, cdPostPaint, paintImages);
    });
    m_canvas.Release();
}

void TCustomTreeView::paintBranches(TCanvas &c, TTreeNode *node, const TRect &row)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int vw = m_view->viewport()->width();
    const int scroll = m_view->horizontalScrollBar()->value();
    // Mirrors a pixel for right-to-left layouts: with a width of 200, 9 becomes 190. The code
    // below works in left-to-right positions.
    auto X = [&](int x) { return rtl ? vw - 1 - x : x; };
    const int depth = node->Level() + (m_showRoot ? 1 : 0);
    const int mid = row.Top + row.Height() / 2;
    // dotted lines in grey, every other pixel from the row's top
    auto vdots = [&](int x, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            if (((y - row.Top) & 1) == 0)
                c.SetPixels(X(x), y, TColor(0x808080));
    };
    auto hdots = [&](int x0, int x1, int y) {
        for (int x = x0; x < x1; ++x)
            if (((x - x0) & 1) == 0)
                c.SetPixels(X(x), y, TColor(0x808080));
    };
    if (m_showLines) {
        // the lines of the ancestors that have more siblings below
        TTreeNode *a = node->Parent();
        // A node's line runs in the indent step before its content, so its parent's is one step
        // further left. At level 2 with the root shown, depth is 3: the node uses step 2, its
        // parent step 1 and its grandparent step 0.
        for (int d = depth - 2; d >= 0 && a; --d, a = a->Parent()) {
            if (d == 0 && !m_showRoot)
                break;
            if (a->getNextSibling()) {
                const int cx = d * m_indent + m_indent / 2 - scroll;
                vdots(cx, row.Top, row.Bottom);
            }
        }
        if (depth > 0) {
            const int cx = (depth - 1) * m_indent + m_indent / 2 - scroll;
            const bool first = !node->getPrevSibling() && !node->Parent();
            // The very first node has nothing above it, so its line starts in the middle. A last
            // sibling's line ends there, and mid + 1 includes the middle pixel because the end is
            // exclusive.
            vdots(cx, first ? mid : row.Top, node->getNextSibling() ? row.Bottom : mid + 1);
            hdots(cx, depth * m_indent - scroll - 1, mid);
        }
    }
    if (depth > 0 && m_showButtons && node->HasChildren()) {
        const int cx = (depth - 1) * m_indent + m_indent / 2 - scroll;
        // A 9 by 9 box around the centre: with cx 28 and mid 9 it spans 24 to 33 and 5 to 14.
        const TRect box(cx - 4, mid - 4, cx + 5, mid + 5);
        // Mirroring swaps the edges, and the right one is exclusive, hence the - 1 and + 1. In a
        // width of 200, 24 to 33 becomes 167 to 176, still 9 wide.
        TRect b = rtl ? TRect(X(box.Right - 1), box.Top, X(box.Left) + 1, box.Bottom) : box;
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(clWindow);
        c.FillRect(b);
        c.Brush()->SetColor(TColor(0x808080));
        c.FrameRect(b);
        c.Pen()->SetColor(clWindowText);
        c.Pen()->SetStyle(psSolid);
        c.MoveTo(b.Left + 2, mid);
        c.LineTo(b.Right - 2, mid);
        // The horizontal bar alone is the minus of an open node; the vertical stroke turns it into
        // a plus.
        if (!node->isExpanded()) {
            c.MoveTo(b.Left + 4, mid - 2);
            c.LineTo(b.Left + 4, mid + 3);
        }
    }
}

void TCustomTreeView::DrawItem(TCanvas &c, TTreeNode *node, TCustomDrawState state, bool paintImages)
{
    const TRect row = rowRect(node);
    if (row.IsEmpty())
        return;
    // Read before paintBranches, which changes the brush. These colours may have been set by a
    // custom-draw handler and are applied further down.
    const TColor brush = c.Brush()->Color();
    const TColor fontColor = c.Font()->Color();
    paintBranches(c, node, row);
    const TRect label = labelRect(node);
    if (paintImages && m_images && m_images->Width() > 0) {
        const int idx = (state & cdsSelected) && node->SelectedIndex() >= 0 ? node->SelectedIndex() : node->ImageIndex();
        // Undoes the offset from labelRect: with the label at 57 and an image 16 wide, the image
        // starts at 38, right after the indent.
        const int x = layoutDirection() == Qt::RightToLeft ? label.Right + 3 : label.Left - 3 - m_images->Width();
        m_images->Draw(&c, x, row.Top + (row.Height() - m_images->Height()) / 2, idx, Enabled());
    }
    const TRect fillRect = m_rowSelect ? row : label;
    TColor text = fontColor;
    c.Brush()->SetStyle(bsSolid);
    if (state & cdsSelected) {
        const bool active = m_view->hasFocus();
        c.Brush()->SetColor(active ? clHighlight : clBtnFace);
        c.FillRect(fillRect);
        text = active ? clHighlightText : clWindowText;
    } else if (ColorToRGB(brush) != ColorToRGB(Color())) {
        // The view has already filled the background, so an unselected row is filled just when a
        // handler chose another colour. Comparing RGB values treats a system colour and its plain
        // equivalent as equal.
        c.Brush()->SetColor(brush);
        c.FillRect(fillRect);
    }
    // Comes after the selection colours so that a disabled control shows grey text on selected
    // rows too.
    if (!Enabled())
        text = clGrayText;
    c.Font()->SetColor(text);
    if ((state & cdsHot) && !(state & cdsSelected)) {
        c.Font()->SetColor(clHotLight);
        c.Font()->SetStyle(c.Font()->Style() | fsUnderline);
    }
    // A clear brush keeps the text from painting a box over the fill beneath it.
    c.Brush()->SetStyle(bsClear);
    TRect tr(label.Left + 2, label.Top, label.Right - 2, label.Bottom);
    // DT_NOPREFIX makes an ampersand in a label appear as typed instead of underlining the next
    // letter.
    unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP;
    if (layoutDirection() == Qt::RightToLeft)
        flags |= DT_RTLREADING | DT_RIGHT;
    c.DrawText(node->Text(), tr, flags);
    if (state & cdsFocused) {
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(Color());
        c.Font()->SetColor(clBlack);
        c.DrawFocusRect(fillRect);
    }
}

void TCustomTreeView::PaintBorder(TCanvas &c, const TRect &r)
{
    // the system's sunken client edge
    auto poly = [&c](TColor col, std::initializer_list<TPoint> pts) {
        c.Pen()->SetColor(col);
        c.Polyline(std::vector<TPoint>(pts));
    };
    // The outer ring is drawn first, then a second one a pixel further in. Together they fill the
    // 2 pixels that borderSize() reserves. Where lines share a corner, the later colour wins.
    poly(clBtnShadow, {TPoint(r.Left, r.Bottom - 1), TPoint(r.Left, r.Top), TPoint(r.Right, r.Top)});
    poly(clBtnHighlight, {TPoint(r.Left, r.Bottom - 1), TPoint(r.Right - 1, r.Bottom - 1), TPoint(r.Right - 1, r.Top - 1)});
    poly(cl3DDkShadow, {TPoint(r.Left + 1, r.Bottom - 2), TPoint(r.Left + 1, r.Top + 1), TPoint(r.Right - 1, r.Top + 1)});
    poly(cl3DLight, {TPoint(r.Left + 1, r.Bottom - 2), TPoint(r.Right - 2, r.Bottom - 2), TPoint(r.Right - 2, r.Top)});
}

int TCustomTreeView::borderSize() const { return m_borderStyle == bsSingle ? 2 : 0; }

void TCustomTreeView::updateFrame()
{
    const int b = borderSize();
    // The margins must be set first, because layoutView places the view in contentsRect(). At 121
    // by 97 with a border of 2, the view gets 117 by 93.
    setContentsMargins(b, b, b, b);
    layoutView();
    update();
}

void TCustomTreeView::layoutView()
{
    if (m_view)
        m_view->setGeometry(contentsRect());
}

void TCustomTreeView::paintEvent(QPaintEvent *)
{
    const int b = borderSize();
    if (b <= 0)
        return;
    guarded([&] {
        QPainter p(this);
        TCanvas c(&p);
        // everything but the client area (the view with its scroll bars)
        const QRect inner = contentsRect();
        // PaintBorder receives the full rectangle, and this exclusion confines an override to the
        // margin as well.
        c.ExcludeClipRect(FromQRect(inner));
        PaintBorder(c, TRect(0, 0, width(), height()));
        c.Release();
    });
}

void TCustomTreeView::resizeEvent(QResizeEvent *e)
{
    layoutView();
    TWinControl::resizeEvent(e);
}

// The common path for whatever can change the row height: a new font, a new image list or the loss
// of one.
void TCustomTreeView::applyFont()
{
    if (!m_view)
        return;
    m_view->setFont(Font()->ToQFont());
    m_view->markColumnDirty();
    // rows are sized by the delegate; make the view ask again
    m_view->doItemsLayout();
    m_view->viewport()->update();
}

void TCustomTreeView::FontChanged()
{
    TWinControl::FontChanged();
    applyFont();
}

void TCustomTreeView::ColorChanged()
{
    TWinControl::ColorChanged();
    if (!m_view)
        return;
    QPalette pal = m_view->palette();
    // Base is the role Qt fills an item view's viewport with, so rows need no background of their
    // own.
    pal.setColor(QPalette::Base, ColorToQColor(Color()));
    pal.setColor(QPalette::Window, ColorToQColor(Color()));
    m_view->setPalette(pal);
}

void TCustomTreeView::EnabledChanged()
{
    TWinControl::EnabledChanged();
    if (m_view)
        m_view->viewport()->update();
}

void TCustomTreeView::keyPressEvent(QKeyEvent *e)
{
    // Qt hands the same event object from the view to its parent, so comparing addresses is
    // enough. Without this check KeyDown would run twice for one key.
    if (e == m_forwardedKey) {
        // the view's key, already offered to KeyDown: on to the form
        m_forwardedKey = nullptr;
        e->ignore();
        return;
    }
    TWinControl::keyPressEvent(e);
}

void TCustomTreeView::keyReleaseEvent(QKeyEvent *e)
{
    if (e == m_forwardedKey) {
        m_forwardedKey = nullptr;
        e->ignore();
        return;
    }
    TWinControl::keyReleaseEvent(e);
}

// ---------------------------------------------------------------------------------------
// TLustrelTreeView

TLustrelTreeView::TLustrelTreeView(TComponent *AOwner) : TCustomTreeView(AOwner) {}

TLustrelTreeView::~TLustrelTreeView() = default;

// Replaces the sunken edge with a flat frame, within the margin that the base class still
// reserves.
void TLustrelTreeView::PaintBorder(TCanvas &canvas, const TRect &rect)
{
    kit::paintControlFrame(canvas, rect, fmThin, clWhite);
}

void TLustrelTreeView::MouseEnter() { TCustomTreeView::MouseEnter(); }

void TLustrelTreeView::MouseLeave() { TCustomTreeView::MouseLeave(); }

namespace {
kit::AccessibleInfo treeInfo()
{
    kit::AccessibleInfo info;
    info.role = QAccessible::Tree;
    info.captionIsName = false;
    // The value reported to accessibility clients is the selected node's text, or an empty string
    // when nothing is selected. The cast relies on this record being registered for tree views, as
    // done below.
    info.value = [](TControl *c) {
        TTreeNode *n = static_cast<TCustomTreeView *>(c)->Selected();
        return n ? n->Text() : QString();
    };
    return info;
}
} // namespace

KIT_ACCESSIBLE(TCustomTreeView, treeInfo());
