#include "qlnplatform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString userDataDir()
{
    const QString dir = qEnvironmentVariable("QLN_DATA_DIR");
    if (!dir.isEmpty())
        return QDir::cleanPath(QDir(dir).absolutePath());
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/quillon"));
}

QString installDataDir()
{
    // Installed: the data folder where the install put it relative to the program, so that
    // an installed tree works below any prefix. A build tree keeps the files beside the program.
    const QString bin = QCoreApplication::applicationDirPath();
    const QString shared =
        QDir::cleanPath(bin + QLatin1Char('/') + QStringLiteral(QLN_BIN_TO_DATADIR));
    if (QFileInfo(shared).isDir())
        return shared;
    return QDir::cleanPath(bin);
}

QString confinedPath(const QString &base, const QString &relative, QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("The path \"%1\" %2.").arg(relative, why);
        return QString();
    };
    QString path = relative;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.trimmed().isEmpty())
        return refuse(QStringLiteral("is empty"));
    if (path.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("is absolute"));
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        return refuse(QStringLiteral("names a drive"));
    if (path.contains(QChar(0)))
        return refuse(QStringLiteral("contains a NUL character"));
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return refuse(QStringLiteral("leaves its folder"));
            parts.removeLast();
            continue;
        }
        parts << part;
    }
    if (parts.isEmpty())
        return refuse(QStringLiteral("names no file"));
    if (error)
        error->clear();
    return QDir::cleanPath(base) + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace platform
