#pragma once

// TLustrelToolbarEx: a light panel (not the system tool bar) that lines up its children,
// normally TLustrelToolButtons and TLustrelToolbarExDividers, from left to right (or top
// to bottom) inside Padding, 2 pixels apart, and draws a two-line divider along its bottom.
// It takes the focus by Tab only: the arrow keys then walk its buttons and Enter or Space
// presses the one shown hot. TLustrelToolbarExDivider is its dotted separator or, with
// Spacer, an empty gap.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

class TCustomImageList;
class TLustrelFlatButtonBase;

class LUSTRELKIT_EXPORT TLustrelToolbarExDivider : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelToolbarExDivider, TGraphicControl)

    explicit TLustrelToolbarExDivider(TComponent *AOwner);
    ~TLustrelToolbarExDivider() override;

    bool Spacer() const { return m_spacer; }
    void SetSpacer(bool value);

protected:
    void Paint() override;

private:
    bool m_spacer = false;
};

class LUSTRELKIT_EXPORT TLustrelToolbarEx : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelToolbarEx, TCustomControl)

    explicit TLustrelToolbarEx(TComponent *AOwner);
    ~TLustrelToolbarEx() override;

    int Padding() const { return m_padding; }
    void SetPadding(int value);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int value);
    bool ButtonAutoSize() const { return m_buttonAutoSize; }
    void SetButtonAutoSize(bool value);
    int DividerWidth() const { return m_dividerWidth; }
    void SetDividerWidth(int value);
    bool ShowDivider() const { return m_showDivider; }
    void SetShowDivider(bool value);
    // Handed to every child TLustrelToolButton when set (and taken back when the list goes).
    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *value);

    // Width at least its height, or aligned to the top or the bottom.
    bool IsHorizontal() const;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void AlignControls(TControl *AControl, TRect &Rect) override;
    void AdjustClientRect(TRect &Rect) override;

    // The button the keyboard has reached (nullptr while the panel has no focus).
    TLustrelFlatButtonBase *KeyboardButton() const { return m_keyButton; }

protected:
    void Paint() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void updateBackground() override;

    // Padding on every side, 2 more at the bottom with the divider.
    TRect toolClientRect() const;

private:
    std::vector<TLustrelFlatButtonBase *> keyButtons() const;
    void setKeyButton(TLustrelFlatButtonBase *button);

    int m_padding = 4;
    int m_buttonWidth = 23;
    bool m_buttonAutoSize = false;
    int m_dividerWidth = 8;
    bool m_showDivider = true;
    int m_borderWidth = 0;
    TCustomImageList *m_images = nullptr;
    TLustrelFlatButtonBase *m_keyButton = nullptr;
};
