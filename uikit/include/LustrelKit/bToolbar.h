#pragma once

// Tool bars. TToolBar is the system tool bar the kit builds on: TToolButtons (buttons,
// check and drop-down buttons, separators and dividers) laid out in a row that wraps,
// images from an image list, captions below or beside the images, flat or raised buttons,
// and custom drawing of each button before the default drawing. TLustrelToolbar is flat and
// transparent without edges, and paints hot and pressed buttons on its own grey gradient.
// The bar takes the focus by Tab only; the arrow keys walk its buttons, Enter or Space
// presses the one shown hot.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bTreeView.h"

#include "qlnplatform/Controls.h"

#include <QFlags>

#include <functional>

class TCustomImageList;
class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
enum TEdgeBorder : unsigned { ebLeft = 0x1, ebTop = 0x2, ebRight = 0x4, ebBottom = 0x8 };
Q_DECLARE_FLAGS(TEdgeBorders, TEdgeBorder)
Q_DECLARE_OPERATORS_FOR_FLAGS(TEdgeBorders)
enum TTBCustomDrawFlag : unsigned {
    tbNoEdges = 0x1,
    tbHiliteHotTrack = 0x2,
    tbNoOffset = 0x4,
    tbNoMark = 0x8,
    tbNoEtchedEffect = 0x10,
};
Q_DECLARE_FLAGS(TTBCustomDrawFlags, TTBCustomDrawFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTBCustomDrawFlags)
enum TCustomDrawTarget { dtControl, dtItem, dtSubItem };

class LUSTRELKIT_EXPORT TToolButton : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TToolButton, TGraphicControl)

    explicit TToolButton(TComponent *AOwner);
    ~TToolButton() override;

    TToolBar *ToolBar() const;
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle value);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int value);
    bool Down() const { return m_down; }
    void SetDown(bool value);
    bool Grouped() const { return m_grouped; }
    void SetGrouped(bool value) { m_grouped = value; }
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value) { m_allowAllUp = value; }
    TCustomPopupMenu *DropdownMenu() const { return m_dropdownMenu; }
    void SetDropdownMenu(TCustomPopupMenu *value);
    bool Wrap() const { return m_wrap; }
    void SetWrap(bool value);
    int Index() const;

    // Mouse over it (or the keyboard on it), and the mouse held down inside it.
    bool Hot() const { return m_hot || m_keyboardFocus; }
    bool Pressed() const { return m_pressed; }
    bool KeyboardFocus() const { return m_keyboardFocus; }
    void SetKeyboardFocus(bool value);
    bool IsSeparator() const { return m_style == tbsSeparator || m_style == tbsDivider; }

    // Check buttons toggle (grouped ones exclusively), then OnClick.
    void Click() override;
    // Shows the drop-down menu below the button.
    void CheckMenuDropdown();

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseMove(TShiftState shift, int X, int Y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void TextChanged() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void changed();

    TToolButtonStyle m_style = tbsButton;
    int m_imageIndex = -1;
    bool m_down = false;
    bool m_grouped = false;
    bool m_allowAllUp = false;
    bool m_wrap = false;
    bool m_hot = false;
    bool m_pressed = false;
    bool m_tracking = false;
    bool m_keyboardFocus = false;
    TCustomPopupMenu *m_dropdownMenu = nullptr;
};

using TTBCustomDrawBtnEvent =
    std::function<void(TToolBar *Sender, TToolButton *Button, TCustomDrawState State, bool &DefaultDraw)>;
using TTBAdvancedCustomDrawBtnEvent =
    std::function<void(TToolBar *Sender, TToolButton *Button, TCustomDrawState State, TCustomDrawStage Stage,
                       TTBCustomDrawFlags &Flags, bool &DefaultDraw)>;

class LUSTRELKIT_EXPORT TToolBar : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TToolBar, TCustomControl)

    explicit TToolBar(TComponent *AOwner);
    ~TToolBar() override;

    int ButtonCount() const;
    // The buttons in their order on the bar.
    TToolButton *Buttons(int index) const;
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int value);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int value);
    bool Flat() const { return m_flat; }
    void SetFlat(bool value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    TEdgeBorders EdgeBorders() const { return m_edgeBorders; }
    void SetEdgeBorders(TEdgeBorders value);
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool value);
    // Captions beside the images instead of below them.
    bool List() const { return m_list; }
    void SetList(bool value);
    bool Wrapable() const { return m_wrapable; }
    void SetWrapable(bool value);
    int Indent() const { return m_indent; }
    void SetIndent(int value);
    TCustomImageList *Images() const { return m_images; }
    void SetImages(TCustomImageList *value);
    TCustomImageList *HotImages() const { return m_hotImages; }
    void SetHotImages(TCustomImageList *value);

    void AlignControls(TControl *AControl, TRect &Rect) override;
    // The size a button takes on the bar.
    QSize buttonSize(const TToolButton *button) const;
    // The button the keyboard has reached (nullptr while the bar has no focus).
    TToolButton *KeyboardButton() const { return m_keyButton; }

    TTBCustomDrawBtnEvent OnCustomDrawButton;
    TTBAdvancedCustomDrawBtnEvent OnAdvancedCustomDrawButton;

protected:
    friend class TToolButton;
    // Whether the bar wants to draw the target itself at that stage (the events by default).
    virtual bool IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage);
    // Custom drawing of one button; false ends the drawing there.
    virtual bool CustomDrawButton(TToolButton *button, TCustomDrawState state, TCustomDrawStage stage,
                                  TTBCustomDrawFlags &flags);
    // Draws a button the system's way onto its own canvas.
    virtual void DrawButton(TCanvas &canvas, TToolButton *button);
    TCustomDrawState buttonState(const TToolButton *button) const;

    void Paint() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    bool CanAutoSize(int &newWidth, int &newHeight) override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void updateBackground() override;

private:
    std::vector<TToolButton *> orderedButtons() const;
    std::vector<TToolButton *> keyButtons() const;
    void setKeyButton(TToolButton *button);
    int m_layoutHeight = 0;

    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    bool m_flat = false;
    bool m_transparent = false;
    TEdgeBorders m_edgeBorders = TEdgeBorders(ebTop);
    bool m_showCaptions = false;
    bool m_list = false;
    bool m_wrapable = true;
    int m_indent = 0;
    TCustomImageList *m_images = nullptr;
    TCustomImageList *m_hotImages = nullptr;
    TToolButton *m_keyButton = nullptr;
};

class LUSTRELKIT_EXPORT TLustrelToolbar : public TToolBar
{
    Q_OBJECT
    QLN_CLASS(TLustrelToolbar, TToolBar)

    explicit TLustrelToolbar(TComponent *AOwner);
    ~TLustrelToolbar() override;

    bool LockResize() const { return m_lockResize; }
    // false: every button sizes itself to its caption and the bar to its buttons.
    void SetLockResize(bool value);

protected:
    bool IsCustomDrawn(TCustomDrawTarget target, TCustomDrawStage stage) override;
    // Hot and pressed buttons: 0xABA397 with a gradient from 0x968C7F over the lower half,
    // no edges; the default drawing goes on over it.
    bool CustomDrawButton(TToolButton *button, TCustomDrawState state, TCustomDrawStage stage,
                          TTBCustomDrawFlags &flags) override;

private:
    bool m_lockResize = false;
};
