/*
 * Tests a registry emulation that keeps each hive in a SQLite file, covering value types, key
 * paths, access rights, damaged files and concurrent use. The fixture makes a temporary folder per
 * test and points QLN_REGISTRY_DIR at it, so the registry objects, threads and helper processes of
 * a test meet in the same files. A test opens a key and then works on values through it, often
 * checking the outcome through a second object, a child process or the raw file. Failures come
 * either as a false result or as an ERegistryException, and the tests pin down which one a call
 * uses.
 */
#include "qlnplatform/Registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <climits>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <functional>
#include <memory>
#include <thread>

namespace {

// Helper program, started as "write key prefix count" or "read key name"; it reports through its
// exit code and its output streams.
const QString kWriter = QStringLiteral(QLN_BINARY_DIR "/bin/registry_writer");
const QString kKey = QStringLiteral("Software\\Quillon\\QLN Windows Client");

// payload("p", 2) gives "p:2:" followed by 300 x's, so a truncated or mixed-up value fails the
// comparison. The format has to change together with the writer's.
QString payload(const QString &prefix, int i)
{
    // Same text the writer process stores.
    return QStringLiteral("%1:%2:%3").arg(prefix).arg(i).arg(QString(300, QLatin1Char('x')));
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison says
// something only when the file is known to have content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns "ok" when SQLite finds no damage, otherwise the first row of its report, SQLite's error
// text, or "cannot open". The connection is read-only, so the check cannot create a missing file.
std::string integrityCheck(const QString &path)
{
    sqlite3 *db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        else
            result = sqlite3_errmsg(db);
        // The text was copied into result above, since the column pointer dies with the statement.
        // Finalizing has to come first because sqlite3_close refuses a connection that still has
        // statements.
        sqlite3_finalize(st);
    }
    // Also runs after a failed open, where SQLite usually still hands out a handle to release;
    // closing a null one does nothing.
    sqlite3_close(db);
    return result;
}

// Runs f and returns the text of the registry exception it raises. The fixed text for a normal
// return makes a comparison fail readably, and other exception types pass through to the test
// framework.
template <class F> std::string messageOf(F f)
{
    try {
        f();
    } catch (const ERegistryException &e) {
        return e.Message().toStdString();
    }
    return "(no exception)";
}

// Gives each test an empty registry of its own through the environment, which both this process
// and its children read.
class Registry : public ::testing::Test
{
protected:
    // Clears the read-only switch as well, in case the surrounding environment has it set.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QLN_REGISTRY_DIR", QFile::encodeName(m_dir.path()));
        qunsetenv("QLN_REGISTRY_READONLY");
    }
    // Undoes the switch for tests that force read-only mode. QLN_REGISTRY_DIR may stay behind,
    // because the next SetUp overwrites it.
    void TearDown() override { qunsetenv("QLN_REGISTRY_READONLY"); }

    QString userFile() const { return m_dir.filePath(QStringLiteral("user.sqlite3")); }

    // Starts the helper on this test's folder and returns without waiting, so the caller has to
    // wait before it looks at the exit code. The caller owns the process, and destroying the
    // object kills a process that is still running.
    std::unique_ptr<QProcess> startWriter(const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QLN_REGISTRY_DIR"), m_dir.path());
        // Has to be set before start, which is when the child receives its environment.
        p->setProcessEnvironment(env);
        p->start(kWriter, args);
        return p;
    }

    // Removed with its files when the fixture is destroyed, so nothing carries over between tests.
    QTemporaryDir m_dir;
};

// One row of the type test: how to write a value, the type and size it must report, and how to
// read it back. The label doubles as the value name, so labels have to differ.
struct TypeCase
{
    const char *label;
    std::function<void(TRegistry &, const QString &)> write;
    TRegDataType type;
    // Size in bytes as reported for the stored data. Text counts its UTF-8 bytes plus a
    // terminator: "Хост 1" is 4 * 2 + 2 = 10 bytes and reports 11, and an empty string reports 1.
    int size;
    std::function<void(TRegistry &, const QString &)> check;
};

} // namespace

TEST_F(Registry, ValuesKeepTheirTypeSizeAndContent)
{
    // The length is given because the first byte is zero; taken as a C string the blob would be
    // empty.
    const QByteArray blob("\x00\x01\xff\x7f", 4);
    const std::vector<TypeCase> cases = {
        {"string",
         [](TRegistry &r, const QString &n) { r.WriteString(n, QStringLiteral("Хост 1")); },
         rdString, int(QStringLiteral("Хост 1").toUtf8().size()) + 1,
         [](TRegistry &r, const QString &n) {
             EXPECT_EQ(r.ReadString(n), QStringLiteral("Хост 1"));
         }},
        {"empty string", [](TRegistry &r, const QString &n) { r.WriteString(n, QString()); },
         rdString, 1,
         [](TRegistry &r, const QString &n) { EXPECT_EQ(r.ReadString(n), QString()); }},
        {"expand string",
         [](TRegistry &r, const QString &n) { r.WriteExpandString(n, QStringLiteral("%HOME%/x")); },
         rdExpandString, 9,
         [](TRegistry &r, const QString &n) {
             EXPECT_EQ(r.ReadString(n), QStringLiteral("%HOME%/x"));
         }},
        {"integer max", [](TRegistry &r, const QString &n) { r.WriteInteger(n, INT_MAX); },
         rdInteger, 4,
         [](TRegistry &r, const QString &n) { EXPECT_EQ(r.ReadInteger(n), INT_MAX); }},
        {"integer min", [](TRegistry &r, const QString &n) { r.WriteInteger(n, INT_MIN); },
         rdInteger, 4,
         [](TRegistry &r, const QString &n) { EXPECT_EQ(r.ReadInteger(n), INT_MIN); }},
        {"bool", [](TRegistry &r, const QString &n) { r.WriteBool(n, true); }, rdInteger, 4,
         [](TRegistry &r, const QString &n) {
             // A bool has no type of its own: it is stored as the integer 1, hence rdInteger and 4
             // bytes in this row.
             EXPECT_TRUE(r.ReadBool(n));
             EXPECT_EQ(r.ReadInteger(n), 1);
         }},
        {"float", [](TRegistry &r, const QString &n) { r.WriteFloat(n, -1.25e-7); }, rdBinary, 8,
         [](TRegistry &r, const QString &n) { EXPECT_EQ(r.ReadFloat(n), -1.25e-7); }},
        {"binary", [&](TRegistry &r, const QString &n) { r.WriteBinaryData(n, blob); }, rdBinary, 4,
         [&](TRegistry &r, const QString &n) {
             EXPECT_EQ(r.ReadBinaryData(n), blob);
             // With room to spare the call returns the number of bytes copied, 4 of 8 here. A
             // buffer that is too small raises instead of receiving a truncated value.
             char buf[8] = {};
             EXPECT_EQ(r.ReadBinaryData(n, buf, sizeof buf), 4);
             EXPECT_EQ(QByteArray(buf, 4), blob);
             EXPECT_THROW(r.ReadBinaryData(n, buf, 3), ERegistryException); // does not fit
         }},
        {"empty binary", [](TRegistry &r, const QString &n) { r.WriteBinaryData(n, nullptr, 0); },
         rdBinary, 0,
         [](TRegistry &r, const QString &n) { EXPECT_TRUE(r.ReadBinaryData(n).isEmpty()); }},
    };
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        for (const TypeCase &c : cases)
            c.write(reg, QString::fromLatin1(c.label));
        reg.WriteString(QString(), QStringLiteral("default")); // the key's unnamed value
    }
    TRegistry reg; // a fresh object reads what the first one wrote
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QString name = QString::fromLatin1(c.label);
        EXPECT_TRUE(reg.ValueExists(name));
        EXPECT_EQ(reg.GetDataType(name), c.type);
        EXPECT_EQ(reg.GetDataSize(name), c.size);
        // Fills type and size in one call and has to agree with the two separate getters above.
        TRegDataInfo info;
        ASSERT_TRUE(reg.GetDataInfo(name, info));
        EXPECT_EQ(info.RegData, c.type);
        EXPECT_EQ(info.DataSize, c.size);
        c.check(reg, name);
    }
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));
}

// Reads do not convert between types: the text "12" is not accepted as a number, nor the integer
// 12 as text. The one leniency is that an expandable string reads as a plain string.
TEST_F(Registry, ReadingAsAnotherTypeRaises)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(QStringLiteral("s"), QStringLiteral("12"));
    reg.WriteExpandString(QStringLiteral("e"), QStringLiteral("12"));
    reg.WriteInteger(QStringLiteral("i"), 12);
    // These are the four bytes of a little-endian 12, so a reader that looked only at the size
    // would accept them as an integer. The length is explicit because of the embedded zeros.
    reg.WriteBinaryData(QStringLiteral("b4"), QByteArray("\x0c\0\0\0", 4));
    // Eight bytes of binary is the form WriteFloat stores, so this value is tried as a bool only,
    // while the four-byte one has to fail as a float too.
    reg.WriteBinaryData(QStringLiteral("b8"), QByteArray(8, '\0'));

    using Read = std::function<void(TRegistry &, const QString &)>;
    const Read readString = [](TRegistry &r, const QString &n) { r.ReadString(n); };
    const Read readInteger = [](TRegistry &r, const QString &n) { r.ReadInteger(n); };
    const Read readBool = [](TRegistry &r, const QString &n) { r.ReadBool(n); };
    const Read readFloat = [](TRegistry &r, const QString &n) { r.ReadFloat(n); };
    const Read readBinary = [](TRegistry &r, const QString &n) { r.ReadBinaryData(n); };
    const struct
    {
        const char *value;
        const char *reader;
        Read read;
    } wrong[] = {
        {"s", "integer", readInteger},  {"s", "bool", readBool},
        {"s", "float", readFloat},      {"s", "binary", readBinary},
        {"e", "integer", readInteger},  {"i", "string", readString},
        {"i", "float", readFloat},      {"i", "binary", readBinary},
        {"b4", "integer", readInteger}, {"b4", "string", readString},
        {"b4", "float", readFloat},     {"b8", "bool", readBool},
    };
    for (const auto &w : wrong) {
        SCOPED_TRACE(std::string(w.value) + " as " + w.reader);
        const QString name = QString::fromLatin1(w.value);
        // The message names the value but not the requested type, so the same text is expected for
        // each reader.
        EXPECT_EQ(messageOf([&] { w.read(reg, name); }),
                  "Invalid data type for '" + std::string(w.value) + "'");
        EXPECT_TRUE(reg.ValueExists(name)); // the value is untouched
    }
    EXPECT_EQ(reg.ReadString(QStringLiteral("e")), QStringLiteral("12")); // expand reads as text
}

// Missing text and binary values read as empty, while integers, bools and floats raise. Code that
// reads numbers therefore has to check ValueExists first or handle the exception.
TEST_F(Registry, MissingValuesFollowTheWrapper)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    const QString name = QStringLiteral("Nothing");
    EXPECT_FALSE(reg.ValueExists(name));
    EXPECT_EQ(reg.GetDataType(name), rdUnknown);
    // -1 tells a missing value from an empty binary one, whose size is 0.
    EXPECT_EQ(reg.GetDataSize(name), -1);
    TRegDataInfo info;
    EXPECT_FALSE(reg.GetDataInfo(name, info));
    EXPECT_EQ(reg.ReadString(name), QString());
    EXPECT_TRUE(reg.ReadBinaryData(name).isEmpty());
    char buf[4];
    EXPECT_EQ(reg.ReadBinaryData(name, buf, sizeof buf), 0);
    EXPECT_EQ(messageOf([&] { reg.ReadInteger(name); }), "Failed to get data for 'Nothing'");
    EXPECT_EQ(messageOf([&] { reg.ReadBool(name); }), "Failed to get data for 'Nothing'");
    EXPECT_EQ(messageOf([&] { reg.ReadFloat(name); }), "Failed to get data for 'Nothing'");
    EXPECT_FALSE(reg.DeleteValue(name));

    reg.WriteInteger(name, 5);
    // Deleting ignores case too: "NOTHING" removes "Nothing".
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("NOTHING")));
    EXPECT_FALSE(reg.ValueExists(name));
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirCase)
{
    TRegistry reg;
    // Cyrillic names are used because case folding has to reach beyond ASCII, and SQLite's
    // built-in NOCASE comparison does not.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quillon\\Ключ"), true));
    reg.WriteString(QStringLiteral("LastHost"), QStringLiteral("a"));
    reg.WriteString(QStringLiteral("LASTHOST"), QStringLiteral("b")); // same value
    reg.WriteInteger(QStringLiteral("Счёт"), 1);
    // The second write replaced the data only: the name keeps the spelling it was created with,
    // "LastHost", and there is still one entry for it.
    EXPECT_EQ(reg.GetValueNames(),
              (QStringList{QStringLiteral("LastHost"), QStringLiteral("Счёт")}));
    EXPECT_EQ(reg.ReadString(QStringLiteral("lasthost")), QStringLiteral("b"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("СЧЁТ")), 1);

    // Re-creating with another case finds the existing keys.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\quillon\\КЛЮЧ"), true));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastHost")), QStringLiteral("b"));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\software\\QUILLON")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\software"), false));
    // Opening the path as "quillon" with creation allowed made no second key and did not rename
    // the first.
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Quillon")});
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Quillon"), false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Ключ")});
}

TEST_F(Registry, KeyNamesComeSortedWithoutRegardToCase)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Order"), true));
    // '_' sorts after the letters once they are upper-cased, as in the Windows registry.
    for (const char *name : {"host2", "_last", "Host10", "b", "A", "host1", "9", "10"})
        ASSERT_TRUE(reg.CreateKey(QString::fromLatin1(name)));
    // Digits compare as characters, not as numbers: "10" comes before "9", and "Host10" before
    // "host2" because '1' is less than '2'. "host1" precedes "Host10" as its prefix.
    EXPECT_EQ(reg.GetKeyNames(),
              (QStringList{"10", "9", "A", "b", "host1", "Host10", "host2", "_last"}));
    EXPECT_TRUE(reg.HasSubKeys());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("A"), false));
    EXPECT_FALSE(reg.HasSubKeys());
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());
    // Values list in the order they were created.
    for (const char *name : {"z", "a", "M"})
        reg.WriteInteger(QString::fromLatin1(name), 0);
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"z", "a", "M"}));
}

// Host10 is there because its name begins with "Host1": removing keys by a bare text prefix would
// take it along with the deleted one.
TEST_F(Registry, DeleteKeyRemovesTheWholeSubtree)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Hosts\\Host1\\Deep\\Deeper"), true));
    reg.WriteString(QStringLiteral("URL"), QStringLiteral("x"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Hosts\\Host1"), false));
    reg.WriteString(QStringLiteral("HostName"), QStringLiteral("one"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Hosts\\Host10"), true));
    reg.WriteString(QStringLiteral("HostName"), QStringLiteral("ten"));
    // With no key open, the relative paths below start at the root.
    reg.CloseKey();

    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("hosts\\HOST1")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Hosts\\Host1")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Hosts\\Host1\\Deep\\Deeper")));
    // Deleting a key that is already gone reports false and does not raise.
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("Hosts\\Host1")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\"))); // the root stays
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Hosts")));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Host10")});

    // A re-created key starts empty: nothing of the old subtree comes back.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Hosts\\Host1"), true));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    EXPECT_FALSE(reg.HasSubKeys());
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Hosts\\Host10"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("HostName")), QStringLiteral("ten"));
}

TEST_F(Registry, PathsAreRelativeToTheOpenKeyUnlessLeadingBackslash)
{
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(reg.CurrentPath(), QString());
    // The trailing separator adds no empty component, as CurrentPath shows on the next line.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quillon\\"), true)); // trailing "\" as stored
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Quillon"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Hosts\\Host1"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Quillon\\Hosts\\Host1"));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Quillon\\Hosts")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Hosts"))); // relative: ...\Host1\Hosts

    // A failed open reports false with a message and leaves the previous key open, so later
    // relative paths still resolve against that one.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Missing"), false));
    EXPECT_FALSE(reg.LastErrorMsg().isEmpty());
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Quillon\\Hosts\\Host1")); // unchanged

    // The leading backslash restarts at the root instead of the open key; CurrentPath reports the
    // result without it.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software"), false));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software"));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Quillon\\Hosts\\Host1")));
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Other")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\Software\\Other")));

    reg.CloseKey(); // relative paths start at the root again
    EXPECT_EQ(reg.CurrentPath(), QString());
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Other")));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    // With no key open, listing gives nothing, but a write has no place to go and raises.
    EXPECT_EQ(messageOf([&] { reg.WriteString(QStringLiteral("x"), QString()); }),
              "Failed to set data for 'x': no key is open");
    // An empty path opened after CloseKey selects the root, and from then on values can be stored
    // there.
    ASSERT_TRUE(reg.OpenKey(QString(), false)); // the root itself
    reg.WriteInteger(QStringLiteral("AtRoot"), 3);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("AtRoot")), 3);
}

TEST_F(Registry, KeyOpenedReadOnlyRefusesWrites)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString(QStringLiteral("LastUID"), QStringLiteral("demo"));
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastUID")), QStringLiteral("demo"));
    // rfind with position 0 returns 0 only if the message starts with the given text, so the
    // reason that follows is left free.
    EXPECT_EQ(messageOf([&] {
                  reg.WriteString(QStringLiteral("LastUID"), QStringLiteral("x"));
              }).rfind("Failed to set data for 'LastUID'", 0),
              0u);
    // A refused delete is reported as false, whereas the refused write above raises.
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("LastUID")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastUID")), QStringLiteral("demo"));

    // The access given to the constructor also limits a plain OpenKey: the key opens, yet writing
    // through it fails.
    TRegistry limited(KEY_READ);
    EXPECT_EQ(limited.Access(), KEY_READ);
    ASSERT_TRUE(limited.OpenKey(kKey, false));
    EXPECT_THROW(limited.WriteInteger(QStringLiteral("n"), 1), ERegistryException);
}

TEST_F(Registry, HivesAreSeparateStores)
{
    // Each hive maps to its own file, which is why the same key path can hold different values
    // under the two roots.
    EXPECT_EQ(platform::registryHiveFile(HKEY_CURRENT_USER), userFile());
    EXPECT_EQ(platform::registryHiveFile(HKEY_LOCAL_MACHINE),
              m_dir.filePath(QStringLiteral("machine.sqlite3")));

    TRegistry user;
    ASSERT_TRUE(user.OpenKey(kKey, true));
    user.WriteString(QStringLiteral("Where"), QStringLiteral("user"));
    TRegistry machine;
    machine.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(machine.RootKey(), HKEY_LOCAL_MACHINE);
    // A hive whose file does not exist reads as an empty store. The file appears only once a key
    // is opened with creation allowed.
    EXPECT_FALSE(machine.KeyExists(kKey));
    EXPECT_FALSE(machine.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(
        QFile::exists(m_dir.filePath(QStringLiteral("machine.sqlite3")))); // reads make no file
    ASSERT_TRUE(machine.OpenKey(kKey, true));
    machine.WriteString(QStringLiteral("Where"), QStringLiteral("machine"));
    EXPECT_EQ(user.ReadString(QStringLiteral("Where")), QStringLiteral("user"));
    // The user's hive is private to the user; the machine hive is readable by everyone.
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_FALSE(QFile::permissions(userFile()) & others);
    EXPECT_TRUE(QFile::permissions(m_dir.filePath(QStringLiteral("machine.sqlite3"))) &
                QFile::ReadOther);

    // Switching the root closes the open key.
    machine.SetRootKey(HKEY_CURRENT_USER);
    // The user hive does hold "Where", but below kKey. With the key closed the lookup no longer
    // reaches it, so code that switches roots has to open its key again.
    EXPECT_EQ(machine.CurrentPath(), QString());
    EXPECT_FALSE(machine.ValueExists(QStringLiteral("Where")));

    // The classes root is the current user's Software\Classes.
    TRegistry classes;
    classes.SetRootKey(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(classes.OpenKey(QStringLiteral(".bpl"), true));
    classes.WriteString(QString(), QStringLiteral("QuillonPackage"));
    // The path is relative to the classes root, so the Software\Classes prefix does not show here
    // although the key really lies below it, as the user object confirms.
    EXPECT_EQ(classes.CurrentPath(), QStringLiteral(".bpl"));
    EXPECT_TRUE(user.KeyExists(QStringLiteral("\\Software\\Classes\\.bpl")));

    TRegistry other;
    other.SetRootKey(HKEY_USERS); // no hive: opens nothing, raises nowhere
    EXPECT_FALSE(other.OpenKey(kKey, true));
    EXPECT_FALSE(other.KeyExists(kKey));
}

TEST_F(Registry, DefaultLocationsFollowXdgAndEtc)
{
    // The fixture's folder would take precedence over the default locations, so it has to go
    // first.
    qunsetenv("QLN_REGISTRY_DIR");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    // Both names are worked out while XDG_CONFIG_HOME is replaced, and the variable is restored
    // before the checks. Only the user hive follows it; the machine hive keeps its fixed folder.
    const QString user = platform::registryHiveFile(HKEY_CURRENT_USER);
    const QString machine = platform::registryHiveFile(HKEY_LOCAL_MACHINE);
    if (oldXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldXdg);
    EXPECT_EQ(user, m_dir.filePath(QStringLiteral("quillon/user.sqlite3")));
    EXPECT_EQ(machine, QStringLiteral("/etc/quillon/machine.sqlite3"));
}

TEST_F(Registry, ValuesPersistAcrossProcesses)
{
    // A value another process wrote is visible to this one's already open hive.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Shared"), true));
    // A count of 3 makes the values p0, p1 and p2, so reading p2 checks the last one.
    auto writer = startWriter({QStringLiteral("write"), QStringLiteral("Shared"),
                               QStringLiteral("p"), QStringLiteral("3")});
    // The exit code is valid only after the process has finished, and reading the value earlier
    // would race with the write.
    ASSERT_TRUE(writer->waitForFinished(60000));
    ASSERT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
    EXPECT_EQ(reg.ReadString(QStringLiteral("p2")), payload(QStringLiteral("p"), 2));

    reg.WriteString(QStringLiteral("FromParent"), QStringLiteral("Привет"));
    // The way back, with key and value name in another case than they were created with. The
    // output is decoded as UTF-8 and trimmed of its line ending.
    auto reader = startWriter(
        {QStringLiteral("read"), QStringLiteral("shared"), QStringLiteral("fromparent")});
    ASSERT_TRUE(reader->waitForFinished(60000));
    ASSERT_EQ(reader->exitCode(), 0) << reader->readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(reader->readAllStandardOutput()).trimmed(),
              QStringLiteral("Привет"));
}

// Eight processes write 500 values each into one key at the same time. A writer that finds the
// file locked has to wait its turn, because an error exit or a lost value fails the test.
TEST_F(Registry, ConcurrentWritersLoseNothing)
{
    constexpr int kProcesses = 8;
    constexpr int kValues = 500;
    std::vector<std::unique_ptr<QProcess>> writers;
    // Each process has its own prefix, w0_ to w7_, so no names collide and the key must end up
    // with exactly 8 * 500 = 4000 values.
    for (int p = 0; p < kProcesses; ++p)
        writers.push_back(startWriter({QStringLiteral("write"), kKey, QStringLiteral("w%1_").arg(p),
                                       QString::number(kValues)}));
    for (auto &w : writers) {
        ASSERT_TRUE(w->waitForFinished(240000));
        // Checked before the exit code, which means nothing after a crash.
        ASSERT_EQ(w->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(w->exitCode(), 0) << w->readAllStandardError().toStdString();
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.GetValueNames().size(), kProcesses * kValues);
    int found = 0;
    for (int p = 0; p < kProcesses; ++p) {
        const QString prefix = QStringLiteral("w%1_").arg(p);
        // Each comparison adds 1 on a match and 0 otherwise. A missing value reads as an empty
        // string and so does not count.
        for (int i = 0; i < kValues; ++i)
            found += reg.ReadString(prefix + QString::number(i)) == payload(prefix, i);
    }
    EXPECT_EQ(found, kProcesses * kValues);
    EXPECT_EQ(integrityCheck(userFile()), "ok");
}

TEST_F(Registry, ThreadsWriteThroughTheirOwnConnections)
{
    constexpr int kThreads = 4;
    constexpr int kValues = 200;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads are starting; failures
        // is shared and therefore atomic.
        threads.emplace_back([t, &failures] {
            // An exception that left the thread function would end the whole process, so it is
            // caught here and only counted.
            try {
                TRegistry reg;
                // OpenKey reports failure by its result; raising it sends both kinds of failure to
                // the same counter.
                if (!reg.OpenKey(kKey, true))
                    throw ERegistryException(reg.LastErrorMsg());
                // The number encodes its origin: thread 3 stores 3007 for i = 7. With i below 200
                // the ranges of two threads cannot overlap, so a value written under the wrong
                // name is noticed.
                for (int i = 0; i < kValues; ++i)
                    reg.WriteInteger(QStringLiteral("t%1_%2").arg(t).arg(i), t * 1000 + i);
            } catch (const Exception &) {
                ++failures;
            }
        });
    }
    for (auto &th : threads)
        th.join();
    // Read after the joins, when no thread can still be writing.
    EXPECT_EQ(failures.load(), 0);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    int found = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kValues; ++i)
            found += reg.ReadInteger(QStringLiteral("t%1_%2").arg(t).arg(i)) == t * 1000 + i;
    EXPECT_EQ(found, kThreads * kValues);
}

// Checks durability: a number the writer has printed stands for a finished write, which must
// survive the process being killed at an arbitrary moment.
TEST_F(Registry, KilledWriterLeavesEveryCompletedWrite)
{
    // The count is far more than is needed for the 300 lines awaited below, so that the kill
    // interrupts work in progress.
    auto writer = startWriter(
        {QStringLiteral("write"), kKey, QStringLiteral("k"), QStringLiteral("1000000")});
    ASSERT_TRUE(writer->waitForStarted(30000));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Ends at 300 complete lines or after a minute, so a stuck writer makes the test fail instead
    // of hang. Each wait is limited to a second for the same reason.
    while (out.count('\n') < 300 && timer.elapsed() < 60000) {
        writer->waitForReadyRead(1000);
        out += writer->readAllStandardOutput();
    }
    writer->kill(); // SIGKILL: no clean-up in the writer
    ASSERT_TRUE(writer->waitForFinished(30000));
    // Picks up the lines still in the pipe when the process died; the writes they report have to
    // be there as well.
    out += writer->readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    QList<int> completed;
    for (const QByteArray &line : lines) {
        // The empty piece after the last line break does not convert and is skipped.
        bool ok = false;
        const int i = line.toInt(&ok);
        if (ok)
            completed.append(i);
    }
    // Without this an early failure of the writer would leave few or no values to check, and the
    // test would pass for nothing.
    ASSERT_GE(completed.size(), 300);

    EXPECT_EQ(integrityCheck(userFile()), "ok");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // Counts values that are absent or differ, since an absent one reads as an empty string and
    // cannot equal its payload.
    int missing = 0;
    for (int i : completed)
        missing += reg.ReadString(QStringLiteral("k%1").arg(i)) != payload(QStringLiteral("k"), i);
    EXPECT_EQ(missing, 0);
    // The killed process must not leave a lock behind that blocks later writers.
    reg.WriteString(QStringLiteral("after"), QStringLiteral("still writable"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("after")), QStringLiteral("still writable"));
}

TEST_F(Registry, ReadOnlyHiveReadsAndRefusesWrites)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString(QStringLiteral("LastHost"), QStringLiteral("demo"));
    }
    // Compared with the file again at the end, to show that the refused calls changed no byte of
    // it.
    const QByteArray before = fileBytes(userFile());
    // As root every file is writable, so the read-only mode a user without rights gets is
    // forced through the environment.
    qputenv("QLN_REGISTRY_READONLY", "1");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastHost")), QStringLiteral("demo"));
    // The message has to carry the value name, the cause and the file, which the three checks
    // below look for separately.
    const std::string msg =
        messageOf([&] { reg.WriteString(QStringLiteral("LastHost"), QString()); });
    EXPECT_NE(msg.find("Failed to set data for 'LastHost'"), std::string::npos) << msg;
    EXPECT_NE(msg.find("read-only"), std::string::npos) << msg;
    EXPECT_NE(msg.find(userFile().toStdString()), std::string::npos) << msg;

    // The refusal takes two forms: OpenKey with creation, DeleteKey and DeleteValue return false,
    // while WriteString and CreateKey raise.
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\New"), true));
    EXPECT_NE(reg.LastErrorMsg().indexOf(QStringLiteral("read-only")), -1);
    EXPECT_THROW(reg.CreateKey(QStringLiteral("\\New")), ERegistryException);
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\Software")));
    // The leading backslash is needed because kKey is open and a relative path would be looked up
    // below it. Finding the key shows that the refused DeleteKey removed nothing.
    EXPECT_TRUE(reg.KeyExists(kKey.toUpper().prepend(QLatin1Char('\\'))));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("LastHost")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LastHost")), QStringLiteral("demo"));
    EXPECT_EQ(fileBytes(userFile()), before);
}

TEST_F(Registry, UnprivilegedUserReadsAHiveItCannotWrite)
{
    // The real case behind the forced read-only mode: a user without rights on the folder
    // and the file (the machine hive under /etc). Needs root to switch to "nobody".
#ifdef _WIN32
    GTEST_SKIP() << "POSIX users only";
#else
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    // Only root may switch to another user, so elsewhere the test is skipped and does not fail.
    if (::geteuid() != 0 || !QFile::exists(setpriv))
        GTEST_SKIP() << "needs root and setpriv";
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString(QStringLiteral("HostName"), QStringLiteral("Главный"));
    }
    // Second copy: the main file alone, as an installer would leave it (no -wal/-shm, which
    // a reader cannot create in a folder it cannot write).
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(userFile()).constData(), &db), SQLITE_OK);
        // Moves what is still in the write-ahead log into the main file and empties the log.
        // Without it the copy made below might lack the value.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const QString bare = m_dir.filePath(QStringLiteral("bare"));
    ASSERT_TRUE(QDir().mkpath(bare));
    ASSERT_TRUE(QFile::copy(userFile(), bare + QStringLiteral("/user.sqlite3")));
    // Adds read permission for others, plus the execute bit that lets them enter the folders.
    // Write permission is not granted, so the other user can read the hive but not change it.
    for (const QString &p :
         {m_dir.path(), userFile(), bare, bare + QStringLiteral("/user.sqlite3")})
        QFile::setPermissions(p, QFile::permissions(p) | QFile::ReadOther | QFile::ExeOther);

    // Runs the helper with user and group id 65534 and no supplementary groups, so that no right
    // of root's groups remains. It waits for the end, so callers can read exit code and output at
    // once.
    auto asNobody = [&](const QString &dir, const QStringList &args) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QLN_REGISTRY_DIR"), dir);
        p->setProcessEnvironment(env);
        p->start(setpriv,
                 QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", kWriter} + args);
        p->waitForFinished(60000);
        return p;
    };
    // Without arguments the helper is expected to exit with 1. Another code means it did not run
    // as that user, for instance because the build folder is closed to it, and the checks below
    // would prove nothing.
    if (asNobody(m_dir.path(), {})->exitCode() != 1)
        GTEST_SKIP() << "the writer cannot run as nobody here";

    // The first folder is the one the hive was made in, the second holds nothing but the copied
    // main file.
    for (const QString &dir : {m_dir.path(), bare}) {
        SCOPED_TRACE(dir.toStdString());
        const QString file = dir + QStringLiteral("/user.sqlite3");
        const QByteArray before = fileBytes(file);
        auto reader = asNobody(dir, {QStringLiteral("read"), kKey, QStringLiteral("HostName")});
        EXPECT_EQ(reader->exitCode(), 0) << reader->readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(reader->readAllStandardOutput()).trimmed(),
                  QStringLiteral("Главный"));
        auto writer = asNobody(
            dir, {QStringLiteral("write"), kKey, QStringLiteral("n"), QStringLiteral("1")});
        // Exit code 2 is how the helper reports the refused write; its error output has to name
        // the cause and the file.
        EXPECT_EQ(writer->exitCode(), 2);
        const QString err = QString::fromUtf8(writer->readAllStandardError());
        EXPECT_NE(err.indexOf(QStringLiteral("read-only")), -1) << err.toStdString();
        EXPECT_NE(err.indexOf(file), -1) << err.toStdString();
        EXPECT_EQ(fileBytes(file), before);
    }
#endif
}

TEST_F(Registry, HiveThatCannotBeCreatedReadsEmptyAndRefusesWrites)
{
    // A folder below a regular file cannot be made, not even by root.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString hiveDir = m_dir.filePath(QStringLiteral("blocker/quillon"));
    qputenv("QLN_REGISTRY_DIR", QFile::encodeName(hiveDir));

    TRegistry reg;
    // A store that cannot be created behaves as an empty one for lookups: they return false and do
    // not raise.
    EXPECT_FALSE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(reg.OpenKey(kKey, true));
    // The message names the folder that could not be made, so the user can see where the problem
    // lies.
    EXPECT_NE(reg.LastErrorMsg().indexOf(hiveDir), -1) << reg.LastErrorMsg().toStdString();
    const std::string msg = messageOf([&] { reg.CreateKey(kKey); });
    EXPECT_NE(msg.find(hiveDir.toStdString()), std::string::npos) << msg;
    // The root opens read-only even with no file behind it, and listing and reading through it
    // give empty results.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QString())); // the empty root reads
    EXPECT_TRUE(reg.GetKeyNames().isEmpty());
    EXPECT_EQ(reg.ReadString(QStringLiteral("x")), QString());
}

// Damage is treated differently from a missing hive: here even KeyExists and OpenKey raise, since
// answering "not there" would hide data that may still be recoverable.
TEST_F(Registry, DamagedHiveIsReportedAndLeftAsItIs)
{
    QByteArray foreign;
    {
        // A real SQLite database that is not a registry store.
        const QString path = m_dir.filePath(QStringLiteral("foreign.db"));
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Taken after closing, when SQLite has written the database out in full.
        foreign = fileBytes(path);
    }
    // A repeatable pattern with byte values from 0 to 250, starting 13, 151, 38. The largest
    // product is about 65 million, which fits an int.
    QByteArray noise(8192, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    // The cases differ in how far they resemble a store: two have no valid header, one has the
    // correct 16 bytes (the closing zero included, hence the explicit length) before noise, and
    // the last is an intact database with another table.
    const struct
    {
        const char *label;
        QByteArray bytes;
    } cases[] = {
        {"text", QByteArray("this is not a registry\n").repeated(50)},
        {"noise", noise},
        {"header then noise", QByteArray("SQLite format 3\0", 16) + noise},
        {"foreign database", foreign},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        {
            // The block closes the file, so its bytes are on disk before the registry opens it.
            QFile f(userFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        TRegistry reg;
        const std::string open = messageOf([&] { reg.OpenKey(kKey, true); });
        EXPECT_NE(open.find(userFile().toStdString()), std::string::npos) << open;
        EXPECT_THROW(reg.KeyExists(kKey), ERegistryException);
        EXPECT_THROW(reg.CreateKey(kKey), ERegistryException);
        EXPECT_THROW(reg.DeleteKey(kKey), ERegistryException);
        EXPECT_EQ(fileBytes(userFile()), c.bytes); // never replaced by an empty store
    }
}

TEST_F(Registry, KeyDeletedElsewhereRefusesWrites)
{
    TRegistry holder;
    ASSERT_TRUE(holder.OpenKey(QStringLiteral("Temp\\Inner"), true));
    holder.WriteInteger(QStringLiteral("n"), 1);
    TRegistry other;
    // Removing the parent takes Inner with it while holder still has that key open.
    ASSERT_TRUE(other.DeleteKey(QStringLiteral("Temp")));
    // The stale key reads as if it were empty, but a write raises; it neither vanishes silently
    // nor brings the key back.
    EXPECT_FALSE(holder.ValueExists(QStringLiteral("n")));
    EXPECT_THROW(holder.WriteInteger(QStringLiteral("n"), 2), ERegistryException);
    ASSERT_TRUE(other.OpenKey(QStringLiteral("Temp\\Inner"), true)); // a new key of that name
    // The new key shares only its path with the deleted one, so the old value "n" must not show up
    // in it.
    EXPECT_TRUE(other.GetValueNames().isEmpty());
}
