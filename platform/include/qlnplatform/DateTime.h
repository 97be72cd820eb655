#pragma once

// Dates as the product stores them and the locale's date formats.
//
// TDateTime is the original platform's day count: the whole part counts days from
// 30 December 1899, the fraction is the time of day (for days before that date the
// fraction still counts forward from midnight). A whole-day part of 0 is what the date
// controls store for "no date". Arithmetic on days goes through QDate.
//
// Two-digit years are read with one fixed window, the century rule of the original
// platform's locale settings: 00..29 mean 2000..2029, 30..99 mean 1930..1999.
//
// The formats come from a QLocale (the default locale unless one is given; tests set
// one). Date formats keep the locale's letters: d, dd (day), M, MM (month), yy, yyyy
// (year), ddd/dddd and MMM/MMMM (names).

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

using TDateTime = double;

// The date-time error of the platform's date controls.
QLN_DECLARE_EXCEPTION_EXPORT(EDateTimeError, Exception, QLNPLATFORM_EXPORT)

// The last year a two-digit year can mean.
constexpr int TwoDigitYearMax = 2029;

struct QLNPLATFORM_EXPORT TFormatSettings
{
    QLocale Locale;
    QString ShortDateFormat;
    QString LongDateFormat;
    QChar DateSeparator;
    // 0 = Monday ... 6 = Sunday, as the original platform numbers the locale setting.
    int FirstDayOfWeek = 0;
    QChar TimeSeparator;

    // The settings of a locale.
    static TFormatSettings ForLocale(const QLocale &locale);
};

// The settings of the default locale (QLocale()), read at every call so that a changed
// default takes effect.
QLNPLATFORM_EXPORT TFormatSettings DefaultFormatSettings();

namespace platform {
// The day of a TDateTime's whole-day part (a null QDate for one QDate cannot hold).
QLNPLATFORM_EXPORT QDate toQDate(TDateTime value);
QLNPLATFORM_EXPORT QDateTime toQDateTime(TDateTime value);
// The day count of a date (0 for a null date, which also is "no date").
QLNPLATFORM_EXPORT TDateTime fromQDate(const QDate &date);
QLNPLATFORM_EXPORT TDateTime fromQDateTime(const QDateTime &value);
// A two-digit year by the window above; other years as they are.
QLNPLATFORM_EXPORT int expandTwoDigitYear(int year);
// A date format with its year widened to four digits: "yyyy" stays, else "yyy" or, failing
// that, "yy" becomes "yyyy".
QLNPLATFORM_EXPORT QString widenYear(const QString &format);
} // namespace platform

// The whole-day part and the time part (always 0 <= time < 1).
QLNPLATFORM_EXPORT TDateTime DateOf(TDateTime value);
QLNPLATFORM_EXPORT TDateTime TimeOf(TDateTime value);
// A day and a time of day put together (the time's sign follows the day's).
QLNPLATFORM_EXPORT TDateTime CombineDateTime(TDateTime date, TDateTime time);
// Today (whole days) and the present moment, local time.
QLNPLATFORM_EXPORT TDateTime Date();
QLNPLATFORM_EXPORT TDateTime Now();

// Years 1 to 9999. EConvertError "Invalid argument to date encode" when the day does not
// exist.
QLNPLATFORM_EXPORT TDateTime EncodeDate(int year, int month, int day);
QLNPLATFORM_EXPORT bool TryEncodeDate(int year, int month, int day, TDateTime &value);
QLNPLATFORM_EXPORT void DecodeDate(TDateTime value, int &year, int &month, int &day);
// 1 = Sunday ... 7 = Saturday.
QLNPLATFORM_EXPORT int DayOfWeek(TDateTime value);
QLNPLATFORM_EXPORT int DaysInMonth(int year, int month);
// The same day (or the month's last) some months later or earlier.
QLNPLATFORM_EXPORT TDateTime IncMonth(TDateTime value, int months);

// The date in a format of the locale's letters; separators are taken as they stand.
QLNPLATFORM_EXPORT QString FormatDate(const QString &format, TDateTime value,
                                      const TFormatSettings &settings = DefaultFormatSettings());
// The locale's short date format with a four-digit year.
QLNPLATFORM_EXPORT QString DateToStr(TDateTime value,
                                     const TFormatSettings &settings = DefaultFormatSettings());

// The locale's date-time conversion: day, month and year in the order of the short date
// format, separated by the date separator; a missing year is this year, a two-digit year
// follows the window; an optional time "h:mm[:ss]" after a blank. EConvertError
// "'text' is not a valid date" (or "... date and time") otherwise.
QLNPLATFORM_EXPORT TDateTime StrToDateTime(const QString &text,
                                           const TFormatSettings &settings = DefaultFormatSettings());
QLNPLATFORM_EXPORT bool TryStrToDateTime(const QString &text, TDateTime &value,
                                         const TFormatSettings &settings = DefaultFormatSettings());
