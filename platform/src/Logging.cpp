#include "qlnplatform/Logging.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

// Off by default: the client writes only debug and info messages to these categories.
Q_LOGGING_CATEGORY(lcQlnHttp, "qln.http", QtWarningMsg)
Q_LOGGING_CATEGORY(lcQlnSoap, "qln.soap", QtWarningMsg)
Q_LOGGING_CATEGORY(lcQlnLogin, "qln.login", QtWarningMsg)
Q_LOGGING_CATEGORY(lcQlnPlugins, "qln.plugins", QtWarningMsg)
Q_LOGGING_CATEGORY(lcQlnRegistry, "qln.registry", QtWarningMsg)

namespace platform {

QString redactedUrl(const QString &url)
{
    // Parsed tolerantly, so that even a malformed address shows without its query.
    const qsizetype mark = url.indexOf(u'?');
    const qsizetype hash = url.indexOf(u'#');
    const qsizetype end = mark >= 0 ? mark : hash >= 0 ? hash : url.size();
    QUrl base(url.left(end));
    base.setUserInfo(QString());
    QString shown = base.isValid() ? base.toString(QUrl::FullyEncoded)
                                   : QStringLiteral("(an address that is not valid)");
    if (mark >= 0) {
        const QString query = url.mid(mark + 1, (hash > mark ? hash : url.size()) - mark - 1);
        QStringList names;
        for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            names << (eq >= 0 ? pair.left(eq) + QStringLiteral("=…") : QStringLiteral("…"));
        }
        shown += u'?' + names.join(u'&');
    }
    return shown;
}

QString redactedUrl(const QByteArray &url)
{
    return redactedUrl(QString::fromUtf8(url));
}

QString redactedText(const QString &text)
{
    static const QRegularExpression address(QStringLiteral("https?://[^\\s\"'<>]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += redactedUrl(m.captured());
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

} // namespace platform
