#pragma once

// TRegistry: the settings store the product was written against, with the Windows registry
// wrapper's meanings. Off Windows the hives live in SQLite files (one per hive):
//   HKEY_CURRENT_USER   <XDG config folder>/quillon/user.sqlite3
//   HKEY_LOCAL_MACHINE  /etc/quillon/machine.sqlite3
//   HKEY_CLASSES_ROOT   the current-user hive's "Software\Classes" (the per-user view)
// QLN_REGISTRY_DIR moves both files into one folder; QLN_REGISTRY_READONLY=1 opens every hive
// read-only, QLN_REGISTRY_READONLY=machine only the machine hive, as for a user without
// administrator rights.
// A user who cannot write the machine hive still sees HKEY_LOCAL_MACHINE as writable: writes
// go to a per-user overlay ("machine-overlay.sqlite3" beside the user's hive) and reads see
// the overlay over the machine's keys; deleting a key or value the machine hive holds fails
// (LastErrorMsg says that only an administrator can change it). A hive is opened on first use, once per thread,
// and shared by every TRegistry of that thread; a TRegistry belongs to the thread using it.
//
// Paths are backslash-separated; a leading backslash starts at the root, anything else is
// relative to the open key. Key and value names compare without regard to case and keep the
// case they were created with. Values keep their type; a read as another type raises
// ERegistryException ("Invalid data type for '<name>'"). A missing value reads as "" from
// ReadString and as 0 bytes from ReadBinaryData; ReadInteger/ReadBool/ReadFloat raise
// ("Failed to get data for '<name>'"), as the wrapper does.

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

QLN_DECLARE_EXCEPTION_EXPORT(ERegistryException, Exception, QLNPLATFORM_EXPORT)

#ifdef _WIN32
#include <windows.h>
#else
using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

// Access rights, with the Windows numbers so that stored or combined masks mean the same.
inline constexpr unsigned KEY_QUERY_VALUE = 0x0001;
inline constexpr unsigned KEY_SET_VALUE = 0x0002;
inline constexpr unsigned KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr unsigned KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr unsigned KEY_NOTIFY = 0x0010;
inline constexpr unsigned KEY_READ = 0x20019;
inline constexpr unsigned KEY_WRITE = 0x20006;
inline constexpr unsigned KEY_ALL_ACCESS = 0xF003F;
#endif

enum TRegDataType
{
    rdUnknown,
    rdString,
    rdExpandString,
    rdInteger,
    rdBinary
};

struct TRegDataInfo
{
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

namespace platform {
class RegistryBackend;
}

class QLNPLATFORM_EXPORT TRegistry
{
public:
    TRegistry();
    explicit TRegistry(unsigned access);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    HKEY RootKey() const { return m_rootKey; }
    void SetRootKey(HKEY rootKey); // closes the open key
    unsigned Access() const { return m_access; }
    void SetAccess(unsigned access) { m_access = access; }
    // Accepted for compatibility: every write is committed when it returns.
    bool LazyWrite() const { return m_lazyWrite; }
    void SetLazyWrite(bool lazy) { m_lazyWrite = lazy; }

    // The open key's path below the root ("" for the root itself or when no key is open).
    QString CurrentPath() const { return m_currentPath; }
    // Why the last OpenKey/OpenKeyReadOnly/DeleteKey answered false ("" after success).
    QString LastErrorMsg() const { return m_lastError; }

    // Opens a key with Access() rights, creating it (and its parents) when canCreate is set.
    // Answers false when the key is missing or cannot be created; a damaged store raises.
    bool OpenKey(const QString &key, bool canCreate);
    bool OpenKeyReadOnly(const QString &key);
    void CloseKey();
    bool KeyExists(const QString &key);
    // Raises ERegistryException ("Failed to create key <key>") when the key cannot be made.
    bool CreateKey(const QString &key);
    // Deletes the key with all its subkeys and values.
    bool DeleteKey(const QString &key);
    bool HasSubKeys();
    // Subkeys of the open key, sorted without regard to case as the Windows registry does.
    QStringList GetKeyNames();
    void GetKeyNames(QStringList &strings) { strings = GetKeyNames(); }
    QStringList GetValueNames();
    void GetValueNames(QStringList &strings) { strings = GetValueNames(); }

    bool ValueExists(const QString &name);
    bool DeleteValue(const QString &name);
    TRegDataType GetDataType(const QString &name);
    // Size in bytes: strings count their UTF-8 bytes plus the terminator, integers 4;
    // -1 when the value is missing.
    int GetDataSize(const QString &name);
    bool GetDataInfo(const QString &name, TRegDataInfo &info);

    QString ReadString(const QString &name);
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    int ReadInteger(const QString &name);
    void WriteInteger(const QString &name, int value);
    bool ReadBool(const QString &name);
    void WriteBool(const QString &name, bool value);
    double ReadFloat(const QString &name);
    void WriteFloat(const QString &name, double value);
    // Copies the binary value into buffer and answers its size; 0 when it is missing; raises
    // when the value is not binary or does not fit.
    int ReadBinaryData(const QString &name, void *buffer, int bufSize);
    QByteArray ReadBinaryData(const QString &name);
    void WriteBinaryData(const QString &name, const void *buffer, int bufSize);
    void WriteBinaryData(const QString &name, const QByteArray &data);

private:
    bool openKey(const QString &key, bool canCreate, unsigned access);
    void writeValue(const QString &name, TRegDataType type, const QByteArray &data);
    bool readValue(const QString &name, TRegDataType &type, QByteArray &data);
    QStringList absolutePath(const QString &key) const;
    platform::RegistryBackend &backend();

    HKEY m_rootKey;
    unsigned m_access;
    bool m_lazyWrite = true;
    bool m_open = false;
    bool m_openWritable = false;
    qint64 m_currentKey = 0;
    QStringList m_currentParts;
    QString m_currentPath;
    QString m_lastError;
    std::shared_ptr<platform::RegistryBackend> m_backend;
};

namespace platform {

// Where a hive's store lives ("" for a root key this platform has no hive for).
QLNPLATFORM_EXPORT QString registryHiveFile(HKEY rootKey);

} // namespace platform
