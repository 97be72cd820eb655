// libFuzzer target: the SOAP reply decoder and the XML document must turn any bytes into
// values or a clean exception, never a crash, a hang or a sanitizer report.
#include <qlnplatform/XMLDoc.h>
#include <qlnplatform/soap/SOAPHTTPClient.h>

#include <cstddef>
#include <cstdint>

using namespace platform::soap;

namespace {

// Flat record decoded both as an array element and as a lone member of Nested; Remotable() ties
// each XML name to the field that receives it.
struct Entry
{
    QString source, dest;
    qint32 m_crcHigh = 0, m_crcLow = 0, m_size = 0;
    bool flag = false;
    static const TRemotableClass &Remotable()
    {
        static const TRemotableClass info = TRemotableClass::Of<Entry>(
            "Entry", {Member("source", &Entry::source), Member("dest", &Entry::dest),
                      Member("m_crcHigh", &Entry::m_crcHigh), Member("m_crcLow", &Entry::m_crcLow),
                      Member("m_size", &Entry::m_size), Member("flag", &Entry::flag)});
        return info;
    }
};

struct Nested
{
    QList<Entry> entries;
    Entry single;
    double number = 0;
    static const TRemotableClass &Remotable()
    {
        // Built on the first call and kept until exit, so the returned reference stays valid
        // across fuzz runs.
        static const TRemotableClass info = TRemotableClass::Of<Nested>(
            "Nested", {Member("entries", &Nested::entries), Member("single", &Nested::single),
                       Member("number", &Nested::number)});
        return info;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // libFuzzer calls this function once per input in one process; the static initializer makes
    // the registrations run only the first time, before the call object names the port.
    static const bool registered = [] {
        InvRegistry().RegisterInterface(QStringLiteral("FuzzPort"), QStringLiteral("urn:Fuzz"));
        RemClassRegistry().RegisterXSArray<QList<Entry>>(QStringLiteral("Entries"), QStringLiteral("urn:Fuzz"));
        return true;
    }();
    (void)registered;
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // "charset=<name>\n" in front stands for the media type's charset.
    ReadOptions options;
    options.maxElements = 20000; // the bound itself is tested; here it keeps each run short
    if (bytes.startsWith("charset=")) {
        // For "charset=utf-8\n<a/>" eol is 13, so the charset is the 5 bytes from 8 and the body
        // starts at 14. Without a newline, or with one at 48 or later, the prefix stays in the
        // body and is decoded as it is.
        const qsizetype eol = bytes.indexOf('\n');
        if (eol > 0 && eol < 48) {
            options.charset = bytes.mid(8, eol - 8);
            bytes = bytes.mid(eol + 1);
        }
    }

    TSOAPCall call(QStringLiteral("FuzzPort"), QStringLiteral("op"));
    QList<Entry> result;
    QString text;
    bool flag = false;
    qint32 number = 0;
    Nested nested;
    call.Result(result);
    call.Out(QStringLiteral("text"), text);
    call.Out(QStringLiteral("flag"), flag);
    call.Out(QStringLiteral("number"), number);
    call.InOut(QStringLiteral("nested"), nested);
    int events = 0;
    DecodeEvents ev;
    ev.OnMemberDataNotReceived = [&](const QString &, const QString &) { ++events; };
    // Counts a node once when its name or its XML is non-empty.
    ev.OnUnhandledNode = [&](const QString &name, const QString &xml) { events += int(name.size() + xml.size() > 0); };
    try {
        // A platform Exception is an accepted outcome for bad input, and the run goes on to the
        // document test; any other exception type escapes and stops the fuzzer.
        call.DecodeResponse(bytes, ev, options);
    } catch (const Exception &) {
    }

    TXMLDocument doc;
    try {
        // Gets the same bytes as the decoder, with an accepted charset line already cut off.
        doc.LoadFromXML(bytes);
        const TXMLNode root = doc.DocumentElement();
        const TXMLNodeList children = root.ChildNodes();
        // The cap of 64 bounds the time spent on a very wide root.
        for (int i = 0; i < children.Count() && i < 64; ++i) {
            const TXMLNode n = children[i];
            (void)n.Attributes(QStringLiteral("ID"));
            (void)n.Text();
            (void)n.ChildNodes().Count();
        }
        (void)doc.XML();
    } catch (const Exception &) {
    }
    return 0;
}
