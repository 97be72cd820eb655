// Registry helpers: each call opens its own key and never lets a registry error escape as
// anything but a failed answer.

#include "LustrelKit/bRegTools.h"

#include "qlnplatform/Classes.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Opens Key (creating it for writes); false when that is not possible.
bool openKey(TRegistry &reg, HKEY root, const QString &key, bool write)
{
    // Both selecting the root and opening the key may throw, so both sit inside the try.
    try {
        reg.SetRootKey(root);
        return write ? reg.OpenKey(key, true) : reg.OpenKeyReadOnly(key);
    } catch (const Exception &) {
        return false;
    }
}

// The order of the tests matters: the key must be open before the value is looked up, and the
// value must exist before its type is asked for. On success reg stays open on the key, so the
// caller reads from the same object.
bool readAs(HKEY root, const QString &key, const QString &name, TRegDataType type,
            TRegistry &reg)
{
    return openKey(reg, root, key, false) && reg.ValueExists(name) && reg.GetDataType(name) == type;
}

// Runs a write and turns an Exception into false, so the lambdas below can simply return true
// after their last write.
template <typename F>
bool guardedWrite(F &&fn)
{
    try {
        return fn();
    } catch (const Exception &) {
        return false;
    }
}

} // namespace

namespace kit {

// Cuts at the last backslash: "Software\App\Width" gives key "Software\App" and name "Width". A
// path without a backslash is refused and leaves key and name untouched.
bool splitRegPath(const QString &path, QString &key, QString &name)
{
    const int slash = int(path.lastIndexOf(u'\\'));
    if (slash < 0)
        return false;
    key = path.left(slash);
    name = path.mid(slash + 1);
    return true;
}

} // namespace kit

bool RegWriteString(HKEY Root, const QString &Path, const QString &Value)
{
    QString key, name;
    if (!kit::splitRegPath(Path, key, name))
        return false;
    return guardedWrite([&] {
        TRegistry reg;
        if (!openKey(reg, Root, key, true))
            return false;
        reg.WriteString(name, Value);
        return true;
    });
}

// A missing key, a missing value, a value of another type and a registry exception all end at the
// same final return of Default.
QString RegReadStringDef(HKEY Root, const QString &Key, const QString &Name, const QString &Default)
{
    try {
        TRegistry reg;
        if (readAs(Root, Key, Name, rdString, reg))
            return reg.ReadString(Name);
    } catch (const Exception &) {
    }
    return Default;
}

bool RegWriteInteger(HKEY Root, const QString &Path, int Value)
{
    QString key, name;
    if (!kit::splitRegPath(Path, key, name))
        return false;
    return guardedWrite([&] {
        TRegistry reg;
        if (!openKey(reg, Root, key, true))
            return false;
        reg.WriteInteger(name, Value);
        return true;
    });
}

// The integer and bool readers below all come through here, so they share its type check: a value
// not stored as an integer counts as absent.
int RegReadIntegerDef(HKEY Root, const QString &Path, int Default)
{
    QString key, name;
    if (!kit::splitRegPath(Path, key, name))
        return Default;
    try {
        TRegistry reg;
        if (readAs(Root, key, name, rdInteger, reg))
            return reg.ReadInteger(name);
    } catch (const Exception &) {
    }
    return Default;
}

// The result 0 can mean a stored 0 or no integer value; use RegReadIntegerDef with another default
// to tell them apart.
int RegReadInteger(HKEY Root, const QString &Key, const QString &Name)
{
    return RegReadIntegerDef(Root, Key + u'\\' + Name, 0);
}

bool RegWriteBool(HKEY Root, const QString &Key, const QString &Name, bool Value)
{
    return RegWriteInteger(Root, Key + u'\\' + Name, Value ? 1 : 0);
}

// Any stored integer other than 0 reads as true, although RegWriteBool writes only 1 or 0.
bool RegReadBoolDef(HKEY Root, const QString &Key, const QString &Name, bool Default)
{
    return RegReadIntegerDef(Root, Key + u'\\' + Name, Default ? 1 : 0) != 0;
}

bool RegReadBool(HKEY Root, const QString &Key, const QString &Name)
{
    return RegReadBoolDef(Root, Key, Name, false);
}

bool RegWriteBinary(HKEY Root, const QString &Key, const QString &Name, const void *Buffer,
                    int Size)
{
    // A null Buffer is accepted only with Size 0, which writes an empty value.
    if (Size < 0 || (!Buffer && Size > 0))
        return false;
    return guardedWrite([&] {
        TRegistry reg;
        if (!openKey(reg, Root, Key, true))
            return false;
        reg.WriteBinaryData(Name, Buffer, Size);
        return true;
    });
}

// Returns the number of bytes copied, at most Size. With an 8-byte buffer, 16 stored bytes copy 8,
// while 4 stored bytes return 4 and leave the rest of the buffer as it was.
int RegReadBinary(HKEY Root, const QString &Key, const QString &Name, void *Buffer, int Size)
{
    if (!Buffer || Size <= 0)
        return 0;
    try {
        TRegistry reg;
        if (!readAs(Root, Key, Name, rdBinary, reg))
            return 0;
        const QByteArray data = reg.ReadBinaryData(Name);
        const int n = std::min(Size, int(data.size()));
        std::memcpy(Buffer, data.constData(), size_t(n));
        return n;
    } catch (const Exception &) {
        return 0;
    }
}

int RegReadBinaryDef(HKEY Root, const QString &Key, const QString &Name, void *Buffer, int Size,
                     quint8 Default)
{
    const int n = RegReadBinary(Root, Key, Name, Buffer, Size);
    // An empty binary value also gives n == 0, so the value is looked up again and Default is
    // stored only if no binary value is there. The return value stays 0 either way.
    if (n == 0 && Buffer && Size > 0) {
        TRegistry reg;
        if (!readAs(Root, Key, Name, rdBinary, reg))
            *static_cast<quint8 *>(Buffer) = Default;
    }
    return n;
}

bool RegWriteDWORD(HKEY Root, const QString &Key, const QString &Name, qint64 Value)
{
    // The number is stored as 8 bytes of binary data, low byte first, not as a registry integer.
    // RegReadInteger therefore treats such a value as absent; read it with RegReadDWORDDef.
    quint8 bytes[8];
    qToLittleEndian<qint64>(Value, bytes);
    return RegWriteBinary(Root, Key, Name, bytes, 8);
}

qint64 RegReadDWORDDef(HKEY Root, const QString &Key, const QString &Name, qint64 Default)
{
    try {
        TRegistry reg;
        if (!openKey(reg, Root, Key, false) || !reg.ValueExists(Name))
            return Default;
        // Accepts both forms: a plain integer, widened to 64 bits, and the 8-byte binary written
        // by RegWriteDWORD. Binary data of another length cannot be decoded and gives Default.
        switch (reg.GetDataType(Name)) {
        case rdInteger: return reg.ReadInteger(Name);
        case rdBinary: {
            const QByteArray data = reg.ReadBinaryData(Name);
            if (data.size() != 8)
                return Default;
            return qFromLittleEndian<qint64>(data.constData());
        }
        default: return Default;
        }
    } catch (const Exception &) {
        return Default;
    }
}

qint64 RegReadDWORD(HKEY Root, const QString &Key, const QString &Name)
{
    return RegReadDWORDDef(Root, Key, Name, 0);
}

bool RegCreateKey(HKEY Root, const QString &Key, const QString &Name)
{
    return guardedWrite([&] {
        TRegistry reg;
        // An empty Key must not put a backslash in front of Name.
        if (!openKey(reg, Root, Key.isEmpty() ? Name : Key + u'\\' + Name, true))
            return false;
        // The empty name addresses the key's default value. It is written only when absent, so
        // calling this on an existing key keeps the value it has.
        if (!reg.ValueExists(QString()))
            reg.WriteString(QString(), QString());
        return true;
    });
}

// Opens for reading, so asking about a key never creates it.
bool RegKeyExists(HKEY Root, const QString &Key)
{
    TRegistry reg;
    return openKey(reg, Root, Key, false);
}

// The list gets its own key, Key\Name. Saving "a" and "b" writes Items = 2, 1 = "a" and 2 = "b".
// Values numbered above Items may remain from a longer list; RegLoadList skips them.
bool RegSaveList(HKEY Root, const QString &Key, const QString &Name, const QStringList &Strings)
{
    return guardedWrite([&] {
        TRegistry reg;
        if (!openKey(reg, Root, Key + u'\\' + Name, true))
            return false;
        reg.WriteInteger(QStringLiteral("Items"), int(Strings.size()));
        for (int i = 0; i < Strings.size(); ++i)
            reg.WriteString(QString::number(i + 1), Strings[i]);
        return true;
    });
}

bool RegLoadList(HKEY Root, const QString &Key, const QString &Name, QStringList &Strings)
{
    // Cleared before anything can fail, so a false result comes with an empty list. A list saved
    // with no strings also loads as false, because its count is 0.
    Strings.clear();
    const QString key = Key + u'\\' + Name;
    const int count = RegReadInteger(Root, key, QStringLiteral("Items"));
    if (count <= 0)
        return false;
    // Damaged data (a count above the values present, a value of another type) yields the
    // entries that are there, never an invented empty one.
    try {
        TRegistry reg;
        if (!openKey(reg, Root, key, false))
            return true;
        std::map<int, QString> entries; // by number: "1", "2", ... as written
        for (const QString &name : reg.GetValueNames()) {
            bool ok = false;
            // toInt also accepts spellings such as "01", so the name is compared with the number
            // written back; otherwise "01" could replace the entry of "1". The map then sorts by
            // number, putting "10" after "2" whatever order the names arrive in.
            const int n = name.toInt(&ok);
            if (ok && n >= 1 && n <= count && name == QString::number(n) &&
                reg.GetDataType(name) == rdString)
                entries[n] = reg.ReadString(name);
        }
        // Gaps close up: with only entries 1 and 3 present, the result has two strings.
        for (const auto &entry : entries)
            Strings << entry.second;
    } catch (const Exception &) {
    }
    return true;
}

bool RegSaveList(HKEY Root, const QString &Key, const QString &Name, const TStringList *Strings)
{
    return Strings && RegSaveList(Root, Key, Name, Strings->toQStringList());
}

// Loads into a temporary list first, then replaces the contents of Strings even when the result is
// false.
bool RegLoadList(HKEY Root, const QString &Key, const QString &Name, TStringList *Strings)
{
    if (!Strings)
        return false;
    QStringList list;
    const bool result = RegLoadList(Root, Key, Name, list);
    Strings->Clear();
    for (const QString &s : list)
        Strings->Add(s);
    return result;
}
