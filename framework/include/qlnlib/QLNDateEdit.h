#pragma once

// TQLNDateEdit: the date picker for screens that must be able to show that no date is set.
// The kit's skinned picker with its own handling of the picker's notifications: an empty
// date is stored as 0 and shown as the date format with everything but the date
// separators blanked out, so the field shows only the separators. Typing, picking or
// pressing a key fills it again (with today when it was empty); Backspace empties it when
// AllowNulls is set.

#include "qlnlib/qlnlib_export.h"

#include "LustrelKit/bDateTimePicker.h"

#include <functional>

class QLNLIB_EXPORT TQLNDateEdit : public TLustrelCommonCalendar
{
    Q_OBJECT
    QLN_CLASS(TQLNDateEdit, TLustrelCommonCalendar)

    explicit TQLNDateEdit(TComponent *AOwner);
    ~TQLNDateEdit() override;

    // 0 empties the control with AllowNulls; without, setting 0 is ignored silently.
    void SetDate(TDateTime value) override;
    void SetDateTime(TDateTime value) override;
    bool IsNullDate() const { return DateOf(DateTime()) == 0; }
    void SetIsNullDate(bool value);
    bool AllowNulls() const { return m_allowNulls; }
    // False fills an empty control with today.
    void SetAllowNulls(bool value);
    TDTCalAlignment CalAlignment() const { return FieldAlignment(); }
    void SetCalAlignment(TDTCalAlignment value) { SetFieldAlignment(value); }
    TDTDateFormat DateFormat() const { return FieldFormat(); }
    void SetDateFormat(TDTDateFormat value) { SetFieldFormat(value); }
    TDTDateMode DateMode() const { return FieldMode(); }
    void SetDateMode(TDTDateMode value) { SetFieldMode(value); }
    bool ParseInput() const { return FieldParsesInput(); }
    void SetParseInput(bool value) { SetFieldParsesInput(value); }
    bool IsDroppedDown() const override { return m_droppedDown; }
    // The format the field was last told (the blanked one while empty).
    QString DisplayFormat() const { return m_format; }
    // The text the field shows.
    QString DisplayText() const;

    // The control's height for its font: the text height plus eight border heights.
    int HeightForFont() const;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    // Sender, the typed text, the value (in-out) and whether to take it (in-out).
    std::function<void(TObject *Sender, const QString &UserString, TDateTime &DateAndTime,
                       bool &AllowChange)>
        OnUserInput;

protected:
    void CreateWnd() override;
    bool MsgSetDateTime(TDateTime value) override;
    void NotifyDateTimeChange(bool valid, TDateTime value) override;
    void NotifyUserString(const QString &text, TDateTime &value, bool &valid) override;
    void NotifyDropDown() override;
    void NotifyCloseUp() override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void KeyPress(QChar &key) override;
    void FontChanged() override;

private:
    void setEmptyDisplay();
    void setFilledDisplay();
    void sendFormat(const QString &format);

    bool m_allowNulls = true;
    TDateTime m_systemTime = 0;
    bool m_droppedDown = false;
    bool m_settingTime = false;
    QString m_format;
};
