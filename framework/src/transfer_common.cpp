/*
 * Turns transfer data into what a script request or a progress window needs. formatText fills a
 * format without letting a conversion error out, and cutInfoLabel measures the line it yields to
 * shorten a name. The bar helpers form a pair: setBarPosition needs the shift that setBarMax
 * returned for the same transfer. Nothing is kept between calls; the shared input is the globals
 * QLN_Path and MainLocalization.
 */
#include "transfer_common.h"

#include "qlnlib/qln_app.h"
#include "qlnlib/qlnintf.h"

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/bAnimation.h"
#include "LustrelKit/bDialogs.h"
#include "LustrelKit/bProgressBar.h"

#include "qlnplatform/SysUtils.h"

#include <QFontMetrics>
#include <QUrl>

#include <climits>

namespace qln::transfer {

QString scriptUrl(const QString &script, const QString &fileName)
{
    return qln::normalizedBase(QLN_Path) + QStringLiteral("common/soap/scripts/") + script +
           QStringLiteral("?filename=") + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

QString loc(const QString &id)
{
    return MainLocalization ? MainLocalization->GetLocString(id) : QString();
}

QString formatText(const QString &format, const QVariantList &args)
{
    try {
        return FormatList(format, args);
    } catch (const EConvertError &) {
    }
    QVariantList texts;
    QVariantList numbers;
    // In the second list only arguments that parse as a whole number change: "12" becomes 12,
    // while "a.txt" stays as it was.
    for (const QVariant &a : args) {
        texts << a.toString();
        bool ok = false;
        const qint64 n = a.toString().toLongLong(&ok);
        numbers << (ok ? QVariant(n) : a);
    }
    for (const QVariantList &attempt : {texts, numbers}) {
        try {
            return FormatList(format, attempt);
        } catch (const EConvertError &) {
        }
    }
    return format;
}

int setBarMax(TLustrelProgressBar *bar, qint64 max)
{
    int shift = 0;
    // For a max of 4294967296 the shift ends at 2: one step gives 2147483648, still one above
    // INT_MAX, and the next gives 1073741824. A negative max leaves the shift at 0 and becomes 0
    // below.
    while ((max >> shift) > INT_MAX)
        ++shift;
    bar->SetMax(int(std::max<qint64>(max, 0) >> shift));
    return shift;
}

void setBarPosition(TLustrelProgressBar *bar, qint64 position, int shift)
{
    bar->SetPosition(int(std::clamp<qint64>(position >> shift, 0, INT_MAX)));
}

QString cutInfoLabel(const QString &name, const QString &format, qint64 size, const QFont &font,
                     int width)
{
    const QFontMetrics metrics(font);
    const QString total = IntToStr(size);
    auto fits = [&](const QString &shown) {
        return metrics.horizontalAdvance(formatText(format, {shown, QStringLiteral("0"), total})) <=
               width;
    };
    if (fits(name))
        return name;
    const QString dots = QStringLiteral("...");
    QString rest = name;
    // A surrogate pair goes as two units, so no half character is left in front. An empty rest
    // ends the loop, so the result can be the dots alone, even where they are wider than width.
    while (!rest.isEmpty() && !fits(dots + rest))
        rest.remove(0, rest.at(0).isHighSurrogate() && rest.size() > 1 ? 2 : 1);
    return dots + rest;
}

QString serverFileName(const QString &name)
{
    QString last = name;
    const qsizetype cut =
        std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        last = last.mid(cut + 1);
    // A name that ends in a separator, such as "a/b/", leaves an empty last part and is refused
    // here too.
    if (last.trimmed().isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        throw Exception(QStringLiteral("The name \"%1\" does not name a file").arg(name));
    return last;
}

void showError(const QString &message)
{
    bMessageDlg(message, mtError, TMsgDlgButtons{mbOK}, 0, dckScreen);
}

void loadTransferAnimation(TLustrelAnimation *animation)
{
    TBitmap strip;
    if (LoadSkinBitmap(&strip, QStringLiteral("bBusyAnimation"))) {
        animation->SetBitmap(&strip);
        animation->SetFrameCount(24);
    }
}

} // namespace qln::transfer
