// Registry text: export and import round trips of every value type, names and texts outside
// ASCII, deep keys, the layout other tools read, and files refused at their line with
// nothing written.

#include "qlnplatform/RegistryText.h"

#include "qlntest/scopes.h"

#include "qlnplatform/Registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Carries no root name, because the root is set on the TRegistry or passed next to the path. In
// registry text the root's name stands in front of it.
const QString kKey = QStringLiteral("Software\\Quillon\\QLN Windows Client");

// The hives start empty here, so each test writes the keys it needs.
class RegistryText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QLN_REGISTRY_DIR", QFile::encodeName(m_dir.path()));
        qunsetenv("QLN_REGISTRY_READONLY");
    }
    void TearDown() override { qunsetenv("QLN_REGISTRY_READONLY"); }

    // Moves to a fresh pair of hives, as on another machine.
    void freshStores()
    {
        // The first folder stays in place until the fixture is destroyed; only the environment
        // variable moves on. Text and dumps that a test wants to compare must be taken before this
        // call.
        m_other = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_other->isValid());
        qputenv("QLN_REGISTRY_DIR", QFile::encodeName(m_other->path()));
    }
    // Follows freshStores(), so it names the folder that QLN_REGISTRY_DIR currently points to.
    QString storeDir() const { return m_other ? m_other->path() : m_dir.path(); }

    // Every key below root\path with its values, in a form that compares types and bytes.
    static QStringList dump(HKEY root, const QString &path)
    {
        // Names are added in the order the registry returns them and a key comes before its
        // children, so comparing two dumps checks the order as well as the content.
        QStringList out;
        TRegistry reg;
        reg.SetRootKey(root);
        if (!reg.OpenKeyReadOnly(path))
            return {QStringLiteral("(missing) ") + path};
        out << QStringLiteral("[") + path + QStringLiteral("]");
        for (const QString &name : reg.GetValueNames()) {
            QString shown;
            // The prefix keeps types apart: the text "1" is shown as "sz:1" and the number 1 as
            // "int:1", so a value that came back with another type makes the lists differ.
            switch (reg.GetDataType(name)) {
            case rdString:
                shown = QStringLiteral("sz:") + reg.ReadString(name);
                break;
            case rdExpandString:
                shown = QStringLiteral("expand:") + reg.ReadString(name);
                break;
            case rdInteger:
                shown = QStringLiteral("int:%1").arg(reg.ReadInteger(name));
                break;
            // Shown as hex digits because the bytes need not be text. A value without bytes still
            // gives a line, ending in "bin:", which tells it from a missing value.
            case rdBinary:
                shown =
                    QStringLiteral("bin:") + QString::fromLatin1(reg.ReadBinaryData(name).toHex());
                break;
            case rdUnknown:
                shown =
                    QStringLiteral("none:") + QString::fromLatin1(reg.ReadBinaryData(name).toHex());
                break;
            }
            // The default value has an empty name, so its line starts with the equals sign, as in
            // "=sz:URL:Quillon".
            out << name + QStringLiteral("=") + shown;
        }
        // Each level opens its own TRegistry by the full path from the root, so the recursion does
        // not disturb the key that is open here.
        for (const QString &child : reg.GetKeyNames())
            out << dump(root, path + QStringLiteral("\\") + child);
        return out;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_other;
};

TEST_F(RegistryText, EveryValueTypeNonAsciiNamesAndDeepKeysComeBackAsTheyWere)
{
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey + QStringLiteral("\\Hosts\\Host0"), true));
        // Quotes and backslashes have a meaning of their own in the file format and must be
        // escaped on export and restored on import.
        reg.WriteString(QStringLiteral("HostName"), QStringLiteral("Сервер \"Север\" \\ Süd"));
        reg.WriteString(QStringLiteral("URL"), QStringLiteral("north.example/qln"));
        reg.WriteString(QString(), QStringLiteral("the default value"));
        reg.WriteString(QStringLiteral("Empty"), QString());
        // A line break, like the NUL in the next value, cannot stand as it is inside a quoted text
        // of a line-based file. Both have to come back as the same characters.
        reg.WriteString(QStringLiteral("Two lines"), QStringLiteral("first\r\nsecond"));
        reg.WriteString(QStringLiteral("With NUL"),
                        QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
        // The emoji lies outside the 16-bit range and takes two QChar units, so names and texts
        // are also checked for keeping surrogate pairs together.
        reg.WriteString(QStringLiteral("Emoji 😀"), QStringLiteral("日本語 😀"));
        reg.WriteExpandString(QStringLiteral("Folder"), QStringLiteral("%HOME%\\Quillon — Daten"));
        reg.WriteInteger(QStringLiteral("Max"), 2147483647);
        // The file has only 32-bit dwords: -2 is fffffffe there and must be read back as a signed
        // number. The value before it is the largest that stays positive.
        reg.WriteInteger(QStringLiteral("Negative"), -2);
        reg.WriteInteger(QStringLiteral("Zero"), 0);
        reg.WriteBinaryData(QStringLiteral("Blob"), QByteArray::fromHex("00ff10203040506070809a"));
        // At three characters a byte this takes about 900 columns, so the export has to spread it
        // over continued lines and the import has to join them again.
        reg.WriteBinaryData(QStringLiteral("Long blob"), QByteArray(300, char(0xA5)));
        reg.WriteBinaryData(QStringLiteral("No bytes"), QByteArray());
        // Deep keys, and one without values.
        QString deep = kKey + QStringLiteral("\\Hosts");
        for (int i = 0; i < 24; ++i)
            deep += QStringLiteral("\\Ebene %1 ü").arg(i);
        // Creates the whole chain from "Ebene 0 ü" to "Ebene 23 ü" in one call. Only the last key
        // gets a value, so the levels between must survive without any.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + deep, true));
        reg.WriteInteger(QStringLiteral("Depth"), 24);
        ASSERT_TRUE(
            reg.OpenKey(QStringLiteral("\\") + kKey + QStringLiteral("\\Hosts\\Leer"), true));
    }
    // The dump starts one level above the exported key. Both sides can still be equal because that
    // parent has no values and Hosts as its single child.
    const QStringList before = dump(HKEY_LOCAL_MACHINE, kKey);
    const QByteArray text =
        platform::exportRegistryText(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\Hosts"));

    // From here the hives are empty, so whatever the second dump finds must have come from the
    // text.
    freshStores();
    platform::importRegistryText(text);
    EXPECT_EQ(dump(HKEY_LOCAL_MACHINE, kKey), before);
    // And the file it gives again is the same.
    EXPECT_EQ(platform::exportRegistryText(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\Hosts")),
              text);
}

TEST_F(RegistryText, TheExportIsWhatTheRegistryEditorWrites)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    // The child is made before the parent gets its values, yet the parent's section has to come
    // first in the file.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\T\\Sub"), true));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\T"), true));
    reg.WriteString(QStringLiteral("Name"), QStringLiteral("a \"b\" \\c"));
    reg.WriteInteger(QStringLiteral("Count"), 42);
    reg.WriteBinaryData(QStringLiteral("Bytes"), QByteArray::fromHex("01ab"));
    reg.WriteExpandString(QStringLiteral("Path"), QStringLiteral("%A%"));
    // The default value is written last and is also expected last, so values are exported in the
    // order they were written and the default is not moved to the front.
    reg.WriteString(QString(), QStringLiteral("Ä"));
    // Worked out by hand: 42 is 2a, padded to eight digits. An expandable text becomes UTF-16
    // bytes with the low byte first, so "%A%" is 25,00,41,00,25,00 followed by a 00,00 terminator.
    // The letter Ä is the UTF-8 pair C3 84, and no byte order mark comes before the header.
    const QByteArray expected = "Windows Registry Editor Version 5.00\r\n"
                                "\r\n"
                                "[HKEY_CURRENT_USER\\Software\\T]\r\n"
                                "\"Name\"=\"a \\\"b\\\" \\\\c\"\r\n"
                                "\"Count\"=dword:0000002a\r\n"
                                "\"Bytes\"=hex:01,ab\r\n"
                                "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                                "@=\"\xC3\x84\"\r\n"
                                "\r\n"
                                "[HKEY_CURRENT_USER\\Software\\T\\Sub]\r\n"
                                "\r\n";
    EXPECT_EQ(platform::exportRegistryText(HKEY_CURRENT_USER, QStringLiteral("Software\\T")),
              expected);

    // Long binary values are wrapped within 80 columns and read back whole.
    reg.WriteBinaryData(QStringLiteral("Long"), QByteArray(100, char(0x11)));
    const QByteArray text =
        platform::exportRegistryText(HKEY_CURRENT_USER, QStringLiteral("Software\\T"));
    // Splitting at the line feed leaves the carriage return on each line, so 80 columns of text
    // measure 81 bytes.
    for (const QByteArray &line : text.split('\n'))
        EXPECT_LE(line.size(), 81) << line.constData();
    EXPECT_TRUE(text.contains(",\\\r\n  11,"));

    // A missing key is an error. An empty file in its place would look like a successful export.
    EXPECT_THROW(
        platform::exportRegistryText(HKEY_CURRENT_USER, QStringLiteral("Software\\Nothing")),
        ERegistryException);
}

TEST_F(RegistryText, ImportReadsWhatOtherToolsWrite)
{
    // UTF-16 with a byte order mark (the registry editor's own files), LF line ends,
    // comments, upper-case hex, short root names, deletions.
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // Old gets a child key, so the deletion in the text has to remove a whole tree.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Old\\Deep"), true));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Q"), true));
        reg.WriteString(QStringLiteral("Gone"), QStringLiteral("x"));
    }
    // "dword:FF" has fewer than eight digits and means 255. The bytes go on after a backslash on
    // an indented line with extra spaces. "hex(4)" holds a dword with its low byte first, so
    // 01,00,00,00 is 1. Deleting the value "Missing" or the key "Never", neither of which exists,
    // must not be an error.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                        "; a comment\n"
                                        "[HKCU\\Software\\Q]\n"
                                        "\"Text\" = \"Привет\"\n"
                                        "\"Count\"=dword:FF\n"
                                        "\"Bytes\"=hex:0A,\\\n"
                                        "    0b,  0C\n"
                                        "\"Word\"=hex(4):01,00,00,00\n"
                                        "\"Gone\"=-\n"
                                        "\"Missing\"=-\n"
                                        "[-HKEY_CURRENT_USER\\Software\\Old]\n"
                                        "[-HKEY_CURRENT_USER\\Software\\Never]\n");
    // FF FE marks UTF-16 with the low byte first, which fixes the order of the two appends in the
    // loop: П, U+041F, becomes 1F 04.
    QByteArray utf16("\xFF\xFE");
    for (QChar c : text) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    platform::importRegistryText(utf16);
    // The list is complete, so it also shows that "Gone" was removed and that deleting "Missing"
    // did not create it.
    EXPECT_EQ(dump(HKEY_CURRENT_USER, QStringLiteral("Software\\Q")),
              (QStringList{QStringLiteral("[Software\\Q]"), QStringLiteral("Text=sz:Привет"),
                           QStringLiteral("Count=int:255"), QStringLiteral("Bytes=bin:0a0b0c"),
                           QStringLiteral("Word=int:1")}));
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Old")));

    // UTF-8 with its byte order mark and CRLF.
    platform::importRegistryText("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_CLASSES_ROOT\\quillon]\r\n@=\"URL:Quillon\"\r\n");
    // HKEY_CLASSES_ROOT has no store of its own here: what is written there appears in the current
    // user's hive below Software\Classes.
    EXPECT_EQ(dump(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\quillon")),
              (QStringList{QStringLiteral("[Software\\Classes\\quillon]"),
                           QStringLiteral("=sz:URL:Quillon")}));
}

struct Malformed
{
    const char *why;
    QByteArray text;
    int line;
};

TEST_F(RegistryText, AMalformedFileIsRefusedAtItsLineAndNothingIsWritten)
{
    const QByteArray head =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Q]\r\n"
        "\"Good\"=\"written only with the rest\"\r\n";
    const Malformed cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\Software\\Q]\r\n", 1},
        {"old format", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Q]\r\n", 1},
        {"value before a key", "Windows Registry Editor Version 5.00\r\n\"a\"=\"b\"\r\n", 2},
        {"unknown root", head + "[HKEY_USERS\\S-1-5]\r\n", 5},
        {"empty key part", head + "[HKEY_CURRENT_USER\\Software\\\\Q]\r\n", 5},
        {"unclosed key", head + "[HKEY_CURRENT_USER\\Software\r\n", 5},
        {"whole hive deleted", head + "[-HKEY_CURRENT_USER]\r\n", 5},
        {"unquoted name", head + "Name=\"x\"\r\n", 5},
        {"no equals sign", head + "\"Name\" \"x\"\r\n", 5},
        {"unclosed text", head + "\"Name\"=\"x\r\n", 5},
        {"text and more", head + "\"Name\"=\"x\" y\r\n", 5},
        {"dword too long", head + "\"N\"=dword:123456789\r\n", 5},
        {"dword not hex", head + "\"N\"=dword:12g4\r\n", 5},
        {"dword empty", head + "\"N\"=dword:\r\n", 5},
        {"bad byte", head + "\"N\"=hex:01,2x\r\n", 5},
        {"byte too long", head + "\"N\"=hex:100\r\n", 5},
        {"unknown type", head + "\"N\"=hex(7):00,00\r\n", 5},
        {"qword", head + "\"N\"=hex(b):00,00,00,00,00,00,00,00\r\n", 5},
        {"odd UTF-16", head + "\"N\"=hex(2):41\r\n", 5},
        {"hex(4) of 3 bytes", head + "\"N\"=hex(4):01,02,03\r\n", 5},
        {"continued past the end", head + "\"N\"=hex:01,\\\r\n", 5},
        {"continued value, bad in its second line", head + "\"N\"=hex:01,\\\r\n  zz\r\n", 5},
        {"no value", head + "\"N\"=\r\n", 5},
        {"value under a deleted key", head + "[-HKEY_CURRENT_USER\\Software\\X]\r\n\"a\"=\"b\"\r\n",
         6},
        {"not UTF-8", head + "\"N\"=\"\xC3\x28\"\r\n", 5},
        {"a fault after many good lines",
         head + "\"A\"=dword:1\r\n\"B\"=hex:01\r\n\r\n; c\r\n\"C\"=what\r\n", 9},
    };
    for (const Malformed &c : cases) {
        SCOPED_TRACE(c.why);
        try {
            platform::importRegistryText(c.text);
            // Not fatal, so the remaining cases still run. The trace set above adds the case's
            // description to the report.
            ADD_FAILURE() << "accepted";
        } catch (const ERegistryTextError &e) {
            EXPECT_EQ(e.Line(), c.line) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("line %1: ").arg(c.line)))
                << e.Message().toStdString();
        }
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // KeyExists() must not create a store either, or the check for the file after the loop
        // would fail.
        EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Q")));
    }
    // Not even a store was made.
    EXPECT_FALSE(QFile::exists(storeDir() + QStringLiteral("/user.sqlite3")));
}

TEST_F(RegistryText, AFailureWhileWritingUndoesEveryHiveOfTheFile)
{
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey + QStringLiteral("\\Hosts\\Host0"), true));
        reg.WriteString(QStringLiteral("HostName"), QStringLiteral("Main"));
        reg.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString(QStringLiteral("LastHost"), QStringLiteral("Main"));
    }
    // Both dumps are taken before the restriction is set, when no overlay exists yet.
    const QStringList userBefore = dump(HKEY_CURRENT_USER, kKey);
    const QStringList machineBefore = dump(HKEY_LOCAL_MACHINE, kKey);
    // As a user without the right to change the machine's settings: the user's values and
    // the overlay's come first, then a deletion only an administrator may do.
    qputenv("QLN_REGISTRY_READONLY", "machine");
    const QByteArray text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quillon\\QLN Windows Client]\r\n"
        "\"LastHost\"=\"Other\"\r\n\"LastUID\"=\"demo\"\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Quillon\\QLN Windows Client\\Hosts\\Host1]\r\n"
        "\"HostName\"=\"Second\"\r\n\r\n"
        "[-HKEY_LOCAL_MACHINE\\Software\\Quillon\\QLN Windows Client\\Hosts\\Host0]\r\n";
    try {
        platform::importRegistryText(text);
        ADD_FAILURE() << "accepted";
    } catch (const ERegistryTextError &e) {
        // A failure in the registry itself is reported with its place in the file, just like a
        // syntax error.
        EXPECT_EQ(e.Line(), 10);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("administrator")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(dump(HKEY_CURRENT_USER, kKey), userBefore);
    // This reads the overlay merged over the machine hive, so an unchanged result shows that the
    // Host1 written to the overlay was taken back too.
    EXPECT_EQ(dump(HKEY_LOCAL_MACHINE, kKey), machineBefore);

    // Without the deletion the same user's import goes to the user's hive and overlay.
    platform::importRegistryText(text.left(text.indexOf("[-")));
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey + QStringLiteral("\\Hosts\\Host1")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("HostName")), QStringLiteral("Second"));
    // The machine hive is still restricted at this point, so this file shows where Host1 went.
    EXPECT_TRUE(QFile::exists(storeDir() + QStringLiteral("/machine-overlay.sqlite3")));
}

// A plain TEST without the fixture: parsing a name needs no folder and no hive.
TEST(RegistryKeyName, RootsAndPaths)
{
    struct Case
    {
        const char *name;
        bool ok;
        // The root and path are compared only when ok is true, so the 0 and "" in the refused
        // cases are fillers.
        HKEY root;
        const char *path;
    };
    // Short root names are accepted and case does not matter. One trailing backslash is dropped,
    // so "HKEY_CURRENT_USER\" means the root itself with an empty path. An empty part in the
    // middle, an unsupported root and a path without a root are refused.
    const Case cases[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Quillon", true, HKEY_LOCAL_MACHINE, "Software\\Quillon"},
        {"hkcu\\Software", true, HKEY_CURRENT_USER, "Software"},
        {"HKEY_CLASSES_ROOT", true, HKEY_CLASSES_ROOT, ""},
        {"HKEY_CURRENT_USER\\", true, HKEY_CURRENT_USER, ""},
        {"HKEY_CURRENT_USER\\Software\\", true, HKEY_CURRENT_USER, "Software"},
        {"HKEY_USERS\\x", false, 0, ""},
        {"Software\\Quillon", false, 0, ""},
        {"HKLM\\a\\\\b", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case &c : cases) {
        HKEY root = 0;
        QString path;
        EXPECT_EQ(platform::parseRegistryKeyName(QString::fromUtf8(c.name), root, path), c.ok)
            << c.name;
        if (c.ok) {
            EXPECT_EQ(root, c.root) << c.name;
            EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.name;
        }
    }
}

} // namespace
