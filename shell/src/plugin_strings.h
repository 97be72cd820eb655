#pragma once

// The shell's string table as the plug-in update windows read it: empty before it exists.

#include "qlnlib/qlnintf.h"

#include <QString>

namespace shell {
inline QString locString(const char *id)
{
    return MainLocalization ? MainLocalization->GetLocString(QString::fromLatin1(id)) : QString();
}
} // namespace shell
