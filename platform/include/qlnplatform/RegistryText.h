#pragma once

// Registry text: keys and values in the registry editor format of the original platform
// ("Windows Registry Editor Version 5.00"), as UTF-8, so that an administrator can hand the
// same host records to every user (the machine hive) or a user can move their settings.
//
//   [HKEY_CURRENT_USER\Software\Quillon]      a key (created on import)
//   "Name"="text"  @="default"                 a string (\\ and \" escaped)
//   "Count"=dword:0000002a                     a 32-bit integer
//   "Blob"=hex:01,02,ff,\                      binary, continued over lines ending in "\"
//     03
//   "Path"=hex(2):25,00,...,00,00              an expandable string (UTF-16LE, terminated)
//   "Name"=-   [-HKEY_CURRENT_USER\Software\X] delete a value, a key with all below it
//
// Strings that cannot stand on one quoted line (line breaks, NUL) are written as hex(1); a
// value of no type as hex(0). Lines starting with ";" are comments.

#include "qlnplatform/Registry.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QByteArray>
#include <QString>

// A registry text that cannot be imported; Line() is the line at fault (1 for the first, 0
// when the fault is not in one line).
class QLNPLATFORM_EXPORT ERegistryTextError : public ERegistryException
{
public:
    ERegistryTextError(int line, const QString &message);
    const char *ClassName() const override { return "ERegistryTextError"; }
    int Line() const { return m_line; }

private:
    int m_line;
};

namespace platform {

// Splits "HKEY_LOCAL_MACHINE\Software\Quillon" (or HKLM\..., HKCU\..., HKCR\...) into its root
// and the key path below it ("" for the root itself). False for another root or an empty part.
QLNPLATFORM_EXPORT bool parseRegistryKeyName(const QString &name, HKEY &root, QString &path);

// The key with its values and everything below it, as a registry text file (CRLF line ends,
// as the registry editor writes them). Raises ERegistryException when the key does not exist.
QLNPLATFORM_EXPORT QByteArray exportRegistryText(HKEY root, const QString &path);

// Reads a registry text file (UTF-8, with or without a byte order mark; UTF-16 with its byte
// order mark) and writes it: the whole file is checked first and then written in one
// transaction per hive, all of them committed together, so a file is imported entirely or
// not at all. Raises ERegistryTextError with the line at fault.
QLNPLATFORM_EXPORT void importRegistryText(const QByteArray &text);

} // namespace platform
