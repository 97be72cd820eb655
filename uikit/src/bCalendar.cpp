// The kit's month calendar and its month list.

#include "LustrelKit/bCalendar.h"

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/LustrelTools.h"
#include "LustrelKit/bAccessible.h"
#include "LustrelKit/bButtons.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Draws a month page with optional title, arrows, weekday row and Today and None buttons, and
// turns mouse and key input into a chosen date or another month. The state is m_date, the choice,
// and m_view, the month on show, from which setView derives m_first, the date in the top left
// cell. Font, captions and elements feed measure, then AutoSizeExtent and layout, whose rectangles
// serve both painting and hit testing. Pressing the title opens a month list that follows the
// mouse until release. One timer drives arrow repeat and list scrolling. A TDateTime of 0 means no
// date throughout.
constexpr int kRepeatInterval = 50;

const char *const kToolImageNames[6] = {"bToolBtnTopLeft",  "bToolBtnTopRight",
                                        "bToolBtnBotRight", "bToolBtnBotLeft",
                                        "bToolBtnLeftFill", "bToolBtnRightFill"};

QString monthTitle(const QLocale &locale, TDateTime value, bool withYear)
{
    const QDate d = platform::toQDate(value);
    QString s = locale.standaloneMonthName(d.month(), QLocale::LongFormat);
    // Many locales write month names in lower case, as French does, so the first letter is raised
    // for use as a title. The emptiness test guards the access to s[0].
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    if (withYear)
        s += QLatin1Char(' ') + QString::number(d.year());
    return s;
}

// The first day shown for the month of value: at least one day of the month before.
TDateTime gridStart(TDateTime value, int firstDayOfWeek)
{
    const QDate d = platform::toQDate(value);
    const TDateTime last = platform::fromQDate(QDate(d.year(), d.month(), 1)) - 1;
    const int w = DayOfWeek(last);
    // The sum counts how many days the last day of the previous month lies after the start of its
    // week; firstDayOfWeek counts from 0 for Monday, while DayOfWeek gives 1 for Sunday. For March
    // 2024 with Monday first, last is Thursday 29 February, w is 5, (5 - 0 + 5) % 7 is 3, and the
    // grid starts on Monday 26 February. The result goes back 0 to 6 days, so 1 to 7 days precede
    // the month and 42 cells hold even a month of 31 days.
    return last - ((w - firstDayOfWeek + 5) % 7);
}

TDateTime firstOfMonth(TDateTime value)
{
    const QDate d = platform::toQDate(value);
    return platform::fromQDate(QDate(d.year(), d.month(), 1));
}

void dottedHLine(TCanvas &c, int x1, int x2, int y, TColor color)
{
    // Sets every second pixel from x1 on; x2 itself is excluded.
    for (int x = x1; x < x2; x += 2)
        c.SetPixels(x, y, color);
}

// A solid triangle the size of the arrow glyphs of the design's symbol font at pointSize.
void drawArrow(TCanvas &c, const TRect &area, int pixelSize, bool left, TColor color)
{
    // The height is forced to be odd so that the tip falls on a middle row and both slopes match.
    // A pixelSize of 19 gives 8, raised to 9, with a width of 5; tiny fonts still get a height of
    // 3.
    int h = std::max(3, pixelSize * 7 / 16);
    if (h % 2 == 0)
        ++h;
    const int w = (h + 1) / 2;
    const int x = area.Left + (area.Width() - w) / 2;
    const int y = area.Top + (area.Height() - h) / 2;
    c.Pen()->SetColor(color);
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(color);
    if (left)
        c.Polygon(std::vector<TPoint>{TPoint(x + w - 1, y), TPoint(x + w - 1, y + h - 1),
                                      TPoint(x, y + h / 2)});
    else
        c.Polygon(std::vector<TPoint>{TPoint(x, y), TPoint(x, y + h - 1),
                                      TPoint(x + w - 1, y + h / 2)});
}

} // namespace

// ---------------------------------------------------------------------------------------

TLustrelMonthList::TLustrelMonthList(TLustrelCalendar *calendar)
    : TCustomControl(calendar), m_calendar(calendar)
{
    // The list is a frameless window of its own because it reaches above the calendar. It must not
    // take activation, since the calendar keeps handling the mouse and passes positions on through
    // MouseAt.
    setTopLevelWindow(true);
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetVisible(false);
    SetParentFont(false);
    Font()->Assign(*calendar->Font());
    SetColor(calendar->Color());
    // The row height has to be set before SetBounds, which derives the window height from it:
    // seven rows plus one pixel of frame at the top and bottom.
    m_rowHeight = calendar->DigitHeight() + 2;
    m_centre = calendar->ViewMonth();
    const int dw = calendar->DigitWidth(), dh = calendar->DigitHeight();
    // The offset puts the middle row over the calendar's title. Row 3 begins 1 + 3 * (dh + 2)
    // pixels down the list, which is 3 pixels below the calendar's top edge, so the month on show
    // appears where the user pressed.
    const TPoint at = calendar->ClientToScreen(TPoint(2 * dw + 4, -3 * dh - 4));
    SetBounds(at.X, at.Y, std::max(1, calendar->Width() - 4 * dw - 8), 7 * m_rowHeight + 2);
}

TLustrelMonthList::~TLustrelMonthList() = default;

// Shifts the seven months on show. The highlight belongs to a row and not to a month, so it is
// worked out again from the last mouse position, and the same row then stands for another month.
void TLustrelMonthList::SetCentre(TDateTime value)
{
    m_centre = value;
    m_selected = RowAt(m_mouse);
    Invalidate();
}

// Row 3 is the centre month, so rows 0 to 6 run from three months before it to three months after.
TDateTime TLustrelMonthList::RowMonth(int row) const { return IncMonth(m_centre, row - 3); }

// Takes screen coordinates and returns a row from 0 to 6, or -1 outside the rows. The one pixel
// taken off p.Y is the top frame line, which belongs to no row.
int TLustrelMonthList::RowAt(const TPoint &screen) const
{
    const TPoint p = ScreenToClient(screen);
    if (p.X < 0 || p.X >= ClientWidth() || p.Y < 1 || p.Y >= 1 + 7 * m_rowHeight)
        return -1;
    return (p.Y - 1) / m_rowHeight;
}

// Returns 0 while the mouse is off the rows, which MouseUp reads as a cancelled choice.
TDateTime TLustrelMonthList::Selected() const { return m_selected >= 0 ? RowMonth(m_selected) : 0; }

// Remembers the position even when the row stays the same, because Scroll and SetCentre work from
// it later without a mouse event. A repaint is asked for only when the highlighted row changes.
void TLustrelMonthList::MouseAt(const TPoint &screen)
{
    m_mouse = screen;
    const int row = RowAt(screen);
    if (row != m_selected) {
        m_selected = row;
        Invalidate();
    }
}

// Moves the list by one month when the mouse is above or below it and returns how many timer ticks
// to wait before the next call. The farther away the mouse is, the shorter the wait: 5 pixels give
// 5 ticks, 25 give 3, and 40 or more give 1. With the mouse level with the list nothing moves, and
// the result of 1 has the position checked again on the next tick.
int TLustrelMonthList::Scroll()
{
    const TPoint p = ScreenToClient(m_mouse);
    int distance = 0;
    if (p.Y < 0) {
        distance = -p.Y;
        SetCentre(IncMonth(m_centre, -1));
    } else if (p.Y >= Height()) {
        distance = p.Y - Height() + 1;
        SetCentre(IncMonth(m_centre, 1));
    } else {
        return 1;
    }
    return distance >= 50 ? 1 : 5 - distance / 10;
}

void TLustrelMonthList::Paint()
{
    TCanvas &c = *Canvas();
    const TColor back = Color();
    const TColor text = Font()->Color();
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(back);
    c.FillRect(ClientRect());
    c.Brush()->SetColor(clBlack);
    c.FrameRect(ClientRect());
    c.Font()->Assign(*Font());
    const QLocale &locale = m_calendar->Locale();
    for (int i = 0; i < 7; ++i) {
        const TRect r(1, 1 + i * m_rowHeight, ClientWidth() - 1, 1 + (i + 1) * m_rowHeight);
        // The highlighted row swaps the text and background colours. The other branch has to set
        // the text colour again, since the font keeps the swapped one from the row before.
        if (i == m_selected) {
            c.Brush()->SetStyle(bsSolid);
            c.Brush()->SetColor(text);
            c.FillRect(r);
            c.Font()->SetColor(back);
        } else {
            c.Font()->SetColor(text);
        }
        c.Brush()->SetStyle(bsClear);
        c.DrawText(monthTitle(locale, RowMonth(i), true), r,
                   DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
}

// ---------------------------------------------------------------------------------------

TLustrelCalendar::TLustrelCalendar(TComponent *AOwner) : TCustomControl(AOwner)
{
    // Click events from the base class are switched off because MouseUp and KeyDown call Click
    // themselves, and only for actions that complete a choice. Mouse capture keeps moves coming
    // while the button is held outside the control, which the month list depends on.
    SetControlStyle((ControlStyle() | csCaptureMouse | csDoubleClicks | csOpaque) &
                    ~TControlStyle(csClickEvents));
    // Paint fills the whole client area from a buffer, so no background needs to be erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    m_wallpaper = LoadSkinImage(QStringLiteral("bWallpaper"));
    m_calendarBk = LoadSkinImage(QStringLiteral("bCalendarBk"));
    // Entries 0 to 5 are the normal button images and 6 to 11 the same six names with an H added,
    // which paintButton picks for a pressed button. Index 7, for example, is bToolBtnTopRightH.
    for (int i = 0; i < 12; ++i)
        m_toolImages[size_t(i)] = LoadSkinImage(QString::fromLatin1(kToolImageNames[i % 6]) +
                                                (i >= 6 ? QStringLiteral("H") : QString()));
    m_locale = QLocale();
    m_firstDayOfWeek = TFormatSettings::ForLocale(m_locale).FirstDayOfWeek;
    // RepeatStep and the month list's Scroll count in ticks of this interval, so changing it
    // changes the speed of both.
    m_timer.setInterval(kRepeatInterval);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { guarded([this] { TimerStep(); }); });
    setView(::Date());
    // The text sizes must be known before automatic sizing is turned on, because AutoSizeExtent is
    // computed from them.
    measure();
    SetAutoSize(true);
    resizeToContents();
}

TLustrelCalendar::~TLustrelCalendar()
{
    // The timer is stopped first so that no further step can reach the list. The list is then
    // deleted at once, unlike in closeMonthList, and deleting a null pointer does nothing.
    m_timer.stop();
    delete m_monthList.data();
}

void TLustrelCalendar::SetLocale(const QLocale &locale)
{
    m_locale = locale;
    m_firstDayOfWeek = TFormatSettings::ForLocale(m_locale).FirstDayOfWeek;
    // The first day of the week may have changed, so the same month is set again to recompute
    // m_first. Without this the weekday row and the dates under it would no longer agree.
    setView(m_view);
    Invalidate();
}

QString TLustrelCalendar::todayCaption() const
{
    return m_textToday.isEmpty() ? QStringLiteral("Today") : m_textToday;
}

QString TLustrelCalendar::noneCaption() const
{
    return m_textNone.isEmpty() ? QStringLiteral("None") : m_textNone;
}

void TLustrelCalendar::measure()
{
    TCanvas c;
    c.Font()->Assign(*Font());
    // The two extra pixels pad each digit. The grid's column width and side margins are multiples
    // of this value.
    m_dw = c.TextWidth(QStringLiteral("0")) + 2;
    m_dh = c.TextHeight(QStringLiteral("0"));
    // Both buttons take the width of the longer caption, so they come out equal in size.
    m_bw = std::max(c.TextWidth(todayCaption()), c.TextWidth(noneCaption()));
}

// Gives the smallest size that holds the chosen elements, and its sums have to stay in step with
// layout. With m_dw 8, m_dh 13, m_bw 30, no border and all elements, the height is 18 + 107 + 30 +
// 8 = 163 and the width 147 + 32 = 179. Layout then takes 4 * m_dw off as side margins and is left
// with 147, seven columns of 21 pixels, each two digits and 5 pixels wide.
TSize TLustrelCalendar::AutoSizeExtent() const
{
    const int frame = m_borderStyle == bsSingle ? 4 : 0;
    const auto &e = m_elements;
    int h = frame;
    if (e.contains(csYear) || e.contains(csMonth))
        h = frame + m_dh + 5;
    if (e.contains(csDays))
        h += e.contains(csDaysOfWeek) ? 7 * m_dh + 16 : 6 * m_dh + 13;
    int w = 14 * m_dw + 35;
    const bool today = e.contains(csToday), none = e.contains(csNone);
    if (today || none) {
        h += m_dh + 17;
        // room for the buttons themselves (caption plus 17), so long captions never overlap
        const int button = m_bw + 17;
        w = std::max(w, today && none ? 2 * button + 5 : button);
    }
    return TSize(w + 4 * m_dw + frame, h + 8);
}

void TLustrelCalendar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // With automatic sizing the requested size is ignored; otherwise the extent acts as a lower
    // limit, so the elements cannot be squeezed below their space.
    const TSize min = AutoSizeExtent();
    if (AutoSize()) {
        AWidth = min.cx;
        AHeight = min.cy;
    } else {
        AWidth = std::max(AWidth, min.cx);
        AHeight = std::max(AHeight, min.cy);
    }
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// Passing the current size back through SetBounds applies the new extent. The layout is rebuilt
// explicitly because the elements may have changed while the size came out the same.
void TLustrelCalendar::resizeToContents()
{
    SetBounds(Left(), Top(), Width(), Height());
    layout();
    Invalidate();
}

void TLustrelCalendar::layout()
{
    TRect r = ClientRect();
    const auto &e = m_elements;
    // Clearing every rectangle first means an element that is not shown keeps an empty one, which
    // AreaAt skips. A stale rectangle would still react to the mouse.
    m_title = m_prev = m_next = m_weekRow = m_grid = m_buttonRow = m_todayButton = m_noneButton = TRect();
    if (e.contains(csYear) || e.contains(csMonth)) {
        m_title = TRect(r.Left, r.Top, r.Right, r.Top + m_dh + 7);
        if (e.contains(csArrows)) {
            m_prev = TRect(m_title.Left, m_title.Top, m_title.Left + m_dh + 5, m_title.Bottom);
            m_next = TRect(m_title.Right - m_dh - 5, m_title.Top, m_title.Right, m_title.Bottom);
        }
        r.Top = m_title.Bottom + 2;
    }
    // The margins differ by two pixels but add up to 4 * m_dw, the amount AutoSizeExtent reserves.
    r.Left += 2 * m_dw - 1;
    r.Right -= 2 * m_dw + 1;
    const bool today = e.contains(csToday), none = e.contains(csNone);
    if (today || none) {
        m_buttonRow = TRect(r.Left, r.Bottom - m_dh - 18, r.Right, r.Bottom);
        TRect todayPart = m_buttonRow, nonePart = m_buttonRow;
        if (today && none) {
            // Splits the row into halves with a gap of 5 pixels. From 15 to 162 the Today part
            // ends at 86 and the None part starts at 91, leaving 71 pixels for each.
            todayPart.Right = (r.Right + r.Left - 5) / 2;
            nonePart.Left = todayPart.Right + 5;
        }
        const TRect button(0, 0, m_bw + 17, m_dh + 7);
        if (today) {
            m_todayButton = button;
            RectCenter(m_todayButton, todayPart);
        }
        if (none) {
            m_noneButton = button;
            RectCenter(m_noneButton, nonePart);
        }
        r.Bottom = m_buttonRow.Top + 1;
    }
    if (e.contains(csDays)) {
        const int rows = e.contains(csDaysOfWeek) ? 7 : 6;
        m_cw = r.Width() / 7;
        // The term rows - 5 takes out the spare pixels before dividing: 2 with the weekday row,
        // for the gap below it, and 1 without. The minimum of 1 keeps DateAt from dividing by zero
        // when the control is very low.
        m_ch = std::max(1, (r.Height() - (rows - 5)) / rows);
        if (e.contains(csDaysOfWeek)) {
            m_weekRow = TRect(r.Left, r.Top, r.Right, r.Top + m_ch);
            r.Top = m_weekRow.Bottom + 2;
        }
        m_grid = r;
    }
}

TRect TLustrelCalendar::AreaRect(Area area) const
{
    switch (area) {
    case caTitle: return m_title;
    case caPrev: return m_prev;
    case caNext: return m_next;
    case caDays: return m_grid;
    case caDaysOfWeek: return m_weekRow;
    case caToday: return m_todayButton;
    case caNone: return m_noneButton;
    default: return TRect();
    }
}

// Cells are numbered from 0 to 41, row by row. The rectangle starts one pixel above the grid and
// leaves two pixels free at the right of the column; DateAt and the frames in paintDays allow for
// these offsets.
TRect TLustrelCalendar::CellRect(int n) const
{
    const int col = n % 7, row = n / 7;
    const int x = m_grid.Left + col * m_cw;
    const int y = m_grid.Top - 1 + row * m_ch;
    return TRect(x, y, x + m_cw - 2, y + m_ch);
}

TLustrelCalendar::Area TLustrelCalendar::AreaAt(const TPoint &p) const
{
    // The search runs downwards so that the title is tested last. The arrows lie inside the title
    // strip, and testing the title first would hide them.
    for (int a = caNone; a >= caTitle; --a) {
        if (a == caNothing)
            continue;
        const TRect r = AreaRect(Area(a));
        if (!r.IsEmpty() && r.Contains(p))
            return Area(a);
    }
    return caNothing;
}

TDateTime TLustrelCalendar::DateAt(const TPoint &p) const
{
    if (!m_elements.contains(csDays) || m_cw <= 0 || !m_grid.Contains(p))
        return 0;
    const int col = (p.X - m_grid.Left) / m_cw;
    // The added pixel matches the one by which CellRect starts above the grid.
    const int row = (p.Y - m_grid.Top + 1) / m_ch;
    // The division into columns and rows can leave a remainder at the right and bottom edges. A
    // point there gives column 7 or row 6 and belongs to no date.
    if (col < 0 || col > 6 || row < 0 || row > 5)
        return 0;
    const TDateTime d = m_first + row * 7 + col;
    const QDate qd = platform::toQDate(d), view = platform::toQDate(m_view);
    const bool inMonth = qd.month() == view.month() && qd.year() == view.year();
    // Days of the neighbouring months can be picked only when they are also drawn, which
    // csRestDays decides.
    return inMonth || m_elements.contains(csRestDays) ? d : 0;
}

// Changes the month on show without touching the chosen date or raising OnChange. m_view and
// m_first must change together, because painting and hit testing count from m_first but judge the
// month by m_view.
void TLustrelCalendar::setView(TDateTime value)
{
    m_view = DateOf(value);
    m_first = gridStart(m_view, m_firstDayOfWeek);
    Invalidate();
}

void TLustrelCalendar::SetViewMonth(TDateTime value)
{
    setView(DateOf(value) == 0 ? ::Date() : value);
}

void TLustrelCalendar::Change()
{
    kit::notifyAccessibleValue(this);
    if (OnChange)
        OnChange(this);
}

// Only a change of day counts. A new time of day is stored but neither moves the view nor raises
// OnChange. Clearing the date with 0 brings the view back to the current month.
void TLustrelCalendar::SetDate(TDateTime value)
{
    const bool changed = DateOf(value) != DateOf(m_date);
    m_date = value;
    if (!changed)
        return;
    setView(DateOf(value) == 0 ? ::Date() : value);
    Change();
    Invalidate();
}

// Leaving the empty state picks today and keeps the time of day held in m_date.
void TLustrelCalendar::SetEmpty(bool value)
{
    if (value)
        SetDate(0);
    else
        SetDate(CombineDateTime(::Date(), TimeOf(m_date)));
}

void TLustrelCalendar::SetIsPopup(bool value)
{
    if (m_isPopup == value)
        return;
    m_isPopup = value;
    Invalidate();
}

void TLustrelCalendar::SetTextNone(const QString &value)
{
    if (m_textNone == value)
        return;
    m_textNone = value;
    // The captions set the button width, which can widen the whole control, so the texts are
    // measured before the size is computed.
    measure();
    resizeToContents();
}

void TLustrelCalendar::SetTextToday(const QString &value)
{
    if (m_textToday == value)
        return;
    m_textToday = value;
    measure();
    resizeToContents();
}

void TLustrelCalendar::SetMarkCurrentWeek(bool value)
{
    m_markCurrentWeek = value;
    Invalidate();
}

void TLustrelCalendar::SetElements(TLustrelCalendarElements value)
{
    // An empty set would leave nothing to show, so it falls back to the day grid. This comes
    // before the comparison, so setting an empty set twice does no work the second time.
    if (value.empty())
        value = TLustrelCalendarElements{csDays};
    if (value == m_elements)
        return;
    m_elements = value;
    measure();
    m_cachesValid = false;
    resizeToContents();
}

void TLustrelCalendar::SetBorderStyle(TBorderStyle value)
{
    // Any style other than bsSingle is treated as none. The margins of 2 on each side make up the
    // 4 pixels that AutoSizeExtent adds, and Paint draws the border inside them.
    if (value != bsSingle)
        value = bsNone;
    if (value == m_borderStyle)
        return;
    m_borderStyle = value;
    const int m = value == bsSingle ? 2 : 0;
    setContentsMargins(m, m, m, m);
    m_cachesValid = false;
    resizeToContents();
}

void TLustrelCalendar::FontChanged()
{
    TCustomControl::FontChanged();
    measure();
    m_cachesValid = false;
    resizeToContents();
}

void TLustrelCalendar::Resize()
{
    m_cachesValid = false;
    layout();
    TCustomControl::Resize();
}

void TLustrelCalendar::ColorChanged()
{
    TCustomControl::ColorChanged();
    Invalidate();
}

// Fills a mask of the days to print in bold, with bit d - 1 for day d. Weekends are set first and
// the handler may then change the mask. In June 2024, which starts on a Saturday, bits 0 and 1 are
// set for days 1 and 2. In shorter months the top bits lie past the month's end, and paintDays
// does not read them.
void TLustrelCalendar::GetMonthInfo(quint16 year, quint16 month, quint32 &info)
{
    info = 0;
    const QDate first(year, month, 1);
    for (int d = 1; d <= 31; ++d) {
        const int dow = first.addDays(d - 1).dayOfWeek();
        if (dow == Qt::Saturday || dow == Qt::Sunday)
            info |= quint32(1) << (d - 1);
    }
    if (OnGetMonthInfo)
        OnGetMonthInfo(this, year, month, info);
}

// Decides whether a held arrow turns the page on this tick, getting faster with time. From a
// counter of -1 the first call gives 0 and steps at once; steps follow at 5, 10 and 15, then on
// every second tick from 20, and on every tick from 200. At 50 ms a tick these stages begin after
// about 1 and 10 seconds.
bool TLustrelCalendar::RepeatStep(int &counter)
{
    ++counter;
    if (counter <= 19)
        return counter % 5 == 0;
    if (counter <= 199)
        return counter % 2 == 0;
    return true;
}

// --- painting ----------------------------------------------------------------------------

void TLustrelCalendar::buildCaches()
{
    const int w = std::max(1, ClientWidth());
    const int titleH = std::max(0, m_title.Height());
    const int bodyH = std::max(0, ClientHeight() - titleH);
    auto fill = [w](TbBitmap32 &cache, int h, const QImage &image) {
        cache.SetSize(w, h);
        cache.Clear(clWhite32);
        if (h <= 0 || image.isNull())
            return;
        TbBitmap32 tile;
        tile.Assign(image);
        tile.SetStretchFilter(sfLinear);
        // The image is stretched to the full width but keeps its own height and is repeated
        // downwards. Without an image the cache stays white.
        for (int y = 0; y < h; y += image.height())
            tile.DrawTo(&cache, TRect(0, y, w, y + image.height()));
    };
    fill(m_headerCache, titleH, m_wallpaper);
    fill(m_bodyCache, bodyH, m_calendarBk);
    m_cachesValid = true;
}

void TLustrelCalendar::paintButton(TCanvas &c, const TRect &r, const QString &caption, bool down)
{
    std::array<const QImage *, 6> images{};
    for (int i = 0; i < 6; ++i)
        images[size_t(i)] = &m_toolImages[size_t(i + (down ? 6 : 0))];
    // The face is drawn from the origin, so the origin is moved to the button and put back before
    // the caption, whose rectangle is in client coordinates.
    const TPoint old = c.OffsetViewportOrg(r.Left, r.Top);
    kit::paintToolButtonFace(c, r.Width(), r.Height(), images, false, down);
    c.SetViewportOrg(old);
    TRect text = r;
    // The caption of a pressed button moves two pixels right and down with the face.
    if (down)
        text = TRect(r.Left + 2, r.Top + 2, r.Right + 2, r.Bottom + 2);
    c.Font()->Assign(*Font());
    c.Brush()->SetStyle(bsClear);
    c.DrawText(caption, text, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
}

QString TLustrelCalendar::DayInitial(int column) const
{
    // Here 0 stands for Monday. With a week starting on Sunday, m_firstDayOfWeek is 6, so column 0
    // gives 7, Sunday, and column 1 wraps round to 1, Monday.
    const int qtDay = (m_firstDayOfWeek + column) % 7 + 1; // Qt: Monday = 1
    // The locale's narrow name is its initial; the first letter of the short name is the
    // same in most languages, but not where every short name starts alike (Hebrew, Chinese).
    QString name = m_locale.standaloneDayName(qtDay, QLocale::NarrowFormat);
    if (name.isEmpty())
        name = m_locale.standaloneDayName(qtDay, QLocale::ShortFormat).left(1);
    return name.toUpper();
}

void TLustrelCalendar::paintDays(TCanvas &c)
{
    const auto &e = m_elements;
    c.Font()->Assign(*Font());
    c.Brush()->SetStyle(bsClear);
    if (e.contains(csDaysOfWeek)) {
        for (int i = 0; i < 7; ++i) {
            const QString name = DayInitial(i);
            const int x = m_grid.Left + i * m_cw;
            c.DrawText(name, TRect(x, m_weekRow.Top, x + m_cw - 2, m_weekRow.Bottom),
                       DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        }
        dottedHLine(c, m_weekRow.Left, m_weekRow.Right, m_weekRow.Bottom, clBlack);
    }
    const QDate view = platform::toQDate(m_view);
    const TDateTime viewFirst = firstOfMonth(m_view);
    const TDateTime nextFirst = IncMonth(viewFirst, 1);
    quint32 viewInfo = 0, prevInfo = 0, nextInfo = 0;
    GetMonthInfo(quint16(view.year()), quint16(view.month()), viewInfo);
    // The masks of the neighbouring months are asked for only when their days are drawn, so
    // OnGetMonthInfo runs once or three times for each paint. m_first always lies in the previous
    // month and so names it.
    if (e.contains(csRestDays)) {
        const QDate p = platform::toQDate(m_first), n = platform::toQDate(nextFirst);
        GetMonthInfo(quint16(p.year()), quint16(p.month()), prevInfo);
        GetMonthInfo(quint16(n.year()), quint16(n.month()), nextInfo);
    }
    const TDateTime selected = DateOf(m_date);
    const TDateTime today = ::Date();
    TFont base;
    base.Assign(*Font());
    for (int n = 0; n < 42; ++n) {
        const TDateTime d = m_first + n;
        const bool before = d < viewFirst, after = d >= nextFirst;
        const bool inMonth = !before && !after;
        if (!inMonth && !e.contains(csRestDays))
            continue;
        const quint32 info = before ? prevInfo : after ? nextInfo : viewInfo;
        const int day = platform::toQDate(d).day();
        const bool bold = info & (quint32(1) << (day - 1));
        const TRect cell = CellRect(n);
        // The font is reset from base for each cell, or the bold style and colour of one day would
        // carry over to the next.
        c.Font()->Assign(base);
        c.Font()->SetStyle(bold ? TFontStyles(base.Style() | fsBold) : base.Style());
        c.Font()->SetColor(inMonth ? (bold ? TColor(0x000080) : clBlack) : TColor(0x7C7C7C));
        if (selected != 0 && d == selected) {
            c.Pen()->SetColor(TColor(0xA57242));
            c.Brush()->SetStyle(bsSolid);
            c.Brush()->SetColor(TColor(0xEDA35E));
            // The two added pixels bring the frame back to the full column width, which CellRect
            // shortens to keep the digits off the edge.
            c.Rectangle(cell.Left, cell.Top, cell.Right + 2, cell.Bottom);
            c.Font()->SetColor(clWhite);
        }
        c.Brush()->SetStyle(bsClear);
        c.DrawText(QString::number(day), cell, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        // Drawn after the selection and with a clear brush, so today's outline stays visible
        // around a selected day without covering its number.
        if (d == today) {
            c.Pen()->SetColor(TColor(0x0000FF));
            c.Brush()->SetStyle(bsClear);
            c.Rectangle(cell.Left, cell.Top, cell.Right + 2, cell.Bottom);
        }
    }
}

void TLustrelCalendar::Paint()
{
    const int W = std::max(1, ClientWidth()), H = std::max(1, ClientHeight());
    // Everything inside the client area is drawn to this buffer and copied in one go, which avoids
    // flicker.
    QImage buffer(W, H, QImage::Format_RGB32);
    TCanvas c(&buffer);
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(Color());
    c.FillRect(TRect(0, 0, W, H));
    const auto &e = m_elements;
    if (e.contains(csYear) || e.contains(csMonth)) {
        // The width is compared as well as the flag, since the caches are drawn unscaled and have
        // to match the buffer.
        if (!m_cachesValid || m_headerCache.Width() != W)
            buildCaches();
        m_headerCache.DrawTo(&c, m_title.Left, m_title.Top);
        m_bodyCache.DrawTo(&c, 0, m_title.Bottom);
        int inset = 0;
        // A popup gets no outer frame, so the edge lines start at 0; otherwise they move one pixel
        // inwards to leave the frame visible.
        if (!m_isPopup) {
            c.Brush()->SetColor(TColor(0x555555));
            c.FrameRect(TRect(0, 0, W, H));
            inset = 1;
        }
        auto line = [&c](TColor color, int x1, int y1, int x2, int y2) {
            c.Pen()->SetColor(color);
            c.MoveTo(x1, y1);
            c.LineTo(x2, y2);
        };
        line(TColor(0x5E5E5E), inset, m_title.Bottom - 1, W - inset, m_title.Bottom - 1);
        line(TColor(0x838383), inset, m_title.Bottom, W - inset, m_title.Bottom);
        line(TColor(0xC4C4C4), inset, H - 1 - inset, inset, inset);
        line(TColor(0xC4C4C4), inset, inset, W - inset, inset);
        line(TColor(0x858585), W - 1 - inset, inset, W - 1 - inset, H - inset);
        line(TColor(0x858585), inset, H - 1 - inset, W - inset, H - 1 - inset);
        if (e.contains(csArrows)) {
            TFont arrowFont;
            arrowFont.Assign(*Font());
            arrowFont.SetSize(Font()->Size() + 4);
            const int px = std::abs(arrowFont.Height());
            drawArrow(c, m_prev, px, true, Font()->Color());
            drawArrow(c, m_next, px, false, Font()->Color());
        }
        c.Font()->Assign(*Font());
        c.Brush()->SetStyle(bsClear);
        c.DrawText(monthTitle(m_locale, m_view, e.contains(csYear)), m_title,
                   DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
    // The button looks pressed only while the mouse is over it, so dragging off raises it and
    // dragging back lowers it, in line with what MouseUp will accept.
    if (e.contains(csToday))
        paintButton(c, m_todayButton, todayCaption(), m_pressed == caToday && m_over == caToday);
    if (e.contains(csNone))
        paintButton(c, m_noneButton, noneCaption(), m_pressed == caNone && m_over == caNone);
    if (e.contains(csDays)) {
        paintDays(c);
        if (e.contains(csToday) || e.contains(csNone))
            dottedHLine(c, m_buttonRow.Left, m_buttonRow.Right, m_buttonRow.Top, clBlack);
    }
    // Drawing on the buffer has to end before the buffer is used as an image.
    c.Release();
    Canvas()->drawImage(0, 0, buffer);
    if (m_borderStyle == bsSingle) {
        TCanvas &o = *Canvas();
        auto line = [&o](TColor color, int x1, int y1, int x2, int y2) {
            o.Pen()->SetColor(color);
            o.MoveTo(x1, y1);
            o.LineTo(x2, y2);
        };
        // the sunken 3-D border in the frame around the client area
        line(clBtnShadow, -2, H + 1, -2, -2);
        line(clBtnShadow, -2, -2, W + 2, -2);
        line(cl3DDkShadow, -1, H, -1, -1);
        line(cl3DDkShadow, -1, -1, W + 1, -1);
        line(clBtnHighlight, W + 1, -2, W + 1, H + 2);
        line(clBtnHighlight, -2, H + 1, W + 2, H + 1);
        line(clBtnFace, W, -1, W, H + 1);
        line(clBtnFace, -1, H, W + 1, H);
    }
}

// --- mouse and keys ------------------------------------------------------------------------

void TLustrelCalendar::MouseDown(TMouseButton button, TShiftState shift, int X, int Y)
{
    TCustomControl::MouseDown(button, shift, X, Y);
    if (button != mbLeft)
        return;
    if (CanFocus() && !Focused())
        SetFocus();
    const TPoint p(X, Y);
    m_mouse = p;
    // A press in the border margin lies outside the client area and so counts as no area.
    m_over = ClientRect().Contains(p) ? AreaAt(p) : caNothing;
    m_pressed = m_over;
    switch (m_pressed) {
    case caDays:
    case caToday:
    case caNone:
        m_pressedRect = AreaRect(m_pressed);
        // Runs the move handling at once, so that a press on a day selects it without waiting for
        // the mouse to move.
        mouseAt(p);
        break;
    case caTitle:
    case caPrev:
    case caNext:
        m_pressedRect = TRect();
        if (m_pressed == caTitle) {
            closeMonthList();
            m_monthList = new TLustrelMonthList(this);
            // The position is handed over before the list is shown, so the row under the mouse is
            // already highlighted when it appears.
            m_monthList->MouseAt(ClientToScreen(p));
            m_monthList->Show();
            m_listDelay = 0;
        }
        // With -1 the direct call to TimerStep turns the page on the press itself, so a short
        // click on an arrow moves by one month. The timer then takes over for as long as the
        // button is held.
        m_counter = -1;
        TimerStep();
        m_timer.start();
        break;
    default:
        m_pressedRect = TRect();
        break;
    }
    Invalidate();
}

void TLustrelCalendar::MouseMove(TShiftState shift, int X, int Y)
{
    TCustomControl::MouseMove(shift, X, Y);
    mouseAt(TPoint(X, Y));
}

void TLustrelCalendar::mouseAt(const TPoint &p)
{
    m_mouse = p;
    // While the list is open it receives the position instead, and m_over keeps its value from the
    // press. The list works in screen coordinates because it is a window of its own.
    if (m_monthList)
        m_monthList->MouseAt(ClientToScreen(p));
    else
        m_over = AreaAt(p);
    Invalidate();
    // Dragging over the grid changes the selection as it goes, but only if the press began there.
    // The time of day stored in m_date is kept.
    if (m_over == caDays && m_pressed == caDays) {
        const TDateTime d = DateAt(p);
        if (d != 0 && d != DateOf(m_date))
            SetDate(CombineDateTime(d, TimeOf(m_date)));
    }
}

void TLustrelCalendar::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    if (button == mbLeft) {
        const Area pressed = m_pressed;
        if (m_monthList) {
            // The choice must be read before closeMonthList clears the pointer.
            const TDateTime chosen = m_monthList->Selected();
            closeMonthList();
            if (chosen != 0) {
                // With a day grid the list only turns the page and the user still picks a day.
                // Without one the month is itself the choice, so the date is set and Click is
                // raised.
                if (m_elements.contains(csDays)) {
                    setView(chosen);
                } else {
                    SetDate(CombineDateTime(DateOf(chosen), TimeOf(m_date)));
                    Click();
                }
            }
        } else if (pressed == m_over && ClientRect().Contains(TPoint(X, Y))) {
            switch (pressed) {
            case caDays:
                // The date was already set while the button was down, so only the view is brought
                // to its month before Click.
                setView(Empty() ? ::Date() : m_date);
                Click();
                break;
            case caToday:
                SetDate(CombineDateTime(::Date(), TimeOf(m_date)));
                Click();
                break;
            case caNone:
                SetDate(0);
                Click();
                break;
            default: break;
            }
        }
        m_pressed = caNothing;
        m_timer.stop();
        closeMonthList();
        Invalidate();
    }
    TCustomControl::MouseUp(button, shift, X, Y);
}

void TLustrelCalendar::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Qt gives the position relative to the widget, while the areas are relative to the client
    // area, which starts inside the border margins.
    const QPoint p = e->position().toPoint() - contentsRect().topLeft();
    const Area a = AreaAt(TPoint(p.x(), p.y()));
    // Double clicks on the title and arrows stop here, so that paging quickly through the months
    // is not taken for a double click on a date.
    if (a == caDays || a == caToday || a == caNone)
        TCustomControl::mouseDoubleClickEvent(e);
    else
        e->accept();
}

// Hides the list at once but leaves its deletion to the event loop, as this can run while events
// are still being handled. Clearing the pointer makes later calls do nothing.
void TLustrelCalendar::closeMonthList()
{
    if (m_monthList) {
        m_monthList->Hide();
        m_monthList->deleteLater();
        m_monthList = nullptr;
    }
}

void TLustrelCalendar::TimerStep()
{
    if (m_pressed == caPrev || m_pressed == caNext) {
        // RepeatStep comes first so that the counter advances on every tick. If the mouse slides
        // off the arrow the paging pauses, and on its return it goes on at the speed reached by
        // then.
        if (RepeatStep(m_counter) && AreaAt(m_mouse) == m_pressed)
            setView(IncMonth(m_view, m_pressed == caPrev ? -1 : 1));
    } else if (m_pressed == caTitle && m_monthList) {
        // Counts down the wait that Scroll returned. MouseDown sets the delay to 0, so the first
        // step looks at the position at once.
        if (--m_listDelay < 1)
            m_listDelay = m_monthList->Scroll();
    }
}

void TLustrelCalendar::KeyDown(quint16 &key, TShiftState shift)
{
    TCustomControl::KeyDown(key, shift);
    // A key of 0 has already been used up. Combinations with Shift, Ctrl or Alt are left alone, so
    // they stay available to others.
    if (key == 0 || (shift & TShiftState(ssShift | ssCtrl | ssAlt)))
        return;
    // With no date chosen, the keys move from today; the left arrow, for instance, selects
    // yesterday.
    const TDateTime base = Empty() ? CombineDateTime(::Date(), TimeOf(m_date)) : m_date;
    const QDate d = platform::toQDate(base);
    const bool days = m_elements.contains(csDays), month = m_elements.contains(csMonth);
    TDateTime v = 0;
    switch (key) {
    case VK_LEFT: if (days) v = base - 1; break;
    case VK_RIGHT: if (days) v = base + 1; break;
    case VK_UP: if (days) v = base - 7; break;
    case VK_DOWN: if (days) v = base + 7; break;
    case VK_HOME:
        if (days)
            v = CombineDateTime(platform::fromQDate(QDate(d.year(), d.month(), 1)), TimeOf(base));
        break;
    case VK_END:
        if (days)
            v = CombineDateTime(platform::fromQDate(QDate(d.year(), d.month(), d.daysInMonth())),
                                TimeOf(base));
        break;
    // Paging by month depends on csMonth and not on the day grid, so it also works where only the
    // title is shown.
    case VK_PRIOR: if (month) v = IncMonth(base, -1); break;
    case VK_NEXT: if (month) v = IncMonth(base, 1); break;
    case VK_RETURN:
        key = 0;
        Click();
        return;
    default: return;
    }
    // A v of 0 means that the key has no use with the present elements. The key is then passed on
    // unchanged, while a handled one is set to 0.
    if (v != 0) {
        SetDate(v);
        key = 0;
    }
}

namespace {
kit::AccessibleInfo calendarInfo()
{
    kit::AccessibleInfo info;
    info.role = QAccessible::Client;
    info.captionIsName = false;
    // A name set on the control wins, and the fixed word is used only when there is none.
    info.name = [](TControl *c) {
        const QString own = c->accessibleName();
        return own.isEmpty() ? QStringLiteral("Calendar") : own;
    };
    info.value = [](TControl *c) {
        // The cast relies on this description being registered for TLustrelCalendar alone, as is
        // done below.
        auto *cal = static_cast<TLustrelCalendar *>(c);
        // The empty state is read out with the same text as the None button, and a date in the
        // calendar's own locale. Change announces each new value.
        if (cal->Empty())
            return cal->TextNone().isEmpty() ? QStringLiteral("None") : cal->TextNone();
        return cal->Locale().toString(platform::toQDate(cal->Date()), QLocale::LongFormat);
    };
    return info;
}
} // namespace

KIT_ACCESSIBLE(TLustrelCalendar, calendarInfo());
