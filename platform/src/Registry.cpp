// TRegistry: the wrapper's semantics (current key, relative paths, access rights, typed reads)
// over a hive back end (registry_backend.h).

#include "qlnplatform/Registry.h"

#include "registry_backend.h"

#include <QtEndian>

#include <cstring>

namespace {

QString invalidType(const QString &name)
{
    return QStringLiteral("Invalid data type for '%1'").arg(name);
}

QString getDataFailed(const QString &name)
{
    return QStringLiteral("Failed to get data for '%1'").arg(name);
}

QString setDataFailed(const QString &name, const QString &reason)
{
    return QStringLiteral("Failed to set data for '%1': %2").arg(name, reason);
}

} // namespace

TRegistry::TRegistry() : TRegistry(KEY_ALL_ACCESS) {}

TRegistry::TRegistry(unsigned access) : m_rootKey(HKEY_CURRENT_USER), m_access(access) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY rootKey)
{
    if (rootKey == m_rootKey)
        return;
    CloseKey();
    m_rootKey = rootKey;
    m_backend.reset();
}

platform::RegistryBackend &TRegistry::backend()
{
    return *m_backend;
}

QStringList TRegistry::absolutePath(const QString &key) const
{
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (m_open && !key.startsWith(QLatin1Char('\\')))
        parts = m_currentParts + parts;
    return parts;
}

bool TRegistry::openKey(const QString &key, bool canCreate, unsigned access)
{
    m_lastError.clear();
    QStringList base;
    std::shared_ptr<platform::RegistryBackend> hive = platform::registryBackendFor(m_rootKey, base);
    if (!hive) {
        m_lastError = QStringLiteral("No registry hive for root key 0x%1").arg(m_rootKey, 0, 16);
        return false;
    }
    const QStringList parts = absolutePath(key);
    qint64 id = hive->findKey(base + parts);
    if (id < 0 && canCreate) {
        try {
            id = hive->createKey(base + parts);
        } catch (const ERegistryException &e) {
            m_lastError = QStringLiteral("Failed to create key %1: %2").arg(key, e.Message());
            return false;
        }
    }
    if (id < 0) {
        m_lastError = QStringLiteral("The key %1 does not exist").arg(key);
        return false;
    }
    m_backend = std::move(hive);
    m_open = true;
    m_openWritable = (access & KEY_SET_VALUE) != 0;
    m_currentKey = id;
    m_currentParts = parts;
    m_currentPath = parts.join(QLatin1Char('\\'));
    return true;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    return openKey(key, canCreate, m_access);
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    return openKey(key, false, KEY_READ);
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_openWritable = false;
    m_currentKey = 0;
    m_currentParts.clear();
    m_currentPath.clear();
}

bool TRegistry::KeyExists(const QString &key)
{
    QStringList base;
    auto hive = platform::registryBackendFor(m_rootKey, base);
    return hive && hive->findKey(base + absolutePath(key)) >= 0;
}

bool TRegistry::CreateKey(const QString &key)
{
    QStringList base;
    auto hive = platform::registryBackendFor(m_rootKey, base);
    if (!hive)
        throw ERegistryException(QStringLiteral("Failed to create key %1").arg(key));
    try {
        hive->createKey(base + absolutePath(key));
    } catch (const ERegistryException &e) {
        throw ERegistryException(
            QStringLiteral("Failed to create key %1: %2").arg(key, e.Message()));
    }
    return true;
}

bool TRegistry::DeleteKey(const QString &key)
{
    m_lastError.clear();
    QStringList base;
    auto hive = platform::registryBackendFor(m_rootKey, base);
    const QStringList parts = absolutePath(key);
    if (!hive || parts.isEmpty()) {
        m_lastError = QStringLiteral("Failed to delete key %1").arg(key);
        return false;
    }
    if (hive->findKey(base + parts) < 0) { // raises for a damaged store
        m_lastError = QStringLiteral("The key %1 does not exist").arg(key);
        return false;
    }
    try {
        return hive->deleteKey(base + parts);
    } catch (const ERegistryException &e) {
        m_lastError = QStringLiteral("Failed to delete key %1: %2").arg(key, e.Message());
    }
    return false;
}

bool TRegistry::HasSubKeys()
{
    return m_open && backend().hasSubKeys(m_currentKey);
}

QStringList TRegistry::GetKeyNames()
{
    return m_open ? backend().subKeyNames(m_currentKey) : QStringList();
}

QStringList TRegistry::GetValueNames()
{
    return m_open ? backend().valueNames(m_currentKey) : QStringList();
}

bool TRegistry::readValue(const QString &name, TRegDataType &type, QByteArray &data)
{
    if (!m_open)
        return false;
    platform::RegistryValue v;
    if (!backend().readValue(m_currentKey, name, v))
        return false;
    type = v.type;
    data = std::move(v.data);
    return true;
}

void TRegistry::writeValue(const QString &name, TRegDataType type, const QByteArray &data)
{
    if (!m_open)
        throw ERegistryException(setDataFailed(name, QStringLiteral("no key is open")));
    if (!m_openWritable)
        throw ERegistryException(setDataFailed(
            name, QStringLiteral("the key %1 is open for reading only").arg(m_currentPath)));
    try {
        backend().writeValue(m_currentKey, name, platform::RegistryValue{type, data});
    } catch (const ERegistryException &e) {
        throw ERegistryException(setDataFailed(name, e.Message()));
    }
}

bool TRegistry::ValueExists(const QString &name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info);
}

bool TRegistry::DeleteValue(const QString &name)
{
    m_lastError.clear();
    if (!m_open || !m_openWritable) {
        m_lastError =
            QStringLiteral("Failed to delete value '%1': no key is open for writing").arg(name);
        return false;
    }
    if (!ValueExists(name)) { // raises for a damaged store
        m_lastError = QStringLiteral("The value '%1' does not exist").arg(name);
        return false;
    }
    try {
        return backend().deleteValue(m_currentKey, name);
    } catch (const ERegistryException &e) {
        m_lastError = QStringLiteral("Failed to delete value '%1': %2").arg(name, e.Message());
    }
    return false;
}

bool TRegistry::GetDataInfo(const QString &name, TRegDataInfo &info)
{
    TRegDataType type = rdUnknown;
    QByteArray data;
    if (!readValue(name, type, data)) {
        info = TRegDataInfo();
        return false;
    }
    info.RegData = type;
    info.DataSize = int(data.size());
    if (type == rdString || type == rdExpandString)
        ++info.DataSize; // the terminator, as the Windows registry counts it
    return true;
}

TRegDataType TRegistry::GetDataType(const QString &name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const QString &name)
{
    TRegDataInfo info;
    return GetDataInfo(name, info) ? info.DataSize : -1;
}

QString TRegistry::ReadString(const QString &name)
{
    TRegDataType type = rdUnknown;
    QByteArray data;
    if (!readValue(name, type, data))
        return QString();
    if (type != rdString && type != rdExpandString)
        throw ERegistryException(invalidType(name));
    return QString::fromUtf8(data);
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    writeValue(name, rdString, value.toUtf8());
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    writeValue(name, rdExpandString, value.toUtf8());
}

int TRegistry::ReadInteger(const QString &name)
{
    TRegDataType type = rdUnknown;
    QByteArray data;
    if (!readValue(name, type, data))
        throw ERegistryException(getDataFailed(name));
    if (type != rdInteger || data.size() != 4)
        throw ERegistryException(invalidType(name));
    return qFromLittleEndian<qint32>(data.constData());
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian<qint32>(value, data.data());
    writeValue(name, rdInteger, data);
}

bool TRegistry::ReadBool(const QString &name)
{
    return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

double TRegistry::ReadFloat(const QString &name)
{
    TRegDataType type = rdUnknown;
    QByteArray data;
    if (!readValue(name, type, data))
        throw ERegistryException(getDataFailed(name));
    if (type != rdBinary || data.size() != int(sizeof(double)))
        throw ERegistryException(invalidType(name));
    double value = 0;
    std::memcpy(&value, data.constData(), sizeof value);
    return value;
}

void TRegistry::WriteFloat(const QString &name, double value)
{
    writeValue(name, rdBinary, QByteArray(reinterpret_cast<const char *>(&value), sizeof value));
}

int TRegistry::ReadBinaryData(const QString &name, void *buffer, int bufSize)
{
    TRegDataType type = rdUnknown;
    QByteArray data;
    if (!readValue(name, type, data))
        return 0;
    if ((type != rdBinary && type != rdUnknown) || data.size() > bufSize)
        throw ERegistryException(invalidType(name));
    if (!data.isEmpty())
        std::memcpy(buffer, data.constData(), size_t(data.size()));
    return int(data.size());
}

QByteArray TRegistry::ReadBinaryData(const QString &name)
{
    TRegDataType type = rdUnknown;
    QByteArray data;
    if (!readValue(name, type, data))
        return QByteArray();
    if (type != rdBinary && type != rdUnknown)
        throw ERegistryException(invalidType(name));
    return data;
}

void TRegistry::WriteBinaryData(const QString &name, const void *buffer, int bufSize)
{
    if (bufSize < 0 || (bufSize > 0 && !buffer))
        throw ERegistryException(setDataFailed(name, QStringLiteral("invalid buffer")));
    writeValue(name, rdBinary, QByteArray(static_cast<const char *>(buffer), bufSize));
}

void TRegistry::WriteBinaryData(const QString &name, const QByteArray &data)
{
    writeValue(name, rdBinary, data);
}
