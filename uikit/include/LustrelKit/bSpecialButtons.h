#pragma once

// The kit's check box and radio button: focusable controls that draw a 15 x 15 skin image
// of the box or circle and the caption to its right over their parent's pixels, with a hot
// (mouse over) look, an underlined caption while focused or hot, and a grey one disabled.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TCheckBoxImages { ciUnchecked, ciChecked, ciGrayed, ciDisabled, ciHovered };
enum TRadioImages { riUnchecked, riChecked, riDisabled, riHovered };

class LUSTRELKIT_EXPORT TLustrelCheckBox : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelCheckBox, TCustomControl)

    // In a dialog (a form with the dialog border) the box is a tab stop; elsewhere TabStop
    // keeps its default.
    void SetParent(TWinControl *parent) override;
    explicit TLustrelCheckBox(TComponent *AOwner);
    ~TLustrelCheckBox() override;

    bool AllowGrayed() const { return m_allowGrayed; }
    void SetAllowGrayed(bool value) { m_allowGrayed = value; }
    TColor CheckColor() const { return m_checkColor; }
    void SetCheckColor(TColor value) { m_checkColor = value; }
    bool Checked() const { return m_state == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    bool Down() const { return m_down; }
    void SetDown(bool value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    TCheckBoxState State() const { return m_state; }
    void SetState(TCheckBoxState value);

    // unchecked -> grayed (AllowGrayed) or checked; checked -> unchecked; grayed -> checked.
    void Toggle();

    // The image the box shows now (for tests and the showcase).
    TCheckBoxImages CurrentImage() const;
    bool Hot() const { return m_hot; }

    // The caption's accelerator ("&Remember") focuses the box and toggles it.
    bool DialogChar(QChar ch, TShiftState shift) override;

    TNotifyEvent OnChange;

protected:
    void Paint() override;
    void DoEnter() override;
    void DoExit() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseMove(TShiftState shift, int X, int Y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int X, int Y) override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void KeyUp(quint16 &key, TShiftState shift) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void updateBackground() override;

private:
    bool m_allowGrayed = false;
    TColor m_checkColor = 0;
    bool m_down = false;
    bool m_readOnly = false;
    TCheckBoxState m_state = cbUnchecked;
    bool m_focused = false;
    bool m_hot = false;
    bool m_tracking = false;
};

class LUSTRELKIT_EXPORT TLustrelRadio : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelRadio, TCustomControl)

    explicit TLustrelRadio(TComponent *AOwner);
    ~TLustrelRadio() override;

    TColor CheckColor() const { return m_checkColor; }
    void SetCheckColor(TColor value) { m_checkColor = value; }
    bool Checked() const { return m_checked; }
    void SetChecked(bool value);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int value) { m_groupIndex = quint8(value); }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }
    bool Down() const { return m_down; }
    void SetDown(bool value);

    void Toggle();
    TRadioImages CurrentImage() const;
    bool Hot() const { return m_hot; }

    // The caption's accelerator focuses the radio, which checks it.
    bool DialogChar(QChar ch, TShiftState shift) override;

    TNotifyEvent OnChange;

protected:
    void Paint() override;
    void DoEnter() override;
    void DoExit() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseMove(TShiftState shift, int X, int Y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int X, int Y) override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void KeyUp(quint16 &key, TShiftState shift) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void updateBackground() override;

private:
    void TurnSiblingsOff();
    // The arrow keys move the focus (and so the check) to the next radio of the group.
    bool moveInGroup(int step);

    TColor m_checkColor = 0;
    bool m_checked = false;
    quint8 m_groupIndex = 0;
    bool m_readOnly = false;
    bool m_down = false;
    bool m_focused = false;
    bool m_hot = false;
    bool m_tracking = false;
};

namespace kit {
// Whether the control sits on a dialog (a form with the dialog border).
LUSTRELKIT_EXPORT bool inDialog(const TControl *control);
// Paints the box image and the caption of a check box or radio (shared painting rule).
LUSTRELKIT_EXPORT void paintCheckControl(TCanvas &canvas, TControl *control, const QImage *image,
                                         bool underline);
} // namespace kit
