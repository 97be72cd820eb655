#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The program reaches its login screen without the libraries only later work needs: the
// browser engine (opened with the first page) and libcurl (opened with the first transfer).
// Each would cost more start-up time than everything else the screen needs.
TEST(Startup, TheLoginScreenLoadsNeitherTheBrowserEngineNorLibcurl)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "the program lists its libraries from the process map of Linux";
#endif
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QLN_STARTUP_PROBE"), QStringLiteral("libraries"));
    env.insert(QStringLiteral("QLN_REGISTRY_DIR"), dir.filePath(QStringLiteral("settings")));
    env.insert(QStringLiteral("QLN_DATA_DIR"), dir.filePath(QStringLiteral("data")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QLN_BINARY_DIR "/bin/qlnwin"), {});
    ASSERT_TRUE(program.waitForFinished(60000)) << program.errorString().toStdString();
    const QList<QByteArray> lines = program.readAllStandardOutput().split('\n');
    ASSERT_TRUE(lines.value(0).startsWith("exposed ")) << "the login screen did not show";

    QList<QByteArray> libraries;
    for (const QByteArray &line : lines)
        if (line.startsWith("library "))
            libraries << line.mid(8);
    const auto loaded = [&](const char *name) {
        for (const QByteArray &library : libraries)
            if (library.contains(name))
                return true;
        return false;
    };
    ASSERT_TRUE(loaded("/libQt6Widgets.so")) << "the list of libraries is not read";
    EXPECT_FALSE(loaded("/libQt6WebEngine")) << "the browser engine is loaded at start-up";
    EXPECT_FALSE(loaded("/libcurl")) << "libcurl is loaded at start-up";
}
