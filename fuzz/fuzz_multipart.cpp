// libFuzzer target: a multipart body built from fuzzed fields and files must read back the same
// in any piece sizes, keep its announced size, start a piece with its closing boundary (so the
// upload window's correction leaves it alone), and parse as it is into exactly the parts put in,
// whatever they hold.
#include <qlnplatform/IdHTTP.h>

#include <cstddef>
#include <cstdint>

namespace {

[[noreturn]] void fail(const char *why)
{
    fprintf(stderr, "invariant broken: %s\n", why);
    __builtin_trap();
}

QByteArray readAll(TIdMultiPartFormDataStream &s, const QByteArray &pieces, qint64 size,
                   QList<qint64> *starts = nullptr)
{
    QByteArray out;
    s.SetPosition(0);
    char buffer[4096];
    int i = 0;
    for (;;) {
        const qint64 want = pieces.isEmpty() ? 4096 : 1 + (quint8(pieces[i++ % pieces.size()]) * 16);
        if (starts)
            starts->append(out.size());
        const qint64 n = s.Read(buffer, want);
        if (n < 0 || n > want)
            fail("read returned more than asked");
        if (n == 0)
            break;
        out.append(buffer, n);
        if (out.size() > size)
            fail("read past the announced size");
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Layout: one byte of piece sizes count, the piece sizes, then parts separated by 0xFF.
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.isEmpty())
        return 0;
    const int pieceCount = quint8(input[0]) % 16;
    const QByteArray pieces = input.mid(1, pieceCount);
    const QList<QByteArray> chunks = input.mid(1 + pieceCount).split('\xFF');

    TIdMultiPartFormDataStream stream;
    QList<QByteArray> values;
    for (int i = 0; i < chunks.size() && i < 8; ++i) {
        // Content may hold the boundary of the moment: the stream must pick another.
        QByteArray c = chunks[i];
        if (!c.isEmpty() && quint8(c[0]) % 4 == 0)
            c.insert(c.size() / 2, "\r\n--" + stream.Boundary() + "--\r\n");
        if (i % 2 == 0) {
            stream.AddFormField(QStringLiteral("f%1").arg(i), QString::fromLatin1(c));
            values.append(QString::fromLatin1(c).toUtf8());
        } else {
            stream.AddData(QStringLiteral("file%1").arg(i), QString::fromLatin1(c.left(20)), QString(), c);
            values.append(c);
        }
    }
    const QByteArray closing = stream.PrepareStreamForDispatch().toLatin1();
    const qint64 total = stream.Size();
    const QByteArray whole = readAll(stream, QByteArray(), total);
    if (whole.size() != total)
        fail("body size differs from Size()");
    QList<qint64> starts;
    if (readAll(stream, pieces, total, &starts) != whole)
        fail("piece sizes change the body");
    if (!whole.endsWith(closing + "\r\n"))
        fail("body does not end with the closing text and CR LF");
    if (!starts.contains(total - closing.size()))
        fail("the closing boundary does not start a piece");
    for (const QByteArray &v : values) {
        if (v.contains(stream.Boundary()))
            fail("a part holds the boundary");
    }

    // Parse the body as it is and compare the contents.
    const QByteArray delimiter = "--" + stream.Boundary();
    QList<QByteArray> parsed;
    qsizetype pos = 0;
    if (values.isEmpty())
        return 0;
    if (!whole.startsWith(delimiter + "\r\n"))
        fail("body does not start with the delimiter");
    pos = delimiter.size() + 2;
    for (;;) {
        const qsizetype headerEnd = whole.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            fail("part without header end");
        const qsizetype next = whole.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            fail("part without delimiter");
        parsed.append(whole.mid(headerEnd + 4, next - headerEnd - 4));
        pos = next + 2 + delimiter.size();
        if (whole.mid(pos, 2) == "--")
            break;
        pos += 2;
    }
    if (parsed != values)
        fail("parts differ from what was added");
    return 0;
}
