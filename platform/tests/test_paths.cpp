/*
 * Checks how a relative path is confined below a base folder and how the per-user data folder is
 * chosen from environment variables.
 */
#include "qlnplatform/Paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Paths, ConfinedPathResolvesBelowTheBase)
{
    struct Case
    {
        const char *relative;
        const char *expected; // empty: refused
    };
    // Backslashes count as separators, and inner ".." steps are resolved: "Plugins//x/../DEMO.bpl"
    // ends at Plugins/DEMO.bpl. Refused are paths that climb out, absolute, share and drive paths,
    // and those that resolve to the base itself, such as "Plugins/..".
    const Case cases[] = {
        {"Plugins\\DEMO\\DEMO.bpl", "/data/Plugins/DEMO/DEMO.bpl"},
        {"Plugins/DEMO/DEMO.eng", "/data/Plugins/DEMO/DEMO.eng"},
        {"./localization.eng", "/data/localization.eng"},
        {"Plugins//x/../DEMO.bpl", "/data/Plugins/DEMO.bpl"},
        {"Файлы\\отчёт.txt", "/data/Файлы/отчёт.txt"},
        {"..\\evil.bpl", ""},
        {"Plugins/../../evil.bpl", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share\\x", ""},
        {"C:\\Windows\\x.dll", ""},
        {"c:x.dll", ""},
        {"", ""},
        {"  ", ""},
        {"Plugins/..", ""},
        {".", ""},
    };
    for (const Case &c : cases) {
        QString error;
        const QString got = platform::confinedPath("/data/", QString::fromUtf8(c.relative), &error);
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.relative;
        // An error is set exactly when the result is empty, and it quotes the input as given.
        EXPECT_EQ(error.isEmpty(), !got.isEmpty()) << c.relative;
        if (got.isEmpty()) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.relative))) << qPrintable(error);
        }
    }
}

TEST(Paths, UserDataDirFollowsTheEnvironment)
{
    QTemporaryDir dir;
    // Saved so the process gets its environment back; a null array means unset, which differs from
    // set but empty.
    const QByteArray old = qgetenv("QLN_DATA_DIR");
    qputenv("QLN_DATA_DIR", QFile::encodeName(dir.path() + "/sub/"));
    EXPECT_EQ(platform::userDataDir(), QDir::cleanPath(dir.path() + "/sub"));
    qunsetenv("QLN_DATA_DIR");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    EXPECT_EQ(platform::userDataDir(), dir.path() + "/quillon");
    if (oldXdg.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldXdg);
    if (!old.isNull())
        qputenv("QLN_DATA_DIR", old);
}
