#pragma once

// Where the client reads and writes files. An installed program's folder is read-only, so the
// program folder of the product is split in two: files shipped with the program are read from
// the install location, everything written at run time (Plugins/, downloaded files) lives in
// the user's data folder. Paths that come from a server are confined below their folder.

#include "qlnplatform/qlnplatform_export.h"

#include <QString>

namespace platform {

// The user's data folder, without a trailing "/": QLN_DATA_DIR when set, else the XDG data
// home + "/quillon". Not created here.
QLNPLATFORM_EXPORT QString userDataDir();

// The folder of the files shipped with the program, without a trailing "/": the installed
// data folder (share/quillon) relative to the program's folder when it exists, else the
// program's own folder (a build tree).
QLNPLATFORM_EXPORT QString installDataDir();

// Resolves a relative path sent by a server ("\" or "/" separators) below base. A path that is
// empty, absolute, names a drive or a network share, or leaves base through ".." gives an
// empty result and a readable reason in *error. "." and empty parts are dropped.
QLNPLATFORM_EXPORT QString confinedPath(const QString &base, const QString &relative,
                                        QString *error = nullptr);

} // namespace platform
