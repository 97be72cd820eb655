/*
 * Checks that the shell's compiled-in version string is not empty.
 */
#include "qlnwin/version.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Shell, ReportsTheBuildVersion)
{
    EXPECT_GT(std::strlen(shell::programVersion()), 0u);
}
