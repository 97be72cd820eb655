// The don't-show-again register, its stores and the message functions with the check box.

#include "LustrelKit/bDSA.h"

#include "LustrelKit/bRegTools.h"

#include "qlnplatform/Forms.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace {

// ---------------------------------------------------------------------------------------
// Register and check-mark texts.

std::vector<TDSARegItem> &registry()
{
    // Built on first use, so dialogs can be registered from static initializers in other units,
    // whatever order those run in.
    static std::vector<TDSARegItem> items;
    return items;
}

std::map<int, QString> &checkMarkTexts()
{
    // Text 0 is also the fallback of bDSACheckBoxCaption. The texts carry no full stop, as the
    // caption adds a suffix and the stop after them.
    static std::map<int, QString> texts = {
        {0, QStringLiteral("&Don't show this dialog again")},
        {1, QStringLiteral("&Don't ask me again")},
        {2, QStringLiteral("&Don't warn me again")},
    };
    return texts;
}

int findIndex(int id)
{
    const auto &items = registry();
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (items[size_t(i)].ID == id)
            return i;
    return -1;
}

int findIndex(const QString &name)
{
    // Case is ignored, as it is in registry key names: two names differing just in case would
    // share one key in the registry store.
    const auto &items = registry();
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (QString::compare(items[size_t(i)].Name, name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TDSARegItem registeredItem(int id)
{
    // The item is a copy. An unknown ID is recognised by the bDSAUnknownID of the default item
    // that bLocateDSAReg gives back, and becomes an exception here.
    const TDSARegItem item = bLocateDSAReg(id);
    if (item.ID == bDSAUnknownID)
        throw EbDSADialog(Format(QStringLiteral("DSA dialog %d does not exist."), id));
    return item;
}

// ---------------------------------------------------------------------------------------
// 80-bit extended precision, as the registry store keeps Float values.

void toExtended(long double value, quint8 out[10])
{
    // Bytes 0 to 7 take the 64-bit mantissa with its explicit integer bit, bytes 8 and 9 the sign
    // and the 15-bit exponent. Zero skips the branches below and keeps both parts 0; signbit still
    // records the sign of -0.0.
    quint64 mantissa = 0;
    unsigned exponent = 0;
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e = 0;
        // For 1.0 frexp gives 0.5 with e = 1, so the mantissa is 0.5 * 2^64 = 0x8000000000000000
        // and the exponent 1 - 1 + 16383 = 0x3FFF. Since m is below 1, the product fits in 64
        // bits.
        const long double m = std::frexp(std::fabs(value), &e); // [0.5, 1)
        mantissa = quint64(std::ldexp(m, 64));
        int biased = e - 1 + 16383;
        if (biased <= 0) { // below the normal range: a denormal
            // Exponent 0 is read with the same scale as exponent 1, so the mantissa moves right by
            // 1 for a biased value of 0 and by 3 for -2. A shift of 64 or more is undefined in
            // C++, so the result is set to 0 directly.
            const int shift = 1 - biased;
            mantissa = shift < 64 ? mantissa >> shift : 0;
            biased = 0;
        }
        exponent = unsigned(biased);
    }
    qToLittleEndian<quint64>(mantissa, out);
    qToLittleEndian<quint16>(quint16(exponent | (negative ? 0x8000u : 0u)), out + 8);
}

long double fromExtended(const quint8 in[10])
{
    // Reverses toExtended: for 1.0 the mantissa 2^63 is scaled by 2^(16383 - 16383 - 63), which
    // gives 1 again.
    const quint64 mantissa = qFromLittleEndian<quint64>(in);
    const quint16 se = qFromLittleEndian<quint16>(in + 8);
    const bool negative = se & 0x8000;
    const int exponent = se & 0x7FFF;
    long double v;
    // The shift drops the integer bit, so an infinity leaves 0 and a NaN leaves something else.
    if (exponent == 0x7FFF)
        v = (mantissa << 1) ? std::numeric_limits<long double>::quiet_NaN()
                            : std::numeric_limits<long double>::infinity();
    else if (exponent == 0)
        v = std::ldexp((long double)mantissa, -16382 - 63);
    else
        v = std::ldexp((long double)mantissa, exponent - 16383 - 63);
    return negative ? -v : v;
}

QString floatText(long double v)
{
    char buf[64];
    // 21 significant digits are enough to get an 80-bit long double back exactly through strtold
    // in ReadFloat. The longest text, with sign, point and four-digit exponent, stays well under
    // 64 characters.
    std::snprintf(buf, sizeof buf, "%.21Lg", v);
    return QString::fromLatin1(buf);
}

const char *kindName(TDSAValueKind kind)
{
    switch (kind) {
    case dvkBoolean: return "Boolean";
    case dvkFloat: return "Float";
    case dvkInt64: return "Int64";
    case dvkInteger: return "Integer";
    default: return "string";
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// TDSAStorage

TDSAStorage::TDSAStorage() = default;
TDSAStorage::~TDSAStorage() = default;

// The states form a stack, because custom data is read or written inside an open read or write.
// Each Begin needs its matching End, in reverse order.
void TDSAStorage::BeginCustomRead(const TDSARegItem &) { m_states.push_back(ssCustomRead); }
void TDSAStorage::BeginCustomWrite(const TDSARegItem &) { m_states.push_back(ssCustomWrite); }
void TDSAStorage::BeginRead(const TDSARegItem &) { m_states.push_back(ssRead); }
void TDSAStorage::BeginWrite(const TDSARegItem &) { m_states.push_back(ssWrite); }

void TDSAStorage::endState(TDSAStorageState state)
{
    // The top must be the state being ended, so EndRead while a custom read is still open throws
    // and leaves the stack alone.
    if (m_states.empty() || m_states.back() != state) {
        // Indexed by state, so the order must follow TDSAStorageState.
        static const char *const texts[] = {
            "Cannot end read if not in read mode.",
            "Cannot end write if not in write mode.",
            "Cannot end custom read if not in custom read mode.",
            "Cannot end custom write if not in custom write mode.",
        };
        throw EbDSADialog(QString::fromLatin1(texts[state]));
    }
    m_states.pop_back();
}

void TDSAStorage::EndCustomRead(const TDSARegItem &) { endState(ssCustomRead); }
void TDSAStorage::EndCustomWrite(const TDSARegItem &) { endState(ssCustomWrite); }
void TDSAStorage::EndRead(const TDSARegItem &) { endState(ssRead); }
void TDSAStorage::EndWrite(const TDSARegItem &) { endState(ssWrite); }

bool TDSAStorage::CurrentState(TDSAStorageState &state) const
{
    if (m_states.empty())
        return false;
    state = m_states.back();
    return true;
}

bool TDSAStorage::IsKeyNameAllowed(const QString &Name) const
{
    TDSAStorageState state;
    if (!CurrentState(state))
        return false;
    // The two reserved names are allowed just in a plain read or write, other names just in a
    // custom one. So "lastresult" during ssCustomWrite gives false, and with no open state any
    // name is refused.
    const bool reserved = QString::compare(Name, QLatin1String("DSA_State"), Qt::CaseInsensitive) == 0 ||
                          QString::compare(Name, QLatin1String("LastResult"), Qt::CaseInsensitive) == 0;
    return reserved ? (state == ssRead || state == ssWrite)
                    : (state == ssCustomRead || state == ssCustomWrite);
}

bool TDSAStorage::GetState(const TDSARegItem &DSAInfo, int &LastResult,
                           const TDSACustomData &OnCustomData)
{
    // A true result means the dialog is to be skipped. The last result and the custom data are
    // read just for a suppressed dialog; otherwise LastResult comes back as 0 and the handler is
    // not called.
    BeginRead(DSAInfo);
    bool suppressed = false;
    try {
        LastResult = 0;
        suppressed = ReadBoolDef(DSAInfo, QStringLiteral("DSA_State"), false);
        if (suppressed) {
            LastResult = ReadIntegerDef(DSAInfo, QStringLiteral("LastResult"), 0);
            if (OnCustomData) {
                BeginCustomRead(DSAInfo);
                try {
                    OnCustomData(this, DSAInfo);
                } catch (...) {
                    // The inner state has to end before the outer catch ends ssRead, since
                    // endState accepts just the top of the stack. Without both steps CurrentState
                    // would go on reporting a read after an exception.
                    EndCustomRead(DSAInfo);
                    throw;
                }
                EndCustomRead(DSAInfo);
            }
        }
    } catch (...) {
        EndRead(DSAInfo);
        throw;
    }
    EndRead(DSAInfo);
    return suppressed;
}

void TDSAStorage::SetState(const TDSARegItem &DSAInfo, bool DontShowAgain, int LastResult,
                           const TDSACustomData &OnCustomData)
{
    BeginWrite(DSAInfo);
    try {
        // Clearing the flag writes nothing else; an older LastResult may stay in the store, but
        // GetState does not read it while the flag is false.
        WriteBool(DSAInfo, QStringLiteral("DSA_State"), DontShowAgain);
        if (DontShowAgain) {
            WriteInteger(DSAInfo, QStringLiteral("LastResult"), LastResult);
            if (OnCustomData) {
                BeginCustomWrite(DSAInfo);
                try {
                    OnCustomData(this, DSAInfo);
                } catch (...) {
                    EndCustomWrite(DSAInfo);
                    throw;
                }
                EndCustomWrite(DSAInfo);
            }
        }
    } catch (...) {
        EndWrite(DSAInfo);
        throw;
    }
    EndWrite(DSAInfo);
}

// ---------------------------------------------------------------------------------------
// TDSARegStorage

TDSARegStorage::TDSARegStorage(HKEY RootKey, const QString &Key) : m_rootKey(RootKey), m_key(Key) {}
TDSARegStorage::~TDSARegStorage() = default;

QString TDSARegStorage::itemKey(const TDSARegItem &DSAInfo) const
{
    // One subkey per dialog: m_key Software\App\DSA and the name ConfirmExit give
    // Software\App\DSA\ConfirmExit. The register refuses a second dialog with the same name, so
    // two dialogs do not share a key.
    return m_key + u'\\' + DSAInfo.Name;
}

void TDSARegStorage::CreateKey(const TDSARegItem &DSAInfo)
{
    const QString key = itemKey(DSAInfo);
    bool ok = false;
    try {
        TRegistry reg;
        reg.SetRootKey(m_rootKey);
        // The second argument asks for a missing key to be created. A false result and a registry
        // Exception both end in the one EbDSADialog below.
        ok = reg.OpenKey(key, true);
    } catch (const Exception &) {
        ok = false;
    }
    if (!ok)
        throw EbDSADialog(Format(QStringLiteral("Unable to create key %s"), key));
}

bool TDSARegStorage::ReadBool(const TDSARegItem &DSAInfo, const QString &Key)
{
    // A missing value reads as false here, and as 0 or empty text in the sibling readers; the
    // queue store throws in that case.
    return ReadBoolDef(DSAInfo, Key, false);
}

bool TDSARegStorage::ReadBoolDef(const TDSARegItem &DSAInfo, const QString &Key, bool Default)
{
    return RegReadBoolDef(m_rootKey, itemKey(DSAInfo), Key, Default);
}

long double TDSARegStorage::ReadFloat(const TDSARegItem &DSAInfo, const QString &Key)
{
    return ReadFloatDef(DSAInfo, Key, 0);
}

long double TDSARegStorage::ReadFloatDef(const TDSARegItem &DSAInfo, const QString &Key,
                                         long double Default)
{
    quint8 bytes[10];
    // Anything but a full 10 bytes counts as missing, so fromExtended does not see a partly filled
    // buffer.
    if (RegReadBinary(m_rootKey, itemKey(DSAInfo), Key, bytes, 10) != 10)
        return Default;
    return fromExtended(bytes);
}

qint64 TDSARegStorage::ReadInt64(const TDSARegItem &DSAInfo, const QString &Key)
{
    return ReadInt64Def(DSAInfo, Key, 0);
}

qint64 TDSARegStorage::ReadInt64Def(const TDSARegItem &DSAInfo, const QString &Key, qint64 Default)
{
    return RegReadDWORDDef(m_rootKey, itemKey(DSAInfo), Key, Default);
}

int TDSARegStorage::ReadInteger(const TDSARegItem &DSAInfo, const QString &Key)
{
    return ReadIntegerDef(DSAInfo, Key, 0);
}

int TDSARegStorage::ReadIntegerDef(const TDSARegItem &DSAInfo, const QString &Key, int Default)
{
    // This helper takes the value name as the last part of the path, and WriteInteger builds its
    // path the same way; the two must stay alike.
    return RegReadIntegerDef(m_rootKey, itemKey(DSAInfo) + u'\\' + Key, Default);
}

QString TDSARegStorage::ReadString(const TDSARegItem &DSAInfo, const QString &Key)
{
    return ReadStringDef(DSAInfo, Key, QString());
}

QString TDSARegStorage::ReadStringDef(const TDSARegItem &DSAInfo, const QString &Key,
                                      const QString &Default)
{
    return RegReadStringDef(m_rootKey, itemKey(DSAInfo), Key, Default);
}

namespace {
// Turns the false of a registry helper into an exception that names the full path of the value.
void checkWritten(bool ok, const QString &key, const QString &name)
{
    if (!ok)
        throw EbDSADialog(Format(QStringLiteral("Unable to write value %s"), key + u'\\' + name));
}
} // namespace

void TDSARegStorage::WriteBool(const TDSARegItem &DSAInfo, const QString &Key, bool Value)
{
    // CreateKey comes first in each writer, so a key that cannot be opened is reported as such
    // before a value is tried.
    CreateKey(DSAInfo);
    checkWritten(RegWriteBool(m_rootKey, itemKey(DSAInfo), Key, Value), itemKey(DSAInfo), Key);
}

void TDSARegStorage::WriteFloat(const TDSARegItem &DSAInfo, const QString &Key, long double Value)
{
    CreateKey(DSAInfo);
    quint8 bytes[10];
    toExtended(Value, bytes);
    checkWritten(RegWriteBinary(m_rootKey, itemKey(DSAInfo), Key, bytes, 10), itemKey(DSAInfo), Key);
}

void TDSARegStorage::WriteInt64(const TDSARegItem &DSAInfo, const QString &Key, qint64 Value)
{
    CreateKey(DSAInfo);
    checkWritten(RegWriteDWORD(m_rootKey, itemKey(DSAInfo), Key, Value), itemKey(DSAInfo), Key);
}

void TDSARegStorage::WriteInteger(const TDSARegItem &DSAInfo, const QString &Key, int Value)
{
    CreateKey(DSAInfo);
    checkWritten(RegWriteInteger(m_rootKey, itemKey(DSAInfo) + u'\\' + Key, Value), itemKey(DSAInfo),
                 Key);
}

void TDSARegStorage::WriteString(const TDSARegItem &DSAInfo, const QString &Key, const QString &Value)
{
    CreateKey(DSAInfo);
    checkWritten(RegWriteString(m_rootKey, itemKey(DSAInfo) + u'\\' + Key, Value), itemKey(DSAInfo),
                 Key);
}

// ---------------------------------------------------------------------------------------
// TDSAQueueStorage

TDSAQueueStorage::TDSAQueueStorage() : m_suffix(QStringLiteral("in the current queue")) {}
TDSAQueueStorage::~TDSAQueueStorage() = default;

int TDSAQueueStorage::AddDSA(const QString &DSAName)
{
    // An entry that exists already keeps its values. The returned index is the position in map
    // order, and adding or deleting other names can shift it.
    m_names.try_emplace(DSAName);
    return FindDSA(DSAName);
}

void TDSAQueueStorage::DeleteDSA(int Index)
{
    // An index out of range is ignored, including the -1 that FindDSA gives for an unknown name.
    if (Index < 0 || Index >= Count())
        return;
    auto it = m_names.begin();
    std::advance(it, Index);
    m_names.erase(it);
}

int TDSAQueueStorage::FindDSA(const QString &DSAName) const
{
    const auto it = m_names.find(DSAName);
    return it == m_names.end() ? -1 : int(std::distance(m_names.begin(), it));
}

void TDSAQueueStorage::Clear() { m_names.clear(); }

const TDSAValues *TDSAQueueStorage::values(const TDSARegItem &DSAInfo) const
{
    // Null means nothing was stored for this dialog. The pointer is good until the entry is
    // deleted or the store cleared.
    const auto it = m_names.find(DSAInfo.Name);
    return it == m_names.end() ? nullptr : &it->second;
}

bool TDSAQueueStorage::HasDSAKey(const TDSARegItem &DSAInfo, const QString &Key) const
{
    return hasValue(DSAInfo, Key);
}

bool TDSAQueueStorage::hasValue(const TDSARegItem &DSAInfo, const QString &Key) const
{
    const TDSAValues *v = values(DSAInfo);
    // The kind is not looked at: a key stored under another kind still counts as present.
    return v && v->Lines.count(Key);
}

QString TDSAQueueStorage::GetDSAValue(const TDSARegItem &DSAInfo, const QString &Key,
                                      TDSAValueKind Kind) const
{
    // Three cases throw: no entry for the dialog, no such key, or a key written as another kind.
    // Kinds are not converted, so a value written as Integer cannot be read as Int64.
    const TDSAValues *v = values(DSAInfo);
    if (!v)
        throw EbDSADialog(Format(QStringLiteral("DSA dialog %d has not been stored."), DSAInfo.ID));
    const auto it = v->Lines.find(Key);
    if (it == v->Lines.end())
        throw EbDSADialog(Format(QStringLiteral("Key %s does not exist."), Key));
    if (it->second.kind != Kind)
        throw EbDSADialog(Format(QStringLiteral("Key %s cannot be accessed as %s."), Key,
                                 QString::fromLatin1(kindName(Kind))));
    return it->second.text;
}

void TDSAQueueStorage::SetDSAValue(const TDSARegItem &DSAInfo, const QString &Key,
                                   TDSAValueKind Kind, const QString &Value)
{
    TDSAValues &v = m_names[DSAInfo.Name];
    const auto it = v.Lines.find(Key);
    if (it != v.Lines.end()) {
        // The first write fixes the kind of a key; a later write of another kind throws and the
        // old value stays.
        if (it->second.kind != Kind)
            throw EbDSADialog(Format(QStringLiteral("Key %s cannot be accessed as %s."), Key,
                                     QString::fromLatin1(kindName(Kind))));
        it->second.text = Value;
        return;
    }
    v.Lines.emplace(Key, TDSAValues::Value{Value, Kind});
}

bool TDSAQueueStorage::ReadBool(const TDSARegItem &DSAInfo, const QString &Key)
{
    const QString t = GetDSAValue(DSAInfo, Key, dvkBoolean);
    // WriteBool stores 1 or 0; True in any letter case is accepted too, and other text reads as
    // false.
    return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

bool TDSAQueueStorage::ReadBoolDef(const TDSARegItem &DSAInfo, const QString &Key, bool Default)
{
    // The default covers a missing key or dialog. A key of another kind passes hasValue and then
    // throws in the reader; the other Def readers work alike.
    return hasValue(DSAInfo, Key) ? ReadBool(DSAInfo, Key) : Default;
}

long double TDSAQueueStorage::ReadFloat(const TDSARegItem &DSAInfo, const QString &Key)
{
    const QByteArray t = GetDSAValue(DSAInfo, Key, dvkFloat).toLatin1();
    return std::strtold(t.constData(), nullptr);
}

long double TDSAQueueStorage::ReadFloatDef(const TDSARegItem &DSAInfo, const QString &Key,
                                           long double Default)
{
    return hasValue(DSAInfo, Key) ? ReadFloat(DSAInfo, Key) : Default;
}

qint64 TDSAQueueStorage::ReadInt64(const TDSARegItem &DSAInfo, const QString &Key)
{
    return GetDSAValue(DSAInfo, Key, dvkInt64).toLongLong();
}

qint64 TDSAQueueStorage::ReadInt64Def(const TDSARegItem &DSAInfo, const QString &Key, qint64 Default)
{
    return hasValue(DSAInfo, Key) ? ReadInt64(DSAInfo, Key) : Default;
}

int TDSAQueueStorage::ReadInteger(const TDSARegItem &DSAInfo, const QString &Key)
{
    return GetDSAValue(DSAInfo, Key, dvkInteger).toInt();
}

int TDSAQueueStorage::ReadIntegerDef(const TDSARegItem &DSAInfo, const QString &Key, int Default)
{
    return hasValue(DSAInfo, Key) ? ReadInteger(DSAInfo, Key) : Default;
}

QString TDSAQueueStorage::ReadString(const TDSARegItem &DSAInfo, const QString &Key)
{
    return GetDSAValue(DSAInfo, Key, dvkString);
}

QString TDSAQueueStorage::ReadStringDef(const TDSARegItem &DSAInfo, const QString &Key,
                                        const QString &Default)
{
    return hasValue(DSAInfo, Key) ? ReadString(DSAInfo, Key) : Default;
}

void TDSAQueueStorage::WriteBool(const TDSARegItem &DSAInfo, const QString &Key, bool Value)
{
    SetDSAValue(DSAInfo, Key, dvkBoolean, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TDSAQueueStorage::WriteFloat(const TDSARegItem &DSAInfo, const QString &Key, long double Value)
{
    SetDSAValue(DSAInfo, Key, dvkFloat, floatText(Value));
}

void TDSAQueueStorage::WriteInt64(const TDSARegItem &DSAInfo, const QString &Key, qint64 Value)
{
    SetDSAValue(DSAInfo, Key, dvkInt64, QString::number(Value));
}

void TDSAQueueStorage::WriteInteger(const TDSARegItem &DSAInfo, const QString &Key, int Value)
{
    SetDSAValue(DSAInfo, Key, dvkInteger, QString::number(Value));
}

void TDSAQueueStorage::WriteString(const TDSARegItem &DSAInfo, const QString &Key, const QString &Value)
{
    SetDSAValue(DSAInfo, Key, dvkString, Value);
}

// ---------------------------------------------------------------------------------------
// Register functions

void bRegisterDSA(int DlgID, const QString &Name, const QString &Description,
                  TDSAStorage *Storage, int CheckTextKind)
{
    // Registering the same ID and name again does nothing: the first description, storage and text
    // kind stay. With ID 5 registered as Exit, 6 with exit throws for the name, and 5 with Save
    // throws for the ID.
    const int byId = findIndex(DlgID);
    if (byId >= 0 &&
        QString::compare(registry()[size_t(byId)].Name, Name, Qt::CaseInsensitive) == 0)
        return;
    if (byId < 0 && findIndex(Name) >= 0)
        throw EbDSADialog(Format(
            QStringLiteral("DSA dialog named '%s' is already assigned to another dialog ID."), Name));
    if (byId >= 0)
        throw EbDSADialog(Format(
            QStringLiteral("DSA dialog with ID '%d' is already assigned to another dialog name."),
            DlgID));
    // The state functions use Storage later, so it must outlive the registration. Null is allowed
    // and means that no answer is kept.
    registry().push_back(TDSARegItem{DlgID, Name, Description, Storage, CheckTextKind});
}

void UnbRegisterDSA(int DlgID)
{
    // An unknown ID is ignored. Later items move down one place, so indexes for bDSAItem change;
    // answers already kept in the storage stay there.
    const int i = findIndex(DlgID);
    if (i >= 0)
        registry().erase(registry().begin() + i);
}

TDSARegItem bLocateDSAReg(int DlgID)
{
    const int i = findIndex(DlgID);
    // Does not throw for an unknown ID: it returns a default item, which registeredItem checks
    // for.
    return i >= 0 ? registry()[size_t(i)] : TDSARegItem{};
}

int bDSACount() { return int(registry().size()); }

TDSARegItem bDSAItem(int Index)
{
    if (Index < 0 || Index >= bDSACount())
        throw EbDSADialog(Format(QStringLiteral("List index out of bounds (%d)"), Index));
    return registry()[size_t(Index)];
}

void bRegisterDSACheckMarkText(int ID, const QString &Text) { checkMarkTexts()[ID] = Text; }

void bUnRegisterDSACheckMarkText(int ID) { checkMarkTexts().erase(ID); }

QString bGetDSACheckMarkText(int ID)
{
    const auto it = checkMarkTexts().find(ID);
    return it == checkMarkTexts().end() ? QString() : it->second;
}

QString bDSACheckBoxCaption(const TDSARegItem &DSAInfo)
{
    // Text, then the storage's suffix, then a full stop: kind 1 with the suffix "in the current
    // queue" gives "&Don't ask me again in the current queue." An item without storage gets no
    // suffix.
    QString text = bGetDSACheckMarkText(DSAInfo.ChkTextKind);
    if (text.isEmpty())
        text = bGetDSACheckMarkText(0);
    const QString suffix = DSAInfo.Storage ? DSAInfo.Storage->GetCheckMarkTextSuffix() : QString();
    if (!suffix.isEmpty())
        text += u' ' + suffix;
    return text + u'.';
}

TDSARegStorage *bDSARegStore()
{
    static std::unique_ptr<TDSARegStorage> store;
    // The key is fixed on the first call, so the application title has to be set before that; a
    // later title does not move the store. The static keeps ownership, so callers must not delete
    // the pointer.
    if (!store) {
        QString title = Application ? Application->Title() : QString();
        if (title.isEmpty())
            title = QCoreApplication::applicationName();
        store = std::make_unique<TDSARegStorage>(
            HKEY_CURRENT_USER, QStringLiteral("Software\\Kestrune\\") + title + QStringLiteral("\\DSA"));
    }
    return store.get();
}

TDSAQueueStorage *bDSAQueueStore()
{
    // One store shared by the whole process; its answers are lost when the program ends, unlike
    // those in the registry.
    static std::unique_ptr<TDSAQueueStorage> store = std::make_unique<TDSAQueueStorage>();
    return store.get();
}

bool bGetDSAState(int DlgID)
{
    int result = 0;
    return bGetDSAState(DlgID, result, nullptr);
}

bool bGetDSAState(int DlgID, int &ResCode, const TDSACustomData &OnCustomData)
{
    // The copy stays valid if a custom data handler changes the register while the storage runs.
    const TDSARegItem item = registeredItem(DlgID);
    ResCode = 0;
    // Without a storage the dialog counts as not suppressed, with ResCode 0.
    if (!item.Storage)
        return false;
    return item.Storage->GetState(item, ResCode, OnCustomData);
}

void bSetDSAState(int DlgID, bool DontShowAgain, int LastResult, const TDSACustomData &OnCustomData)
{
    const TDSARegItem item = registeredItem(DlgID);
    if (item.Storage)
        item.Storage->SetState(item, DontShowAgain, LastResult, OnCustomData);
}

namespace kit {

void storeDSAAnswer(int DlgID, bool DontShowAgain, int LastResult,
                    const TDSACustomData &OnCustomData)
{
    try {
        bSetDSAState(DlgID, DontShowAgain, LastResult, OnCustomData);
    } catch (...) {
        // The caller has its answer already; that it could not be kept (a read-only
        // registry) is told once the events run again.
        QObject *app = QCoreApplication::instance();
        // With no application object there is nothing to queue the report on, so the error is
        // dropped.
        if (!app)
            return;
        // current_exception keeps the error alive after this catch ends. It is thrown again inside
        // the queued call so that the handler has a current exception, and caught there so that it
        // does not pass through Qt's event loop.
        QMetaObject::invokeMethod(
            app,
            [error = std::current_exception()] {
                try {
                    std::rethrow_exception(error);
                } catch (...) {
                    platform::handleCurrentException(nullptr);
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace kit

// ---------------------------------------------------------------------------------------
// Message functions

int bDSAMessageDlgEx(int DlgID, const QString &Caption, const QString &Msg, const QImage &Picture,
                     const QStringList &Buttons, const QList<int> &Results, int HelpCtx,
                     TDlgCenterKind Center, int Timeout, int DefaultButton, int CancelButton,
                     int HelpButton)
{
    int result = 0;
    // A suppressed dialog is not created at all: the kept result is returned as if the user had
    // given the same answer again. An unknown ID throws here.
    if (bGetDSAState(DlgID, result))
        return result;
    const QString check = bDSACheckBoxCaption(bLocateDSAReg(DlgID));
    std::unique_ptr<TDSAMessageForm> form(bCreateDSAMessageForm(Caption, Msg, Picture, Buttons,
                                                                Results, HelpCtx, check, Center,
                                                                Timeout, DefaultButton,
                                                                CancelButton, HelpButton));
    // The form may be destroyed while its modal loop runs. The guard then turns null, and
    // release() keeps the unique_ptr from deleting it twice; the check box cannot be read any
    // more, so nothing is stored.
    QPointer<TDSAMessageForm> guard(form.get());
    result = form->ShowModal();
    if (!guard) {
        (void)form.release();
        return result;
    }
    // An unticked box writes nothing. With a tick the result is kept whatever button gave it, and
    // a failed write still returns the answer.
    if (form->IsDSAChecked())
        kit::storeDSAAnswer(DlgID, true, result);
    return result;
}

// Finds the picture for the message type. The shorter overloads below fill in a missing title or
// picture in the same way and end up in the QImage version above.
int bDSAMessageDlgEx(int DlgID, const QString &Caption, const QString &Msg, TMsgDlgType DlgType,
                     const QStringList &Buttons, const QList<int> &Results, int HelpCtx,
                     TDlgCenterKind Center, int Timeout, int DefaultButton, int CancelButton,
                     int HelpButton)
{
    return bDSAMessageDlgEx(DlgID, Caption, Msg,
                            kit::msgDlgTypeIcon(DlgType), Buttons, Results, HelpCtx, Center,
                            Timeout, DefaultButton, CancelButton, HelpButton);
}

int bDSAMessageDlgEx(int DlgID, const QString &Msg, TMsgDlgType DlgType, const QStringList &Buttons,
                     const QList<int> &Results, int HelpCtx, TDlgCenterKind Center, int Timeout,
                     int DefaultButton, int CancelButton, int HelpButton)
{
    return bDSAMessageDlgEx(DlgID, kit::msgDlgTypeTitle(DlgType), Msg, DlgType, Buttons, Results,
                            HelpCtx, Center, Timeout, DefaultButton, CancelButton, HelpButton);
}

int bDSAMessageDlgEx(int DlgID, const QString &Msg, const QStringList &Buttons,
                     const QList<int> &Results, int HelpCtx, TDlgCenterKind Center, int Timeout,
                     int DefaultButton, int CancelButton, int HelpButton)
{
    // With neither title nor type given, the registered name becomes the title and the main icon
    // the picture; an unknown ID throws before the state is looked up.
    return bDSAMessageDlgEx(DlgID, registeredItem(DlgID).Name, Msg, kit::mainIcon(), Buttons,
                            Results, HelpCtx, Center, Timeout, DefaultButton, CancelButton,
                            HelpButton);
}

int bDSAMessageDlg(int DlgID, const QString &Caption, const QString &Msg, const QImage &Picture,
                   TMsgDlgButtons Buttons, int HelpCtx, TDlgCenterKind Center, int Timeout,
                   TMsgDlgBtn DefaultButton, TMsgDlgBtn CancelButton, TMsgDlgBtn HelpButton)
{
    // Turns the button set into the caption and result lists of the Ex version, with the default,
    // cancel and help buttons given as indexes.
    const kit::MsgDlgArrays a = kit::msgDlgArrays(Buttons, DefaultButton, CancelButton, HelpButton);
    return bDSAMessageDlgEx(DlgID, Caption, Msg, Picture, a.captions, a.results, HelpCtx, Center,
                            Timeout, a.defaultIndex, a.cancelIndex, a.helpIndex);
}

int bDSAMessageDlg(int DlgID, const QString &Caption, const QString &Msg, TMsgDlgType DlgType,
                   TMsgDlgButtons Buttons, int HelpCtx, TDlgCenterKind Center, int Timeout,
                   TMsgDlgBtn DefaultButton, TMsgDlgBtn CancelButton, TMsgDlgBtn HelpButton)
{
    return bDSAMessageDlg(DlgID, Caption, Msg,
                          kit::msgDlgTypeIcon(DlgType), Buttons, HelpCtx, Center, Timeout,
                          DefaultButton, CancelButton, HelpButton);
}

int bDSAMessageDlg(int DlgID, const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                   int HelpCtx, TDlgCenterKind Center, int Timeout, TMsgDlgBtn DefaultButton,
                   TMsgDlgBtn CancelButton, TMsgDlgBtn HelpButton)
{
    return bDSAMessageDlg(DlgID, kit::msgDlgTypeTitle(DlgType), Msg, DlgType, Buttons, HelpCtx,
                          Center, Timeout, DefaultButton, CancelButton, HelpButton);
}

int bDSAMessageDlg(int DlgID, const QString &Msg, TMsgDlgButtons Buttons, int HelpCtx,
                   TDlgCenterKind Center, int Timeout, TMsgDlgBtn DefaultButton,
                   TMsgDlgBtn CancelButton, TMsgDlgBtn HelpButton)
{
    return bDSAMessageDlg(DlgID, registeredItem(DlgID).Name, Msg, kit::mainIcon(), Buttons, HelpCtx,
                          Center, Timeout, DefaultButton, CancelButton, HelpButton);
}

int bDSAShowMessage(int DlgID, const QString &Msg, TDlgCenterKind Center, int Timeout)
{
    // Uses the overload without title or type, so the box shows the registered name and the main
    // icon with a single OK button.
    return bDSAMessageDlg(DlgID, Msg, TMsgDlgButtons{mbOK}, 0, Center, Timeout, mbDefault,
                          mbDefault, mbHelp);
}

int bDSAShowMessageFmt(int DlgID, const QString &Msg, const QVariantList &Args,
                       TDlgCenterKind Center, int Timeout)
{
    // Msg is formatted even when the dialog turns out to be suppressed, so Args must fit it in
    // either case.
    return bDSAShowMessage(DlgID, FormatList(Msg, Args), Center, Timeout);
}
