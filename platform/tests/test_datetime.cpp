// Day counts, the two-digit year window and the locale's date conversion.

#include "qlnplatform/DateTime.h"

#include <gtest/gtest.h>

namespace {

// Starts from a fixed locale, so that the machine's own settings cannot change a result, and
// replaces only the two fields under test.
TFormatSettings settings(const QString &shortFormat, QChar separator)
{
    TFormatSettings s = TFormatSettings::ForLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    s.ShortDateFormat = shortFormat;
    s.DateSeparator = separator;
    return s;
}

} // namespace

TEST(DateTime, DayCountsAndParts)
{
    EXPECT_EQ(platform::toQDate(0), QDate(1899, 12, 30));
    EXPECT_EQ(EncodeDate(2025, 1, 1), 45658);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    // An invalid date becomes 0, which is also the real day 1899-12-30, so the number alone does
    // not tell them apart.
    EXPECT_EQ(platform::fromQDate(QDate()), 0);
    // before the epoch the time still counts forward from midnight
    EXPECT_EQ(platform::toQDate(-1.25), QDate(1899, 12, 29));
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
    // For a negative day the time is subtracted: day -1 at 6:00 is -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(CombineDateTime(-1, 0.25), -1.25);
    // A time already present in the date part is dropped before the new one is added.
    EXPECT_DOUBLE_EQ(CombineDateTime(45658.9, 0.5), 45658.5);
    EXPECT_EQ(platform::toQDateTime(45658.75), QDateTime(QDate(2025, 1, 1), QTime(18, 0)));
    EXPECT_DOUBLE_EQ(platform::fromQDateTime(QDateTime(QDate(2025, 1, 1), QTime(6, 0))), 45658.25);
    EXPECT_EQ(DayOfWeek(EncodeDate(2025, 1, 5)), 1); // a Sunday
    // The day is cut to the length of the target month, here 29 in a leap year, and the time of
    // day is kept.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31) + 0.5, 1), EncodeDate(2024, 2, 29) + 0.5);

    // A marker value: the refused dates below must leave it as it is.
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
    EXPECT_EQ(v, 123);
    EXPECT_THROW(EncodeDate(2025, 2, 31), EConvertError);
}

TEST(DateTime, TwoDigitYearWindow)
{
    struct Case
    {
        int in, out;
    };
    // 0 to 29 fall in the 2000s and 30 to 99 in the 1900s. From 100 on, a year is taken as
    // written.
    const Case cases[] = {{0, 2000}, {29, 2029}, {30, 1930}, {99, 1999}, {100, 100}, {1850, 1850}, {2024, 2024}};
    for (const Case &c : cases)
        EXPECT_EQ(platform::expandTwoDigitYear(c.in), c.out) << c.in;
}

TEST(DateTime, FormatsFromTheLocale)
{
    const TFormatSettings ru = TFormatSettings::ForLocale(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(ru.DateSeparator, QChar(u'.'));
    // Days count from Monday as 0, so the 6 below is Sunday.
    EXPECT_EQ(ru.FirstDayOfWeek, 0);
    const TFormatSettings us = TFormatSettings::ForLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DateSeparator, QChar(u'/'));
    EXPECT_EQ(us.FirstDayOfWeek, 6);
    EXPECT_EQ(platform::widenYear(QStringLiteral("d/M/yy")), QStringLiteral("d/M/yyyy"));
    EXPECT_EQ(platform::widenYear(QStringLiteral("dd.MM.yyyy")), QStringLiteral("dd.MM.yyyy"));
    // Two or three year letters become four, and four stay as they are.
    EXPECT_EQ(platform::widenYear(QStringLiteral("yyy-MM-dd")), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(DateToStr(EncodeDate(2025, 3, 7), settings(QStringLiteral("d/M/yy"), u'/')),
              QStringLiteral("7/3/2025"));
    EXPECT_EQ(DateToStr(EncodeDate(2025, 3, 7), ru), QStringLiteral("07.03.2025"));
}

TEST(DateTime, StrToDateTimeFollowsTheFormatOrder)
{
    const int year = QDate::currentDate().year();
    struct Case
    {
        const char *format;
        char sep;
        const char *text;
        // Zero can mark a refusal because no case expects day zero itself.
        TDateTime expect; // 0: refused
    };
    // The accepted cases cover spaces around the parts, both sides of the two-digit window and a
    // missing year, which becomes the current one. The refused ones have an impossible day, the
    // wrong separator, letters, no text or a part too many.
    const Case cases[] = {
        {"d/M/yy", '/', "7/3/25", EncodeDate(2025, 3, 7)},
        {"d/M/yy", '/', " 7 / 3 / 1925 ", EncodeDate(1925, 3, 7)},
        {"d/M/yy", '/', "7/3/30", EncodeDate(1930, 3, 7)},
        {"M/d/yy", '/', "3/7/29", EncodeDate(2029, 3, 7)},
        {"dd.MM.yyyy", '.', "31.12.1999", EncodeDate(1999, 12, 31)},
        {"dd.MM.yyyy", '.', "5.6", EncodeDate(year, 6, 5)},
        {"yyyy-MM-dd", '-', "2024-02-29", EncodeDate(2024, 2, 29)},
        {"dd.MM.yyyy", '.', "31.02.2024", 0},
        {"dd.MM.yyyy", '.', "31/12/2024", 0},
        {"dd.MM.yyyy", '.', "aa.bb.cccc", 0},
        {"dd.MM.yyyy", '.', "", 0},
        {"dd.MM.yyyy", '.', "1.2.3.4", 0},
    };
    for (const Case &c : cases) {
        const TFormatSettings s = settings(QString::fromLatin1(c.format), QChar(c.sep));
        TDateTime v = 0;
        const bool ok = TryStrToDateTime(QString::fromUtf8(c.text), v, s);
        EXPECT_EQ(ok, c.expect != 0) << c.format << " " << c.text;
        // The value is compared only on success, since a refused text has no date to compare.
        if (ok) {
            EXPECT_EQ(v, c.expect) << c.format << " " << c.text;
        }
    }
    const TFormatSettings dots = settings(QStringLiteral("dd.MM.yyyy"), u'.');
    // 18:30 is 18.5 / 24 of a day, about 0.7708.
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("01.02.2024 18:30"), dots), EncodeDate(2024, 2, 1) + 0.7708333333333334);
    // The date is valid here, so the hour alone causes the refusal.
    EXPECT_THROW(StrToDateTime(QStringLiteral("01.02.2024 25:00"), dots), EConvertError);
    try {
        StrToDateTime(QStringLiteral("x"), dots);
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid date"));
    }
}
