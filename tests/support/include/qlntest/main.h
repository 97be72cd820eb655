#pragma once

// The shared test main (tests/support/src/main.cpp) gives every test process a registry and a
// data folder of its own in temporary folders, never the user's, and the application object.
// A test executable that must prepare more once the application exists names that step with
// QLN_TEST_STARTUP in one of its own sources (not in a static library, whose unreferenced
// objects the linker drops).

namespace qlntest {

using StartupFunction = void (*)();

struct StartupStep
{
    explicit StartupStep(StartupFunction step);
};

} // namespace qlntest

#define QLN_TEST_STARTUP_CAT2(a, b) a##b
#define QLN_TEST_STARTUP_CAT(a, b) QLN_TEST_STARTUP_CAT2(a, b)
#define QLN_TEST_STARTUP(function)                                                                 \
    static const ::qlntest::StartupStep QLN_TEST_STARTUP_CAT(qlnTestStartup_, __LINE__)(function)
