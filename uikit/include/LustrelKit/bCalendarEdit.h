#pragma once

// TLustrelCalendarEdit: a masked edit for a date, with the kit's drop button opening the
// kit's calendar in a drop-down. The mask comes from the locale's short date format (its
// year widened to four digits, every letter a digit position); the date may be empty (0).
// What the user typed is read when Enter is pressed and when the edit is left: day, month
// and year in the order of the short date format, two-digit years by the platform's
// window. A text that is no date raises ECalendarException, except when the focus goes to
// a Cancel button or the drop-down just closed: then it is read silently.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bCalendar.h"
#include "LustrelKit/bMaskEdit.h"

#include "qlnplatform/DateTime.h"

QLN_DECLARE_EXCEPTION_EXPORT(ECalendarException, Exception, LUSTRELKIT_EXPORT)

class LUSTRELKIT_EXPORT TLustrelCalendarEdit : public TCustomLustrelMaskEdit
{
    Q_OBJECT
    QLN_CLASS(TLustrelCalendarEdit, TCustomLustrelMaskEdit)

    explicit TLustrelCalendarEdit(TComponent *AOwner);
    ~TLustrelCalendarEdit() override;

    // The edit mask for a short date format: "!" + the format with its year widened and
    // every d, M and y a digit position + ";1; ".
    static QString MaskForFormat(const QString &shortDateFormat);

    TDateTime Date() const { return m_date; }
    // 0 empties the text; any other date shows in the short date format.
    void SetDate(TDateTime value);
    TDateTime DefaultDate() const { return m_defaultDate; }
    void SetDefaultDate(TDateTime value) { m_defaultDate = value; }
    TLustrelCalendarElements Elements() const { return m_elements; }
    void SetElements(TLustrelCalendarElements value);
    bool IsNullDate() const { return DateOf(m_date) == 0; }
    // Neither changes the text (it is read again when the edit is left): True stores 0,
    // False stores today when the date is empty.
    void SetIsNullDate(bool value);
    bool AllowNulls() const { return m_allowNulls; }
    void SetAllowNulls(bool value);
    QString CaptionClearBtn() const { return m_captionClear; }
    void SetCaptionClearBtn(const QString &value) { m_captionClear = value; }
    QString CaptionTodayBtn() const { return m_captionToday; }
    void SetCaptionTodayBtn(const QString &value) { m_captionToday = value; }
    QString InvalidDateMessage() const { return m_invalidMessage; }
    void SetInvalidDateMessage(const QString &value) { m_invalidMessage = value; }

    // Reads the typed text into Date. Not silent, a text that is no date focuses the edit
    // and raises ECalendarException; silent, it leaves the date empty, or DefaultDate when
    // the focus goes to a Cancel button.
    void ReadText(bool silent, bool towardsCancel = false);

    // The open drop-down's calendar (nullptr when closed).
    TLustrelCalendar *DropDownCalendar() const { return m_calendar; }

protected:
    void DropDown() override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void DoEnter() override;
    void DoExit() override;
    void ValidateError(int pos) override;

private:
    QString dateText(TDateTime value) const;
    bool showDropDown(TLustrelCalendar *&calendar, const std::function<void(TLustrelCalendar *)> &setup);
    void refocusLater();

    TDateTime m_date = 0;
    TDateTime m_defaultDate = 0;
    TLustrelCalendarElements m_elements = TLustrelCalendarElements::All();
    bool m_allowNulls = false;
    QString m_captionClear;
    QString m_captionToday;
    QString m_invalidMessage;
    TFormatSettings m_settings;
    bool m_silent = false;
    bool m_inDropDown = false;
    // the text as SetDate put it, to know whether the user changed it
    QString m_shownText;
    TLustrelCalendar *m_calendar = nullptr;
};
