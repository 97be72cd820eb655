#include "qlntest/main.h"

#include "qlnplatform/Forms.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace qlntest {

namespace {

std::vector<StartupFunction> &startupSteps()
{
    static std::vector<StartupFunction> steps;
    return steps;
}

// Points the variable at a fresh folder, except in a child run by a test
// (qlntest/child_process.h), which works on its parent's.
void useOwnFolder(const char *variable, const QTemporaryDir &dir)
{
    const bool child = !qEnvironmentVariableIsEmpty("QLN_TEST_CHILD");
    if (!child || qEnvironmentVariableIsEmpty(variable))
        qputenv(variable, QFile::encodeName(dir.path()));
}

} // namespace

StartupStep::StartupStep(StartupFunction step)
{
    startupSteps().push_back(step);
}

} // namespace qlntest

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never the user's own settings or data: every test process gets folders of its own.
    QTemporaryDir registryDir;
    QTemporaryDir dataDir;
    qlntest::useOwnFolder("QLN_REGISTRY_DIR", registryDir);
    qlntest::useOwnFolder("QLN_DATA_DIR", dataDir);
    TApplication app(argc, argv);
    for (qlntest::StartupFunction step : qlntest::startupSteps())
        step();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
