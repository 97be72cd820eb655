#include "qlnplatform/SysUtils.h"

#include <QLocale>

#include <limits>

Exception::~Exception() = default;

void Abort()
{
    throw EAbort(QStringLiteral("Operation aborted"));
}

namespace {

[[noreturn]] void badFormat(const QString &format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray
        || v.typeId() == QMetaType::QChar || v.typeId() == QMetaType::Char16;
}

QString groupThousands(const QString &digits)
{
    // digits may carry a sign and a fraction; thousands go only into the integer part
    int start = digits.startsWith(u'-') ? 1 : 0;
    int dot = digits.indexOf(u'.');
    int end = dot < 0 ? int(digits.size()) : dot;
    QString out = digits;
    for (int i = end - 3; i > start; i -= 3)
        out.insert(i, u',');
    return out;
}

} // namespace

QString FormatList(const QString &format, const QVariantList &args)
{
    QString out;
    int argIndex = 0;
    const int n = int(format.size());
    for (int i = 0; i < n; ++i) {
        QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            badFormat(format);
        if (format[i] == u'%') {
            out += u'%';
            continue;
        }
        // [index:][-][width][.prec]type
        auto readNumber = [&](int &value) {
            if (i < n && format[i] == u'*') {
                if (argIndex >= args.size() || !isIntegral(args[argIndex]))
                    badFormat(format);
                value = args[argIndex++].toInt();
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && format[i].isDigit()) {
                value = value * 10 + format[i].digitValue();
                ++i;
                any = true;
            }
            return any;
        };
        int number = 0;
        bool haveNumber = readNumber(number);
        if (haveNumber && i < n && format[i] == u':') {
            argIndex = number;
            ++i;
            haveNumber = false;
        }
        bool left = false;
        if (i < n && format[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        if (haveNumber)
            width = number;
        else
            readNumber(width);
        int precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            readNumber(precision);
        }
        if (i >= n)
            badFormat(format);
        const QChar type = format[i].toLower();
        if (argIndex >= args.size())
            badFormat(format);
        const QVariant &arg = args[argIndex++];
        QString text;
        switch (type.unicode()) {
        case 's':
            if (!isText(arg))
                badFormat(format);
            text = arg.typeId() == QMetaType::QByteArray ? QString::fromUtf8(arg.toByteArray())
                                                         : arg.toString();
            if (precision >= 0)
                text.truncate(precision);
            break;
        case 'd':
        case 'u': {
            if (!isIntegral(arg))
                badFormat(format);
            qint64 v = arg.toLongLong();
            if (type == u'u' && v < 0)
                v = qint64(quint32(v));
            text = QString::number(v < 0 ? -v : v);
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
            if (v < 0)
                text.prepend(u'-');
            break;
        }
        case 'x': {
            if (!isIntegral(arg))
                badFormat(format);
            qint64 v = arg.toLongLong();
            quint64 bits = arg.typeId() == QMetaType::Int ? quint64(quint32(v)) : quint64(v);
            text = QString::number(bits, 16).toUpper();
            if (precision > text.size())
                text = QString(precision - text.size(), u'0') + text;
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            if (!isFloating(arg) && !isIntegral(arg))
                badFormat(format);
            double v = arg.toDouble();
            if (type == u'e')
                text = QString::number(v, 'E', precision < 0 ? 15 : precision);
            else if (type == u'g')
                text = QString::number(v, 'g', precision < 0 ? 15 : precision);
            else {
                text = QString::number(v, 'f', precision < 0 ? 2 : precision);
                if (type != u'f')
                    text = groupThousands(text);
            }
            break;
        }
        default:
            badFormat(format);
        }
        if (text.size() < width) {
            QString pad(width - text.size(), u' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}

bool TryStrToInt(const QString &text, int &value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (!(base == 16 ? c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f') : c.isDigit()))
            return false;
    bool ok = false;
    qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return false;
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFull) {
        value = int(quint32(magnitude)); // hexadecimal literals may use the sign bit
        return true;
    }
    qint64 v = negative ? -qint64(magnitude) : qint64(magnitude);
    if (magnitude > quint64(std::numeric_limits<qint64>::max()) || v < std::numeric_limits<int>::min()
        || v > std::numeric_limits<int>::max())
        return false;
    value = int(v);
    return true;
}

int StrToInt(const QString &text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int StrToIntDef(const QString &text, int defaultValue)
{
    int v = 0;
    return TryStrToInt(text, v) ? v : defaultValue;
}

QString IntToHex(quint64 value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, u'0');
}
