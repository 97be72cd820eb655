/*
 * Reports the QLN_VERSION value compiled into the library itself.
 */
#include "LustrelKit/LustrelKit_export.h"

LUSTRELKIT_EXPORT const char *LustrelKitVersion()
{
    return QLN_VERSION;
}
