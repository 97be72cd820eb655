#pragma once

// Scopes the tests put around process-wide state, restored when they end: the default
// locale, the application's exception handler, texts printed readably in failures.

#include "qlnplatform/Forms.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable texts in failure messages (found by argument-dependent lookup for QString).
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace qlntest {

struct LocaleScope
{
    QLocale old;
    explicit LocaleScope(const QLocale &l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(old); }
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;
};

// What reaches the application's exception handler, as "EClassName: message".
struct ExceptionTrap
{
    QStringList messages;
    TExceptionEvent old;
    ExceptionTrap()
    {
        old = Application->OnException;
        Application->OnException = [this](TObject *, const Exception &e) {
            messages << QString::fromLatin1(e.ClassName()) + QStringLiteral(": ") + e.Message();
        };
    }
    ~ExceptionTrap() { Application->OnException = old; }
    ExceptionTrap(const ExceptionTrap &) = delete;
    ExceptionTrap &operator=(const ExceptionTrap &) = delete;
};

} // namespace qlntest
