// libFuzzer target: a multipart body built from fuzzed fields and files must read back the same
// in any piece sizes, keep its announced size, and parse into exactly the parts put in once the
// upload correction has moved the closing text.
#include <qlnplatform/IdHTTP.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *why)
{
    fprintf(stderr, "invariant broken: %s\n", why);
    __builtin_trap();
}

QByteArray readAll(TIdMultiPartFormDataStream &s, const QByteArray &pieces, qint64 size)
{
    QByteArray out;
    s.SetPosition(0);
    char buffer[4096];
    int i = 0;
    for (;;) {
        const qint64 want = pieces.isEmpty() ? 4096 : 1 + (quint8(pieces[i++ % pieces.size()]) * 16);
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
    const QByteArray closing = stream.PrepareStreamForDispatch().toLatin1();
    QList<QByteArray> values;
    for (int i = 0; i < chunks.size() && i < 8; ++i) {
        const QByteArray &c = chunks[i];
        if (c.contains(stream.Boundary()))
            return 0; // a boundary inside content is the one thing a random boundary rules out
        if (i % 2 == 0) {
            stream.AddFormField(QStringLiteral("f%1").arg(i), QString::fromLatin1(c));
            values.append(QString::fromLatin1(c).toUtf8());
        } else {
            stream.AddData(QStringLiteral("file%1").arg(i), QString::fromLatin1(c.left(20)), QString(), c);
            values.append(c);
        }
    }
    const qint64 total = stream.Size();
    const QByteArray whole = readAll(stream, QByteArray(), total);
    if (whole.size() != total)
        fail("body size differs from Size()");
    if (readAll(stream, pieces, total) != whole)
        fail("piece sizes change the body");
    if (!whole.endsWith("\r\n" + closing))
        fail("body does not end with CR LF and the closing text");

    // The correction the upload window applies to the piece that holds the tail.
    QByteArray fixed = whole;
    const QByteArray marker = closing.mid(2);
    const qsizetype tail = fixed.size() - closing.size() - 2;
    const qsizetype p = fixed.indexOf(marker, tail);
    if (p < 2)
        fail("closing marker not found in the tail");
    std::memmove(fixed.data() + p - 2, marker.constData(), size_t(marker.size()));
    fixed[p - 2 + marker.size()] = '\r';
    fixed[p - 1 + marker.size()] = '\n';

    // Parse the corrected body and compare the contents.
    const QByteArray delimiter = "--" + stream.Boundary();
    QList<QByteArray> parsed;
    qsizetype pos = 0;
    if (values.isEmpty())
        return 0;
    if (!fixed.startsWith(delimiter + "\r\n"))
        fail("body does not start with the delimiter");
    pos = delimiter.size() + 2;
    for (;;) {
        const qsizetype headerEnd = fixed.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            fail("part without header end");
        const qsizetype next = fixed.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            fail("part without delimiter");
        parsed.append(fixed.mid(headerEnd + 4, next - headerEnd - 4));
        pos = next + 2 + delimiter.size();
        if (fixed.mid(pos, 2) == "--")
            break;
        pos += 2;
    }
    if (parsed != values)
        fail("parts differ from what was added");
    return 0;
}
