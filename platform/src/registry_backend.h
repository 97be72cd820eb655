#pragma once

// The store behind TRegistry. TRegistry keeps the wrapper's semantics (paths, access, typed
// reads); a back end only stores keys and typed values. The SQLite one is used off Windows; a
// Windows-registry one would map key ids to HKEY handles.

#include "qlnplatform/Registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {

struct RegistryValue
{
    TRegDataType type = rdUnknown;
    QByteArray data;
};

class RegistryBackend
{
public:
    virtual ~RegistryBackend();

    // Where the hive lives, for messages.
    virtual QString location() const = 0;

    // Key ids are opaque; 0 is the hive root. Store failures (a damaged or unreadable store)
    // raise ERegistryException naming the store; "not found" is an answer, not an error.
    virtual qint64 findKey(const QStringList &path) = 0;
    // Finds or creates every level; raises with the reason when it cannot.
    virtual qint64 createKey(const QStringList &path) = 0;
    // Removes the key at path with everything below it; false when it does not exist.
    virtual bool deleteKey(const QStringList &path) = 0;
    virtual bool keyExists(qint64 key) = 0;
    virtual bool hasSubKeys(qint64 key) = 0;
    // Sorted without regard to case.
    virtual QStringList subKeyNames(qint64 key) = 0;
    // In the order the values were created.
    virtual QStringList valueNames(qint64 key) = 0;
    virtual bool readValue(qint64 key, const QString &name, RegistryValue &value) = 0;
    virtual void writeValue(qint64 key, const QString &name, const RegistryValue &value) = 0;
    virtual bool deleteValue(qint64 key, const QString &name) = 0;
    // Runs body as one transaction: what it writes is committed together when it returns and
    // rolled back when it raises. Writes inside join it; a nested call joins the outer one.
    virtual void transaction(const std::function<void()> &body) = 0;
};

// The back end for a root key, shared by every TRegistry of this thread and opened on first
// use; null for a root key without a hive. basePath receives the key the root maps to inside
// its hive (HKEY_CLASSES_ROOT lives below the current user's "Software\Classes").
std::shared_ptr<RegistryBackend> registryBackendFor(HKEY rootKey, QStringList &basePath);

// The per-user overlay of the machine hive: beside the current user's hive, that user's alone.
QString registryOverlayFile();
// The machine hive as this user sees it (registry_overlay.cpp): reads see overlay over
// machine; writes go to the machine hive when this process can write it (machineReadOnly
// clear and the store writable), else to the overlay.
std::shared_ptr<RegistryBackend> makeMachineOverlay(std::shared_ptr<RegistryBackend> machine,
                                                    std::shared_ptr<RegistryBackend> overlay,
                                                    const QString &machinePath,
                                                    bool machineReadOnly);

// Name comparison key: upper case per UTF-16 unit, as the Windows registry compares.
QString registryFoldName(const QString &name);

} // namespace platform
