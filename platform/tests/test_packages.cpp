/*
 * Exercises loading a shared-library package at run time: the component classes it registers can
 * be found by name, carry the package's handle and disappear when it is unloaded. The tests share
 * one process-wide class registry and one package file, so each has to leave the package unloaded
 * and its names free for the next.
 */
#include "qlnplatform/Classes.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

QString testPackage()
{
    return QCoreApplication::applicationDirPath() + "/TESTPKG.test.bpl";
}

class TClash : public TComponent
{
    QLN_CLASS(TTestPkgFirst, TComponent) // takes the name the package wants
    explicit TClash(TComponent *owner) : TComponent(owner) {}
};

} // namespace

TEST(Packages, ClassesComeWithThePackageAndGoWithIt)
{
    ASSERT_TRUE(QFile::exists(testPackage()));
    ASSERT_EQ(GetClass("TTestPkgFirst"), nullptr);

    const TPackageHandle pkg = LoadPackage(testPackage());
    ASSERT_NE(pkg, MainInstance);
    EXPECT_EQ(PackageFileName(pkg), testPackage());
    EXPECT_EQ(RegisteredClassNames(pkg), QStringList({"TTestPkgFirst", "TTestPkgSecond"}));
    // The second name is in lower case, so the lookup has to ignore case.
    for (const char *name : {"TTestPkgFirst", "ttestpkgsecond"}) {
        TComponentClass cls = FindClass(name);
        EXPECT_EQ(cls->Package, pkg) << name;
    }
    EXPECT_TRUE(FindClass("TTestPkgSecond")->InheritsFrom("TTestPkgFirst"));
    {
        // The scope destroys the component before UnloadPackage, because its destructor and
        // virtual table live in the library that is about to go.
        std::unique_ptr<TComponent> made(FindClass("TTestPkgSecond")->Create(nullptr));
        EXPECT_STREQ(made->ClassName(), "TTestPkgSecond");
        EXPECT_EQ(made->Tag(), 42);
    }

    UnloadPackage(pkg);
    EXPECT_EQ(GetClass("TTestPkgFirst"), nullptr);
    EXPECT_EQ(GetClass("TTestPkgSecond"), nullptr);
    EXPECT_THROW(FindClass("TTestPkgFirst"), EClassNotFound);
    EXPECT_THROW(UnloadPackage(pkg), EPackageError);
}

TEST(Packages, LoadingTwiceCountsTheUses)
{
    const TPackageHandle first = LoadPackage(testPackage());
    // The second load returns the same handle and adds a use, so the classes outlive the first
    // unload.
    const TPackageHandle second = LoadPackage(testPackage());
    EXPECT_EQ(first, second);
    UnloadPackage(first);
    EXPECT_NE(GetClass("TTestPkgFirst"), nullptr);
    UnloadPackage(second);
    EXPECT_EQ(GetClass("TTestPkgFirst"), nullptr);
}

TEST(Packages, FilesThatCannotLoadRaiseWithFileAndReason)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + "/MISSING.bpl";
    const QString junk = dir.path() + "/JUNK.bpl";
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a shared library");
    f.close();

    for (const QString &path : {missing, junk}) {
        try {
            LoadPackage(path);
            FAIL() << qPrintable(path);
        } catch (const EPackageError &e) {
            EXPECT_TRUE(e.Message().contains(path)) << qPrintable(e.Message());
            // The reason is on the second line; value(1) gives an empty string when there is none.
            EXPECT_GT(e.Message().split('\n').value(1).size(), 0) << "no reason given";
        }
    }
}

TEST(Packages, ARegistrationClashFailsTheLoadAndLeavesNothing)
{
    // Taking the name from the main program first makes the package's own registration fail.
    RegisterClass<TClash>();
    try {
        LoadPackage(testPackage());
        FAIL();
    } catch (const EPackageError &e) {
        EXPECT_TRUE(e.Message().contains("A class named TTestPkgFirst already exists")) << qPrintable(e.Message());
    }
    EXPECT_EQ(GetClass("TTestPkgSecond"), nullptr);
    EXPECT_EQ(GetClass("TTestPkgFirst")->Package, MainInstance);
    // Frees the name again, otherwise later loads of the package would clash too.
    UnRegisterClass("TTestPkgFirst");
}
