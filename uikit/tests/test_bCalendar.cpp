// The month calendar: grid, elements, captions, bold marks, mouse, keys and the month list.

#include "LustrelKit/bCalendar.h"

#include "kit_test_util.h"
#include "qlntest/scopes.h"

#include "qlnplatform/Forms.h"

#include <QMouseEvent>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sets the default locale for one test and puts the old one back.
using qlntest::LocaleScope;

struct CalendarForm
{
    TForm form{nullptr};
    TLustrelCalendar *cal = nullptr;

    CalendarForm()
    {
        form.SetBounds(40, 40, 320, 300);
        cal = new TLustrelCalendar(&form);
        cal->SetParent(&form);
        cal->SetBounds(10, 10, 0, 0);
        form.Show();
        kittest::waitFor([&] { return form.isActiveWindow(); });
    }
    // A client point of the calendar to widget coordinates.
    QPoint at(const TPoint &p) const
    {
        return QPoint(p.X, p.Y) + cal->contentsRect().topLeft();
    }
    QPoint centre(const TRect &r) const { return at(TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2)); }
    int cellOf(TDateTime d) const { return int(d - cal->FirstGridDate()); }
    QImage image() { return cal->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Pixels darker than the calendar's light background: how much ink a cell carries.
int ink(const QImage &img, const TRect &r)
{
    int n = 0;
    for (int y = std::max(0, r.Top); y < std::min(img.height(), r.Bottom); ++y)
        for (int x = std::max(0, r.Left); x < std::min(img.width(), r.Right); ++x)
            if (qGray(img.pixel(x, y)) < 170)
                ++n;
    return n;
}

// A move with the left button held, delivered to the widget wherever the point is (as the
// implicit grab of a press does).
void dragTo(QWidget *w, const QPoint &local)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(bCalendar, GridStartsOnTheLocalesFirstDayWithAtLeastOneDayBefore)
{
    struct Case
    {
        QLocale locale;
        int y, m;
        TDateTime first;
    };
    const Case cases[] = {
        // April 2024 begins on a Monday: a whole first row of March.
        {QLocale(QLocale::Russian, QLocale::Russia), 2024, 4, D(2024, 3, 25)},
        {QLocale(QLocale::German, QLocale::Germany), 2025, 1, D(2024, 12, 30)},
        // September 2024 begins on a Sunday, the first day in the United States.
        {QLocale(QLocale::English, QLocale::UnitedStates), 2024, 9, D(2024, 8, 25)},
        {QLocale(QLocale::English, QLocale::UnitedStates), 2025, 1, D(2024, 12, 29)},
    };
    for (const Case &c : cases) {
        LocaleScope scope(c.locale);
        CalendarForm f;
        f.cal->SetDate(D(c.y, c.m, 15));
        EXPECT_EQ(f.cal->FirstGridDate(), c.first) << c.locale.name().toStdString() << " " << c.m;
        EXPECT_EQ(DayOfWeek(f.cal->FirstGridDate()), c.locale.firstDayOfWeek() % 7 + 1);
    }
}

TEST(bCalendar, DayInitialsFromTheLocale)
{
    struct Case
    {
        QLocale locale;
        const char *initials; // from the locale's first day of the week
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "SMTWTFS"},
        {QLocale(QLocale::Russian, QLocale::Russia), "ПВСЧПСВ"},
        {QLocale(QLocale::German, QLocale::Germany), "MDMDFSS"},
    };
    for (const Case &c : cases) {
        LocaleScope scope(c.locale);
        CalendarForm f;
        QString got;
        for (int i = 0; i < 7; ++i)
            got += f.cal->DayInitial(i);
        EXPECT_EQ(got, QString::fromUtf8(c.initials)) << c.locale.name().toStdString();
    }
    // where every short name begins alike, the initials still tell the days apart
    for (const QLocale &l : {QLocale(QLocale::Hebrew, QLocale::Israel), QLocale(QLocale::Chinese, QLocale::China)}) {
        LocaleScope scope(l);
        CalendarForm f;
        QSet<QString> seen;
        for (int i = 0; i < 7; ++i)
            seen.insert(f.cal->DayInitial(i));
        EXPECT_GE(seen.size(), 6) << l.name().toStdString();
    }
}

TEST(bCalendar, DateViewAndChangeEvent)
{
    CalendarForm f;
    EXPECT_TRUE(f.cal->Empty());
    EXPECT_EQ(f.cal->ViewMonth(), Date());
    int changes = 0;
    f.cal->OnChange = [&](TObject *) { ++changes; };
    f.cal->SetDate(D(2023, 7, 9) + 0.5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(platform::toQDate(f.cal->ViewMonth()).month(), 7);
    // the same day at another time: stored, no change event
    f.cal->SetDate(D(2023, 7, 9) + 0.25);
    EXPECT_EQ(changes, 1);
    EXPECT_DOUBLE_EQ(f.cal->Date(), D(2023, 7, 9) + 0.25);
    f.cal->SetEmpty(true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(f.cal->Empty());
    EXPECT_EQ(DateOf(f.cal->ViewMonth()), Date());
    f.cal->SetEmpty(false);
    EXPECT_EQ(DateOf(f.cal->Date()), Date());
    EXPECT_EQ(changes, 3);
}

TEST(bCalendar, ElementsAndSize)
{
    CalendarForm f;
    const TSize full = f.cal->AutoSizeExtent();
    EXPECT_EQ(f.cal->Width(), full.cx);
    EXPECT_EQ(f.cal->Height(), full.cy);
    // an automatic size is also the smallest
    f.cal->SetAutoSize(false);
    f.cal->SetBounds(0, 0, 20, 20);
    EXPECT_EQ(f.cal->Width(), full.cx);
    f.cal->SetBounds(0, 0, full.cx + 40, full.cy + 30);
    EXPECT_EQ(f.cal->Width(), full.cx + 40);
    f.cal->SetAutoSize(true);

    // only the two buttons
    f.cal->SetElements({csToday, csNone});
    EXPECT_EQ(f.cal->Elements(), (TLustrelCalendarElements{csToday, csNone}));
    for (auto a : {TLustrelCalendar::caTitle, TLustrelCalendar::caPrev, TLustrelCalendar::caDays,
                   TLustrelCalendar::caDaysOfWeek})
        EXPECT_TRUE(f.cal->AreaRect(a).IsEmpty()) << a;
    EXPECT_FALSE(f.cal->TodayButtonRect().IsEmpty());
    EXPECT_FALSE(f.cal->NoneButtonRect().IsEmpty());
    EXPECT_LE(f.cal->TodayButtonRect().Right + 5, f.cal->NoneButtonRect().Left);
    EXPECT_EQ(f.cal->Height(), f.cal->DigitHeight() + 17 + 8);
    EXPECT_LT(f.cal->Height(), full.cy);
    // no day is drawn: the grid area cannot be hit
    EXPECT_EQ(f.cal->DateAt(TPoint(f.cal->Width() / 2, 5)), 0);

    // only the empty set becomes [csDays]
    f.cal->SetElements({});
    EXPECT_EQ(f.cal->Elements(), (TLustrelCalendarElements{csDays}));
    EXPECT_EQ(TLustrelCalendarElements::All().bits(), 255);
}

TEST(bCalendar, ButtonCaptionsTakeEffectEvenWhenEqual)
{
    CalendarForm f;
    const TRect button = f.cal->TodayButtonRect();
    const QImage before = f.image().copy(button.Left + 1, button.Top, button.Width() - 2, button.Height());
    f.cal->SetTextNone(QStringLiteral("Keiner"));
    f.cal->SetTextToday(QStringLiteral("Keiner"));
    EXPECT_EQ(f.cal->TextToday(), QStringLiteral("Keiner"));
    f.cal->Repaint();
    const TRect b2 = f.cal->TodayButtonRect();
    const QImage after = f.image().copy(b2.Left + 1, b2.Top, b2.Width() - 2, b2.Height());
    const TRect n2 = f.cal->NoneButtonRect();
    const QImage none = f.image().copy(n2.Left + 1, n2.Top, n2.Width() - 2, n2.Height());
    EXPECT_NE(after, before);
    EXPECT_EQ(ink(after, TRect(0, 0, after.width(), after.height())),
              ink(none, TRect(0, 0, none.width(), none.height()))); // both read the same now

    // a long caption widens the calendar
    const int w = f.cal->Width();
    f.cal->SetTextToday(QStringLiteral("Go to the current date of the calendar"));
    EXPECT_GT(f.cal->Width(), w);
    EXPECT_GE(f.cal->TodayButtonRect().Width(),
              f.cal->Canvas()->TextWidth(QStringLiteral("Go to the current date of the calendar")));
    EXPECT_LE(f.cal->TodayButtonRect().Right, f.cal->NoneButtonRect().Left); // no overlap
}

TEST(bCalendar, BoldMarksComeFromTheMonthEachCellBelongsTo)
{
    LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    CalendarForm f;
    f.cal->SetDate(D(2025, 1, 15)); // the grid starts on Monday 30 December 2024
    ASSERT_EQ(f.cal->FirstGridDate(), D(2024, 12, 30));
    // Day 30 marked in one month only: December or January.
    auto markOnly = [&](int month) {
        f.cal->OnGetMonthInfo = [month](TObject *, quint16, quint16 m, quint32 &info) {
            info = m == month ? (quint32(1) << 29) : 0;
        };
        f.cal->Repaint();
        return f.image();
    };
    const QImage decMarked = markOnly(12);
    const QImage janMarked = markOnly(1);
    const TRect dec30 = f.cal->CellRect(0);
    const TRect jan30 = f.cal->CellRect(f.cellOf(D(2025, 1, 30)));
    EXPECT_GT(ink(decMarked, dec30), ink(janMarked, dec30));
    EXPECT_GT(ink(janMarked, jan30), ink(decMarked, jan30));

    // The reverse: January days at the end of a December view.
    f.cal->SetDate(D(2024, 12, 10));
    const TDateTime jan2 = D(2025, 1, 2);
    ASSERT_LT(f.cellOf(jan2), 42);
    auto mark2 = [&](int month) {
        f.cal->OnGetMonthInfo = [month](TObject *, quint16, quint16 m, quint32 &info) {
            info = m == month ? (quint32(1) << 1) : 0;
        };
        f.cal->Repaint();
        return f.image();
    };
    const TRect cell = f.cal->CellRect(f.cellOf(jan2));
    EXPECT_GT(ink(mark2(1), cell), ink(mark2(12), cell));

    // Without a handler the weekend days are bold.
    quint32 info = 0;
    f.cal->OnGetMonthInfo = nullptr;
    f.cal->GetMonthInfo(2024, 6, info); // 1 June 2024 is a Saturday
    EXPECT_EQ(info & 0x1FF, quint32(0b110000011));
}

TEST(bCalendar, MouseSelectsDaysAndPressesButtons)
{
    LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    CalendarForm f;
    f.cal->SetDate(D(2025, 1, 15) + 0.75);
    int clicks = 0, changes = 0;
    f.cal->OnClick = [&](TObject *) { ++clicks; };
    f.cal->OnChange = [&](TObject *) { ++changes; };

    QTest::mouseClick(f.cal, Qt::LeftButton, {}, f.centre(f.cal->CellRect(f.cellOf(D(2025, 1, 22)))));
    EXPECT_DOUBLE_EQ(f.cal->Date(), D(2025, 1, 22) + 0.75);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(changes, 1);

    // Dragging across the grid follows the mouse.
    QTest::mousePress(f.cal, Qt::LeftButton, {}, f.centre(f.cal->CellRect(f.cellOf(D(2025, 1, 6)))));
    QTest::mouseMove(f.cal, f.centre(f.cal->CellRect(f.cellOf(D(2025, 1, 8)))));
    EXPECT_EQ(DateOf(f.cal->Date()), D(2025, 1, 8));
    QTest::mouseRelease(f.cal, Qt::LeftButton, {}, f.centre(f.cal->CellRect(f.cellOf(D(2025, 1, 8)))));

    // A rest day selects the day of the other month and shows that month.
    QTest::mouseClick(f.cal, Qt::LeftButton, {}, f.centre(f.cal->CellRect(0)));
    EXPECT_EQ(DateOf(f.cal->Date()), D(2024, 12, 30));
    EXPECT_EQ(platform::toQDate(f.cal->ViewMonth()).month(), 12);

    clicks = 0;
    QTest::mouseClick(f.cal, Qt::LeftButton, {}, f.centre(f.cal->NoneButtonRect()));
    EXPECT_TRUE(f.cal->Empty());
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(f.cal, Qt::LeftButton, {}, f.centre(f.cal->TodayButtonRect()));
    EXPECT_EQ(DateOf(f.cal->Date()), Date());
    EXPECT_EQ(clicks, 2);

    // A press on a button released outside it does nothing.
    f.cal->SetDate(D(2025, 1, 15));
    QTest::mousePress(f.cal, Qt::LeftButton, {}, f.centre(f.cal->NoneButtonRect()));
    QTest::mouseMove(f.cal, f.centre(f.cal->TodayButtonRect()));
    QTest::mouseRelease(f.cal, Qt::LeftButton, {}, f.centre(f.cal->TodayButtonRect()));
    EXPECT_EQ(DateOf(f.cal->Date()), D(2025, 1, 15));
}

TEST(bCalendar, WithoutRestDaysTheFreeCellsSelectNothing)
{
    LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    CalendarForm f;
    f.cal->SetElements(TLustrelCalendarElements::All().without(csRestDays));
    f.cal->SetDate(D(2025, 1, 15));
    int clicks = 0;
    f.cal->OnClick = [&](TObject *) { ++clicks; };
    for (int n : {0, 1, 41}) {
        const TRect cell = f.cal->CellRect(n);
        EXPECT_EQ(f.cal->DateAt(TPoint(cell.Left + 2, cell.Top + 2)), 0) << n;
        QTest::mouseClick(f.cal, Qt::LeftButton, {}, f.centre(cell));
        EXPECT_EQ(DateOf(f.cal->Date()), D(2025, 1, 15)) << n;
    }
    EXPECT_EQ(platform::toQDate(f.cal->ViewMonth()).month(), 1);
    // the free cells are not drawn: no ink in them
    const QImage img = f.image();
    EXPECT_EQ(ink(img, f.cal->CellRect(0)), 0);
    EXPECT_GT(ink(img, f.cal->CellRect(2)), 0); // 1 January
}

TEST(bCalendar, ArrowsRepeatWhileHeld)
{
    // one step at once, then every 5th tick up to 19, every 2nd up to 199, then every tick
    int counter = -1;
    std::vector<int> steps;
    for (int i = 0; i < 206; ++i)
        if (TLustrelCalendar::RepeatStep(counter))
            steps.push_back(counter);
    ASSERT_GE(steps.size(), 6u);
    EXPECT_EQ(std::vector<int>(steps.begin(), steps.begin() + 6), (std::vector<int>{0, 5, 10, 15, 20, 22}));
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](int c) { return c >= 200; }), 6);

    CalendarForm f;
    f.cal->SetDate(D(2024, 5, 10));
    const QPoint next = f.centre(f.cal->AreaRect(TLustrelCalendar::caNext));
    QTest::mousePress(f.cal, Qt::LeftButton, {}, next);
    EXPECT_EQ(platform::toQDate(f.cal->ViewMonth()).month(), 6); // at once
    EXPECT_TRUE(kittest::waitFor([&] { return platform::toQDate(f.cal->ViewMonth()).month() == 7; }));
    QTest::mouseRelease(f.cal, Qt::LeftButton, {}, next);
    EXPECT_EQ(DateOf(f.cal->Date()), D(2024, 5, 10)); // paging leaves the date alone
    const int month = platform::toQDate(f.cal->ViewMonth()).month();
    QTest::mouseClick(f.cal, Qt::LeftButton, {}, f.centre(f.cal->AreaRect(TLustrelCalendar::caPrev)));
    EXPECT_EQ(platform::toQDate(f.cal->ViewMonth()).month(), month - 1);

    // Held while the mouse is elsewhere, nothing moves.
    QTest::mousePress(f.cal, Qt::LeftButton, {}, next);
    const TDateTime view = f.cal->ViewMonth();
    QTest::mouseMove(f.cal, f.centre(f.cal->AreaRect(TLustrelCalendar::caDays)));
    const int ticks = f.cal->RepeatCounter();
    kittest::waitFor([&] { return f.cal->RepeatCounter() >= ticks + 6; });
    EXPECT_EQ(f.cal->ViewMonth(), view);
    QTest::mouseRelease(f.cal, Qt::LeftButton, {}, next);
}

TEST(bCalendar, Keyboard)
{
    LocaleScope scope(QLocale(QLocale::German, QLocale::Germany));
    CalendarForm f;
    f.cal->SetFocus();
    ASSERT_TRUE(kittest::waitFor([&] { return f.cal->hasFocus(); }));
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        TDateTime expect;
    };
    const TDateTime start = D(2024, 2, 15);
    const Case cases[] = {
        {Qt::Key_Left, {}, D(2024, 2, 14)},  {Qt::Key_Right, {}, D(2024, 2, 16)},
        {Qt::Key_Up, {}, D(2024, 2, 8)},     {Qt::Key_Down, {}, D(2024, 2, 22)},
        {Qt::Key_Home, {}, D(2024, 2, 1)},   {Qt::Key_End, {}, D(2024, 2, 29)},
        {Qt::Key_PageUp, {}, D(2024, 1, 15)}, {Qt::Key_PageDown, {}, D(2024, 3, 15)},
        {Qt::Key_Left, Qt::ShiftModifier, start}, {Qt::Key_Right, Qt::ControlModifier, start},
    };
    for (const Case &c : cases) {
        f.cal->SetDate(start + 0.5);
        QTest::keyClick(f.cal, Qt::Key(c.key), c.mods);
        EXPECT_DOUBLE_EQ(f.cal->Date(), c.expect + 0.5) << c.key;
    }
    // An empty calendar moves from today.
    f.cal->SetDate(0);
    QTest::keyClick(f.cal, Qt::Key_Right);
    EXPECT_EQ(DateOf(f.cal->Date()), Date() + 1);
    int clicks = 0;
    f.cal->OnClick = [&](TObject *) { ++clicks; };
    QTest::keyClick(f.cal, Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    // without the grid the day keys do nothing, without the month the page keys
    f.cal->SetElements(TLustrelCalendarElements::All().without(csDays).without(csMonth));
    f.cal->SetDate(start);
    QTest::keyClick(f.cal, Qt::Key_Left);
    QTest::keyClick(f.cal, Qt::Key_PageDown);
    EXPECT_EQ(f.cal->Date(), start);
}

TEST(bCalendar, MonthListChoosesAMonth)
{
    CalendarForm f;
    f.cal->SetDate(D(2024, 6, 12));
    const QPoint title = f.centre(f.cal->AreaRect(TLustrelCalendar::caTitle));
    QTest::mousePress(f.cal, Qt::LeftButton, {}, title);
    TLustrelMonthList *list = f.cal->MonthList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->Centre(), D(2024, 6, 12));
    EXPECT_EQ(list->RowMonth(0), D(2024, 3, 12));
    // two rows down: August
    const TPoint rowScreen = list->ClientToScreen(TPoint(list->Width() / 2, 1 + list->RowHeight() * 5 + 2));
    const QPoint local = f.cal->mapFromGlobal(QPoint(rowScreen.X, rowScreen.Y));
    dragTo(f.cal, local);
    EXPECT_EQ(list->Selected(), D(2024, 8, 12));
    QTest::mouseRelease(f.cal, Qt::LeftButton, {}, local);
    EXPECT_EQ(f.cal->MonthList(), nullptr);
    EXPECT_EQ(f.cal->ViewMonth(), D(2024, 8, 12));
    EXPECT_EQ(DateOf(f.cal->Date()), D(2024, 6, 12)); // with the grid only the view moves

    // Held above the list, it scrolls back.
    QTest::mousePress(f.cal, Qt::LeftButton, {}, title);
    list = f.cal->MonthList();
    ASSERT_NE(list, nullptr);
    const TPoint above = list->ClientToScreen(TPoint(10, -60));
    dragTo(f.cal, f.cal->mapFromGlobal(QPoint(above.X, above.Y)));
    EXPECT_EQ(list->Selected(), 0);
    EXPECT_TRUE(kittest::waitFor([&] { return list->Centre() <= D(2024, 5, 12); }));
    // released outside the list: nothing chosen
    QTest::mouseRelease(f.cal, Qt::LeftButton, {}, f.cal->mapFromGlobal(QPoint(above.X, above.Y)));
    EXPECT_EQ(f.cal->ViewMonth(), D(2024, 8, 12));

    // Without the grid the chosen month becomes the date and the click fires.
    f.cal->SetElements({csYear, csMonth, csArrows});
    int clicks = 0;
    f.cal->OnClick = [&](TObject *) { ++clicks; };
    f.cal->SetDate(D(2024, 6, 12) + 0.5);
    f.cal->SetViewMonth(f.cal->Date());
    QTest::mousePress(f.cal, Qt::LeftButton, {}, f.centre(f.cal->AreaRect(TLustrelCalendar::caTitle)));
    list = f.cal->MonthList();
    ASSERT_NE(list, nullptr);
    const TPoint row1 = list->ClientToScreen(TPoint(list->Width() / 2, 1 + list->RowHeight() * 1 + 2));
    const QPoint l1 = f.cal->mapFromGlobal(QPoint(row1.X, row1.Y));
    dragTo(f.cal, l1);
    EXPECT_EQ(list->Selected(), D(2024, 4, 12));
    QTest::mouseRelease(f.cal, Qt::LeftButton, {}, l1);
    EXPECT_DOUBLE_EQ(f.cal->Date(), D(2024, 4, 12) + 0.5);
    EXPECT_EQ(clicks, 1);
}

// English and Russian calendars, one with bold marks from its owner, and the reduced
// element sets, to calendar_showcase.png in the build folder for a person to judge.
TEST(bCalendar, Showcase)
{
    TForm form(nullptr);
    form.SetBounds(30, 30, 820, 260);
    form.SetColor(clBtnFace);
    auto put = [&](int x, int y, const QLocale &locale) {
        LocaleScope scope(locale);
        auto *c = new TLustrelCalendar(&form);
        c->SetParent(&form);
        c->SetBounds(x, y, 0, 0);
        return c;
    };
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    TLustrelCalendar *english = put(10, 10, en);
    english->SetDate(D(2025, 1, 15));
    TLustrelCalendar *russian = put(210, 10, ru);
    russian->SetTextToday(QStringLiteral("Сегодня"));
    russian->SetTextNone(QStringLiteral("Нет даты"));
    russian->SetDate(D(2025, 2, 24));
    // Owner's marks: the New Year holidays and the 23rd, nothing else bold.
    TLustrelCalendar *marked = put(410, 10, ru);
    marked->OnGetMonthInfo = [](TObject *, quint16, quint16 month, quint32 &info) {
        info = month == 1 ? 0xFF : month == 2 ? (quint32(1) << 22) : 0;
    };
    marked->SetDate(D(2025, 1, 9));
    TLustrelCalendar *plain = put(610, 10, en);
    plain->SetElements(TLustrelCalendarElements::All().without(csRestDays).without(csNone));
    plain->SetDate(D(2024, 2, 29));
    TLustrelCalendar *buttons = put(610, 200, en);
    buttons->SetElements({csToday, csNone});
    form.Show();
    kittest::waitFor([&] { return form.isVisible(); });
    const QImage shot = form.grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(QLN_BINARY_DIR "/calendar_showcase.png")));
    for (TLustrelCalendar *c : {english, russian, marked, plain, buttons})
        EXPECT_GT(ink(kittest::shot(c), TRect(0, 0, c->Width(), c->Height())), 100);
}
