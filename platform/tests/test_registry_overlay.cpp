// HKEY_LOCAL_MACHINE for a user who cannot write the machine hive: writes land in the user's
// overlay, reads see the overlay over the machine's keys, and what only the machine hive
// holds cannot be deleted.
#include "qlnplatform/Registry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Has no leading backslash, so it works as a first path on a fresh TRegistry. Once a key is open,
// the tests put a backslash in front to start again from the root of the hive instead of going
// below the open key.
const QString kHosts = QStringLiteral("Software\\Quillon\\QLN Windows Client\\Hosts");
// QLN_BINARY_DIR is joined to the text by the preprocessor, so the build has to define it as a
// quoted string literal.
const QString kWriter = QStringLiteral(QLN_BINARY_DIR "/bin/registry_writer");

// A file that cannot be opened gives an empty array, the same as an empty file. Tests that care
// about the difference check QFile::exists() as well.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The machine store's bytes with its write-ahead log: a write through SQLite changes one.
QByteArray storeBytes(const QString &path)
{
    // The separator keeps the two parts apart: "AB" with no log gives "AB|", while "A" with a log
    // of "B" gives "A|B". The main file alone would not do, since SQLite can leave committed
    // changes in the log until a checkpoint.
    return fileBytes(path) + "|" + fileBytes(path + QStringLiteral("-wal"));
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and the same
// seeded machine hive. The environment variables belong to the whole process and have to be set
// and cleared by hand.
class RegistryOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs against
        // a folder that was not created.
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QLN_REGISTRY_DIR", QFile::encodeName(m_dir.path()));
        // The seeding below must reach the machine hive itself. A value inherited from the
        // caller's environment would divert or refuse those writes.
        qunsetenv("QLN_REGISTRY_READONLY");
        // What an installer leaves: two records in the machine hive.
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kHosts + QStringLiteral("\\Host0"), true));
        reg.WriteString(QStringLiteral("HostName"), QStringLiteral("Main"));
        reg.WriteString(QStringLiteral("URL"), QStringLiteral("main.example/qln"));
        // Host0 is still open here. Without the leading backslash the path would be taken below
        // it.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host2"), true));
        // The gap at Host1 is used by the tests: a user's Host1 has to show up between the two
        // machine records.
        reg.WriteString(QStringLiteral("HostName"), QStringLiteral("Backup"));
    }
    // Runs after a failed ASSERT in the body too, so a restricted mode does not leak into the next
    // test of the process.
    void TearDown() override { qunsetenv("QLN_REGISTRY_READONLY"); }

    // These two names must match the files the registry makes. storeBytes() of a missing file is
    // just "|", so with a wrong name the before and after comparisons would pass without checking
    // anything.
    QString machineFile() const { return m_dir.filePath(QStringLiteral("machine.sqlite3")); }
    QString overlayFile() const
    {
        return m_dir.filePath(QStringLiteral("machine-overlay.sqlite3"));
    }

    // Hands back the address of the caller's own object, so that selecting the root and opening a
    // key fit in one expression. Nothing is allocated and the caller must not delete it.
    static TRegistry *machine(TRegistry &reg)
    {
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        return &reg;
    }

    // Removes the folder and its stores when the fixture is destroyed, which is after the
    // TRegistry objects local to the test body are gone.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RegistryOverlay, UserWritesGoToTheOverlayAndReadsSeeBoth)
{
    // This value restricts the machine hive alone, which lets a test run by any account, root
    // included, behave like a user without rights to it.
    qputenv("QLN_REGISTRY_READONLY", "machine");
    // Taken after seeding and before the first restricted write, as the reference for both later
    // comparisons.
    const QByteArray before = storeBytes(machineFile());
    TRegistry reg;
    machine(reg);

    // Reading makes no overlay.
    ASSERT_TRUE(reg.OpenKey(kHosts, false));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Host0", "Host2"}));
    EXPECT_FALSE(QFile::exists(overlayFile()));

    // A new record, an edit of a machine record, an extra value.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Host1"), true));
    reg.WriteString(QStringLiteral("HostName"), QStringLiteral("Mine"));
    // Spelled in lower case on purpose: it has to find the machine's Host0 and not add a second
    // key, which the list of names below confirms.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\host0"), true));
    reg.WriteString(QStringLiteral("URL"), QStringLiteral("changed.example"));
    reg.WriteInteger(QStringLiteral("Extra"), 7);
    EXPECT_EQ(storeBytes(machineFile()), before);
    ASSERT_TRUE(QFile::exists(overlayFile()));
    // The overlay holds a user's own settings, so none of these four bits may be set. A file with
    // mode 0600 passes; 0644 fails because the group and others could read it.
    EXPECT_FALSE(QFile::permissions(overlayFile()) &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

    // A second object reads the result, so the checks depend on what was stored and not on state
    // kept in the writing object.
    TRegistry view;
    machine(view);
    ASSERT_TRUE(view.OpenKeyReadOnly(kHosts));
    // Host0 is now in both stores but is listed once, Host1 comes from the overlay and Host2 from
    // the machine hive.
    EXPECT_EQ(view.GetKeyNames(), (QStringList{"Host0", "Host1", "Host2"}));
    EXPECT_TRUE(view.HasSubKeys());
    ASSERT_TRUE(view.OpenKeyReadOnly(QStringLiteral("Host0")));
    // The user wrote only URL and Extra under Host0. HostName still shows through, so the merge
    // works value by value and an overlay key does not hide the machine key of the same name.
    EXPECT_EQ(view.ReadString(QStringLiteral("HostName")), QStringLiteral("Main"));
    EXPECT_EQ(view.ReadString(QStringLiteral("URL")), QStringLiteral("changed.example"));
    EXPECT_EQ(view.ReadInteger(QStringLiteral("Extra")), 7);
    // The machine's values in their order, then the user's own.
    EXPECT_EQ(view.GetValueNames(), (QStringList{"HostName", "URL", "Extra"}));
    EXPECT_TRUE(view.KeyExists(QStringLiteral("\\") + kHosts + QStringLiteral("\\HOST1")));

    // The user's own record and value go; the machine's stay, with a message.
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("Extra")));
    // HostName exists only in the machine hive, so there is nothing of the user's to remove. The
    // refusal is a false result with the reason in LastErrorMsg(), not an exception.
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("HostName")));
    EXPECT_NE(reg.LastErrorMsg().indexOf(QStringLiteral("administrator")), -1)
        << reg.LastErrorMsg().toStdString();
    EXPECT_EQ(reg.ReadString(QStringLiteral("HostName")), QStringLiteral("Main"));
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host1")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host2")));
    EXPECT_NE(reg.LastErrorMsg().indexOf(QStringLiteral("only an administrator")), -1)
        << reg.LastErrorMsg().toStdString();
    EXPECT_NE(reg.LastErrorMsg().indexOf(machineFile()), -1) << reg.LastErrorMsg().toStdString();
    // The user has entries below this key, but the machine hive holds it too, so deleting the
    // whole tree is refused and both machine records must still be listed afterwards.
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\") + kHosts));
    ASSERT_TRUE(view.OpenKeyReadOnly(QStringLiteral("\\") + kHosts));
    EXPECT_EQ(view.GetKeyNames(), (QStringList{"Host0", "Host2"}));
    EXPECT_EQ(storeBytes(machineFile()), before);

    // The current user's hive is not involved at all.
    TRegistry user;
    // No root was selected on this object, so it looks in the current user's hive, TRegistry's
    // default.
    EXPECT_FALSE(user.KeyExists(kHosts));
}

TEST_F(RegistryOverlay, WhoCanWriteTheMachineHiveWritesItAndIsNotHiddenByAnOverlay)
{
    qputenv("QLN_REGISTRY_READONLY", "machine");
    {
        // This leaves an older user value for URL in the overlay, which the administrator's write
        // below has to get past.
        TRegistry reg;
        ASSERT_TRUE(machine(reg)->OpenKey(kHosts + QStringLiteral("\\Host0"), true));
        reg.WriteString(QStringLiteral("URL"), QStringLiteral("from the overlay"));
    }
    qunsetenv("QLN_REGISTRY_READONLY");
    TRegistry reg;
    ASSERT_TRUE(machine(reg)->OpenKey(kHosts + QStringLiteral("\\Host0"), true));
    reg.WriteString(QStringLiteral("URL"), QStringLiteral("by the administrator"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host5"), true));
    reg.WriteString(QStringLiteral("HostName"), QStringLiteral("New"));

    // Seen so by both, and the new key is in the machine hive: deleting it needs no rights.
    qputenv("QLN_REGISTRY_READONLY", "machine");
    TRegistry view;
    ASSERT_TRUE(machine(view)->OpenKeyReadOnly(kHosts + QStringLiteral("\\Host0")));
    // The overlay was given its own URL earlier, yet the later machine value is the one a
    // restricted user must see.
    EXPECT_EQ(view.ReadString(QStringLiteral("URL")), QStringLiteral("by the administrator"));
    EXPECT_FALSE(view.DeleteKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host5")));
    // The same object was refused a line earlier and succeeds now, so the mode has to be looked up
    // at the time of the deletion and not remembered from when the object was made or opened.
    qunsetenv("QLN_REGISTRY_READONLY");
    EXPECT_TRUE(view.DeleteKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host5")));
    EXPECT_TRUE(view.DeleteKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host2")));
    ASSERT_TRUE(view.OpenKeyReadOnly(QStringLiteral("\\") + kHosts));
    EXPECT_EQ(view.GetKeyNames(), QStringList{"Host0"});
}

TEST_F(RegistryOverlay, EveryHiveReadOnlyRefusesMachineWritesAndStillReads)
{
    // Puts a record in the overlay first, so that the stricter mode has user data to show and to
    // protect.
    qputenv("QLN_REGISTRY_READONLY", "machine");
    {
        TRegistry reg;
        ASSERT_TRUE(machine(reg)->OpenKey(kHosts + QStringLiteral("\\Host1"), true));
        reg.WriteString(QStringLiteral("HostName"), QStringLiteral("Mine"));
    }
    // Unlike "machine", this value closes the overlay as well, so no write has anywhere to go.
    qputenv("QLN_REGISTRY_READONLY", "1");
    const QByteArray machineBefore = storeBytes(machineFile());
    const QByteArray overlayBefore = storeBytes(overlayFile());
    TRegistry reg;
    ASSERT_TRUE(machine(reg)->OpenKeyReadOnly(kHosts));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Host0", "Host1", "Host2"}));
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Host3"), true));
    EXPECT_NE(reg.LastErrorMsg().indexOf(QStringLiteral("read-only")), -1)
        << reg.LastErrorMsg().toStdString();
    // Opening an existing key without asking to create it still works; the refusal comes with the
    // write. OpenKey() and DeleteKey() report failure by returning false, while WriteString()
    // throws.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host1"), false));
    EXPECT_THROW(reg.WriteString(QStringLiteral("URL"), QStringLiteral("x")), ERegistryException);
    // Host1 is the user's own record and could be deleted under "machine". Here even that is
    // refused.
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\") + kHosts + QStringLiteral("\\Host1")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("HostName")), QStringLiteral("Mine"));
    EXPECT_EQ(storeBytes(machineFile()), machineBefore);
    EXPECT_EQ(storeBytes(overlayFile()), overlayBefore);
}

TEST_F(RegistryOverlay, UnprivilegedUserAddsEditsAndDeletesOwnRecords)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX users only";
#else
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    // Changing the owner of a folder and starting a process under another user id both need root.
    // Elsewhere the test is skipped, not failed.
    if (::geteuid() != 0 || !QFile::exists(setpriv))
        GTEST_SKIP() << "needs root and setpriv";
    // The machine store as an installer leaves it, owned by root and readable by all, in a
    // settings folder of the user's own (where the user's hive and overlay go).
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(machineFile()).constData(), &db), SQLITE_OK);
        // Only the main database file is copied below. The checkpoint moves what is still in the
        // write-ahead log into it and empties the log; otherwise the seeded records could be
        // missing from the copy.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const QString home = m_dir.filePath(QStringLiteral("nobody"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString machineCopy = home + QStringLiteral("/machine.sqlite3");
    ASSERT_TRUE(QFile::copy(machineFile(), machineCopy));
    ASSERT_TRUE(QFile::setPermissions(machineCopy, QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ReadGroup | QFile::ReadOther));
    // QTemporaryDir makes its folder accessible to the owner alone. The execute bit for others
    // lets user 65534 pass through to its own folder without being able to list this one.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther);
    // Only the folder changes hands. The user can create a hive and an overlay in it, while the
    // machine store stays owned by root and is read-only for that user.
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    const QByteArray before = fileBytes(machineCopy);

    // Runs the writer in a child process, because the change of user must not affect the test
    // itself. The process is returned by pointer since a QProcess can be neither copied nor moved.
    auto asNobody = [&](const QStringList &args) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QLN_REGISTRY_DIR"), home);
        // With the variable gone, the real file permissions decide what may be written, which the
        // other tests only simulate.
        env.remove(QStringLiteral("QLN_REGISTRY_READONLY"));
        p->setProcessEnvironment(env);
        p->start(setpriv, QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                      kWriter, "--machine"} +
                              args);
        p->waitForFinished(60000);
        return p;
    };
    // A trial run without a command: exit code 1 is taken as proof that the writer started. Any
    // other code, for instance because the build folder is closed to this user, skips the test.
    if (asNobody({})->exitCode() != 1)
        GTEST_SKIP() << "the writer cannot run as nobody here";
    // Joins standard output and then standard error, so a refusal message is found whichever
    // stream it uses, and trims the final line break so that results compare with plain text.
    auto run = [&](const QStringList &args) {
        auto p = asNobody(args);
        return std::make_pair(p->exitCode(), QString::fromUtf8(p->readAllStandardOutput() +
                                                               p->readAllStandardError())
                                                 .trimmed());
    };
    const QString host1 = kHosts + QStringLiteral("\\Host1");
    const QString host0 = kHosts + QStringLiteral("\\Host0");
    EXPECT_EQ(run({"read", host0, "HostName"}), std::make_pair(0, QStringLiteral("Main")));
    // The later read of "v1" relies on this call having made a value of that name from the prefix
    // "v".
    EXPECT_EQ(run({"write", host1, "v", "2"}).first, 0);
    EXPECT_EQ(run({"write", host0, "v", "1"}).first, 0); // an edit of a machine record
    EXPECT_EQ(run({"keys", kHosts}),
              std::make_pair(0, QStringLiteral("Host0\nHost1\nHost2")));
    EXPECT_EQ(run({"read", host1, "v1"}).first, 0);
    EXPECT_EQ(run({"delete", host1}).first, 0);
    const auto refused = run({"delete", host0});
    // A refusal has its own exit code, distinct from the 1 of the trial run above.
    EXPECT_EQ(refused.first, 2);
    EXPECT_NE(refused.second.indexOf(QStringLiteral("only an administrator")), -1)
        << refused.second.toStdString();
    EXPECT_EQ(run({"keys", kHosts}), std::make_pair(0, QStringLiteral("Host0\nHost2")));
    EXPECT_EQ(fileBytes(machineCopy), before);
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/machine-overlay.sqlite3")));
#endif
}
