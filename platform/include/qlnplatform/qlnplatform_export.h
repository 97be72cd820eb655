/*
 * Marks declarations exported when QLNPLATFORM_BUILD is defined, imported otherwise, so only the
 * library's own build may define it.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(QLNPLATFORM_BUILD)
#define QLNPLATFORM_EXPORT Q_DECL_EXPORT
#else
#define QLNPLATFORM_EXPORT Q_DECL_IMPORT
#endif
