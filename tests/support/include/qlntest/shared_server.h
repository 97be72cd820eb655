#pragma once

// One reference server for all cases of a suite: started before the first case, stopped
// after the last. A suite derives from SharedServerTest<itself> (each suite its own server)
// and checks s_server in its SetUp; s_error says why it did not start. Only executables that
// link the server fixture (qln_reference_server) include this.

#include "ReferenceServer.h"

#include <QString>

#include <gtest/gtest.h>

namespace qlntest {

template <typename Suite> class SharedServerTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        s_server = new qln::testing::ReferenceServer();
        s_error.clear();
        if (!s_server->start(&s_error)) {
            delete s_server;
            s_server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

protected:
    static inline qln::testing::ReferenceServer *s_server = nullptr;
    static inline QString s_error;
};

} // namespace qlntest
