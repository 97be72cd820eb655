/*
 * Registers the login server types, the plugin server types and the login screen class once per
 * process, however many callers ask.
 */
#include "qlnwin/registration.h"

#include "qlnwin/authorize.h"
#include "qlnwin/login_scr.h"
#include "qlnwin/pl_webservice.h"

#include "qlnplatform/Classes.h"

#include <mutex>

namespace shell {

void registerShellClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterLoginServerTypes();
        RegisterPluginsServerTypes();
        RegisterClass<TLoginScreen>();
    });
}

} // namespace shell
