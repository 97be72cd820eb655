#include "qlnwin/CRC32.h"

#include <zlib.h>

#include <algorithm>

quint32 Crc32(quint32 crc, const void *buffer, qint64 length)
{
    // zlib answers its initial value for a null buffer; the running value must survive.
    if (!buffer || length <= 0)
        return crc;
    auto *bytes = static_cast<const Bytef *>(buffer);
    uLong value = crc;
    while (length > 0) {
        // zlib takes the length as uInt.
        const uInt piece = uInt(std::min<qint64>(length, 1 << 30));
        value = crc32(value, bytes, piece);
        bytes += piece;
        length -= piece;
    }
    return quint32(value);
}
