#pragma once

// The date-time picker in the kit's look. TLustrelCommonCalendar holds a date-time field
// (Qt's date and time edit, standing in for the system's picker window) inside the skinned
// eight-piece edit frame with a flat drop button; the drop button opens the kit's calendar
// below the control. TLustrelDateTimePicker publishes the picker's settings (kind, short or
// long format, drop-down or spin buttons, calendar alignment).
//
// The field reports to its control as the system picker reports to its owner, through
// overridable notifications: a date or time change, a typed text to parse (with ParseInput:
// F2 opens a free-text line over the field, Enter or leaving it hands the text over), the
// drop-down opening and closing. Years always show with four digits.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bCalendar.h"

#include "qlnplatform/Controls.h"
#include "qlnplatform/DateTime.h"

#include <QDateTimeEdit>
#include <QImage>
#include <QLineEdit>
#include <QPointer>

#include <array>
#include <functional>

enum TDTPImages { dtiTopLeft, dtiTop, dtiTopRight, dtiRight, dtiBotRight, dtiBot, dtiBotLeft, dtiLeft };
enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateMode { dmComboBox, dmUpDown };
enum TDTDateFormat { dfShort, dfLong };
enum TDTCalAlignment { dtaLeft, dtaRight };

// Colours of the drop-down calendar: the back colour fills it, the text colour draws its
// days and captions; the title and trailing colours are kept for callers (the skin paints
// the title, and other months' days keep their grey).
struct TMonthCalColors
{
    TColor BackColor = clWindow;
    TColor TextColor = clWindowText;
    TColor TitleBackColor = clActiveCaption;
    TColor TitleTextColor = clWhite;
    TColor MonthBackColor = clWhite;
    TColor TrailingTextColor = clInactiveCaptionText;
    bool operator==(const TMonthCalColors &) const = default;
};

class TLustrelCommonCalendar;

namespace kit {

// The field inside a picker. It shows a literal text in place of the date when given one
// (a format without date letters), and tells its control about typed characters.
class LUSTRELKIT_EXPORT DateTimeField : public QDateTimeEdit
{
    Q_OBJECT
public:
    explicit DateTimeField(TLustrelCommonCalendar *owner);

    // A non-null text is shown as it stands; a null one shows the date again.
    void setLiteralText(const QString &text);
    QString literalText() const { return m_literal; }
    bool isLiteral() const { return !m_literal.isNull(); }
    QLineEdit *editor() const { return lineEdit(); }
    // True while Qt handles a typed character (changes then come from the user).
    bool typing() const { return m_typing; }

protected:
    QString textFromDateTime(const QDateTime &value) const override;
    // A literal text stands for the value as it is: nothing to read back or correct.
    QDateTime dateTimeFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

private:
    TLustrelCommonCalendar *m_owner;
    QString m_literal;
    bool m_typing = false;
};

// The drop-down window: the kit's calendar in a pop-up that closes on a click outside, on
// Escape, or when the calendar is clicked.
class LUSTRELKIT_EXPORT CalendarDropDown : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(CalendarDropDown, TCustomControl)

    explicit CalendarDropDown(TComponent *AOwner);
    ~CalendarDropDown() override;

    TLustrelCalendar *Calendar() const { return m_calendar; }
    // Shows it under (or, without room, above) the screen rectangle, aligned to its left or
    // right edge.
    void PopupAt(const TRect &anchor, bool alignRight);
    // True when the calendar's click closed it.
    bool Accepted() const { return m_accepted; }
    void CloseUp(bool accepted);

    std::function<void(bool accepted)> OnCloseUp;

protected:
    void KeyDown(quint16 &key, TShiftState shift) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *e) override;
    void Paint() override;

private:
    TLustrelCalendar *m_calendar = nullptr;
    bool m_accepted = false;
    bool m_closing = false;
};

} // namespace kit

class LUSTRELKIT_EXPORT TLustrelCommonCalendar : public TWinControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelCommonCalendar, TWinControl)

    explicit TLustrelCommonCalendar(TComponent *AOwner);
    ~TLustrelCommonCalendar() override;

    // The value; the whole-day part is the date, the fraction the time.
    TDateTime DateTime() const { return m_dateTime; }
    virtual void SetDateTime(TDateTime value);
    TDateTime Date() const { return DateOf(m_dateTime); }
    // Keeps the time of day.
    virtual void SetDate(TDateTime value);
    TDateTime Time() const { return TimeOf(m_dateTime); }
    void SetTime(TDateTime value);
    // 0: no limit.
    TDateTime MinDate() const { return m_minDate; }
    void SetMinDate(TDateTime value);
    TDateTime MaxDate() const { return m_maxDate; }
    void SetMaxDate(TDateTime value);
    const TMonthCalColors &CalColors() const { return m_calColors; }
    void SetCalColors(const TMonthCalColors &value);

    // The drop button draws pressed while this answers true.
    virtual bool IsDroppedDown() const { return false; }
    // The field (the picker window) and the open drop-down calendar, if any.
    kit::DateTimeField *Field() const { return m_field; }
    TLustrelCalendar *DropDownCalendar() const;
    int ButtonWidth() const { return m_buttonWidth; }
    // The drop button's rectangle (client coordinates); empty in up-down mode.
    TRect ButtonRect() const;
    // Opens the calendar as the drop button does (nothing in up-down or time mode).
    void DropDown();
    // Closes an open calendar; accepted as if its date had been clicked.
    void CloseDropDown(bool accepted);
    // The free-text line while ParseInput editing is open (nullptr otherwise), its text.
    QLineEdit *UserEdit() const { return m_userEdit; }
    QString UserText() const;

    TNotifyEvent OnChange;

protected:
    friend class kit::DateTimeField;

    // The settings the picker window is created with; changing them re-creates it.
    TDateTimeKind FieldKind() const { return m_kind; }
    void SetFieldKind(TDateTimeKind value);
    TDTDateMode FieldMode() const { return m_mode; }
    void SetFieldMode(TDTDateMode value);
    TDTDateFormat FieldFormat() const { return m_format; }
    void SetFieldFormat(TDTDateFormat value);
    TDTCalAlignment FieldAlignment() const { return m_alignment; }
    void SetFieldAlignment(TDTCalAlignment value);
    bool FieldParsesInput() const { return m_parseInput; }
    void SetFieldParsesInput(bool value);
    // The window is (re)created from the settings: the field's format and buttons; then
    // CreateWnd runs for descendants that send their own state again.
    void RecreateWnd();
    virtual void CreateWnd() {}

    // What the system picker is told. A format with date letters is used as a display
    // format (its year widened); one without is shown literally; an empty one is the
    // locale's format for the current settings.
    void SendFormat(const QString &format);
    QString SentFormat() const { return m_sentFormat; }
    // DTM_SETSYSTEMTIME: true when the field took the value (within its range).
    virtual bool MsgSetDateTime(TDateTime value);
    virtual bool MsgSetCalColors();
    virtual bool MsgSetRange();
    // The stored value without telling the field.
    void StoreDateTime(TDateTime value) { m_dateTime = value; }
    // The value the field shows.
    TDateTime FieldDateTime() const;

    // Notifications of the field.
    virtual void NotifyDateTimeChange(bool valid, TDateTime value);
    virtual void NotifyUserString(const QString &text, TDateTime &value, bool &valid);
    virtual void NotifyDropDown();
    virtual void NotifyCloseUp();
    // Sets the drop-down calendar's selection (MCM_SETCURSEL).
    void SetDropDownSelection(TDateTime value);
    // Moves the caret to the next field after a typed change that did not move it.
    void AdvanceField(int sectionBefore);
    virtual void Change();
    // The locale's format for a setting: short or long date, or the time. The locale is the
    // default one when the window was last created.
    QString LocaleFormat() const;
    const QLocale &FieldLocale() const { return m_locale; }

    void KeyDown(quint16 &key, TShiftState shift) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void Resize() override;
    void EnabledChanged() override;
    void ColorChanged() override;
    void FontChanged() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void paintEvent(QPaintEvent *e) override;
    void RepaintFrame() { m_frameDirty = true; update(); }

private:
    void fieldChanged(const QDateTime &value);
    void layoutField();
    void buildFrame();
    void drawButton(TCanvas &c, const TRect &r) const;
    void openUserEdit();
    void closeUserEdit(bool accept);
    void dropDownClosed(bool accepted);

    kit::DateTimeField *m_field = nullptr;
    QPointer<kit::CalendarDropDown> m_dropDown;
    QPointer<QLineEdit> m_userEdit;
    std::array<QImage, 8> m_images;
    QImage m_frameCache;
    bool m_frameDirty = true;
    int m_buttonWidth = 22;

    TDateTime m_dateTime = 0;
    TDateTime m_minDate = 0;
    TDateTime m_maxDate = 0;
    TMonthCalColors m_calColors;
    TDateTimeKind m_kind = dtkDate;
    TDTDateMode m_mode = dmComboBox;
    TDTDateFormat m_format = dfShort;
    TDTCalAlignment m_alignment = dtaLeft;
    bool m_parseInput = false;
    QString m_sentFormat;
    QLocale m_locale;
    bool m_settingField = false;
    bool m_advancePending = false;
};

// The published picker: kind, format, mode and alignment, the change and drop-down events,
// and the text typed with ParseInput.
class LUSTRELKIT_EXPORT TLustrelDateTimePicker : public TLustrelCommonCalendar
{
    Q_OBJECT
    QLN_CLASS(TLustrelDateTimePicker, TLustrelCommonCalendar)

    explicit TLustrelDateTimePicker(TComponent *AOwner);
    ~TLustrelDateTimePicker() override;

    TDateTimeKind Kind() const { return FieldKind(); }
    void SetKind(TDateTimeKind value) { SetFieldKind(value); }
    TDTDateMode DateMode() const { return FieldMode(); }
    void SetDateMode(TDTDateMode value) { SetFieldMode(value); }
    TDTDateFormat DateFormat() const { return FieldFormat(); }
    void SetDateFormat(TDTDateFormat value) { SetFieldFormat(value); }
    TDTCalAlignment CalAlignment() const { return FieldAlignment(); }
    void SetCalAlignment(TDTCalAlignment value) { SetFieldAlignment(value); }
    bool ParseInput() const { return FieldParsesInput(); }
    void SetParseInput(bool value) { SetFieldParsesInput(value); }
    bool DroppedDown() const { return m_droppedDown; }
    bool IsDroppedDown() const override { return m_droppedDown; }

    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    // Sender, the typed text, the value (in-out) and whether to take it (in-out).
    std::function<void(TObject *Sender, const QString &UserString, TDateTime &DateAndTime,
                       bool &AllowChange)>
        OnUserInput;

protected:
    void NotifyDateTimeChange(bool valid, TDateTime value) override;
    void NotifyUserString(const QString &text, TDateTime &value, bool &valid) override;
    void NotifyDropDown() override;
    void NotifyCloseUp() override;

private:
    bool m_droppedDown = false;
};
