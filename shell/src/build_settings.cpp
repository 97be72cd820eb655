/*
 * Answers the vendor's settings from macros fixed at build time, and lets two environment
 * variables replace the default host's name and address.
 */
#include "build_settings.h"

namespace shell {

namespace {

// A variable holding only spaces counts as unset; " demo " gives "demo".
QString fromEnvironment(const char *name, const QString &fallback)
{
    const QString v = qEnvironmentVariable(name).trimmed();
    return v.isEmpty() ? fallback : v;
}

} // namespace

QString defaultHostName()
{
    return fromEnvironment("QLN_DEFAULT_HOST_NAME", QStringLiteral(QLN_VENDOR_HOST));
}

QString defaultHostURL()
{
    // Falls back to the built-in host, so setting only QLN_DEFAULT_HOST_NAME does not change the
    // address.
    return fromEnvironment("QLN_DEFAULT_HOST_URL", QStringLiteral(QLN_VENDOR_HOST "/qln"));
}

QString vendorDomain()
{
    return QStringLiteral(QLN_VENDOR_DOMAIN);
}

QString vendorSecondDomain()
{
    return QStringLiteral(QLN_VENDOR_DOMAIN2);
}

QString vendorSite()
{
    return QStringLiteral(QLN_VENDOR_SITE);
}

QString vendorSupportMail()
{
    return QStringLiteral(QLN_VENDOR_SUPPORT_MAIL);
}

QString vendorSignUpPage()
{
    return QStringLiteral(QLN_VENDOR_SIGNUP_PAGE);
}

QString vendorLoginHelpPage()
{
    return QStringLiteral(QLN_VENDOR_LOGIN_HELP_PAGE);
}

} // namespace shell
