/*
 * Hands callers the QLN_VERSION build constant as a C string.
 */
#include "qlnlib/qlnlib_export.h"

QLNLIB_EXPORT const char *qlnlibVersion()
{
    return QLN_VERSION;
}
