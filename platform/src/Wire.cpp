// Wire text, Base64, MD5 and CRC-32. Codecs other than Qt's built-in ones come from ICU through
// QStringDecoder/QStringEncoder by name (Debian's Qt is built with ICU).

#include "qlnplatform/Wire.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace {

// Guards g_loaded and g_name. The generation counter is atomic instead, so codecs() can check for
// a change on each conversion without taking the lock.
std::mutex g_mutex;
bool g_loaded = false;
QByteArray g_name = "UTF-8";
std::atomic<int> g_generation{0};

std::optional<QStringConverter::Encoding> builtinEncoding(const QByteArray &name)
{
    if (name.compare("System", Qt::CaseInsensitive) == 0 ||
        name.compare("Locale", Qt::CaseInsensitive) == 0)
        return QStringConverter::System;
    return QStringConverter::encodingForName(name.constData());
}

// Stateless makes a sequence cut off at the end of the input an error instead of something held
// for the next call. The other flag keeps an initial byte order mark in the text.
constexpr auto kFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

QStringDecoder makeDecoder(const QByteArray &name)
{
    if (auto e = builtinEncoding(name))
        return QStringDecoder(*e, kFlags);
    return QStringDecoder(name.constData(), kFlags);
}

QStringEncoder makeEncoder(const QByteArray &name)
{
    if (auto e = builtinEncoding(name))
        return QStringEncoder(*e, kFlags);
    return QStringEncoder(name.constData(), kFlags);
}

// Both directions must work, since one setting serves FromWire and ToWire alike.
bool knownEncoding(const QByteArray &name)
{
    return !name.isEmpty() && makeDecoder(name).isValid() && makeEncoder(name).isValid();
}

bool isUtf8(const QByteArray &name)
{
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           name.compare("UTF8", Qt::CaseInsensitive) == 0;
}

QByteArray currentName()
{
    std::lock_guard lock(g_mutex);
    if (!g_loaded) {
        // Set before the name is tested, so an unusable environment value is not looked up again
        // on the next call.
        g_loaded = true;
        // An unknown name in the environment leaves the default rather than garbling text.
        const QByteArray env = qgetenv("QLN_WIRE_ENCODING").trimmed();
        if (knownEncoding(env))
            g_name = env;
    }
    return g_name;
}

// The codec pair of this thread, rebuilt when the setting changes.
struct ThreadCodecs
{
    int generation = -1;
    QByteArray name;
    bool utf8 = true;
    QStringDecoder decoder;
    QStringEncoder encoder;
};

ThreadCodecs &codecs()
{
    thread_local ThreadCodecs c;
    // The generation is read before the name. If the setting changes in between, the new name is
    // stored under the old number and the next call simply rebuilds. Read the other way round, an
    // old name could be kept under the new number.
    const int generation = g_generation.load();
    if (c.generation != generation || c.name.isEmpty()) {
        c.name = currentName();
        c.utf8 = isUtf8(c.name);
        if (!c.utf8) {
            c.decoder = makeDecoder(c.name);
            c.encoder = makeEncoder(c.name);
        }
        c.generation = generation;
    }
    return c;
}

bool isBase64Space(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v';
}

} // namespace

QString FromWire(const QByteArray &bytes)
{
    ThreadCodecs &c = codecs();
    if (c.utf8)
        return QString::fromUtf8(bytes);
    // The decoder lives as long as the thread, so what an earlier call left in it, such as an
    // error, is cleared first.
    c.decoder.resetState();
    return c.decoder.decode(bytes);
}

QByteArray ToWire(const QString &text)
{
    ThreadCodecs &c = codecs();
    if (c.utf8)
        return text.toUtf8();
    c.encoder.resetState();
    return c.encoder.encode(text);
}

void SetWireEncoding(const QString &name)
{
    const QByteArray n = name.trimmed().toLatin1();
    // A blank name drops the setting, and the next currentName() reads the environment again.
    if (n.isEmpty()) {
        {
            std::lock_guard lock(g_mutex);
            g_loaded = false;
            g_name = "UTF-8";
        }
        ++g_generation;
        return;
    }
    // Checked before anything is stored, so the exception leaves the previous encoding in force.
    if (!knownEncoding(n))
        throw EWireEncoding(QStringLiteral("Unknown text encoding '%1'").arg(name));
    {
        std::lock_guard lock(g_mutex);
        g_loaded = true;
        g_name = n;
    }
    // Raised after the name is stored: a thread that sees the new number also finds the new name.
    ++g_generation;
}

namespace platform {

NamedDecode decodeNamed(const QByteArray &encoding, const QByteArray &bytes, QString &text)
{
    const QByteArray name = encoding.trimmed();
    if (name.isEmpty())
        return NamedDecode::UnknownEncoding;
    QStringDecoder decoder = makeDecoder(name);
    if (!decoder.isValid())
        return NamedDecode::UnknownEncoding;
    // Uses a decoder of its own, apart from the wire setting. The text is filled in even when the
    // result is InvalidBytes.
    text = decoder.decode(bytes);
    return decoder.hasError() ? NamedDecode::InvalidBytes : NamedDecode::Ok;
}

} // namespace platform

QString WireEncoding()
{
    return QString::fromLatin1(currentName());
}

QByteArray EncodeBase64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

QByteArray DecodeBase64(const QByteArray &base64, bool *ok)
{
    // Most Base64 on the wire has no line breaks: then it is decoded as it stands.
    QByteArray clean = base64;
    if (std::any_of(base64.begin(), base64.end(), isBase64Space)) {
        clean.clear();
        clean.reserve(base64.size());
        for (char ch : base64) {
            if (!isBase64Space(ch))
                clean.append(ch);
        }
    }
    // The strict decoder rejects whitespace, which is why it was removed above.
    auto strict = QByteArray::fromBase64Encoding(
        clean, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (ok)
        *ok = bool(strict);
    if (strict)
        return std::move(strict.decoded);
    // Here *ok is already false. The lenient decoder skips the characters it cannot use, so the
    // caller still gets what could be read.
    return QByteArray::fromBase64(clean);
}

QString Base64Encode(const QString &text)
{
    return QString::fromLatin1(EncodeBase64(ToWire(text)));
}

QString Base64Decode(const QString &base64)
{
    return FromWire(DecodeBase64(base64.toLatin1()));
}

QString MD5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

namespace platform {

std::uint32_t crc32(std::uint32_t running, const void *data, std::size_t len)
{
    // zlib answers a null buffer with its initial value, which would lose the running checksum.
    if (!data || len == 0)
        return running;
    return std::uint32_t(::crc32_z(running, static_cast<const Bytef *>(data), len));
}

} // namespace platform
