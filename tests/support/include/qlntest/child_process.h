#pragma once

// One test of this executable run in a child process, for cases that need an environment
// from the process start (QLN_REGISTRY_READONLY=1) or that must not take the test process
// down when they fail hard. The child shares the parent's registry folder; the test body
// it runs starts with QLN_SKIP_UNLESS_CHILD().

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#define QLN_SKIP_UNLESS_CHILD()                                                                    \
    do {                                                                                           \
        if (qEnvironmentVariableIsEmpty("QLN_TEST_CHILD"))                                         \
            GTEST_SKIP() << "runs as a child of another test";                                     \
    } while (false)

namespace childtest {

struct Result
{
    bool exitedNormally = false;
    int exitCode = -1;
    QString output;
    bool passed() const { return exitedNormally && exitCode == 0; }
};

// Runs "Suite.Name" with the extra environment ("NAME=value" entries).
inline Result run(const QString &test, const QStringList &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QLN_TEST_CHILD"), QStringLiteral("1"));
    for (const QString &entry : environment) {
        const qsizetype eq = entry.indexOf(u'=');
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    Result r;
    if (!p.waitForStarted(30000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("the child did not finish: ") + p.errorString();
        return r;
    }
    r.exitedNormally = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

} // namespace childtest
