/*
 * Hands out the version text that QLN_VERSION fixes at compile time.
 */
#include "qlnwin/version.h"

namespace shell {

const char *programVersion()
{
    return QLN_VERSION;
}

} // namespace shell
