#pragma once

// Tree views. TCustomTreeView is the system tree view the kit builds on: nodes with text,
// data and images in a QTreeWidget that the control paints itself (buttons, dotted lines,
// selection, hot tracking), with the owner-draw hooks (custom draw of the control and of
// each item, before and after the default drawing), node hit tests, expanding and
// collapsing events and label editing. TLustrelTreeView adds the kit's look: a thin sunken
// outline in place of the system's 3-D edge, none without a border style.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"
#include "qlnplatform/Forms.h"
#include "qlnplatform/Graphics.h"

#include <QFlags>
#include <QPointer>
#include <QTreeWidgetItem>

#include <functional>

class QPainter;
class QTreeWidget;
class TCustomImageList;
class TCustomTreeView;
class TTreeNodes;

namespace kit {
class TreeViewWidget;
}

// Custom drawing, shared by the tree and list views.
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawStateFlag : unsigned {
    cdsSelected = 0x1,
    cdsGrayed = 0x2,
    cdsDisabled = 0x4,
    cdsChecked = 0x8,
    cdsFocused = 0x10,
    cdsDefault = 0x20,
    cdsHot = 0x40,
    cdsMarked = 0x80,
    cdsIndeterminate = 0x100,
};
Q_DECLARE_FLAGS(TCustomDrawState, TCustomDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCustomDrawState)

enum THitTest : unsigned {
    htAbove = 0x1,
    htBelow = 0x2,
    htNowhere = 0x4,
    htOnItem = 0x8,
    htOnButton = 0x10,
    htOnIcon = 0x20,
    htOnIndent = 0x40,
    htOnLabel = 0x80,
    htOnRight = 0x100,
    htOnStateIcon = 0x200,
    htToLeft = 0x400,
    htToRight = 0x800,
};
Q_DECLARE_FLAGS(THitTests, THitTest)
Q_DECLARE_OPERATORS_FOR_FLAGS(THitTests)

// One node. The tree owns it; deleting a node removes it with its children.
class LUSTRELKIT_EXPORT TTreeNode : public QTreeWidgetItem
{
public:
    explicit TTreeNode(TTreeNodes *owner);
    ~TTreeNode() override;

    TTreeNodes *Owner() const { return m_owner; }
    TCustomTreeView *TreeView() const;

    QString Text() const { return text(0); }
    void SetText(const QString &value);
    void *Data() const { return m_data; }
    void SetData(void *value) { m_data = value; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int value);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int value);

    TTreeNode *Parent() const { return static_cast<TTreeNode *>(parent()); }
    // 0 for a top-level node.
    int Level() const;
    int Count() const { return childCount(); }
    TTreeNode *Item(int index) const;
    // Shows an expand button even without children (children added on expanding).
    bool HasChildren() const;
    void SetHasChildren(bool value);
    TTreeNode *getFirstChild() const { return Item(0); }
    TTreeNode *GetLastChild() const { return Item(Count() - 1); }
    // The next node in the whole tree, depth first (nullptr after the last).
    TTreeNode *GetNext() const;
    TTreeNode *GetPrev() const;
    TTreeNode *getNextSibling() const;
    TTreeNode *getPrevSibling() const;
    // Position among its siblings, and in the whole tree depth first.
    int Index() const;
    int AbsoluteIndex() const;

    bool Expanded() const;
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void SetSelected(bool value);
    bool Focused() const;
    // Every parent expanded.
    bool IsVisible() const;
    void MakeVisible();

    // The row of the node in client coordinates: the whole line (textOnly false) or the
    // label; empty while the node is scrolled away or hidden in a collapsed parent.
    TRect DisplayRect(bool textOnly) const;
    // Starts label editing (false when the tree is read-only or OnEditing refuses).
    bool EditText();
    void Delete();
    void DeleteChildren();

private:
    TTreeNodes *m_owner;
    void *m_data = nullptr;
    int m_imageIndex = -1;
    int m_selectedIndex = -1;
};

// The node list of a tree view.
class LUSTRELKIT_EXPORT TTreeNodes
{
public:
    explicit TTreeNodes(TCustomTreeView *owner);
    TTreeNodes(const TTreeNodes &) = delete;
    TTreeNodes &operator=(const TTreeNodes &) = delete;

    TCustomTreeView *Owner() const { return m_owner; }
    // All nodes; Item counts depth first over the whole tree.
    int Count() const;
    TTreeNode *Item(int index) const;
    TTreeNode *operator[](int index) const { return Item(index); }
    TTreeNode *GetFirstNode() const;

    // A node after the last sibling of `sibling` (top level when sibling is nullptr).
    TTreeNode *Add(TTreeNode *sibling, const QString &s) { return AddObject(sibling, s, nullptr); }
    TTreeNode *AddObject(TTreeNode *sibling, const QString &s, void *ptr);
    // A node before the first sibling of `sibling`.
    TTreeNode *AddFirst(TTreeNode *sibling, const QString &s) { return AddObjectFirst(sibling, s, nullptr); }
    TTreeNode *AddObjectFirst(TTreeNode *sibling, const QString &s, void *ptr);
    // A last (first) child of parent (top level when parent is nullptr).
    TTreeNode *AddChild(TTreeNode *parent, const QString &s) { return AddChildObject(parent, s, nullptr); }
    TTreeNode *AddChildObject(TTreeNode *parent, const QString &s, void *ptr);
    TTreeNode *AddChildFirst(TTreeNode *parent, const QString &s) { return AddChildObjectFirst(parent, s, nullptr); }
    TTreeNode *AddChildObjectFirst(TTreeNode *parent, const QString &s, void *ptr);
    // A node just before `sibling` (last top-level node when sibling is nullptr).
    TTreeNode *Insert(TTreeNode *sibling, const QString &s) { return InsertObject(sibling, s, nullptr); }
    TTreeNode *InsertObject(TTreeNode *sibling, const QString &s, void *ptr);

    void Delete(TTreeNode *node);
    void Clear();
    // Painting waits until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }

private:
    TTreeNode *make(const QString &s, void *ptr);
    void insertAt(TTreeNode *parent, int index, TTreeNode *node);

    TCustomTreeView *m_owner;
    int m_updateCount = 0;
};

using TTVChangedEvent = std::function<void(TObject *Sender, TTreeNode *Node)>;
using TTVExpandingEvent = std::function<void(TObject *Sender, TTreeNode *Node, bool &AllowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject *Sender, TTreeNode *Node, bool &AllowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject *Sender, TTreeNode *Node)>;
using TTVEditingEvent = std::function<void(TObject *Sender, TTreeNode *Node, bool &AllowEdit)>;
using TTVEditedEvent = std::function<void(TObject *Sender, TTreeNode *Node, QString &S)>;
using TTVCustomDrawEvent = std::function<void(TCustomTreeView *Sender, const TRect &ARect, bool &DefaultDraw)>;
using TTVCustomDrawItemEvent =
    std::function<void(TCustomTreeView *Sender, TTreeNode *Node, TCustomDrawState State, bool &DefaultDraw)>;
using TTVAdvancedCustomDrawEvent = std::function<void(TCustomTreeView *Sender, const TRect &ARect,
                                                      TCustomDrawStage Stage, bool &DefaultDraw)>;
using TTVAdvancedCustomDrawItemEvent =
    std::function<void(TCustomTreeView *Sender, TTreeNode *Node, TCustomDrawState State, TCustomDrawStage Stage,
                       bool &PaintImages, bool &DefaultDraw)>;

class LUSTRELKIT_EXPORT TCustomTreeView : public TWinControl
{
    Q_OBJECT
    QLN_CLASS(TCustomTreeView, TWinControl)

    explicit TCustomTreeView(TComponent *AOwner);
    ~TCustomTreeView() override;

    TTreeNodes *Items() { return &m_items; }
    const TTreeNodes *Items() const { return &m_items; }
    TTreeNode *Selected() const;
    void SetSelected(TTreeNode *node);
    TTreeNode *TopItem() const;

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool value);
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool value);
    int Indent() const { return m_indent; }
    void SetIndent(int value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);
    bool RightClickSelect() const { return m_rightClickSelect; }
    void SetRightClickSelect(bool value) { m_rightClickSelect = value; }
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool value);
    bool ShowButtons() const { return m_showButtons; }
    void SetShowButtons(bool value);
    bool ShowLines() const { return m_showLines; }
    void SetShowLines(bool value);
    bool ShowRoot() const { return m_showRoot; }
    void SetShowRoot(bool value);
    bool AutoExpand() const { return m_autoExpand; }
    void SetAutoExpand(bool value) { m_autoExpand = value; }
    // Images beside the labels; the list's height also sets the row height (a list of
    // width 0 only does that).
    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *value);
    // The row height: the text height + 3, at least the images' height.
    int ItemHeight() const;

    // The node on the row at a client point (buttons and indent included), or nullptr.
    TTreeNode *GetNodeAt(int X, int Y) const;
    THitTests GetHitTestInfoAt(int X, int Y) const;
    void FullExpand();
    void FullCollapse();
    bool IsEditing() const;

    // Bound to the painter while a custom-draw event runs (the item's font and colours).
    TCanvas *Canvas() { return &m_canvas; }
    // The inner item view (for tests and accessibility).
    QTreeWidget *View() const;
    // The client area is the view's viewport: scroll bars and frame lie outside it.
    TRect ClientRect() const override;

    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVEditingEvent OnEditing;
    TTVEditedEvent OnEdited;
    TTVExpandedEvent OnDeletion;
    TTVCustomDrawEvent OnCustomDraw;
    TTVCustomDrawItemEvent OnCustomDrawItem;
    TTVAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;

protected:
    // The frame around client area and scroll bars (nothing by default: the inner view
    // fills the window).
    virtual void PaintBorder(TCanvas &canvas, const TRect &rect);
    // Width of the non-client frame on each side: 2 with a single border.
    virtual int borderSize() const;
    void updateFrame();

    virtual bool CanExpand(TTreeNode *node);
    virtual void Expand(TTreeNode *node);
    virtual bool CanCollapse(TTreeNode *node);
    virtual void Collapse(TTreeNode *node);
    virtual void Change(TTreeNode *node);
    virtual bool CustomDraw(const TRect &rect, TCustomDrawStage stage);
    virtual bool CustomDrawItem(TTreeNode *node, TCustomDrawState state, TCustomDrawStage stage,
                                bool &paintImages);
    // The default drawing of one row: lines and button, selection, image and label.
    virtual void DrawItem(TCanvas &canvas, TTreeNode *node, TCustomDrawState state, bool paintImages);

    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void FontChanged() override;
    void ColorChanged() override;
    void EnabledChanged() override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void updateBackground() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class kit::TreeViewWidget;

    TCustomDrawState stateOf(TTreeNode *node) const;
    TRect labelRect(TTreeNode *node) const;
    TRect rowRect(TTreeNode *node) const;
    void paintRow(QPainter *painter, TTreeNode *node);
    void paintBranches(TCanvas &canvas, TTreeNode *node, const TRect &row);
    void nodeDeleting(TTreeNode *node);
    void layoutView();
    void applyFont();

    kit::TreeViewWidget *m_view = nullptr;
    TTreeNodes m_items;
    TCanvas m_canvas;
    TCustomImageList *m_images = nullptr;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_hideSelection = true;
    bool m_hotTrack = false;
    int m_indent = 19;
    bool m_readOnly = false;
    bool m_rightClickSelect = false;
    bool m_rowSelect = false;
    bool m_showButtons = true;
    bool m_showLines = true;
    bool m_showRoot = true;
    bool m_autoExpand = false;
    TTreeNode *m_hotNode = nullptr;
    QEvent *m_forwardedKey = nullptr;
    bool m_vetoing = false;
};

// The kit's tree view: the thin sunken outline (0x7C7C7C / 0xD6D6D6 outside, 0xCCCCCC /
// 0xF2F2F2 inside) round client area and scroll bars, nothing without a border style.
class LUSTRELKIT_EXPORT TLustrelTreeView : public TCustomTreeView
{
    Q_OBJECT
    QLN_CLASS(TLustrelTreeView, TCustomTreeView)

    explicit TLustrelTreeView(TComponent *AOwner);
    ~TLustrelTreeView() override;

protected:
    void PaintBorder(TCanvas &canvas, const TRect &rect) override;
    void MouseEnter() override;
    void MouseLeave() override;
};
