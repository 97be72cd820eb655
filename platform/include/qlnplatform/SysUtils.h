#pragma once

// Exceptions of the product: Exception carries a message a user can read; EAbort ends a
// flow silently; named classes are declared with QLN_DECLARE_EXCEPTION in one line.

#include "qlnplatform/qlnplatform_export.h"

#include <QString>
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

// Raises the silent abort, the product's Abort procedure.
[[noreturn]] QLNPLATFORM_EXPORT void Abort();
