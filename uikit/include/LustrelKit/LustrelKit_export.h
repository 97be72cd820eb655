/*
 * Marks symbols for export while the library is built, otherwise for import.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(LUSTRELKIT_BUILD)
#define LUSTRELKIT_EXPORT Q_DECL_EXPORT
#else
#define LUSTRELKIT_EXPORT Q_DECL_IMPORT
#endif
