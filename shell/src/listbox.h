#pragma once

// TListBox: the host list's list box. A list of strings, each with an object of the
// owner's, one selected item, scrolled by the keyboard, the wheel and a scroll bar. Sorted
// lists keep the strings in alphabetical order without regard to case; owner-drawn ones
// (lbOwnerDrawFixed) hand every visible item to OnDrawItem with its rectangle and state on
// Canvas. The owner-draw state and events are the kit's, as the combo box uses them.

#include "LustrelKit/bComboBox.h"

#include "qlnplatform/Controls.h"
#include "qlnplatform/Forms.h"

#include <QList>
#include <QString>

#include <functional>

class QScrollBar;

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed };

class TListBox : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TListBox, TCustomControl)

    explicit TListBox(TComponent *AOwner);
    ~TListBox() override;

    int Count() const { return int(m_items.size()); }
    QString Items(int index) const;
    // The object stays the caller's; the list only refers to it.
    TObject *Objects(int index) const;
    // Answers where the item went (its sorted place in a sorted list).
    int AddItem(const QString &item, TObject *object = nullptr);
    void Clear();
    int IndexOf(const QString &item) const;

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool value);
    TListBoxStyle Style() const { return m_style; }
    void SetStyle(TListBoxStyle value);
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int value);
    // -1: nothing selected.
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int value);
    int TopIndex() const { return m_topIndex; }
    void SetTopIndex(int value);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);

    // In client coordinates; the item under a point, -1 when none.
    TRect ItemRect(int index) const;
    int ItemAtPos(const TPoint &pos, bool existing = true) const;

    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;
    TNotifyEvent OnDblClick;

protected:
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void DblClick() override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    virtual void DrawItem(int index, const TRect &rect, TOwnerDrawState state);

private:
    struct Item
    {
        QString text;
        TObject *object = nullptr;
    };
    int visibleRows() const;
    int rowHeight() const;
    void updateScrollBar();
    void makeVisible(int index);
    void select(int index, bool click);

    QList<Item> m_items;
    bool m_sorted = false;
    TListBoxStyle m_style = lbStandard;
    int m_itemHeight = 16;
    int m_itemIndex = -1;
    int m_topIndex = 0;
    TBorderStyle m_borderStyle = bsSingle;
    QScrollBar *m_scroll = nullptr;
};
