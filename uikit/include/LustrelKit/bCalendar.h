#pragma once

// TLustrelCalendar: the kit's own month calendar, painted entirely by the kit. A title with
// month and year and paging arrows, the week-day initials, a six-week grid that starts on
// the locale's first day of the week, and Today / None buttons; the date may be empty (0).
// Pressing the title opens TLustrelMonthList, which scrolls while the button is held.
// Used on its own and as the drop-down of the calendar edit.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bGraphics.h"

#include "qlnplatform/Controls.h"
#include "qlnplatform/DateTime.h"
#include "qlnplatform/Forms.h"

#include <QImage>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <initializer_list>

enum TLustrelCalendarElement {
    csYear,
    csMonth,
    csArrows,
    csDays,
    csDaysOfWeek,
    csRestDays,
    csToday,
    csNone
};

// A set of elements: bit n for the n-th value, so all eight give 255.
class TLustrelCalendarElements
{
public:
    constexpr TLustrelCalendarElements() = default;
    constexpr TLustrelCalendarElements(std::initializer_list<TLustrelCalendarElement> items)
    {
        for (TLustrelCalendarElement e : items)
            m_bits = quint8(m_bits | (1u << e));
    }
    static constexpr TLustrelCalendarElements fromBits(quint8 bits)
    {
        TLustrelCalendarElements s;
        s.m_bits = bits;
        return s;
    }
    static constexpr TLustrelCalendarElements All() { return fromBits(255); }
    constexpr quint8 bits() const { return m_bits; }
    constexpr bool contains(TLustrelCalendarElement e) const { return m_bits & (1u << e); }
    constexpr bool empty() const { return m_bits == 0; }
    constexpr TLustrelCalendarElements with(TLustrelCalendarElement e) const
    {
        return fromBits(quint8(m_bits | (1u << e)));
    }
    constexpr TLustrelCalendarElements without(TLustrelCalendarElement e) const
    {
        return fromBits(quint8(m_bits & ~(1u << e)));
    }
    constexpr bool operator==(const TLustrelCalendarElements &o) const { return m_bits == o.m_bits; }
    constexpr bool operator!=(const TLustrelCalendarElements &o) const { return m_bits != o.m_bits; }

private:
    quint8 m_bits = 0;
};

// Sender, year, month (1..12) and the bold-day mask, bit d - 1 for day d (in-out).
using TLustrelCalendarMonthEvent =
    std::function<void(TObject *Sender, quint16 AYear, quint16 AMonth, quint32 &AMonthInfo)>;

class TLustrelCalendar;

// The month list the title opens: seven months around the view month, the one under the
// mouse inverted; it scrolls while the mouse is held above or below it.
class LUSTRELKIT_EXPORT TLustrelMonthList : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelMonthList, TCustomControl)

    explicit TLustrelMonthList(TLustrelCalendar *calendar);
    ~TLustrelMonthList() override;

    // The centre row's month (a whole-day date of that month).
    TDateTime Centre() const { return m_centre; }
    void SetCentre(TDateTime value);
    // The row under a screen point, -1 outside.
    int RowAt(const TPoint &screen) const;
    // The selected month, or 0 when the mouse is outside the list.
    TDateTime Selected() const;
    // Follows the mouse (screen coordinates).
    void MouseAt(const TPoint &screen);
    // One scroll step towards the mouse; answers the number of timer steps to the next.
    int Scroll();
    int RowHeight() const { return m_rowHeight; }
    TDateTime RowMonth(int row) const;

protected:
    void Paint() override;

private:
    TLustrelCalendar *m_calendar;
    TDateTime m_centre = 0;
    int m_rowHeight = 0;
    int m_selected = -1;
    TPoint m_mouse;
};

class LUSTRELKIT_EXPORT TLustrelCalendar : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelCalendar, TCustomControl)

    // The areas, also the values of Over() and Pressed().
    enum Area { caTitle, caPrev, caNext, caDays, caDaysOfWeek, caNothing, caToday, caNone };

    explicit TLustrelCalendar(TComponent *AOwner);
    ~TLustrelCalendar() override;

    TDateTime Date() const { return m_date; }
    void SetDate(TDateTime value);
    bool Empty() const { return DateOf(m_date) == 0; }
    void SetEmpty(bool value);
    bool IsPopup() const { return m_isPopup; }
    void SetIsPopup(bool value);
    QString TextNone() const { return m_textNone; }
    void SetTextNone(const QString &value);
    QString TextToday() const { return m_textToday; }
    void SetTextToday(const QString &value);
    bool MarkCurrentWeek() const { return m_markCurrentWeek; }
    void SetMarkCurrentWeek(bool value);
    TLustrelCalendarElements Elements() const { return m_elements; }
    // The empty set becomes [csDays].
    void SetElements(TLustrelCalendarElements value);
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle value);

    // The month shown (a whole-day date of it) and the first date of the grid.
    TDateTime ViewMonth() const { return m_view; }
    void SetViewMonth(TDateTime value);
    TDateTime FirstGridDate() const { return m_first; }
    // The locale's first day of the week, 0 = Monday ... 6 = Sunday.
    int FirstDayOfWeek() const { return m_firstDayOfWeek; }
    // The locale of the names and of the first day of the week (the default locale when
    // the calendar was made); LocaleChanged reads the default locale again.
    const QLocale &Locale() const { return m_locale; }
    void SetLocale(const QLocale &locale);
    void LocaleChanged() { SetLocale(QLocale()); }

    // Layout, in client coordinates (empty rectangles for what is not shown).
    TRect AreaRect(Area area) const;
    TRect TodayButtonRect() const { return m_todayButton; }
    TRect NoneButtonRect() const { return m_noneButton; }
    // The rectangle of grid cell n (0..41, row by row).
    TRect CellRect(int n) const;
    // The area at a client point (the highest-numbered that holds it, else caNothing).
    Area AreaAt(const TPoint &p) const;
    // The date of the drawn cell at a client point, or 0.
    TDateTime DateAt(const TPoint &p) const;
    // The initial over grid column 0..6.
    QString DayInitial(int column) const;
    int DigitWidth() const { return m_dw; }
    int DigitHeight() const { return m_dh; }
    Area Over() const { return m_over; }
    Area Pressed() const { return m_pressed; }
    int RepeatCounter() const { return m_counter; }
    TLustrelMonthList *MonthList() const { return m_monthList; }
    // The size the control wants (also its smallest).
    TSize AutoSizeExtent() const;

    // The bold-day mask of a month: the weekend days, then OnGetMonthInfo.
    virtual void GetMonthInfo(quint16 year, quint16 month, quint32 &info);

    // The repeat rule of the arrows: advances the counter, true when a step is due.
    static bool RepeatStep(int &counter);

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TNotifyEvent OnChange;
    TLustrelCalendarMonthEvent OnGetMonthInfo;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseMove(TShiftState shift, int X, int Y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int X, int Y) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void FontChanged() override;
    void Resize() override;
    void ColorChanged() override;
    void Change();
    void TimerStep();

private:
    void measure();
    void layout();
    void resizeToContents();
    void buildCaches();
    void paintButton(TCanvas &c, const TRect &r, const QString &caption, bool down);
    void paintDays(TCanvas &c);
    void setView(TDateTime value);
    void closeMonthList();
    // A move to p (client coordinates), also the press's first move.
    void mouseAt(const TPoint &p);
    QString todayCaption() const;
    QString noneCaption() const;

    TDateTime m_date = 0;
    TDateTime m_view = 0;
    TDateTime m_first = 0;
    bool m_isPopup = false;
    QString m_textNone;
    QString m_textToday;
    bool m_markCurrentWeek = true;
    TLustrelCalendarElements m_elements = TLustrelCalendarElements::All();
    TBorderStyle m_borderStyle = bsNone;
    int m_firstDayOfWeek = 0;
    QLocale m_locale;

    int m_dw = 8, m_dh = 13, m_bw = 30;
    Area m_over = caNothing;
    Area m_pressed = caNothing;
    TRect m_pressedRect;
    int m_counter = -1;
    int m_listDelay = 0;
    QTimer m_timer;
    QPointer<TLustrelMonthList> m_monthList;
    TPoint m_mouse;

    TRect m_title, m_prev, m_next, m_weekRow, m_grid, m_buttonRow, m_todayButton, m_noneButton;
    int m_cw = 0, m_ch = 0;

    TbBitmap32 m_headerCache;
    TbBitmap32 m_bodyCache;
    bool m_cachesValid = false;
    QImage m_wallpaper;
    QImage m_calendarBk;
    std::array<QImage, 12> m_toolImages;
};
