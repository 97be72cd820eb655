/*
 * Checks that the linked kit library reports a version string that is not empty.
 */
#include <gtest/gtest.h>

#include <QtCore/qglobal.h>
#include <cstring>

Q_DECL_IMPORT const char *LustrelKitVersion();

TEST(Library, ReportsTheBuildVersion)
{
    EXPECT_GT(std::strlen(LustrelKitVersion()), 0u);
}
