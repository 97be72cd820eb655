#include "qlnwin/registration.h"

#include "qlnplatform/Forms.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never the user's own settings: every test process gets a registry of its own.
    QTemporaryDir registryDir;
    qputenv("QLN_REGISTRY_DIR", registryDir.path().toLocal8Bit());
    QTemporaryDir dataDir;
    qputenv("QLN_DATA_DIR", dataDir.path().toLocal8Bit());
    TApplication app(argc, argv);
    shell::registerShellClasses();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
