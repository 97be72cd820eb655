/*
 * Checks the text helpers of SysUtils by comparing literal input with exact output: formatting,
 * integer parsing and printing, and the class name and message that exceptions carry. Bad input is
 * part of the contract, so the tests also pin down which calls throw EConvertError and which
 * report failure through a return value or a default.
 */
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
    try {
        // The handler matches only if EClassNotFound derives from EFilerError; ClassName still
        // reports the thrown type, not the caught one.
        throw EClassNotFound("x");
    } catch (const EFilerError &e) {
        EXPECT_STREQ(e.ClassName(), "EClassNotFound");
    }
}

TEST(SysUtils, FormatDirectives)
{
    EXPECT_EQ(Format("T%SApp", QString("AA")), "TAAApp");
    EXPECT_EQ(Format("Class %s not found", "TFoo"), "Class TFoo not found");
    EXPECT_EQ(Format("%d%% of %d", 5, 20), "5% of 20");
    EXPECT_EQ(Format("[%5d|%-5d|%.3d]", 42, 42, 7), "[   42|42   |007]");
    EXPECT_EQ(Format("%x %.4X", 255, 10), "FF 000A");
    EXPECT_EQ(Format("%.2f %n", 3.14159, 1234567.0), "3.14 1,234,567.00");
    // An explicit index also moves the position for what follows: after %0:s the plain %s takes
    // argument 1, which gives the last "b".
    EXPECT_EQ(Format("%1:s %0:s %s", "a", "b"), "b a b");
    EXPECT_EQ(Format("%.2s", "abcdef"), "ab");
    EXPECT_EQ(Format("%d", -12), "-12");
    for (auto bad : {"%d", "%s %s", "%q", "%"})
        EXPECT_THROW(Format(bad, "only one text"), EConvertError) << bad;
    EXPECT_THROW(Format("%d", "text"), EConvertError);
}

TEST(SysUtils, IntegerText)
{
    struct Case { const char *text; bool ok; int value; };
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal.
    const Case cases[] = {
        {"42", true, 42},   {" -17 ", true, -17},       {"$FF", true, 255},
        {"0x10", true, 16}, {"2147483647", true, 2147483647}, {"2147483648", false, 0},
        {"-2147483648", true, -2147483647 - 1}, {"", false, 0}, {"12a", false, 0},
        {"$", false, 0},    {"1.5", false, 0},
    };
    for (const Case &c : cases) {
        int v = -1;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
    }
    try {
        StrToInt("abc");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(IntToStr(-5), "-5");
    EXPECT_EQ(IntToHex(0xABC, 6), "000ABC");
}
