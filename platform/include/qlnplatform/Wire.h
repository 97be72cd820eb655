#pragma once

// Text on the wire. Bytes from the server (after Base64 decoding), from language files and from
// the registry become text through FromWire/ToWire only; their encoding is one process-wide
// setting: UTF-8 unless QLN_WIRE_ENCODING or SetWireEncoding names another codec
// (e.g. "windows-1251", "KOI8-R", "ISO-8859-1").

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

QLN_DECLARE_EXCEPTION_EXPORT(EWireEncoding, Exception, QLNPLATFORM_EXPORT)

QLNPLATFORM_EXPORT QString FromWire(const QByteArray &bytes);
QLNPLATFORM_EXPORT QByteArray ToWire(const QString &text);

// Raises EWireEncoding for a name no codec answers to; the setting stays as it was. An empty
// name goes back to the default (QLN_WIRE_ENCODING if it names a known codec, else UTF-8).
QLNPLATFORM_EXPORT void SetWireEncoding(const QString &name);
QLNPLATFORM_EXPORT QString WireEncoding();

// Base64 on bytes: standard alphabet, padded. Decoding skips whitespace and line breaks; ok
// (when given) turns false for any other character outside the alphabet or bad padding.
QLNPLATFORM_EXPORT QByteArray EncodeBase64(const QByteArray &bytes);
QLNPLATFORM_EXPORT QByteArray DecodeBase64(const QByteArray &base64, bool *ok = nullptr);
// Base64 of text: the text's wire bytes, and back.
QLNPLATFORM_EXPORT QString Base64Encode(const QString &text);
QLNPLATFORM_EXPORT QString Base64Decode(const QString &base64);

// MD5 digest as 32 upper-case hex digits.
QLNPLATFORM_EXPORT QString MD5Hex(const QByteArray &bytes);

namespace platform {

// Bytes in a named encoding (any codec the wire setting accepts, e.g. a document's declared
// encoding) decoded to text, with no byte order mark skipped or kept.
enum class NamedDecode { Ok, UnknownEncoding, InvalidBytes };
QLNPLATFORM_EXPORT NamedDecode decodeNamed(const QByteArray &encoding, const QByteArray &bytes, QString &text);

// zlib's CRC-32, chainable: crc32(crc32(0, a, n), b, m) == crc32(0, ab, n + m). Nothing to add
// (null data or zero length) answers running unchanged.
QLNPLATFORM_EXPORT std::uint32_t crc32(std::uint32_t running, const void *data, std::size_t len);
inline std::uint32_t crc32(std::uint32_t running, const QByteArray &data)
{
    return crc32(running, data.constData(), std::size_t(data.size()));
}

} // namespace platform
