#include "qlnplatform/SysUtils.h"

#include <gtest/gtest.h>

namespace {
QLN_DECLARE_EXCEPTION(ETestError, Exception)
}

TEST(SysUtils, NamedExceptionsKeepMessageAndClass)
{
    try {
        throw ETestError(QStringLiteral("Ошибка: x"));
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ошибка: x"));
        EXPECT_STREQ(e.ClassName(), "ETestError");
    }
    EXPECT_THROW(Abort(), EAbort);
}
