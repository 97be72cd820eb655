/*
 * Checks how text becomes bytes for the wire and back, and the Base64, MD5 and CRC-32 helpers
 * beside it. The encoding is process-wide state, chosen by SetWireEncoding or, when that gets an
 * empty name, by the QLN_WIRE_ENCODING variable, with UTF-8 as the fallback. Text conversions and
 * the text form of Base64 follow that setting, while the byte-based helpers are checked against
 * fixed results.
 */
#include "qlnplatform/Wire.h"

#include <gtest/gtest.h>

namespace {

// Each test leaves the process-wide setting as it found it.
class Wire : public ::testing::Test
{
protected:
    // Restoring before the test as well keeps a QLN_WIRE_ENCODING inherited from the calling shell
    // from changing the results.
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore()
    {
        // The variable has to go first, because SetWireEncoding with an empty name reads it to
        // pick the default.
        qunsetenv("QLN_WIRE_ENCODING");
        SetWireEncoding(QString());
    }
};

} // namespace

TEST_F(Wire, TextRoundTripsAndKnownBytes)
{
    const QString privet = QStringLiteral("Привет");
    const struct
    {
        const char *encoding;
        QByteArray privetBytes;
    } codecs[] = {
        {"UTF-8", QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")},
        {"windows-1251", QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2")},
        {"KOI8-R", QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4")},
    };
    const QString texts[] = {QString(), QStringLiteral("Hello, host 1"), privet,
                             QStringLiteral("Ёжик № 5 — «тест»"), QStringLiteral("a\nb\tc\r\n")};
    for (const auto &c : codecs) {
        SCOPED_TRACE(c.encoding);
        SetWireEncoding(QString::fromLatin1(c.encoding));
        EXPECT_EQ(WireEncoding(), QString::fromLatin1(c.encoding));
        EXPECT_EQ(ToWire(privet), c.privetBytes);
        EXPECT_EQ(FromWire(c.privetBytes), privet);
        for (const QString &t : texts) {
            if (QByteArray(c.encoding) == "KOI8-R" && t.contains(QChar(0x2014)))
                continue; // KOI8-R has no dash or guillemets
            EXPECT_EQ(FromWire(ToWire(t)), t) << t.toStdString();
        }
    }
}

TEST_F(Wire, EncodingComesFromSettingOrEnvironment)
{
    EXPECT_EQ(WireEncoding(), QStringLiteral("UTF-8"));
    EXPECT_THROW(SetWireEncoding(QStringLiteral("no-such-codec")), EWireEncoding);
    EXPECT_EQ(WireEncoding(), QStringLiteral("UTF-8")); // unchanged after a bad name

    qputenv("QLN_WIRE_ENCODING", "windows-1251");
    SetWireEncoding(QString()); // back to the default, which the environment names
    EXPECT_EQ(WireEncoding(), QStringLiteral("windows-1251"));
    EXPECT_EQ(ToWire(QStringLiteral("Я")), QByteArray("\xDF"));

    // A bad name in the environment falls back to UTF-8 quietly, whereas the same mistake passed
    // to SetWireEncoding throws.
    qputenv("QLN_WIRE_ENCODING", "bogus");
    SetWireEncoding(QString());
    EXPECT_EQ(WireEncoding(), QStringLiteral("UTF-8"));
}

TEST_F(Wire, Base64OfTextUsesTheWireEncoding)
{
    const QString text = QStringLiteral("Привет");
    SetWireEncoding(QStringLiteral("windows-1251"));
    // Six letters are six bytes in windows-1251 and so 8 Base64 characters; in UTF-8 they are
    // twelve bytes and 16 characters.
    EXPECT_EQ(Base64Encode(text), QStringLiteral("z/Do4uXy"));
    EXPECT_EQ(Base64Decode(QStringLiteral("z/Do4uXy")), text);
    SetWireEncoding(QStringLiteral("UTF-8"));
    EXPECT_EQ(Base64Encode(text), QStringLiteral("0J/RgNC40LLQtdGC"));
    EXPECT_EQ(Base64Decode(QStringLiteral("0J/RgNC4\r\n0LLQtdGC\n")), text);
}

TEST_F(Wire, Base64OnBytes)
{
    // The last case gives its length explicitly, since its leading zero byte would otherwise end
    // the string at once.
    const struct
    {
        QByteArray plain, encoded;
    } cases[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {QByteArray("\x00\xff\xfe", 3), "AP/+"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EncodeBase64(c.plain), c.encoded);
        bool ok = false;
        EXPECT_EQ(DecodeBase64(c.encoded, &ok), c.plain);
        EXPECT_TRUE(ok);
    }
    // Long input stays on one line; line breaks in the input are skipped.
    const QByteArray longText(100, 'z');
    // 100 bytes make 136 characters, so cutting at 76 below puts the line break inside the data
    // and not at its end.
    const QByteArray encoded = EncodeBase64(longText);
    EXPECT_FALSE(encoded.contains('\n'));
    EXPECT_EQ(DecodeBase64(encoded.left(76) + "\r\n" + encoded.mid(76)), longText);
    bool ok = false;
    EXPECT_EQ(DecodeBase64(" YW\tI=\r\n", &ok), QByteArray("ab"));
    EXPECT_TRUE(ok);
    // A character outside the alphabet, unlike white space, clears ok. The returned bytes are
    // deliberately left unchecked here.
    DecodeBase64("YW*I=", &ok);
    EXPECT_FALSE(ok);
}

TEST_F(Wire, Md5HexIsUpperCase)
{
    EXPECT_EQ(MD5Hex("demo"), QStringLiteral("FE01CE2A7FBAC8FAFAED7C982A04E229"));
    EXPECT_EQ(MD5Hex(QByteArray()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST_F(Wire, Crc32ChainsAndIgnoresNothing)
{
    EXPECT_EQ(platform::crc32(0, "abc", 3), 0x352441C2u);
    EXPECT_EQ(platform::crc32(0, QByteArray("123456789")), 0xCBF43926u);
    EXPECT_EQ(platform::crc32(0, nullptr, 0), 0u);
    // With a null pointer the running value comes back unchanged, even though the length is not
    // zero.
    EXPECT_EQ(platform::crc32(0x1234u, nullptr, 5), 0x1234u);
    EXPECT_EQ(platform::crc32(0xCAFEu, "x", 0), 0xCAFEu);
    // A finished checksum can be passed straight in as the start of the next piece: "a" then "bc"
    // equals "abc" in one call.
    EXPECT_EQ(platform::crc32(platform::crc32(0, "a", 1), "bc", 2), 0x352441C2u);
}
