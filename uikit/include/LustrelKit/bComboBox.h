#pragma once

// TLustrelComboBox: the kit's combo box. A frameless QComboBox fills the control and draws
// the text area as the system does; the kit paints the rounded input frame and a flat
// drop-down arrow around it, never over the text area (4, 4, W - 22, H - 4). Items are a
// TStrings with an object per item; owner-drawn styles paint items through OnDrawItem.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Classes.h"
#include "qlnplatform/Controls.h"

#include <QFlags>
#include <QImage>
#include <QPointer>

#include <array>
#include <functional>

class QAbstractItemDelegate;
class QComboBox;
class QLineEdit;

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TComboBoxImages { ciTopLeft, ciTop, ciTopRight, ciRight, ciBotRight, ciBot, ciBotLeft, ciLeft };

enum TOwnerDrawStateFlag : unsigned {
    odSelected = 0x1,
    odGrayed = 0x2,
    odDisabled = 0x4,
    odChecked = 0x8,
    odFocused = 0x10,
    odDefault = 0x20,
    odHotLight = 0x40,
    odInactive = 0x80,
    odNoAccel = 0x100,
    odNoFocusRect = 0x200,
    odComboBoxEdit = 0x1000, // the edit area of a drop-down list, not an item of the list
};
Q_DECLARE_FLAGS(TOwnerDrawState, TOwnerDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOwnerDrawState)

class TWinControl;
using TDrawItemEvent =
    std::function<void(TWinControl *Control, int Index, const TRect &Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl *Control, int Index, int &Height)>;

namespace kit {
class ComboWidget;
class ComboItemsModel;
class ComboItemDelegate;
} // namespace kit

class LUSTRELKIT_EXPORT TLustrelComboBox : public TWinControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelComboBox, TWinControl)

    explicit TLustrelComboBox(TComponent *AOwner);
    ~TLustrelComboBox() override;

    // Editable styles complete the typed text from the items.
    bool AutoComplete() const { return m_autoComplete; }
    void SetAutoComplete(bool value);
    // Typing drops the list down.
    bool AutoDropDown() const { return m_autoDropDown; }
    void SetAutoDropDown(bool value) { m_autoDropDown = value; }
    // Moving through the open list with the keys selects the item and closes the list.
    bool AutoCloseUp() const { return m_autoCloseUp; }
    void SetAutoCloseUp(bool value) { m_autoCloseUp = value; }
    // Kept for designed windows; the kit's frame replaces any bevel.
    TBevelEdges BevelEdges() const { return m_bevelEdges; }
    void SetBevelEdges(TBevelEdges value) { m_bevelEdges = value; }
    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut value) { m_bevelInner = value; }
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut value) { m_bevelOuter = value; }
    TBevelKind BevelKind() const { return m_bevelKind; }
    void SetBevelKind(TBevelKind value) { m_bevelKind = value; }

    // csSimple (a list that is always open) shows as csDropDown.
    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle value);
    TEditCharCase CharCase() const { return m_charCase; }
    void SetCharCase(TEditCharCase value);
    int DropDownCount() const { return m_dropDownCount; }
    void SetDropDownCount(int value);
    // Item height of the owner-drawn styles.
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int value);
    // -1: nothing selected.
    int ItemIndex() const;
    void SetItemIndex(int value);
    // 0: no limit.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int value);
    bool Sorted() const { return m_items.Sorted(); }
    void SetSorted(bool value);
    TStrings *Items() { return &m_items; }
    const TStrings *Items() const { return &m_items; }
    void SetItems(const TStrings *value);

    bool DroppedDown() const;
    void SetDroppedDown(bool value);
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    QString SelText() const;
    void SelectAll();
    // Empties the items and the text.
    void Clear();

    // The inner system combo box and, in the editable styles, its edit.
    QComboBox *ComboWidget() const;
    QLineEdit *EditWidget() const;
    // The text area the frame never covers, in control coordinates.
    TRect TextRect() const;
    // Where the drop-down arrow is drawn.
    TRect ButtonRect() const;

    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

protected:
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    // Paints one item (or, with odComboBoxEdit, the edit area of a drop-down list) on
    // Canvas(); the default fills with the highlight or the window colour and writes the text.
    virtual void DrawItem(int Index, const TRect &Rect, TOwnerDrawState State);
    virtual void MeasureItem(int Index, int &Height);
    // The frame around the text area, built once per size and state.
    void CheckCache();
    void DrawButton(TCanvas &canvas, const TRect &rect);
    QImage LoadImage(const QString &name) const;
    // Bound while DrawItem runs.
    TCanvas *Canvas() { return &m_canvas; }

    void Resize() override;
    void EnabledChanged() override;
    void ColorChanged() override;
    void FontChanged() override;
    void TextChanged() override;
    void updateBackground() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

private:
    friend class kit::ComboWidget;
    friend class kit::ComboItemDelegate;
    void paintCombo(QPainter &painter);
    void paintItem(QPainter *painter, int index, const TRect &rect, TOwnerDrawState state);
    int itemHeightOf(int index);
    void rebuildEditor();
    void itemsChanged();
    void userSelected(int index);
    void editTextEdited(const QString &text);
    void applyCharCase();
    bool forwardKey(QObject *watched, QKeyEvent *event);
    bool forwardMouse(QObject *watched, QEvent *event);
    void invalidateCache();
    void showTextStart();

    kit::ComboWidget *m_combo = nullptr;
    kit::ComboItemsModel *m_model = nullptr;
    QAbstractItemDelegate *m_systemDelegate = nullptr;
    QAbstractItemDelegate *m_ownerDrawDelegate = nullptr;
    QPointer<QLineEdit> m_connectedEdit;
    TStringList m_items;
    std::array<QImage, 8> m_images;
    QImage m_cache;
    TCanvas m_canvas;
    bool m_autoComplete = true;
    bool m_autoDropDown = false;
    bool m_autoCloseUp = false;
    TBevelEdges m_bevelEdges = TBevelEdges(beLeft | beTop | beRight | beBottom);
    TBevelCut m_bevelInner = bvRaised;
    TBevelCut m_bevelOuter = bvLowered;
    TBevelKind m_bevelKind = bkNone;
    TComboBoxStyle m_style = csDropDown;
    TEditCharCase m_charCase = ecNormal;
    int m_dropDownCount = 8;
    int m_itemHeight = 16;
    int m_maxLength = 0;
    int m_wantedIndex = -1; // kept across item changes
    bool m_syncing = false;
    bool m_dropped = false;
};
