/*
 * Checks how an address is matched to the connection components of an owner. CheckURL only answers
 * whether one matches, while MakeConnection also calls that component's OnConnect. The components
 * are tried in the order the owner holds them, so creation order decides when an address contains
 * several scripts.
 */
#include "qlnlib/QLNConnection.h"

#include <gtest/gtest.h>

TEST(QLNConnection, FirstMatchingComponentInOwnerOrderHandlesTheAddress)
{
    TComponent owner(nullptr);
    QStringList handled;
    auto *other = new TComponent(&owner);
    Q_UNUSED(other);
    auto *local = new TQLNConnection(&owner);
    local->SetConnectionScript("authorize.php");
    local->OnConnect = [&](TObject *, const QString &url) { handled << "local:" + url; };
    auto *remote = new TQLNConnection(&owner);
    remote->SetConnectionScript("login.php");
    remote->OnConnect = [&](TObject *, const QString &url) { handled << "remote:" + url; };
    // An empty string is contained in any address, so without a special rule this component would
    // also take the addresses meant to match nothing.
    auto *empty = new TQLNConnection(&owner); // an empty script never matches
    empty->OnConnect = [&](TObject *, const QString &url) { handled << "empty:" + url; };

    // The script may occur anywhere in the address, even in the host or the query, and case
    // counts. The first address contains both scripts and goes to local, created first, although
    // login.php comes earlier in the text.
    const struct
    {
        QString url;
        bool matches;
        QString by;
    } cases[] = {
        {"http://h/login.php/authorize.php?x", true, "local"},
        {"http://h/qln/login.php?DB_KEY=d", true, "remote"},
        {"http://authorize.php.example/", true, "local"},
        {"http://h/q?DB_KEY=login.php", true, "remote"},
        {"http://h/qln/LOGIN.PHP", false, ""},
        {"http://h/qln/", false, ""},
        {"", false, ""},
    };
    for (const auto &c : cases) {
        handled.clear();
        EXPECT_EQ(CheckURL(&owner, c.url), c.matches) << c.url.toStdString();
        // The check alone must not start a connection, so no handler may have run yet.
        EXPECT_TRUE(handled.isEmpty());
        EXPECT_EQ(MakeConnection(&owner, c.url), c.matches);
        if (c.matches)
            EXPECT_EQ(handled, QStringList{c.by + ":" + c.url});
        else
            EXPECT_TRUE(handled.isEmpty());
    }
}

TEST(QLNConnection, OwnersWithoutHandlersOrConnections)
{
    TComponent bare(nullptr);
    new TComponent(&bare);
    EXPECT_FALSE(CheckURL(&bare, "http://h/login.php"));
    EXPECT_FALSE(MakeConnection(&bare, "http://h/login.php"));

    TComponent owner(nullptr);
    auto *c = new TQLNConnection(&owner);
    c->SetConnectionScript("login.php");
    EXPECT_TRUE(MakeConnection(&owner, "http://h/login.php")); // no OnConnect: still true
}

TEST(QLNConnection, HandlerErrorsPassOnUnchanged)
{
    TComponent owner(nullptr);
    auto *c = new TQLNConnection(&owner);
    c->SetConnectionScript("login.php");
    // EAbort conventionally ends an operation silently, so it must arrive as that type and not
    // wrapped in another error.
    c->OnConnect = [](TObject *, const QString &) { throw EAbort("stop"); };
    EXPECT_THROW(MakeConnection(&owner, "http://h/login.php"), EAbort);
}
