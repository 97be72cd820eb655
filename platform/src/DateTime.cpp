/*
 * Converts between floating-point day numbers and Qt dates, and formats and parses them by
 * locale-derived settings. The whole part of a value counts days from 30 December 1899 and the
 * fraction, read as a magnitude, is the time of day. Conversions run through toQDate and
 * fromQDate, while CombineDateTime rejoins day and time with the right sign. Parsing takes its
 * separators and field order from TFormatSettings, then passes the numbers to TryEncodeDate for
 * validation.
 */
#include "qlnplatform/DateTime.h"

#include <QTime>

#include <cmath>

namespace {

const qint64 kEpochJulian = QDate(1899, 12, 30).toJulianDay();

bool isDateLetter(QChar c) { return c == u'd' || c == u'M' || c == u'y'; }

} // namespace

// Both separators start from a default, '/' or ':', which stays in place when the locale's short
// format yields no usable character.
TFormatSettings TFormatSettings::ForLocale(const QLocale &locale)
{
    TFormatSettings s;
    s.Locale = locale;
    s.ShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    s.LongDateFormat = locale.dateFormat(QLocale::LongFormat);
    // The separator is the first character between the letters that is not a letter or a
    // blank ("d.M.yy" -> '.', "yyyy-MM-dd" -> '-'); quoted text is skipped.
    s.DateSeparator = u'/';
    bool quoted = false;
    for (QChar c : s.ShortDateFormat) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && !c.isLetter() && !c.isSpace()) {
            s.DateSeparator = c;
            break;
        }
    }
    s.TimeSeparator = u':';
    const QString tf = locale.timeFormat(QLocale::ShortFormat);
    for (QChar c : tf)
        if (!c.isLetter() && !c.isSpace() && c != u'\'') {
            s.TimeSeparator = c;
            break;
        }
    // Qt counts Monday = 1 ... Sunday = 7.
    s.FirstDayOfWeek = (int(locale.firstDayOfWeek()) + 6) % 7;
    return s;
}

TFormatSettings DefaultFormatSettings() { return TFormatSettings::ForLocale(QLocale()); }

namespace platform {

// NaN and infinity give an invalid QDate, since converting them to an integer is undefined.
// Truncation goes toward zero, so -1.25 is day -1, 29 December 1899.
QDate toQDate(TDateTime value)
{
    if (!std::isfinite(value))
        return QDate();
    return QDate::fromJulianDay(kEpochJulian + qint64(std::trunc(value)));
}

QDateTime toQDateTime(TDateTime value)
{
    const QDate d = toQDate(value);
    if (!d.isValid())
        return QDateTime();
    const qint64 ms = std::llround(TimeOf(value) * 86400000.0);
    // A fraction just below 1 can round up to 86400000 ms, which addMSecs would wrap to midnight
    // of the same day; the cap keeps it at 23:59:59.999.
    return QDateTime(d, QTime(0, 0).addMSecs(int(std::min<qint64>(ms, 86399999))));
}

// An invalid date becomes 0, which is also the value of 30 December 1899, so callers can't tell
// the two apart from the result.
TDateTime fromQDate(const QDate &date)
{
    if (!date.isValid())
        return 0;
    return TDateTime(date.toJulianDay() - kEpochJulian);
}

TDateTime fromQDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    return CombineDateTime(fromQDate(value.date()),
                           value.time().msecsSinceStartOfDay() / 86400000.0);
}

// Places the year in the hundred years ending at TwoDigitYearMax. If that were 2049, 49 would give
// 2049, while 50 would give 2050, exceed the limit and become 1950. Years outside 0 to 99 pass
// through unchanged.
int expandTwoDigitYear(int year)
{
    if (year < 0 || year > 99)
        return year;
    const int century = TwoDigitYearMax / 100 * 100;
    const int y = century + year;
    return y > TwoDigitYearMax ? y - 100 : y;
}

// The longest run is tested first, because replacing "yy" inside "yyyy" would double it to eight
// letters. "d.M.yy" becomes "d.M.yyyy".
QString widenYear(const QString &format)
{
    QString f = format;
    if (f.contains(QLatin1String("yyyy")))
        return f;
    if (f.contains(QLatin1String("yyy")))
        return f.replace(QLatin1String("yyy"), QLatin1String("yyyy"));
    return f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
}

} // namespace platform

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// For days before the epoch the time is subtracted, because the fraction is a magnitude: day -1 at
// 06:00 is -1.25, not -0.75. DateOf and TimeOf split such a value back into -1 and 0.25.
TDateTime CombineDateTime(TDateTime date, TDateTime time)
{
    const TDateTime day = std::trunc(date);
    const TDateTime t = TimeOf(time);
    return day < 0 ? day - t : day + t;
}

TDateTime Date() { return platform::fromQDate(QDate::currentDate()); }

TDateTime Now() { return platform::fromQDateTime(QDateTime::currentDateTime()); }

// Leaves value untouched on failure. The year check is needed besides QDate::isValid, which also
// accepts years outside 1 to 9999.
bool TryEncodeDate(int year, int month, int day, TDateTime &value)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    value = platform::fromQDate(QDate(year, month, day));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v = 0;
    if (!TryEncodeDate(year, month, day, v))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return v;
}

void DecodeDate(TDateTime value, int &year, int &month, int &day)
{
    const QDate d = platform::toQDate(value);
    year = d.year();
    month = d.month();
    day = d.day();
}

// Counts from Sunday = 1 to Saturday = 7, unlike FirstDayOfWeek: Qt's Sunday gives 7 % 7 + 1 = 1,
// Monday 1 % 7 + 1 = 2.
int DayOfWeek(TDateTime value) { return platform::toQDate(value).dayOfWeek() % 7 + 1; }

int DaysInMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

// addMonths falls back to the last day of a shorter month, so 31 January plus one month is 28 or
// 29 February. The time of day is carried over.
TDateTime IncMonth(TDateTime value, int months)
{
    return CombineDateTime(platform::fromQDate(platform::toQDate(value).addMonths(months)),
                           TimeOf(value));
}

QString FormatDate(const QString &format, TDateTime value, const TFormatSettings &settings)
{
    return settings.Locale.toString(platform::toQDate(value), format);
}

QString DateToStr(TDateTime value, const TFormatSettings &settings)
{
    return FormatDate(platform::widenYear(settings.ShortDateFormat), value, settings);
}

namespace {

// The order of day (d), month (M) and year (y) in a date format.
QString fieldOrder(const QString &format)
{
    QString order;
    bool quoted = false;
    for (QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && isDateLetter(c) && !order.contains(c))
            order += c;
    }
    for (QChar c : {QChar(u'd'), QChar(u'M'), QChar(u'y')})
        if (!order.contains(c))
            order += c;
    return order;
}

bool readNumber(const QString &text, int &value)
{
    const QString t = text.trimmed();
    // Four digits at most, which also keeps toInt from overflowing.
    if (t.isEmpty() || t.size() > 4)
        return false;
    for (QChar c : t)
        if (!c.isDigit())
            return false;
    value = t.toInt();
    return true;
}

// Seconds are optional and count as 0. "10:30" gives 37800 / 86400 = 0.4375; 24:00 is rejected.
bool scanTime(const QString &text, QChar separator, TDateTime &time)
{
    const QStringList parts = text.split(separator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int h = 0, m = 0, s = 0;
    if (!readNumber(parts[0], h) || !readNumber(parts[1], m) ||
        (parts.size() == 3 && !readNumber(parts[2], s)))
        return false;
    if (h > 23 || m > 59 || s > 59)
        return false;
    time = (h * 3600 + m * 60 + s) / 86400.0;
    return true;
}

} // namespace

// Writes value only when the whole text parses. Text without a time separator is a plain date at
// midnight.
bool TryStrToDateTime(const QString &text, TDateTime &value, const TFormatSettings &settings)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Blanks may stand around the separators; a time follows the last blank before the
    // first time separator.
    QString datePart = t;
    QString timePart;
    const qsizetype colon = t.indexOf(settings.TimeSeparator);
    // With identical separators a time can't be told from a date, so the whole text is then read
    // as a date.
    if (colon >= 0 && settings.TimeSeparator != settings.DateSeparator) {
        const qsizetype blank = t.lastIndexOf(u' ', colon);
        if (blank < 0)
            return false;
        datePart = t.left(blank);
        timePart = t.mid(blank + 1).trimmed();
    }
    const QStringList parts = datePart.split(settings.DateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < int(parts.size()); ++i)
        if (!readNumber(parts[i], numbers[i]))
            return false;
    QString order = fieldOrder(settings.ShortDateFormat);
    // Two fields mean day and month in the locale's order; the year keeps its preset, the current
    // one.
    if (parts.size() == 2)
        order.remove(u'y');
    int year = QDate::currentDate().year(), month = 0, day = 0;
    for (int i = 0; i < int(parts.size()); ++i) {
        const QChar f = order[i];
        if (f == u'd')
            day = numbers[i];
        else if (f == u'M')
            month = numbers[i];
        else
            year = parts[i].trimmed().size() <= 2 ? platform::expandTwoDigitYear(numbers[i]) : numbers[i];
    }
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        return false;
    TDateTime time = 0;
    if (!timePart.isEmpty() && !scanTime(timePart, settings.TimeSeparator, time))
        return false;
    value = CombineDateTime(date, time);
    return true;
}

// Throwing counterpart of TryStrToDateTime; the error message quotes the text as it was passed in.
TDateTime StrToDateTime(const QString &text, const TFormatSettings &settings)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(text, v, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return v;
}
