// Registry text export and import (RegistryText.h). The import reads the whole file into a
// list of steps before it touches a store, so that a fault anywhere refuses the file with
// nothing written; the steps then run inside one transaction of every hive they touch.

#include "qlnplatform/RegistryText.h"

#include "registry_backend.h"

#include <QStringDecoder>
#include <QtEndian>

#include <functional>
#include <vector>

// Turns a registry subtree into editor-style text and turns such text back into changes on the
// stores. Export finds the store for a root, then walks the key and its subkeys depth first,
// formatting one section per key. Import runs the text through a single-use Reader, whose current
// key ties each value line to the last key line, and gets back steps that carry their line
// numbers. The stores behind those steps are then collected, a transaction is opened on each, and
// the steps run in file order, so that later lines win over earlier ones.
ERegistryTextError::ERegistryTextError(int line, const QString &message)
    : ERegistryException(line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(message) : message),
      m_line(line)
{
}

namespace platform {

namespace {

// Written by the export and demanded by the reader, which ignores only white space around it.
const char kHeader[] = "Windows Registry Editor Version 5.00";

// Import accepts both spellings of a root in any letter case; export writes the long one.
struct Root
{
    HKEY key;
    const char *name;
    const char *shortName;
};

constexpr Root kRoots[] = {
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
};

// Gives an empty text for a root that is not in the table.
QString rootName(HKEY root)
{
    for (const Root &r : kRoots) {
        if (r.key == root)
            return QString::fromLatin1(r.name);
    }
    return {};
}

// The type numbers of hex(N): the original platform's value types.
enum : int
{
    kNone = 0,
    kString = 1,
    kExpandString = 2,
    kBinary = 3,
    kDword = 4
};

// ---- writing ----

QString quoted(const QString &text)
{
    // Only the backslash and the quote are escaped, which is what readQuoted undoes: a\b becomes
    // "a\\b". Line breaks are not escaped, so valueLine sends texts that hold them through
    // hexValue instead.
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// Low byte first, then two zero bytes as terminator: "A" becomes 41 00 00 00. utf16Text takes one
// terminator off again, so a text that itself ends in a null character survives the round trip.
QByteArray utf16Terminated(const QString &text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    bytes += '\0';
    bytes += '\0';
    return bytes;
}

// "name"=hex(N):01,02,... wrapped as the registry editor wraps it (lines of at most 80
// columns, continued with ",\" and two spaces).
QString hexValue(const QString &lead, const QByteArray &bytes)
{
    QString out = lead;
    qsizetype column = out.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QString byte = QStringLiteral("%1").arg(uchar(bytes[i]), 2, 16, QLatin1Char('0'));
        const bool last = i + 1 == bytes.size();
        // A further byte and its comma need 3 columns. Continuation lines start at column 2 and
        // take 25 bytes, 2 + 25 * 3 = 77, before the backslash. The test on i keeps the first byte
        // on the lead's line however long the value name is.
        if (column + 3 > 78 && i > 0) {
            out += QStringLiteral("\\\r\n  ");
            column = 2;
        }
        out += byte;
        column += 2;
        if (!last) {
            // The comma comes before a wrap, so a broken line ends in ",\" and the reader can join
            // the pieces without adding anything.
            out += u',';
            ++column;
        }
    }
    return out;
}

QString valueLine(const QString &name, const RegistryValue &value)
{
    // The empty name stands for the key's default value and is written as @.
    const QString lead = (name.isEmpty() ? QStringLiteral("@") : quoted(name)) + u'=';
    switch (value.type) {
    case rdString: {
        const QString text = QString::fromUtf8(value.data);
        // The reader works line by line, so a line break inside quotes would cut the value in two.
        // Such texts, and those with a null character, go out as UTF-16 bytes instead.
        if (text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0)))
            return hexValue(lead + QStringLiteral("hex(1):"), utf16Terminated(text));
        return lead + quoted(text);
    }
    case rdExpandString:
        return hexValue(lead + QStringLiteral("hex(2):"),
                        utf16Terminated(QString::fromUtf8(value.data)));
    case rdInteger:
        // The stored bytes are little-endian while dword: shows the number: 0A 01 00 00 is written
        // as dword:0000010a. The size test also keeps the four-byte read inside the data.
        if (value.data.size() == 4)
            return lead + QStringLiteral("dword:%1")
                              .arg(qFromLittleEndian<quint32>(value.data.constData()), 8, 16,
                                   QLatin1Char('0'));
        return hexValue(lead + QStringLiteral("hex(4):"), value.data);
    case rdBinary:
        return hexValue(lead + QStringLiteral("hex:"), value.data);
    case rdUnknown:
        break;
    }
    return hexValue(lead + QStringLiteral("hex(0):"), value.data);
}

// path is the place in the store, with the hive's base in front; shownPath is the same key as the
// file names it. Both grow by the child's name on each level down.
void exportKey(RegistryBackend &hive, const QStringList &path, const QString &shownPath,
               QString &out)
{
    const qint64 key = hive.findKey(path);
    // The subkeys are skipped along with the key.
    if (key < 0)
        return; // deleted meanwhile
    out += u'[' + shownPath + QStringLiteral("]\r\n");
    for (const QString &name : hive.valueNames(key)) {
        RegistryValue value;
        // A value that cannot be read is left out and the export goes on.
        if (hive.readValue(key, name, value))
            out += valueLine(name, value) + QStringLiteral("\r\n");
    }
    out += QStringLiteral("\r\n");
    for (const QString &child : hive.subKeyNames(key))
        exportKey(hive, path + QStringList{child}, shownPath + u'\\' + child, out);
}

// ---- reading ----

struct Step
{
    enum Kind
    {
        CreateKey,
        DeleteKey,
        SetValue,
        DeleteValue
    } kind;
    // For a value spread over several lines this is the first of them. It is kept so that a
    // failure while the steps run can still name its line.
    int line;
    HKEY root;
    // Relative to the root; apply puts the hive's base in front.
    QStringList path;
    QString name;
    RegistryValue value;
};

class Reader
{
public:
    // Good for one call on each Reader: the lines and steps pile up in members, and the steps are
    // moved out at the end.
    std::vector<Step> read(const QByteArray &text)
    {
        splitLines(text);
        std::size_t i = 0;
        skipBlank(i);
        // Only blank lines may come before the header; a comment there is refused.
        if (i >= m_lines.size() || m_lines[i].text.trimmed() != QLatin1String(kHeader))
            fail(i < m_lines.size() ? m_lines[i].number : 1,
                 QStringLiteral("a registry text file starts with \"%1\"")
                     .arg(QLatin1String(kHeader)));
        for (++i; i < m_lines.size(); ++i) {
            const int number = m_lines[i].number;
            QString line = m_lines[i].text.trimmed();
            if (line.isEmpty() || line.startsWith(u';'))
                continue;
            if (line.startsWith(u'[')) {
                keyLine(number, line);
                continue;
            }
            // A value may go on over lines that end in a backslash.
            while (line.endsWith(u'\\')) {
                line.chop(1);
                if (++i >= m_lines.size())
                    fail(number, QStringLiteral("the value goes on past the end of the file"));
                line += m_lines[i].text.trimmed();
            }
            valueLine(number, line);
        }
        // The value line loop has no lookahead left to flush: each step was complete when it was
        // added.
        return std::move(m_steps);
    }

private:
    struct Line
    {
        int number;
        QString text;
    };

    [[noreturn]] static void fail(int line, const QString &why)
    {
        throw ERegistryTextError(line, why);
    }

    void splitLines(QByteArray text)
    {
        // UTF-16 as the registry editor writes it, with its byte order mark.
        if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
            // Decoded as a whole before the split, because a 0A byte in UTF-16 may be half of
            // another character, such as U+010A. Going back to UTF-8 lets both encodings share the
            // line loop below.
            QStringDecoder utf16(text.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                             : QStringDecoder::Utf16BE);
            const QString all = utf16.decode(text.mid(2));
            if (utf16.hasError())
                fail(0, QStringLiteral("the file is not valid UTF-16"));
            text = all.toUtf8();
        } else if (text.startsWith("\xEF\xBB\xBF")) {
            text.remove(0, 3);
        }
        const QList<QByteArray> lines = text.split('\n');
        int number = 0;
        for (QByteArray bytes : lines) {
            ++number;
            if (bytes.endsWith('\r'))
                bytes.chop(1);
            // A fresh decoder for each line keeps an error on the line where it occurs, so the
            // message can give its number.
            QStringDecoder utf8(QStringDecoder::Utf8);
            QString decoded = utf8.decode(bytes);
            if (utf8.hasError())
                fail(number, QStringLiteral("the line is not valid UTF-8"));
            m_lines.push_back({number, std::move(decoded)});
        }
    }

    void skipBlank(std::size_t &i) const
    {
        while (i < m_lines.size() && m_lines[i].text.trimmed().isEmpty())
            ++i;
    }

    void keyLine(int number, const QString &line)
    {
        if (!line.endsWith(u']'))
            fail(number, QStringLiteral("a key line ends with \"]\""));
        // Strips the brackets: [-HKCU\A] leaves -HKCU\A, and the minus then marks a deletion of A
        // under the current user.
        QString name = line.mid(1, line.size() - 2);
        const bool remove = name.startsWith(u'-');
        if (remove)
            name.remove(0, 1);
        HKEY root = 0;
        QString path;
        if (!parseRegistryKeyName(name, root, path))
            fail(number,
                 QStringLiteral("\"%1\" is not a key of HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or "
                                "HKEY_CLASSES_ROOT")
                     .arg(name));
        // Splitting an empty text would give one empty part, so the root itself gets an empty
        // list.
        const QStringList parts = path.isEmpty() ? QStringList() : path.split(u'\\');
        if (remove && parts.isEmpty())
            fail(number, QStringLiteral("a whole hive cannot be deleted"));
        m_steps.push_back(
            {remove ? Step::DeleteKey : Step::CreateKey, number, root, parts, {}, {}});
        // After a deletion no value line is accepted until the next key line that creates a key.
        m_inKey = !remove;
        m_root = root;
        m_path = parts;
    }

    // A quoted text from position at, with \\ and \" unescaped; at is left after it.
    static bool readQuoted(const QString &line, qsizetype &at, QString &out)
    {
        if (at >= line.size() || line[at] != u'"')
            return false;
        out.clear();
        for (++at; at < line.size(); ++at) {
            const QChar c = line[at];
            if (c == u'"') {
                ++at;
                return true;
            }
            // A backslash before anything else is kept as an ordinary character, so "C:\temp"
            // reads as it stands.
            if (c == u'\\' && at + 1 < line.size() &&
                (line[at + 1] == u'\\' || line[at + 1] == u'"'))
                ++at;
            out += line[at];
        }
        return false;
    }

    static QByteArray hexBytes(int number, const QString &list)
    {
        QByteArray bytes;
        const QString trimmed = list.trimmed();
        // An empty list is a valid empty value; hexValue writes just the lead for one.
        if (trimmed.isEmpty())
            return bytes;
        for (const QString &part : trimmed.split(u',')) {
            const QString digits = part.trimmed();
            bool ok = false;
            const uint byte = digits.toUInt(&ok, 16);
            // At most two digits for each byte. An empty part is refused too, so a trailing comma,
            // as in "01,", is a fault.
            if (!ok || digits.isEmpty() || digits.size() > 2 || byte > 0xFF)
                fail(number, QStringLiteral("\"%1\" is not a byte in hexadecimal").arg(digits));
            bytes += char(byte);
        }
        return bytes;
    }

    static QString utf16Text(int number, const QByteArray &bytes)
    {
        if (bytes.size() % 2 != 0)
            fail(number, QStringLiteral("a text in UTF-16 has an even number of bytes"));
        QString text;
        // The casts to uchar matter: where char is signed, a byte such as E9 would widen to a
        // negative number and spoil the high half.
        for (qsizetype i = 0; i < bytes.size(); i += 2)
            text += QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8)));
        // Takes off one null at most; a text written without a terminator is kept whole.
        if (text.endsWith(QChar(0)))
            text.chop(1); // the terminator
        return text;
    }

    void valueLine(int number, const QString &line)
    {
        // m_inKey is false either before the first key line or after a deletion; the list of steps
        // tells the two apart.
        if (!m_inKey)
            fail(number, m_steps.empty() ? QStringLiteral("a value comes before the first key")
                                         : QStringLiteral("a value under a key that is deleted"));
        qsizetype at = 0;
        QString name;
        // The name stays empty here, so @ and "" address the same value.
        if (line.startsWith(u'@')) {
            at = 1;
        } else if (!readQuoted(line, at, name)) {
            fail(number, QStringLiteral("a value line starts with a quoted name or @"));
        }
        while (at < line.size() && line[at].isSpace())
            ++at;
        if (at >= line.size() || line[at] != u'=')
            fail(number, QStringLiteral("\"=\" is missing after the value name"));
        ++at;
        while (at < line.size() && line[at].isSpace())
            ++at;
        const QString data = line.mid(at);

        Step step{Step::SetValue, number, m_root, m_path, name, {}};
        // Only a bare minus deletes; a quoted "-" is a text.
        if (data == QLatin1String("-")) {
            step.kind = Step::DeleteValue;
        } else if (data.startsWith(u'"')) {
            QString text;
            qsizetype end = 0;
            // Nothing but white space may follow the closing quote, so a comment after the text is
            // refused.
            if (!readQuoted(data, end, text) || !data.mid(end).trimmed().isEmpty())
                fail(number,
                     QStringLiteral("the text is not closed by a quote at the end of the line"));
            step.value = {rdString, text.toUtf8()};
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QString digits = data.mid(6).trimmed();
            bool ok = false;
            const quint32 n = digits.toUInt(&ok, 16);
            // Fewer than 8 digits will do: dword:10 is 16 and is stored as 10 00 00 00.
            if (!ok || digits.isEmpty() || digits.size() > 8)
                fail(number,
                     QStringLiteral("\"%1\" is not a number of at most 8 hexadecimal digits")
                         .arg(digits));
            QByteArray bytes(4, '\0');
            qToLittleEndian<quint32>(n, bytes.data());
            step.value = {rdInteger, bytes};
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            int type = kBinary;
            qsizetype colon = data.indexOf(u':');
            if (colon < 0)
                fail(number, QStringLiteral("\":\" is missing after hex"));
            const QString kind = data.left(colon);
            if (kind.compare(QLatin1String("hex"), Qt::CaseInsensitive) != 0) {
                bool ok = false;
                // The type number is hexadecimal and needs at least one digit: for hex(1b) the
                // kind has 7 characters and the middle 2 give 27. Any other form leaves ok false
                // and is refused.
                if (kind.size() > 5 && kind[3] == u'(' && kind.endsWith(u')'))
                    type = kind.mid(4, kind.size() - 5).toInt(&ok, 16);
                if (!ok)
                    fail(number, QStringLiteral("\"%1\" is not a value type").arg(kind));
            }
            const QByteArray bytes = hexBytes(number, data.mid(colon + 1));
            switch (type) {
            case kNone:
                step.value = {rdUnknown, bytes};
                break;
            case kString:
                step.value = {rdString, utf16Text(number, bytes).toUtf8()};
                break;
            case kExpandString:
                step.value = {rdExpandString, utf16Text(number, bytes).toUtf8()};
                break;
            case kBinary:
                step.value = {rdBinary, bytes};
                break;
            case kDword:
                // Keeps imported numbers at the same four little-endian bytes that dword:
                // produces.
                if (bytes.size() != 4)
                    fail(number, QStringLiteral("a number of type hex(4) has 4 bytes"));
                step.value = {rdInteger, bytes};
                break;
            default:
                // fail does not return, so no step is added without a value for its type.
                fail(number,
                     QStringLiteral(
                         "values of type hex(%1) are not kept in these settings (only text, "
                         "numbers and binary data)")
                         .arg(type, 0, 16));
            }
        } else {
            fail(number, QStringLiteral("\"%1\" is not a value: a quoted text, dword:, hex: or -")
                             .arg(data));
        }
        m_steps.push_back(std::move(step));
    }

    std::vector<Line> m_lines;
    std::vector<Step> m_steps;
    bool m_inKey = false;
    HKEY m_root = 0;
    QStringList m_path;
};

// A root's store together with the path inside it where that root begins; two roots can share one
// backend.
struct Hive
{
    std::shared_ptr<RegistryBackend> backend;
    QStringList base;
};

Hive hiveFor(HKEY root)
{
    Hive hive;
    hive.backend = registryBackendFor(root, hive.base);
    if (!hive.backend)
        throw ERegistryException(QStringLiteral("%1 has no settings store").arg(rootName(root)));
    return hive;
}

void apply(const Step &step, const Hive &hive)
{
    const QStringList path = hive.base + step.path;
    RegistryBackend &store = *hive.backend;
    switch (step.kind) {
    case Step::CreateKey:
        store.createKey(path);
        break;
    case Step::DeleteKey:
        store.deleteKey(path);
        break; // a missing key is no fault
    case Step::SetValue:
        // The reader puts a CreateKey step for the same path ahead of its values, so createKey
        // serves here to get the id of a key that is already there.
        store.writeValue(store.createKey(path), step.name, step.value);
        break;
    case Step::DeleteValue: {
        const qint64 key = store.findKey(path);
        if (key >= 0)
            store.deleteValue(key, step.name);
        break;
    }
    }
}

} // namespace

// Splits a name such as HKCU\A\B into its root and the path A\B. On false, path may already have
// been changed while root is set only if the name matched, so callers must use neither.
bool parseRegistryKeyName(const QString &name, HKEY &root, QString &path)
{
    const qsizetype slash = name.indexOf(u'\\');
    const QString head = slash < 0 ? name : name.left(slash);
    path = slash < 0 ? QString() : name.mid(slash + 1);
    bool found = false;
    for (const Root &r : kRoots) {
        if (head.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0 ||
            head.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0) {
            root = r.key;
            found = true;
        }
    }
    if (!found)
        return false;
    // One closing backslash is tolerated.
    if (path.endsWith(u'\\'))
        path.chop(1);
    if (slash >= 0 && path.isEmpty())
        return true; // "HKEY_CURRENT_USER\"
    // An empty part, as in A\\B, is refused. The first test is needed because splitting an empty
    // path also yields an empty part.
    return path.isEmpty() || !path.split(u'\\').contains(QString());
}

QByteArray exportRegistryText(HKEY root, const QString &path)
{
    const Hive hive = hiveFor(root);
    const QStringList parts = path.isEmpty() ? QStringList() : path.split(u'\\');
    const QString shown =
        rootName(root) + (parts.isEmpty() ? QString() : u'\\' + parts.join(u'\\'));
    // Checked here because exportKey passes over a missing key in silence, which would leave a
    // file with only the header.
    if (hive.backend->findKey(hive.base + parts) < 0)
        throw ERegistryException(QStringLiteral("The key %1 does not exist").arg(shown));
    QString out = QLatin1String(kHeader) + QStringLiteral("\r\n\r\n");
    exportKey(*hive.backend, hive.base + parts, shown, out);
    return out.toUtf8();
}

void importRegistryText(const QByteArray &text)
{
    // Syntax faults are thrown from here, before any store has been looked up.
    const std::vector<Step> steps = Reader().read(text);

    // Every hive the file touches, each once (the classes root lives in the user's hive).
    std::vector<std::pair<HKEY, Hive>> hives;
    // Plain pointers, kept valid by the shared pointers in hives. Compared by address, so that a
    // store serving two roots gets one transaction and not one nested in another.
    std::vector<RegistryBackend *> stores;
    for (const Step &step : steps) {
        bool known = false;
        for (const auto &h : hives)
            known = known || h.first == step.root;
        if (known)
            continue;
        Hive hive = hiveFor(step.root);
        bool shared = false;
        for (RegistryBackend *s : stores)
            shared = shared || s == hive.backend.get();
        if (!shared)
            stores.push_back(hive.backend.get());
        hives.emplace_back(step.root, std::move(hive));
    }
    // The loop above has made an entry for the root of each step, so the search finds one.
    auto hiveOf = [&](HKEY root) -> const Hive & {
        for (const auto &h : hives) {
            if (h.first == root)
                return h.second;
        }
        throw ERegistryException(QStringLiteral("no settings store for %1").arg(rootName(root)));
    };

    // Calls itself once per store, each time inside the transaction just opened. With two stores,
    // within(0) and within(1) open them and within(2) runs the steps; an exception there passes
    // out through both. An empty list of steps opens none.
    const std::function<void(std::size_t)> within = [&](std::size_t n) {
        if (n < stores.size()) {
            stores[n]->transaction([&] { within(n + 1); });
            return;
        }
        for (const Step &step : steps) {
            try {
                apply(step, hiveOf(step.root));
            } catch (const ERegistryTextError &) {
                // Already carries its line; wrapping it again would put a second "line N:" in the
                // message. This handler must stay ahead of the more general one.
                throw;
            } catch (const Exception &e) {
                throw ERegistryTextError(step.line, e.Message());
            }
        }
    };
    within(0);
}

} // namespace platform
