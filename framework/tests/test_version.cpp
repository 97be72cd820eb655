/*
 * Checks that the library reports a version text that isn't empty.
 */
#include <gtest/gtest.h>

#include <QtCore/qglobal.h>
#include <cstring>

Q_DECL_IMPORT const char *qlnlibVersion();

TEST(Library, ReportsTheBuildVersion)
{
    EXPECT_GT(std::strlen(qlnlibVersion()), 0u);
}
