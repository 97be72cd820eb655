#pragma once

// Small registry helpers shared by the edit history and the don't-show-again store. Every
// call opens its own key under the given root. A "path" is a key path followed by "\" and a
// value name, split at its last backslash; a path without a backslash fails. A read
// succeeds only when the value exists with the expected type (text, 32-bit integer or
// binary); writes create missing keys and answer false when they could not write.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Registry.h"

#include <QString>
#include <QStringList>

class TStringList;

LUSTRELKIT_EXPORT bool RegWriteString(HKEY Root, const QString &Path, const QString &Value);
LUSTRELKIT_EXPORT QString RegReadStringDef(HKEY Root, const QString &Key, const QString &Name,
                                           const QString &Default);
LUSTRELKIT_EXPORT bool RegWriteInteger(HKEY Root, const QString &Path, int Value);
// The default when the value is missing, of another type, or the path has no backslash.
LUSTRELKIT_EXPORT int RegReadIntegerDef(HKEY Root, const QString &Path, int Default);
LUSTRELKIT_EXPORT int RegReadInteger(HKEY Root, const QString &Key, const QString &Name);

// Booleans as the integers 0 and 1; any non-zero integer reads as true.
LUSTRELKIT_EXPORT bool RegWriteBool(HKEY Root, const QString &Key, const QString &Name, bool Value);
LUSTRELKIT_EXPORT bool RegReadBool(HKEY Root, const QString &Key, const QString &Name);
LUSTRELKIT_EXPORT bool RegReadBoolDef(HKEY Root, const QString &Key, const QString &Name,
                                      bool Default);

// Binary values. Reads copy at most Size bytes into Buffer and answer the number copied
// (0 when the value is missing or not binary); the Def form sets the buffer's first byte to
// Default when the value is missing.
LUSTRELKIT_EXPORT bool RegWriteBinary(HKEY Root, const QString &Key, const QString &Name,
                                      const void *Buffer, int Size);
LUSTRELKIT_EXPORT int RegReadBinary(HKEY Root, const QString &Key, const QString &Name,
                                    void *Buffer, int Size);
LUSTRELKIT_EXPORT int RegReadBinaryDef(HKEY Root, const QString &Key, const QString &Name,
                                       void *Buffer, int Size, quint8 Default);

// 64-bit values as 8 little-endian bytes. The Windows registry keeps them under the 32-bit
// integer type; this store has no 8-byte integer, so they are binary values here, and a
// 32-bit integer value reads back as well.
LUSTRELKIT_EXPORT bool RegWriteDWORD(HKEY Root, const QString &Key, const QString &Name,
                                     qint64 Value);
LUSTRELKIT_EXPORT qint64 RegReadDWORD(HKEY Root, const QString &Key, const QString &Name);
LUSTRELKIT_EXPORT qint64 RegReadDWORDDef(HKEY Root, const QString &Key, const QString &Name,
                                         qint64 Default);

// Creates Key\Name (writing an empty default text).
LUSTRELKIT_EXPORT bool RegCreateKey(HKEY Root, const QString &Key, const QString &Name);
LUSTRELKIT_EXPORT bool RegKeyExists(HKEY Root, const QString &Key);

// A list under Key\Name: "Items" = count, "1" ... count = the strings in order. Saving
// answers true unless an error occurred; loading clears the list and answers true when the
// count was above 0.
LUSTRELKIT_EXPORT bool RegSaveList(HKEY Root, const QString &Key, const QString &Name,
                                   const QStringList &Strings);
LUSTRELKIT_EXPORT bool RegLoadList(HKEY Root, const QString &Key, const QString &Name,
                                   QStringList &Strings);
LUSTRELKIT_EXPORT bool RegSaveList(HKEY Root, const QString &Key, const QString &Name,
                                   const TStringList *Strings);
LUSTRELKIT_EXPORT bool RegLoadList(HKEY Root, const QString &Key, const QString &Name,
                                   TStringList *Strings);

namespace kit {
// Splits a path at its last backslash; false when there is none.
LUSTRELKIT_EXPORT bool splitRegPath(const QString &path, QString &key, QString &name);
} // namespace kit
