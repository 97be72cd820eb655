#pragma once

// Diagnostics for a problem report, in Qt logging categories that are off by default and
// switched on through Qt's logging rules, e.g. every category of the client:
//     QT_LOGGING_RULES="qln.*=true" qlnwin 2>quillon.log
//   qln.http       transfers: method, address, status, time
//   qln.soap       remote calls: operation, address, outcome, time
//   qln.login      the login: addresses tried, outcome
//   qln.plugins    the package catalogue, loading and unloading, the update downloads
//   qln.registry   settings stores: which file, read-only or redirected, failures
// Nothing secret goes in: no password or password digest, no session id, no argument or
// value of a call, no cookie; addresses are written by redactedUrl.

#include "qlnplatform/qlnplatform_export.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

// The categories (Q_LOGGING_CATEGORY in Logging.cpp), exported for the other libraries.
QLNPLATFORM_EXPORT const QLoggingCategory &lcQlnHttp();
QLNPLATFORM_EXPORT const QLoggingCategory &lcQlnSoap();
QLNPLATFORM_EXPORT const QLoggingCategory &lcQlnLogin();
QLNPLATFORM_EXPORT const QLoggingCategory &lcQlnPlugins();
QLNPLATFORM_EXPORT const QLoggingCategory &lcQlnRegistry();

namespace platform {

// An address as diagnostics may show it: scheme, host, port and path, with the user name and
// password left out and every query value replaced by "…" (a query may carry the session id,
// the database key or a file name): "http://h:80/qln/login.php?DB_KEY=…".
QLNPLATFORM_EXPORT QString redactedUrl(const QString &url);
QLNPLATFORM_EXPORT QString redactedUrl(const QByteArray &url);
// A message (an error text) with every http or https address in it redacted likewise.
QLNPLATFORM_EXPORT QString redactedText(const QString &text);

} // namespace platform
