#pragma once

// CRC-32 of IEEE 802.3 and zlib, chainable like zlib's crc32: a running value of 0 starts a
// new checksum, and the result of one piece is the running value of the next.

#include <QtGlobal>

// A null buffer or a length of 0 (or less) returns the running value unchanged.
quint32 Crc32(quint32 crc, const void *buffer, qint64 length);
