#include "qlnwin/registration.h"

#include "qlntest/main.h"

// The program registers the shell's classes at start-up; so do its tests.
QLN_TEST_STARTUP(shell::registerShellClasses);
