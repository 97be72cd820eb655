/*
 * Switches QLNLIB_EXPORT between exporting, when QLNLIB_BUILD is defined, and importing for
 * library users.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(QLNLIB_BUILD)
#define QLNLIB_EXPORT Q_DECL_EXPORT
#else
#define QLNLIB_EXPORT Q_DECL_IMPORT
#endif
