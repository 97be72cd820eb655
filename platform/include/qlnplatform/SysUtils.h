#pragma once

// Exceptions of the product: Exception carries a message a user can read; EAbort ends a
// flow silently; named classes are declared with QLN_DECLARE_EXCEPTION in one line.
// Also the few SysUtils helpers the product uses: Format, IntToStr/StrToInt, IntToHex.

#include "qlnplatform/qlnplatform_export.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <exception>
#include <string>

class QLNPLATFORM_EXPORT Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_utf8(message.toStdString()) {}
    ~Exception() override;

    const QString &Message() const { return m_message; }
    void SetMessage(const QString &message)
    {
        m_message = message;
        m_utf8 = message.toStdString();
    }
    // The class name as the product names it, for messages and tests.
    virtual const char *ClassName() const { return "Exception"; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

#define QLN_DECLARE_EXCEPTION_EXPORT(Name, Base, EXPORT)                                          \
    class EXPORT Name : public Base                                                                \
    {                                                                                              \
    public:                                                                                        \
        using Base::Base;                                                                          \
        const char *ClassName() const override { return #Name; }                                   \
    };

#define QLN_DECLARE_EXCEPTION(Name, Base) QLN_DECLARE_EXCEPTION_EXPORT(Name, Base, )

QLN_DECLARE_EXCEPTION_EXPORT(EAbort, Exception, QLNPLATFORM_EXPORT)
// Bad text for a number or a format that does not fit its arguments.
QLN_DECLARE_EXCEPTION_EXPORT(EConvertError, Exception, QLNPLATFORM_EXPORT)
// A call that is not allowed in the object's state (focusing a hidden control ...).
QLN_DECLARE_EXCEPTION_EXPORT(EInvalidOperation, Exception, QLNPLATFORM_EXPORT)
// Component names: not an identifier, or taken within the owner.
QLN_DECLARE_EXCEPTION_EXPORT(EComponentError, Exception, QLNPLATFORM_EXPORT)
// Class registry: a name registered twice, or not registered at all.
QLN_DECLARE_EXCEPTION_EXPORT(EFilerError, Exception, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EClassNotFound, EFilerError, QLNPLATFORM_EXPORT)
// A run-time package that cannot be loaded; the message names the file and the reason.
QLN_DECLARE_EXCEPTION_EXPORT(EPackageError, Exception, QLNPLATFORM_EXPORT)

// Raises the silent abort, the product's Abort procedure.
[[noreturn]] QLNPLATFORM_EXPORT void Abort();

// Delphi-style formatting: %s %d %u %x %X %f %g %e %n %m and %%, each with the optional
// "index:", "-", width and ".precision" parts; the type letter ignores case ("T%SApp").
// A directive without a fitting argument raises EConvertError.
QLNPLATFORM_EXPORT QString FormatList(const QString &format, const QVariantList &args);

namespace platform::detail {
inline QVariant formatArg(const char *text) { return QString::fromUtf8(text); }
inline QVariant formatArg(const QString &text) { return text; }
template <typename T>
QVariant formatArg(const T &value)
{
    return QVariant::fromValue(value);
}
} // namespace platform::detail

template <typename... Args>
QString Format(const QString &format, const Args &...args)
{
    return FormatList(format, QVariantList{platform::detail::formatArg(args)...});
}

QLNPLATFORM_EXPORT QString IntToStr(qint64 value);
// Decimal, or hexadecimal with "$" or "0x"; surrounding blanks allowed. EConvertError
// "'%s' is not a valid integer value" otherwise (also on 32-bit overflow).
QLNPLATFORM_EXPORT int StrToInt(const QString &text);
QLNPLATFORM_EXPORT int StrToIntDef(const QString &text, int defaultValue);
QLNPLATFORM_EXPORT bool TryStrToInt(const QString &text, int &value);
// Upper-case hexadecimal, at least `digits` wide.
QLNPLATFORM_EXPORT QString IntToHex(quint64 value, int digits);
