#include "qlnplatform/Forms.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never the user's own settings: every test process gets a registry of its own; a
    // child run by a test (child_process.h) works on its parent's.
    QTemporaryDir registryDir;
    if (qEnvironmentVariableIsEmpty("QLN_TEST_CHILD") || qEnvironmentVariableIsEmpty("QLN_REGISTRY_DIR"))
        qputenv("QLN_REGISTRY_DIR", registryDir.path().toLocal8Bit());
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
