// The SQLite hive: one file per hive, one connection per hive and thread, opened on first use.
// Every write is its own IMMEDIATE transaction in WAL mode with a busy time-out, so several
// processes writing at once wait for each other instead of failing or tearing a value, and a
// process killed mid-write leaves every committed write in place.

#include "registry_backend.h"

#include "qlnplatform/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform {

RegistryBackend::~RegistryBackend() = default;

// Changes one UTF-16 unit at a time, so the length stays the same; surrogates are left alone
// because half a pair has no case of its own. The result is stored in the lname columns, so a
// change to this folding would make existing rows unreachable.
QString registryFoldName(const QString &name)
{
    QString folded = name;
    for (QChar &ch : folded) {
        if (!ch.isSurrogate())
            ch = ch.toUpper();
    }
    return folded;
}

namespace {

// How long a statement waits for another connection's lock; after these 10 seconds it fails and
// the caller gets an exception.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kApplicationId = 0x514C4E52; // "QLNR": marks a file as a registry store
constexpr int kSchemaVersion = 1;

// Unset, blank, "0" and "false" in any case mean off; anything else means on, even "no".
bool envFlag(const char *name)
{
    const QByteArray v = qgetenv(name).trimmed();
    return !v.isEmpty() && v != "0" && v.compare("false", Qt::CaseInsensitive) != 0;
}

// Off Windows the system itself is asked, so a read-only mount counts as not writable whatever the
// permission bits say. A path that does not exist gives false.
bool pathWritable(const QString &path)
{
#ifdef _WIN32
    return QFileInfo(path).isWritable();
#else
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
#endif
}

// Owners of SQLite's handles; statements go before their connection.
struct SqliteClose
{
    // The v2 call postpones the close while statements are still open instead of refusing it.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct SqliteFinalize
{
    void operator()(sqlite3_stmt *st) const { sqlite3_finalize(st); }
};
using Connection = std::unique_ptr<sqlite3, SqliteClose>;
using Statement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// Reads go through openForRead and treat a missing store as an empty hive; changes go through
// writeTransaction, which creates the store when needed. Both share one lazily opened connection,
// the statements cached for it and the flag that says whether the tables exist. Key ids are row
// ids of the keys table, with 0 for the root, which has no row.
class SqliteHive final : public RegistryBackend
{
public:
    // Opens nothing yet. ownerOnly matters when createStore makes a new file.
    SqliteHive(const QString &path, bool forceReadOnly, bool ownerOnly)
        : m_path(path), m_forceReadOnly(forceReadOnly), m_ownerOnly(ownerOnly)
    {
    }
    ~SqliteHive() override { close(); }

    QString location() const override { return m_path; }

    // Walks down from the root one name at a time: for Software\Classes it looks up "Software"
    // under 0, then "Classes" under the id that gave. The first missing level ends the walk with
    // -1, and an empty path is the root without opening the store.
    qint64 findKey(const QStringList &path) override
    {
        if (path.isEmpty())
            return 0;
        if (!openForRead())
            return -1;
        qint64 id = 0;
        for (const QString &part : path) {
            id = childKey(id, part);
            if (id < 0)
                return -1;
        }
        return id;
    }

    // Existing levels are reused and missing ones added, all in one transaction, so a failure
    // halfway leaves no partial path behind.
    qint64 createKey(const QStringList &path) override
    {
        qint64 id = 0;
        writeTransaction([&] {
            for (const QString &part : path) {
                // The lookup and the insert below run under the same write lock, so no other
                // process can add the same name between them.
                qint64 child = childKey(id, part);
                if (child < 0) {
                    Stmt st(*this, "INSERT INTO keys(parent, name, lname) VALUES(?1, ?2, ?3)");
                    st.bind(1, id);
                    st.bind(2, part);
                    st.bind(3, registryFoldName(part));
                    st.stepDone();
                    child = sqlite3_last_insert_rowid(m_db.get());
                }
                id = child;
            }
        });
        return id;
    }

    // Looks up the path and removes the tree in one transaction. A missing level leaves found
    // false and nothing is deleted; the root itself cannot be deleted.
    bool deleteKey(const QStringList &path) override
    {
        if (path.isEmpty())
            return false;
        bool found = false;
        writeTransaction([&] {
            qint64 id = 0;
            for (const QString &part : path) {
                id = childKey(id, part);
                if (id < 0)
                    return;
            }
            found = true;
            // Collects the key and all its descendants: for key 5 with child 9 and grandchild 12
            // the set is 5, 9, 12.
            static const char *const tree =
                "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
                "SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
            // Values go first, because the tree is found through the rows of keys; once those are
            // gone, nothing would lead to the values below.
            Stmt vals(*this, std::string(tree) + "DELETE FROM vals WHERE key IN sub");
            vals.bind(1, id);
            vals.stepDone();
            Stmt keys(*this, std::string(tree) + "DELETE FROM keys WHERE id IN sub");
            keys.bind(1, id);
            keys.stepDone();
        });
        return found;
    }

    bool keyExists(qint64 key) override
    {
        if (key == 0)
            return true;
        if (!openForRead())
            return false;
        Stmt st(*this, "SELECT 1 FROM keys WHERE id = ?1");
        st.bind(1, key);
        return st.step();
    }

    bool hasSubKeys(qint64 key) override
    {
        if (!openForRead())
            return false;
        Stmt st(*this, "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
        st.bind(1, key);
        return st.step();
    }

    // Sorted by folded name, so "beta" comes after "Alpha". Folded names are unique under one
    // parent, so the stored spelling never decides the order.
    QStringList subKeyNames(qint64 key) override
    {
        QList<std::pair<QString, QString>> names; // folded, as stored
        if (openForRead()) {
            Stmt st(*this, "SELECT lname, name FROM keys WHERE parent = ?1");
            st.bind(1, key);
            while (st.step())
                names.append({st.text(0), st.text(1)});
        }
        std::sort(names.begin(), names.end());
        QStringList result;
        result.reserve(names.size());
        for (const auto &n : names)
            result.append(n.second);
        return result;
    }

    QStringList valueNames(qint64 key) override
    {
        QStringList result;
        if (openForRead()) {
            // Overwriting a value keeps its row and id, so it also keeps its place in this order.
            Stmt st(*this, "SELECT name FROM vals WHERE key = ?1 ORDER BY id");
            st.bind(1, key);
            while (st.step())
                result.append(st.text(0));
        }
        return result;
    }

    // Leaves value untouched when there is nothing to read.
    bool readValue(qint64 key, const QString &name, RegistryValue &value) override
    {
        if (!openForRead())
            return false;
        Stmt st(*this, "SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2");
        st.bind(1, key);
        st.bind(2, registryFoldName(name));
        if (!st.step())
            return false;
        const int type = sqlite3_column_int(st.m_stmt, 0);
        // A stored number outside the range rdString to rdBinary is reported as rdUnknown, with
        // the bytes passed on unchanged.
        value.type = (type >= rdString && type <= rdBinary) ? TRegDataType(type) : rdUnknown;
        value.data = st.blob(1);
        return true;
    }

    // Inserts the value or, when the folded name is already there, replaces its type and data. The
    // row then keeps its id and the spelling it was created with.
    void writeValue(qint64 key, const QString &name, const RegistryValue &value) override
    {
        writeTransaction([&] {
            // The id may be old and its key deleted by another process. Checking inside the
            // transaction means the key cannot vanish before the insert, which would leave a value
            // without a key.
            requireKey(key);
            Stmt st(*this,
                    "INSERT INTO vals(key, name, lname, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                    "ON CONFLICT(key, lname) DO UPDATE SET type = excluded.type, "
                    "data = excluded.data");
            st.bind(1, key);
            st.bind(2, name);
            st.bind(3, registryFoldName(name));
            st.bind(4, qint64(value.type));
            st.bindBlob(5, value.data);
            st.stepDone();
        });
    }

    bool deleteValue(qint64 key, const QString &name) override
    {
        bool found = false;
        writeTransaction([&] {
            Stmt st(*this, "DELETE FROM vals WHERE key = ?1 AND lname = ?2");
            st.bind(1, key);
            st.bind(2, registryFoldName(name));
            st.stepDone();
            // Read straight after the DELETE, before another statement can change the count.
            found = sqlite3_changes(m_db.get()) > 0;
        });
        return found;
    }

private:
    // A cached prepared statement, reset when it goes out of scope. Every prepare, bind and
    // step is checked; the first failure raises ERegistryException with SQLite's text.
    struct Stmt
    {
        // Statements are cached by their SQL text and shared, so two Stmt objects with the same
        // text must not be alive at once: the second would rebind the first. Different texts may
        // overlap.
        Stmt(SqliteHive &hive, const std::string &sql) : m_hive(hive)
        {
            Statement &slot = hive.m_stmts[sql];
            if (!slot) {
                sqlite3_stmt *prepared = nullptr;
                const int rc = sqlite3_prepare_v3(hive.m_db.get(), sql.c_str(), int(sql.size()),
                                                  SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
                slot.reset(prepared);
                // The slot is left empty after a failure, so the next use prepares the statement
                // again.
                if (rc != SQLITE_OK) {
                    slot.reset();
                    hive.fail(rc);
                }
            }
            m_stmt = slot.get();
        }
        // The statement lives on in the cache, so it must be handed back clean. Without the reset,
        // a query left after its first row, as in keyExists, would go on holding its read
        // snapshot.
        ~Stmt()
        {
            // reset repeats the last step's error, which that step has reported already.
            (void)sqlite3_reset(m_stmt);
            (void)sqlite3_clear_bindings(m_stmt); // always SQLITE_OK
        }
        void bind(int i, qint64 v) { m_hive.check(sqlite3_bind_int64(m_stmt, i, v)); }
        // SQLITE_TRANSIENT makes SQLite copy the text, since the UTF-8 buffer is gone when bind
        // returns. A null string is bound as empty text and not as NULL, which the name columns
        // refuse.
        void bind(int i, const QString &s)
        {
            const QByteArray u = s.toUtf8();
            m_hive.check(sqlite3_bind_text(m_stmt, i, u.constData(), int(u.size()), SQLITE_TRANSIENT));
        }
        // Empty data becomes a blob of length 0 and not NULL, because the data column is NOT NULL.
        void bindBlob(int i, const QByteArray &b)
        {
            if (b.isEmpty())
                m_hive.check(sqlite3_bind_zeroblob(m_stmt, i, 0));
            else
                m_hive.check(sqlite3_bind_blob(m_stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT));
        }
        // True means a row is ready to read, false that the statement has finished; every other
        // result raises.
        bool step()
        {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_ROW)
                return true;
            if (rc != SQLITE_DONE)
                m_hive.fail(rc);
            return false;
        }
        void stepDone() { step(); }
        QString text(int col)
        {
            return QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col)),
                sqlite3_column_bytes(m_stmt, col));
        }
        QByteArray blob(int col)
        {
            const void *p = sqlite3_column_blob(m_stmt, col);
            const int n = sqlite3_column_bytes(m_stmt, col);
            // SQLite gives a null pointer for a blob of length 0, so an empty value comes back as
            // an empty array.
            return p ? QByteArray(static_cast<const char *>(p), n) : QByteArray();
        }

        SqliteHive &m_hive;
        // Borrowed from the hive's cache, which frees it; this object must not outlive a close of
        // the hive.
        sqlite3_stmt *m_stmt = nullptr;
    };

    // For calls where everything but SQLITE_OK is a failure. step has its own test, since it
    // succeeds with SQLITE_ROW or SQLITE_DONE.
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            fail(rc);
    }

    // Takes the message from the connection, so it has to run before that is closed; without a
    // connection the text for rc is used. Extended codes hold the primary code in the low byte:
    // 1032 & 0xff is 8, SQLITE_READONLY.
    [[noreturn]] void fail(int rc) const
    {
        const QString detail =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get())) : QString::fromUtf8(sqlite3_errstr(rc));
        if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
            throw ERegistryException(
                QStringLiteral("The registry store '%1' is damaged (%2); it was left unchanged")
                    .arg(m_path, detail));
        if ((rc & 0xff) == SQLITE_READONLY)
            throw ERegistryException(
                QStringLiteral("The registry store '%1' is read-only (%2)").arg(m_path, detail));
        throw ERegistryException(QStringLiteral("Registry store '%1': %2").arg(m_path, detail));
    }

    qint64 childKey(qint64 parent, const QString &name)
    {
        // Without the tables the query could not even be prepared. The connection must already be
        // open, as this method does not open it.
        if (!m_hasSchema)
            return -1;
        Stmt st(*this, "SELECT id FROM keys WHERE parent = ?1 AND lname = ?2");
        st.bind(1, parent);
        st.bind(2, registryFoldName(name));
        return st.step() ? sqlite3_column_int64(st.m_stmt, 0) : -1;
    }

    void requireKey(qint64 key)
    {
        if (key == 0)
            return;
        Stmt st(*this, "SELECT 1 FROM keys WHERE id = ?1");
        st.bind(1, key);
        if (!st.step())
            throw ERegistryException(QStringLiteral("the key has been deleted"));
    }

    void exec(const char *sql)
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &err);
        // The text can be dropped here because fail gets it from the connection.
        sqlite3_free(err);
        if (rc != SQLITE_OK)
            fail(rc);
    }

    // Opens an existing store. Answers false when there is none yet (an empty hive); the file
    // is created by the first write only, so reading never leaves a file behind.
    bool openForRead()
    {
        if (!m_db) {
            if (!QFileInfo::exists(m_path))
                return false;
            const QString dir = QFileInfo(m_path).absolutePath();
            // The folder counts too: in WAL mode SQLite keeps its -wal and -shm files beside the
            // store.
            const bool writable = !m_forceReadOnly && pathWritable(m_path) && pathWritable(dir);
            open(writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
        }
        if (!m_hasSchema)
            inspect(); // another process may have written the first value meanwhile
        return m_hasSchema;
    }

    // Leaves a writable connection open or raises. An existing store is opened the same way as for
    // reading, and m_readOnly then tells whether it can be written; a missing one is created
    // first.
    void openForWrite()
    {
        if (!m_db) {
            if (m_forceReadOnly)
                throw ERegistryException(
                    QStringLiteral("the registry store '%1' is read-only").arg(m_path));
            if (QFileInfo::exists(m_path)) {
                openForRead();
            } else {
                const QString dir = QFileInfo(m_path).absolutePath();
                if (!QDir().mkpath(dir))
                    throw ERegistryException(
                        QStringLiteral("cannot create the registry store '%1': its folder "
                                       "cannot be created")
                            .arg(m_path));
                if (!pathWritable(dir))
                    throw ERegistryException(
                        QStringLiteral("cannot create the registry store '%1': its folder "
                                       "is not writable")
                            .arg(m_path));
                createStore();
                // Opens whatever now stands at the final path, whether this process or another put
                // it there.
                openForRead();
            }
        }
        // Outside the block above, because an earlier read may have opened the connection
        // read-only.
        if (m_readOnly)
            throw ERegistryException(
                QStringLiteral("the registry store '%1' is read-only").arg(m_path));
    }

    // A new store is built under a temporary name (WAL mode, schema) and moved into place
    // without replacing anything, so that processes starting together never see a half-made
    // store and never race over switching the journal mode.
    void createStore()
    {
        // Built in the store's own folder, so the link stays within one file system. The process
        // id and a random number of eight hex digits keep processes and threads apart.
        const QString tmp =
            QStringLiteral("%1.new-%2-%3")
                .arg(m_path)
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString finalPath = m_path;
        // openConnection and the error messages work on m_path, so it names the temporary file for
        // a while. Both ways out of the try block put the real path back.
        m_path = tmp;
        try {
            openConnection(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false);
            // The journal mode cannot be switched to WAL inside a transaction, so this comes
            // before BEGIN. The setting is kept in the file.
            exec("PRAGMA journal_mode=WAL");
            exec("BEGIN IMMEDIATE");
            ensureSchema();
            exec("COMMIT");
            // Closing the last connection moves the write-ahead log into the main file, so the one
            // file that gets linked is complete.
            close();
            // The current user's hive is that user's alone, as on Windows.
            if (m_ownerOnly && !QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner))
                throw ERegistryException(QStringLiteral("cannot restrict access to '%1'").arg(tmp));
        } catch (...) {
            close();
            QFile::remove(tmp);
            m_path = finalPath;
            throw;
        }
        m_path = finalPath;
        // Fails when another process was first; its store is then used, and the temporary file is
        // dropped in either case.
        const bool placed = placeWithoutReplacing(tmp, m_path);
        QFile::remove(tmp);
        // The file made here is still empty. openForRead accepts that as a hive without tables,
        // and the write transaction that follows creates them.
        if (!placed && !QFileInfo::exists(m_path)) {
            // No hard links here: create in place (the journal-mode switch may then wait).
            openConnection(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false);
            close();
        }
    }

    // QFile::rename falls back to copying over an existing file; a store another process
    // has just made must never be replaced.
    static bool placeWithoutReplacing(const QString &from, const QString &to)
    {
#ifdef _WIN32
        // With no flags given, the move fails when the target exists.
        return MoveFileExW(
            reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
            reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), 0);
#else
        // link fails when the target exists. On success both names lead to the same file until the
        // caller removes the temporary one.
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
    }

    // Connects, checks that the file is a registry store and, when writable, sets the journal
    // options. Every failure closes the connection, so m_db is not left set for a store that was
    // not accepted.
    void open(int flags)
    {
        openConnection(flags, false);
        try {
            try {
                inspect();
            } catch (const ERegistryException &) {
                // A WAL store in a folder this process cannot write has no shared-memory file
                // to read through; with no writer able to exist, read the file as it stands.
                const int rc = sqlite3_extended_errcode(m_db.get());
                if (!m_readOnly ||
                    ((rc & 0xff) != SQLITE_READONLY && (rc & 0xff) != SQLITE_CANTOPEN))
                    throw;
                close();
                openConnection(flags, true);
                inspect();
            }
            if (!m_readOnly) {
                int persist = 1; // keep -wal/-shm so that read-only users can still read
                const int rc = sqlite3_file_control(m_db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
                if (rc != SQLITE_OK && rc != SQLITE_NOTFOUND) // a file system without it reads as before
                    fail(rc);
                bool wal = false;
                {
                    // The inner block ends this statement before the switch below, which cannot go
                    // through while a statement is still reading.
                    Stmt st(*this, "PRAGMA journal_mode");
                    wal = st.step() &&
                          st.text(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
                }
                if (!wal) { // a store made elsewhere; switching needs a moment alone
                    // Another process may be using the store. A failed switch is tolerated: the
                    // store works in its present mode and the next open tries again.
                    try {
                        exec("PRAGMA journal_mode=WAL");
                    } catch (const ERegistryException &) {
                    }
                }
                // In WAL mode this spares a disk sync at each commit. A killed process loses
                // nothing committed; a power cut may undo the latest commits but does not damage
                // the file.
                exec("PRAGMA synchronous=NORMAL");
            }
        } catch (const ERegistryException &e) {
            qCInfo(lcQlnRegistry).noquote()
                << "the store" << m_path << "cannot be opened:" << e.Message();
            close();
            throw;
        } catch (...) {
            close();
            throw;
        }
        qCInfo(lcQlnRegistry).noquote()
            << "opened the store" << m_path << (m_readOnly ? "read-only" : "for writing");
    }

    void openConnection(int flags, bool immutable)
    {
        QByteArray file = QFile::encodeName(m_path);
        if (immutable) {
            // Encoding keeps characters of the path from being read as URI syntax: "a?b" becomes
            // "a%3Fb". Slashes stay, as they separate the folders.
            file = "file:" + QUrl::toPercentEncoding(QString::fromLocal8Bit(file), "/") +
                   "?immutable=1";
            flags |= SQLITE_OPEN_URI;
        }
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(file.constData(), &db, flags, nullptr);
        m_db.reset(db); // also a failed open gives a handle to close
        if (rc != SQLITE_OK) {
            // Copied before close, because the message belongs to the handle.
            const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get()))
                                        : QString::fromUtf8(sqlite3_errstr(rc));
            close();
            throw ERegistryException(
                QStringLiteral("Cannot open the registry store '%1': %2").arg(m_path, detail));
        }
        m_readOnly = !(flags & SQLITE_OPEN_READWRITE);
        try {
            // Set before the first query, so that inspect already waits for a lock instead of
            // failing at once.
            check(sqlite3_busy_timeout(m_db.get(), kBusyTimeoutMs));
            check(sqlite3_extended_result_codes(m_db.get(), 1));
        } catch (...) {
            close();
            throw;
        }
    }

    // Reads the header and schema: fails for garbage, a foreign database or a newer layout.
    void inspect()
    {
        // One statement, so that tables and header come from the same snapshot even while
        // another process is creating the store.
        int tables = 0;
        bool ours = false;
        int appId = 0;
        {
            Stmt st(*this, "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table'), "
                           "(SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                           "AND name = 'vals'), application_id FROM pragma_application_id");
            if (st.step()) {
                tables = sqlite3_column_int(st.m_stmt, 0);
                ours = sqlite3_column_int(st.m_stmt, 1) == 1;
                appId = sqlite3_column_int(st.m_stmt, 2);
            }
        }
        // An empty database file is a hive nobody has written to yet, not an error. Anything else
        // must carry both the application id and the vals table: a foreign database with one table
        // and id 0 is refused below.
        if (tables == 0 && appId == 0) {
            m_hasSchema = false;
            return;
        }
        if (appId != kApplicationId || !ours)
            throw ERegistryException(
                QStringLiteral("The file '%1' is not a registry store; it was left unchanged")
                    .arg(m_path));
        m_hasSchema = true;
    }

    // Call this inside a write transaction: the second look and the creation must not be separated
    // by another process's work.
    void ensureSchema()
    {
        if (m_hasSchema)
            return;
        inspect(); // another process may have created it meanwhile
        if (m_hasSchema)
            return;
        // AUTOINCREMENT keeps the id of a deleted key from being given to a new one, so an old id
        // is noticed instead of reaching the wrong key. The unique pairs make names differ by more
        // than case within one key. No foreign key ties vals to keys, so deleteKey clears both
        // tables itself.
        exec("CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, "
             "parent INTEGER NOT NULL, name TEXT NOT NULL, lname TEXT NOT NULL, "
             "UNIQUE(parent, lname));"
             "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, "
             "name TEXT NOT NULL, lname TEXT NOT NULL, type INTEGER NOT NULL, "
             "data BLOB NOT NULL, UNIQUE(key, lname));");
        // Written in the same transaction as the tables, so other processes see both or neither.
        exec(("PRAGMA application_id=" + std::to_string(kApplicationId) +
              ";PRAGMA user_version=" + std::to_string(kSchemaVersion))
                 .c_str());
        m_hasSchema = true;
    }

    void transaction(const std::function<void()> &body) override
    {
        // A nested call has no savepoint: what it wrote is undone only if its exception also
        // leaves the outermost body.
        if (m_inTransaction) {
            body();
            return;
        }
        writeTransaction([&] {
            m_inTransaction = true;
            // Clears the flag on return and on an exception alike; left set, later writes would
            // run without a transaction of their own.
            struct Leave
            {
                bool &flag;
                ~Leave() { flag = false; }
            } leave{m_inTransaction};
            body();
        });
    }

    // Opens the store for writing, takes the write lock, makes sure the tables exist, runs body
    // and commits; an exception from any step after BEGIN rolls everything back and is passed on.
    // Within transaction() it just runs body, since SQLite does not nest BEGIN.
    template <class F> void writeTransaction(F body)
    {
        if (m_inTransaction) { // part of the caller's transaction
            body();
            return;
        }
        openForWrite();
        // IMMEDIATE takes the write lock at the start. A transaction that began by reading could
        // fail on its first write if another process had committed in between.
        exec("BEGIN IMMEDIATE");
        // If this transaction creates the tables, a rollback removes them again, and the flag must
        // go back with them.
        const bool hadSchema = m_hasSchema;
        try {
            ensureSchema();
            body();
            exec("COMMIT");
        } catch (...) {
            // A connection that cannot roll back is closed; the next use opens a fresh one.
            if (sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK)
                close();
            else
                m_hasSchema = hadSchema;
            throw;
        }
        m_hasSchema = true;
    }

    // Statements go before their connection, and no Stmt may be alive, as it points into the
    // cache. Clearing m_hasSchema makes the next open inspect the file again.
    void close()
    {
        m_stmts.clear();
        m_db.reset();
        m_hasSchema = false;
    }

    QString m_path;
    bool m_forceReadOnly;
    bool m_ownerOnly;
    Connection m_db;
    // How the present connection was opened; set by openConnection.
    bool m_readOnly = false;
    // True once the tables are known to exist on this connection. While it is false, reads find
    // nothing and look at the file again.
    bool m_hasSchema = false;
    bool m_inTransaction = false;
    std::map<std::string, Statement> m_stmts; // after m_db: freed first

};

} // namespace

// HKEY_CLASSES_ROOT shares the current user's file. QLN_REGISTRY_DIR moves both hives: with
// /tmp/reg the user's is /tmp/reg/user.sqlite3. Other root keys give an empty path, which
// registryBackendFor answers with null.
QString registryHiveFile(HKEY rootKey)
{
    const QString dir = qEnvironmentVariable("QLN_REGISTRY_DIR");
    if (rootKey == HKEY_CURRENT_USER || rootKey == HKEY_CLASSES_ROOT) {
        if (!dir.isEmpty())
            return QDir(dir).filePath(QStringLiteral("user.sqlite3"));
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("quillon/user.sqlite3"));
    }
    if (rootKey == HKEY_LOCAL_MACHINE) {
        if (!dir.isEmpty())
            return QDir(dir).filePath(QStringLiteral("machine.sqlite3"));
        return QStringLiteral("/etc/quillon/machine.sqlite3");
    }
    return {};
}

std::shared_ptr<RegistryBackend> registryBackendFor(HKEY rootKey, QStringList &basePath)
{
    basePath.clear();
    const QString file = registryHiveFile(rootKey);
    if (file.isEmpty())
        return nullptr;
    if (rootKey == HKEY_CLASSES_ROOT)
        basePath = QStringList{QStringLiteral("Software"), QStringLiteral("Classes")};
    // "machine" makes only the machine hive read-only, as for a user without administrator
    // rights; any other set value makes every hive read-only.
    const bool machineOnly =
        qgetenv("QLN_REGISTRY_READONLY").trimmed().compare("machine", Qt::CaseInsensitive) == 0;
    // "machine" gives false here and leaves the user's hive writable, "1" gives true, and "0" or
    // unset makes nothing read-only.
    const bool readOnly = envFlag("QLN_REGISTRY_READONLY") && !machineOnly;
    // Kept per thread, since a hive's connection, cached statements and transaction flag have no
    // locking. The read-only flag is part of the key, so a changed environment gets a hive of its
    // own.
    thread_local std::map<std::pair<QString, bool>, std::shared_ptr<RegistryBackend>> hives;
    auto hiveAt = [](const QString &path, bool forceReadOnly, bool ownerOnly) {
        // Cleaned paths make two spellings of one file, such as /a//b and /a/b, share a
        // connection.
        std::shared_ptr<RegistryBackend> &hive = hives[{QDir::cleanPath(path), forceReadOnly}];
        if (!hive)
            hive = std::make_shared<SqliteHive>(QDir::cleanPath(path), forceReadOnly, ownerOnly);
        return hive;
    };
    if (rootKey != HKEY_LOCAL_MACHINE)
        return hiveAt(file, readOnly, true);
    // Either setting closes the machine hive to writes. The overlay follows readOnly alone, so
    // with "machine" the writes still have somewhere to go.
    const bool machineReadOnly = readOnly || machineOnly;
    thread_local std::map<std::tuple<QString, QString, bool, bool>,
                          std::shared_ptr<RegistryBackend>>
        overlays;
    std::shared_ptr<RegistryBackend> &view =
        overlays[{QDir::cleanPath(file), registryOverlayFile(), machineReadOnly, readOnly}];
    // Built from the same cached hives, so views of this thread with the same file and flag share
    // one connection.
    if (!view)
        view = makeMachineOverlay(hiveAt(file, machineReadOnly, false),
                                  hiveAt(registryOverlayFile(), readOnly, true),
                                  QDir::cleanPath(file), machineReadOnly);
    return view;
}

} // namespace platform
