// The machine hive as a user without the right to write it sees it: writes go to a per-user
// overlay of the hive and reads see the overlay's keys and values over the machine's, as the
// original platform redirects such writes for programs of this kind. Whoever can write the
// machine hive writes it directly (and drops a value of their own overlay that would hide the
// new one). What exists in the machine hive cannot be deleted through the overlay: that
// fails with a message instead of appearing to work and coming back on the next read.

#include "registry_backend.h"

#include "qlnplatform/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace platform {

namespace {

bool writableNow(const QString &path)
{
#ifdef _WIN32
    return QFileInfo(path).isWritable();
#else
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
#endif
}

// Whether this process could write the store at path: the file and its folder when it
// exists, else the nearest folder that exists (where the store and its folders would go).
bool storeWritable(const QString &path)
{
    const QFileInfo file(path);
    if (file.exists())
        return writableNow(path) && writableNow(file.absolutePath());
    QString dir = file.absolutePath();
    while (!QFileInfo::exists(dir)) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            return false;
        dir = up;
    }
    return writableNow(dir);
}

class OverlayHive final : public RegistryBackend
{
public:
    OverlayHive(std::shared_ptr<RegistryBackend> machine, std::shared_ptr<RegistryBackend> overlay,
                QString machinePath, bool machineReadOnly)
        : m_machine(std::move(machine)), m_overlay(std::move(overlay)),
          m_machinePath(std::move(machinePath)), m_machineReadOnly(machineReadOnly)
    {
        m_paths.emplace_back(); // id 0: the root
    }

    QString location() const override { return m_machine->location(); }

    qint64 findKey(const QStringList &path) override
    {
        if (path.isEmpty())
            return 0;
        if (m_overlay->findKey(path) < 0 && m_machine->findKey(path) < 0)
            return -1;
        return idFor(path);
    }

    qint64 createKey(const QStringList &path) override
    {
        if (machineWritable())
            m_machine->createKey(path);
        else if (m_machine->findKey(path) < 0)
            m_overlay->createKey(path);
        return idFor(path);
    }

    bool deleteKey(const QStringList &path) override
    {
        if (path.isEmpty())
            return false;
        const bool inMachine = m_machine->findKey(path) >= 0;
        const bool inOverlay = m_overlay->findKey(path) >= 0;
        if (!inMachine && !inOverlay)
            return false;
        if (inMachine && !machineWritable())
            throw ERegistryException(machineOnly(path.join(QLatin1Char('\\'))));
        if (inMachine)
            m_machine->deleteKey(path);
        if (inOverlay)
            m_overlay->deleteKey(path);
        return true;
    }

    bool keyExists(qint64 key) override
    {
        if (key == 0)
            return true;
        const QStringList &path = pathOf(key);
        return m_overlay->findKey(path) >= 0 || m_machine->findKey(path) >= 0;
    }

    bool hasSubKeys(qint64 key) override
    {
        const QStringList &path = pathOf(key);
        for (RegistryBackend *hive : {m_overlay.get(), m_machine.get()}) {
            const qint64 id = hive->findKey(path);
            if (id >= 0 && hive->hasSubKeys(id))
                return true;
        }
        return false;
    }

    QStringList subKeyNames(qint64 key) override
    {
        const QStringList &path = pathOf(key);
        QList<std::pair<QString, QString>> names; // folded, as stored
        for (RegistryBackend *hive : {m_machine.get(), m_overlay.get()}) {
            const qint64 id = hive->findKey(path);
            if (id < 0)
                continue;
            for (const QString &name : hive->subKeyNames(id))
                names.append({registryFoldName(name), name});
        }
        // Stable: a key in both hives keeps the machine's spelling.
        std::stable_sort(names.begin(), names.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList result;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i > 0 && names[i].first == names[i - 1].first)
                continue;
            result.append(names[i].second);
        }
        return result;
    }

    QStringList valueNames(qint64 key) override
    {
        // The machine's in their order, then those only the user has.
        const QStringList &path = pathOf(key);
        QStringList result;
        QSet<QString> seen;
        for (RegistryBackend *hive : {m_machine.get(), m_overlay.get()}) {
            const qint64 id = hive->findKey(path);
            if (id < 0)
                continue;
            for (const QString &name : hive->valueNames(id)) {
                const QString folded = registryFoldName(name);
                if (seen.contains(folded))
                    continue;
                seen.insert(folded);
                result.append(name);
            }
        }
        return result;
    }

    bool readValue(qint64 key, const QString &name, RegistryValue &value) override
    {
        const QStringList &path = pathOf(key);
        for (RegistryBackend *hive : {m_overlay.get(), m_machine.get()}) {
            const qint64 id = hive->findKey(path);
            if (id >= 0 && hive->readValue(id, name, value))
                return true;
        }
        return false;
    }

    void writeValue(qint64 key, const QString &name, const RegistryValue &value) override
    {
        if (!keyExists(key))
            throw ERegistryException(QStringLiteral("the key has been deleted"));
        const QStringList &path = pathOf(key);
        if (!machineWritable()) {
            qCDebug(lcQlnRegistry).noquote()
                << "the machine hive" << m_machinePath << "is not writable: the value" << name
                << "of" << path.join(u'\\') << "goes to the overlay" << m_overlay->location();
            m_overlay->writeValue(m_overlay->createKey(path), name, value);
            return;
        }
        m_machine->writeValue(m_machine->createKey(path), name, value);
        // A value of the user's own overlay would hide what was just written.
        const qint64 shadow = m_overlay->findKey(path);
        RegistryValue old;
        if (shadow >= 0 && m_overlay->readValue(shadow, name, old))
            m_overlay->deleteValue(shadow, name);
    }

    bool deleteValue(qint64 key, const QString &name) override
    {
        const QStringList &path = pathOf(key);
        const qint64 inMachine = m_machine->findKey(path);
        const qint64 inOverlay = m_overlay->findKey(path);
        RegistryValue v;
        const bool machineHas = inMachine >= 0 && m_machine->readValue(inMachine, name, v);
        const bool overlayHas = inOverlay >= 0 && m_overlay->readValue(inOverlay, name, v);
        if (machineHas && !machineWritable())
            throw ERegistryException(machineOnly(path.join(QLatin1Char('\\'))));
        bool found = false;
        if (machineHas)
            found = m_machine->deleteValue(inMachine, name) || found;
        if (overlayHas)
            found = m_overlay->deleteValue(inOverlay, name) || found;
        return found;
    }

    // The machine hive's and the overlay's writes commit together. The overlay takes part only
    // when it exists: an administrator without one has nothing in it to shadow.
    void transaction(const std::function<void()> &body) override
    {
        const bool overlay = QFileInfo::exists(m_overlay->location());
        if (!machineWritable())
            m_overlay->transaction(body);
        else if (overlay)
            m_machine->transaction([&] { m_overlay->transaction(body); });
        else
            m_machine->transaction(body);
    }

private:
    bool machineWritable() const { return !m_machineReadOnly && storeWritable(m_machinePath); }

    QString machineOnly(const QString &what) const
    {
        return QStringLiteral("%1 belongs to the settings of all users in '%2', which only an "
                              "administrator can change")
            .arg(what, m_machinePath);
    }

    // Ids stand for paths: the same key may live in either hive or in both, under ids of
    // their own there.
    qint64 idFor(const QStringList &path)
    {
        QString folded;
        for (const QString &part : path)
            folded += registryFoldName(part) + QLatin1Char('\\');
        const auto it = m_ids.constFind(folded);
        if (it != m_ids.constEnd())
            return it.value();
        const qint64 id = qint64(m_paths.size());
        m_paths.push_back(path);
        m_ids.insert(folded, id);
        return id;
    }

    const QStringList &pathOf(qint64 key) const
    {
        if (key < 0 || key >= qint64(m_paths.size()))
            throw ERegistryException(QStringLiteral("the key has been deleted"));
        return m_paths[size_t(key)];
    }

    std::shared_ptr<RegistryBackend> m_machine;
    std::shared_ptr<RegistryBackend> m_overlay;
    QString m_machinePath;
    bool m_machineReadOnly;
    std::vector<QStringList> m_paths;
    QHash<QString, qint64> m_ids;
};

} // namespace

QString registryOverlayFile()
{
    return QDir(QFileInfo(registryHiveFile(HKEY_CURRENT_USER)).absolutePath())
        .filePath(QStringLiteral("machine-overlay.sqlite3"));
}

std::shared_ptr<RegistryBackend> makeMachineOverlay(std::shared_ptr<RegistryBackend> machine,
                                                    std::shared_ptr<RegistryBackend> overlay,
                                                    const QString &machinePath,
                                                    bool machineReadOnly)
{
    return std::make_shared<OverlayHive>(std::move(machine), std::move(overlay), machinePath,
                                         machineReadOnly);
}

} // namespace platform
