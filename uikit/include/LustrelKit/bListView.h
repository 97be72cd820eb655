#pragma once

// List views. TCustomListView is the system list view the kit builds on: items with a
// caption, sub-items, images and data in one model shown as a report (QTreeWidget with a
// column header) or as icons, small icons, a list or tiles (a QListView over the same items),
// with custom drawing, selection events, column clicks and label editing.
// TLustrelListView adds the kit's look: the thin sunken outline, a gradient column header
// with the pressed look and an empty section at the far right, and the tile view (vsTile)
// that shows the TileColumns' sub-items in TileLines lines under the caption.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bTreeView.h"

#include "qlnplatform/Classes.h"
#include "qlnplatform/Controls.h"

#include <QHash>
#include <QImage>
#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QHeaderView;
class QPainter;
class QStyleOptionViewItem;
class QListView;
class QTreeWidget;
class TCustomImageList;
class TCustomListView;
class TListItems;

namespace kit {
class ListHeader;
class ListIconView;
class ListReportView;
class ListItemDelegate;
class ListViewInput;
} // namespace kit

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport, vsTile };
using TLustrelViewStyle = TViewStyle;
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };
enum TItemChange { ctText, ctImage, ctState };

// The system's view modes (LVM_SETVIEW).
constexpr int LV_VIEW_ICON = 0;
constexpr int LV_VIEW_DETAILS = 1;
constexpr int LV_VIEW_SMALLICON = 2;
constexpr int LV_VIEW_LIST = 3;
constexpr int LV_VIEW_TILE = 4;

class LUSTRELKIT_EXPORT TListColumn
{
public:
    explicit TListColumn(TCustomListView *owner);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &value);
    int Width() const;
    void SetWidth(int value);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    int MinWidth() const { return m_minWidth; }
    void SetMinWidth(int value);
    int MaxWidth() const { return m_maxWidth; }
    void SetMaxWidth(int value);
    int Index() const;

private:
    friend class TCustomListView;
    TCustomListView *m_owner;
    QString m_caption;
    int m_width = 50;
    TAlignment m_alignment = taLeftJustify;
    int m_minWidth = 0;
    int m_maxWidth = 0;
};

class LUSTRELKIT_EXPORT TListColumns
{
public:
    explicit TListColumns(TCustomListView *owner);
    ~TListColumns();
    TListColumns(const TListColumns &) = delete;
    TListColumns &operator=(const TListColumns &) = delete;

    int Count() const { return int(m_items.size()); }
    TListColumn *Items(int index) const;
    TListColumn *operator[](int index) const { return Items(index); }
    TListColumn *Add();
    void Delete(int index);
    void Clear();
    int IndexOf(const TListColumn *column) const;

private:
    TCustomListView *m_owner;
    std::vector<std::unique_ptr<TListColumn>> m_items;
};

// One item. The list view owns it.
class LUSTRELKIT_EXPORT TListItem : public QTreeWidgetItem
{
public:
    explicit TListItem(TListItems *owner);
    ~TListItem() override;

    TListItems *Owner() const { return m_owner; }
    TCustomListView *ListView() const;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &value);
    // The texts of columns 1, 2 ...; changing them repaints the item.
    TStringList *SubItems() { return &m_subItems; }
    const TStringList *SubItems() const { return &m_subItems; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int value);
    void *Data() const { return m_data; }
    void SetData(void *value) { m_data = value; }
    int Index() const;
    bool Selected() const;
    void SetSelected(bool value);
    bool Focused() const;
    void SetFocused(bool value);
    TRect DisplayRect(TDisplayCode code) const;
    void MakeVisible(bool partialOK = true);
    void Delete();

    // The text of a column: the caption for 0, else the sub-item.
    QString columnText(int column) const;

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;

protected:
    // The sub-items changed (repaint; the kit's item re-sends its tile info).
    virtual void SubItemsChanged();

private:
    TListItems *m_owner;
    QString m_caption;
    TStringList m_subItems;
    int m_imageIndex = -1;
    void *m_data = nullptr;
};

class LUSTRELKIT_EXPORT TListItems
{
public:
    explicit TListItems(TCustomListView *owner);
    TListItems(const TListItems &) = delete;
    TListItems &operator=(const TListItems &) = delete;

    TCustomListView *Owner() const { return m_owner; }
    int Count() const;
    TListItem *Item(int index) const;
    TListItem *operator[](int index) const { return Item(index); }
    TListItem *Add();
    TListItem *Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem *item) const;
    // Painting and change notices wait until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }

private:
    friend class TListItem;
    friend class TCustomListView;
    // Items added at the end while updating join the view in one step at EndUpdate.
    void flushPending();
    int pendingIndex(const TListItem *item) const;

    TCustomListView *m_owner;
    int m_updateCount = 0;
    std::vector<TListItem *> m_pending;
};

using TLVSelectItemEvent = std::function<void(TObject *Sender, TListItem *Item, bool Selected)>;
using TLVChangeEvent = std::function<void(TObject *Sender, TListItem *Item, TItemChange Change)>;
using TLVColumnClickEvent = std::function<void(TObject *Sender, TListColumn *Column)>;
using TLVDeletedEvent = std::function<void(TObject *Sender, TListItem *Item)>;
using TLVEditingEvent = std::function<void(TObject *Sender, TListItem *Item, bool &AllowEdit)>;
using TLVEditedEvent = std::function<void(TObject *Sender, TListItem *Item, QString &S)>;
using TLVCustomDrawItemEvent =
    std::function<void(TCustomListView *Sender, TListItem *Item, TCustomDrawState State, bool &DefaultDraw)>;
using TLVAdvancedCustomDrawItemEvent = std::function<void(TCustomListView *Sender, TListItem *Item,
                                                          TCustomDrawState State, TCustomDrawStage Stage,
                                                          bool &DefaultDraw)>;
using TListItemFactory = std::function<TListItem *(TListItems *Owner)>;
using TLVCreateItemClassEvent = std::function<void(TCustomListView *Sender, TListItemFactory &ItemClass)>;

class LUSTRELKIT_EXPORT TCustomListView : public TWinControl
{
    Q_OBJECT
    QLN_CLASS(TCustomListView, TWinControl)

    explicit TCustomListView(TComponent *AOwner);
    ~TCustomListView() override;

    TListColumns *Columns() { return &m_columns; }
    TListItems *Items() { return &m_items; }
    const TListItems *Items() const { return &m_items; }

    TViewStyle ViewStyle() const { return m_viewStyle; }
    virtual void SetViewStyle(TViewStyle value);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool value);
    bool HideSelection() const { return m_hideSelection; }
    void SetHideSelection(bool value);
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool value);
    bool GridLines() const { return m_gridLines; }
    void SetGridLines(bool value);
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool value) { m_hotTrack = value; }
    bool ShowColumnHeaders() const { return m_showColumnHeaders; }
    void SetShowColumnHeaders(bool value);
    bool ColumnClick() const { return m_columnClick; }
    void SetColumnClick(bool value);
    TCustomImageList *SmallImages() const { return m_smallImages; }
    void SetSmallImages(TCustomImageList *value);
    TCustomImageList *LargeImages() const { return m_largeImages; }
    void SetLargeImages(TCustomImageList *value);
    TCustomImageList *StateImages() const { return m_stateImages; }
    void SetStateImages(TCustomImageList *value);

    TListItem *Selected() const;
    void SetSelected(TListItem *item);
    int ItemIndex() const;
    void SetItemIndex(int value);
    TListItem *ItemFocused() const;
    int SelCount() const;
    // The item under a client point, or nullptr.
    TListItem *GetItemAt(int X, int Y) const;
    // Items that fit on one page of the report.
    int VisibleRowCount() const;

    // The client area is the inner view's viewport plus the header: frame and scroll bars
    // lie outside it.
    TRect ClientRect() const override;
    TCanvas *Canvas() { return &m_canvas; }
    // The inner views (for tests and accessibility): the report and the icon/list/tile view.
    QTreeWidget *ReportView() const;
    QListView *IconView() const;
    QHeaderView *Header() const;
    // The system view mode in use (LV_VIEW_*).
    int SystemView() const { return m_systemView; }

    TLVSelectItemEvent OnSelectItem;
    TLVChangeEvent OnChange;
    TLVColumnClickEvent OnColumnClick;
    TLVDeletedEvent OnDeletion;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    TLVCreateItemClassEvent OnCreateItemClass;

protected:
    // The frame around the client area and the scroll bars.
    virtual void PaintBorder(TCanvas &canvas, const TRect &rect);
    virtual int borderSize() const;
    void updateFrame();
    // The class of the items the list view creates.
    virtual TListItem *CreateListItem();
    // The header's events: true when handled (the default header does not run).
    virtual bool HeaderWndProc(QEvent *event);
    // Switches the system control's view (LVM_SETVIEW).
    void setSystemView(int view);
    // Records the published view style without switching the view.
    void storeViewStyle(TViewStyle value) { m_viewStyle = value; }
    // Tile layout of the system control: the line count for every tile (LVM_SETTILEVIEWINFO)
    // and an item's tile columns (LVM_SETTILEINFO).
    void setTileViewInfo(int lines);
    void setItemTileColumns(TListItem *item, const std::vector<int> &columns);
    int tileViewLines() const { return m_tileLines; }
    const std::vector<int> *itemTileColumns(const TListItem *item) const;
    virtual bool CustomDrawItem(TListItem *item, TCustomDrawState state, TCustomDrawStage stage);
    virtual void Change(TListItem *item, TItemChange change);
    virtual void ColClick(TListColumn *column);

    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void FontChanged() override;
    void ColorChanged() override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void updateBackground() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    friend class TListColumn;
    friend class TListColumns;
    friend class TListItem;
    friend class TListItems;
    friend class kit::ListHeader;
    friend class kit::ListIconView;
    friend class kit::ListReportView;
    friend class kit::ListItemDelegate;
    friend class kit::ListViewInput;

    void columnsChanged();
    void columnWidthChanged(TListColumn *column);
    void itemDeleting(TListItem *item);
    void itemTextChanged(TListItem *item);
    void layoutViews();
    void applyFont();
    void applyViewMode();
    QAbstractItemView *activeView() const;
    TCustomDrawState stateOf(TListItem *item) const;
    int rowHeight() const;
    QSize tileSize() const;
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, TListItem *item, bool &handled);

    kit::ListReportView *m_report = nullptr;
    kit::ListIconView *m_icons = nullptr;
    TListColumns m_columns;
    TListItems m_items;
    TCanvas m_canvas;
    TViewStyle m_viewStyle = vsIcon;
    int m_systemView = LV_VIEW_ICON;
    TBorderStyle m_borderStyle = bsSingle;
    bool m_readOnly = false;
    bool m_rowSelect = false;
    bool m_hideSelection = true;
    bool m_multiSelect = false;
    bool m_gridLines = false;
    bool m_hotTrack = false;
    bool m_showColumnHeaders = true;
    bool m_columnClick = true;
    TCustomImageList *m_smallImages = nullptr;
    TCustomImageList *m_largeImages = nullptr;
    TCustomImageList *m_stateImages = nullptr;
    int m_tileLines = 1;
    QHash<const TListItem *, std::vector<int>> m_tileColumns;
    TListItem *m_hotItem = nullptr;
    QEvent *m_forwardedKey = nullptr;
    bool m_syncingColumns = false;
};

// A sub-item column shown in a tile; -1 in a new item.
class LUSTRELKIT_EXPORT TLustrelTileColumn
{
public:
    int Column() const { return m_column; }
    void SetColumn(int value) { m_column = value; }
    void Assign(const TLustrelTileColumn &source) { m_column = source.m_column; }

private:
    int m_column = -1;
};

class LUSTRELKIT_EXPORT TLustrelTileColumns
{
public:
    TLustrelTileColumns() = default;
    TLustrelTileColumns(const TLustrelTileColumns &other);
    TLustrelTileColumns &operator=(const TLustrelTileColumns &other);

    int Count() const { return int(m_items.size()); }
    TLustrelTileColumn *Items(int index) const;
    TLustrelTileColumn *operator[](int index) const { return Items(index); }
    TLustrelTileColumn *Add();
    // Adds a copy of item at index (the end for -1).
    TLustrelTileColumn *AddItem(const TLustrelTileColumn *item, int index);
    TLustrelTileColumn *Insert(int index);
    void Delete(int index);
    void Clear() { m_items.clear(); }
    // The Column values in order.
    std::vector<int> columns() const;

private:
    std::vector<std::unique_ptr<TLustrelTileColumn>> m_items;
};

// The kit's item: re-sends its tile info when its sub-items change in the tile view.
class LUSTRELKIT_EXPORT TLustrelListItem : public TListItem
{
public:
    explicit TLustrelListItem(TListItems *owner) : TListItem(owner) {}

protected:
    void SubItemsChanged() override;
};

class LUSTRELKIT_EXPORT TLustrelListView : public TCustomListView
{
    Q_OBJECT
    QLN_CLASS(TLustrelListView, TCustomListView)

    explicit TLustrelListView(TComponent *AOwner);
    ~TLustrelListView() override;

    // vsTile: the system's icon view switched to its tile mode with the tile info applied.
    void SetViewStyle(TViewStyle value) override;
    const TLustrelTileColumns &TileColumns() const { return m_tileColumns; }
    void SetTileColumns(const TLustrelTileColumns &value);
    int TileLines() const { return m_tileLinesProp; }
    void SetTileLines(int value);
    // Re-applies the tile info while in vsTile.
    void UpdateTile();
    void SetTileInfo();

    // A header section's rectangle in header coordinates (empty outside).
    TRect GetHeaderSectionRect(int index) const;
    // Drops the cached header background and repaints the header.
    void InvalidateHeader();
    // The header section pressed with the mouse, -1 for none.
    int PressedSection() const { return m_pressedSection; }
    // The cached header background (null until the header paints).
    const QImage &HeaderBackground() const { return m_headerCache; }

protected:
    virtual void DrawHeaderSection(TCanvas &canvas, const TRect &rect, int index, const QString &text,
                                   bool pressed, bool second, bool emptyArea);
    virtual void PaintHeader();
    bool HeaderWndProc(QEvent *event) override;
    void PaintBorder(TCanvas &canvas, const TRect &rect) override;
    TListItem *CreateListItem() override;
    void MouseEnter() override;
    void MouseLeave() override;
    void resizeEvent(QResizeEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    friend class TLustrelListItem;
    void checkHeaderCache(int height);

    TLustrelTileColumns m_tileColumns;
    int m_tileLinesProp = 1;
    int m_pressedSection = -1;
    QImage m_headerCache;
    bool m_hot = false;
};
