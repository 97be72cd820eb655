#include "net_test_server.h"

#include <qlnplatform/IdHTTP.h>
#include <qlnplatform/Streams.h>
#include <qlnplatform/soap/SOAPHTTPClient.h>

#include <qlntest/child_process.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Whether libcurl is mapped into this process, as the dynamic linker sees it.
bool curlMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/libcurl");
}

} // namespace

// Start-up pays for libcurl and its thirty-odd libraries only when the first transfer runs:
// making the components opens nothing.
TEST(CurlLibrary, OpenedByTheFirstTransferNotByMakingComponents)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "reads the process map of Linux";
#endif
    const childtest::Result r =
        childtest::run(QStringLiteral("CurlLibrary.OpenedByTheFirstTransferChild"), {});
    EXPECT_TRUE(r.passed()) << r.output.toStdString();
}

TEST(CurlLibrary, OpenedByTheFirstTransferChild)
{
    QLN_SKIP_UNLESS_CHILD();
    ASSERT_FALSE(curlMapped()) << "libcurl is loaded at process start";
    {
        TIdHTTP http;
        THTTPRIO rio;
        http.Disconnect();
        EXPECT_FALSE(curlMapped()) << "making or disconnecting a component opened libcurl";
    }
    nettest::Server server([](const nettest::Request &) { return nettest::ok("body"); });
    TIdHTTP http;
    TMemoryStream stream;
    http.Get(server.url(QStringLiteral("/x")), stream);
    EXPECT_EQ(http.ResponseCode(), 200);
    EXPECT_TRUE(curlMapped());
}
