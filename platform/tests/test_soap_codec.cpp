/*
 * Checks the SOAP encoding and decoding of a call on byte strings, without any server. Types and
 * the port are registered first, then a TSOAPCall binds variables by name, EncodeRequest writes
 * the inputs as XML, and DecodeResponse fills the outputs or throws. Decoding also reports members
 * that did not arrive and nodes nobody asked for, which a small collector gathers for comparison.
 * The cases run from replies in differing styles to faults, broken XML and numbers out of range.
 */
#include <qlnplatform/soap/SOAPHTTPClient.h>

#include <gtest/gtest.h>

using namespace platform::soap;

namespace {

// The starting size of -1 occurs in none of the replies, so a size that was not decoded cannot
// pass for a received one.
struct Item
{
    QString name;
    qint32 size = -1;
    bool flag = false;
    static const TRemotableClass &Remotable()
    {
        // The order of this list is also the order in which missing members are reported:
        // Item.size comes before Item.flag.
        static const TRemotableClass info = TRemotableClass::Of<Item>(
            "Item", {Member("name", &Item::name), Member("size", &Item::size), Member("flag", &Item::flag)});
        return info;
    }
};

// Left out of registerTypes on purpose of the encoding check: without a registration its namespace
// is formed from the class name, as urn:Stamp.
struct Stamp
{
    qint32 year = 0, day = 0;
    static const TRemotableClass &Remotable()
    {
        static const TRemotableClass info =
            TRemotableClass::Of<Stamp>("Stamp", {Member("year", &Stamp::year), Member("day", &Stamp::day)});
        return info;
    }
};

const QString kPort = QStringLiteral("CodecTestPort");

// Has to run before a TSOAPCall is made for kPort, since an unknown port makes the constructor
// throw. The tests repeat it, so a second registration must be harmless.
void registerTypes()
{
    InvRegistry().RegisterInterface(kPort, QStringLiteral("urn:Codec_Test"));
    InvRegistry().RegisterDefaultSOAPAction(kPort, QStringLiteral("urn:Codec_Test#codec#%operationName%"));
    RemClassRegistry().RegisterXSClass<Item>(QStringLiteral("Item"), QStringLiteral("urn:CodecTypes"));
    RemClassRegistry().RegisterXSArray<QList<Item>>(QStringLiteral("Items"), QStringLiteral("urn:CodecTypes"));
}

// Declares the prefixes xsi, xsd, enc and t for the body. The envelope's own prefix is a
// parameter, because the decoder must go by namespace and not by the spelling of the prefix.
QByteArray envelope(const QByteArray &body, const QByteArray &env = "SOAP-ENV")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + env + ":Envelope xmlns:" + env +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:t=\"urn:CodecTypes\"><" + env + ":Body>" + body + "</" + env + ":Body></" + env + ":Envelope>";
}

struct Events
{
    QStringList missing;
    QStringList unhandled;
    // The returned callbacks hold a pointer to this object, so it must outlive the decoding that
    // uses them.
    DecodeEvents events()
    {
        DecodeEvents e;
        e.OnMemberDataNotReceived = [this](const QString &c, const QString &m) { missing << c + "." + m; };
        e.OnUnhandledNode = [this](const QString &n, const QString &) { unhandled << n; };
        return e;
    }
};

} // namespace

TEST(SoapCodec, RequestIsRpcEncodedWithActionAndMultiRefStructs)
{
    registerTypes();
    // Holds the characters that need escaping in XML and one outside ASCII, which has to appear in
    // the request as the UTF-8 bytes C3 A9.
    QString text = QStringLiteral("a<b>&\"c\" \u00e9");
    Stamp stamp{2024, 0};
    TSOAPCall call(kPort, QStringLiteral("getThings"));
    call.In(QStringLiteral("text"), text);
    call.In(QStringLiteral("count"), qint32(-5));
    call.In(QStringLiteral("on"), true);
    // Bound for both directions, so the structure is sent with the request, unlike the plain out
    // parameter bound below.
    call.InOut(QStringLiteral("stamp"), stamp);
    QString out;
    call.Out(QStringLiteral("out"), out);
    EXPECT_EQ(call.SoapAction(), QStringLiteral("urn:Codec_Test#codec#getThings"));

    // With multi-references a structure is sent as a bare href, and its content follows in a
    // separate element with the matching id, here #1 and 1. Simple values stay in place.
    const QByteArray multi = call.EncodeRequest(soSendMultiRefObj | soRootRefNodesToBody | soUTF8EncodeXML);
    EXPECT_TRUE(multi.contains("<NS1:getThings xmlns:NS1=\"urn:Codec_Test\">"));
    EXPECT_TRUE(multi.contains("<text xsi:type=\"xsd:string\">a&lt;b&gt;&amp;&quot;c&quot; \xc3\xa9</text>"));
    EXPECT_TRUE(multi.contains("<count xsi:type=\"xsd:int\">-5</count>"));
    EXPECT_TRUE(multi.contains("<on xsi:type=\"xsd:boolean\">true</on>"));
    EXPECT_TRUE(multi.contains("<stamp href=\"#1\"/>"));
    EXPECT_FALSE(multi.contains("<out")) << "out parameters are not sent";
    // The referenced node follows the operation element inside the body.
    const qsizetype opEnd = multi.indexOf("</NS1:getThings>");
    const qsizetype ref = multi.indexOf(" id=\"1\"");
    EXPECT_GT(ref, opEnd);
    EXPECT_TRUE(multi.contains("<year xsi:type=\"xsd:int\">2024</year>"));

    // Without options the structure is written in place with its type. NS1 already stands for the
    // operation's namespace, so the type takes NS2.
    const QByteArray inlined = call.EncodeRequest(0);
    EXPECT_TRUE(inlined.contains("<stamp xsi:type=\"NS2:Stamp\" xmlns:NS2=\"urn:Stamp\"><year"));

    // What we send we can read back, both ways.
    for (const QByteArray &request : {multi, inlined}) {
        Stamp back;
        // Reads the request as if it were a reply: the children of the operation element are
        // matched by name against the out parameters, just as in a real response. The href form
        // must therefore resolve to the same structure as the form in place.
        TSOAPCall reader(kPort, QStringLiteral("getThings"));
        QString textBack;
        reader.Out(QStringLiteral("text"), textBack);
        reader.Out(QStringLiteral("stamp"), back);
        reader.DecodeResponse(request, {});
        EXPECT_EQ(textBack, text);
        EXPECT_EQ(back.year, 2024);
    }
}

TEST(SoapCodec, DecodesWhatRealServersSend)
{
    registerTypes();
    // Four spellings of the same answer, which must all decode to the same two items and note. In
    // the multi-reference row i2 stands before i1 in the body, yet the order of the list follows
    // the href elements, so one still comes first.
    const struct
    {
        const char *what;
        QByteArray reply;
    } cases[] = {
        {"PHP style with xsi:type",
         envelope("<ns1:getThingsResponse xmlns:ns1=\"urn:Codec_Test\"><return enc:arrayType=\"t:Item[2]\" "
                  "xsi:type=\"enc:Array\"><item xsi:type=\"t:Item\"><name xsi:type=\"xsd:string\">one</name>"
                  "<size xsi:type=\"xsd:int\">1</size><flag xsi:type=\"xsd:boolean\">true</flag></item>"
                  "<item xsi:type=\"t:Item\"><name>two</name><size>2</size><flag>false</flag></item></return>"
                  "<note xsi:type=\"xsd:string\">hi</note></ns1:getThingsResponse>")},
        {"other prefixes, no types",
         envelope("<m:getThingsResponse xmlns:m=\"urn:Codec_Test\"><m:return><x><name>one</name><size>1</size>"
                  "<flag>1</flag></x><x><name>two</name><size> 2 </size><flag>0</flag></x></m:return>"
                  "<m:note>hi</m:note></m:getThingsResponse>",
                  "soap")},
        {"multi-references",
         envelope("<ns1:getThingsResponse xmlns:ns1=\"urn:Codec_Test\"><return href=\"#a\"/><note href=\"#n\"/>"
                  "</ns1:getThingsResponse><arr id=\"a\" xsi:type=\"enc:Array\"><i href=\"#i1\"/><i href=\"#i2\"/></arr>"
                  "<t:Item id=\"i2\"><name>two</name><size>2</size><flag>false</flag></t:Item>"
                  "<t:Item id=\"i1\"><name>one</name><size>1</size><flag>true</flag></t:Item>"
                  "<s id=\"n\" xsi:type=\"xsd:string\">hi</s>")},
        {"result not named return",
         envelope("<ns1:getThingsResponse xmlns:ns1=\"urn:Codec_Test\"><note>hi</note><things><a><name>one</name>"
                  "<size>1</size><flag>true</flag></a><a><name>two</name><size>2</size><flag>false</flag></a></things>"
                  "</ns1:getThingsResponse>")},
    };
    for (const auto &c : cases) {
        TSOAPCall call(kPort, QStringLiteral("getThings"));
        QList<Item> items;
        QString note;
        // The last row has no element called return and puts note first. The note is claimed by
        // its out name, so things is what remains for the result; taking simply the first child
        // would be wrong.
        call.Result(items);
        call.Out(QStringLiteral("note"), note);
        Events ev;
        call.DecodeResponse(c.reply, ev.events());
        // Stops the test if the count is wrong, because the lines below index both items.
        ASSERT_EQ(items.size(), 2) << c.what;
        EXPECT_EQ(items[0].name, QStringLiteral("one")) << c.what;
        EXPECT_EQ(items[0].size, 1) << c.what;
        EXPECT_TRUE(items[0].flag) << c.what;
        EXPECT_EQ(items[1].name, QStringLiteral("two")) << c.what;
        // One row sends this number with blanks around it, so a number is read without its
        // surrounding space, although strings keep theirs.
        EXPECT_EQ(items[1].size, 2) << c.what;
        EXPECT_FALSE(items[1].flag) << c.what;
        EXPECT_EQ(note, QStringLiteral("hi")) << c.what;
        // A complete reply must raise no events. Type attributes, array attributes and the
        // separate referenced elements must not be reported as unknown nodes.
        EXPECT_TRUE(ev.missing.isEmpty()) << c.what;
        EXPECT_TRUE(ev.unhandled.isEmpty()) << c.what << ev.unhandled.join(',').toStdString();
    }
}

TEST(SoapCodec, TextForms)
{
    registerTypes();
    // Entities, character references, CDATA, comments and a declared Latin-1 encoding.
    const struct
    {
        // The Latin-1 row cuts 38 bytes from the envelope, exactly the length of its UTF-8
        // declaration, so that its own declaration can take that place. The last row starts with a
        // byte order mark, which must be skipped and not read as content.
        QByteArray reply;
        QString expect;
    } cases[] = {
        {envelope("<r:x xmlns:r=\"u\"><!-- c --><return>a&lt;b&amp;&#233;&#x20AC;&quot;</return></r:x>"),
         QStringLiteral("a<b&\u00e9\u20ac\"")},
        {envelope("<r:x xmlns:r=\"u\"><return><![CDATA[<raw>&amp;]]></return></r:x>"), QStringLiteral("<raw>&amp;")},
        {envelope("<r:x xmlns:r='u'><return\n  a = 'q' >  spaced  </return ></r:x>"), QStringLiteral("  spaced  ")},
        {QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") +
             envelope("<r:x xmlns:r=\"u\"><return>caf\xe9</return></r:x>").mid(38),
         QStringLiteral("caf\u00e9")},
        {"\xEF\xBB\xBF" + envelope("<r:x xmlns:r=\"u\"><return>\xc3\xa9</return></r:x>"), QStringLiteral("\u00e9")},
    };
    for (const auto &c : cases) {
        TSOAPCall call(kPort, QStringLiteral("x"));
        QString result;
        call.Result(result);
        call.DecodeResponse(c.reply, {});
        EXPECT_EQ(result, c.expect) << c.reply.toStdString();
    }
    // One breach of XML for each entry: an entity that was never declared, an attribute given
    // twice, crossed end tags, input that ends early, and a second root element.
    const QByteArray broken[] = {
        envelope("<r:x xmlns:r=\"u\"><return>&nbsp;</return></r:x>"),
        envelope("<r:x xmlns:r=\"u\"><return a=\"1\" a=\"2\"/></r:x>"),
        envelope("<r:x xmlns:r=\"u\"><return></r:x></return>"),
        envelope("<r:x xmlns:r=\"u\"><return>") ,
        envelope("<r:x xmlns:r=\"u\"></r:x>") + "<second/>",
    };
    for (const QByteArray &b : broken) {
        TSOAPCall call(kPort, QStringLiteral("x"));
        QString result;
        call.Result(result);
        EXPECT_THROW(call.DecodeResponse(b, {}), ESOAPDecodeError) << b.toStdString();
    }
}

TEST(SoapCodec, EmptyArraysMissingMembersAndUnknownNodes)
{
    registerTypes();
    const QByteArray empties[] = {
        envelope("<r:x xmlns:r=\"urn:Codec_Test\"><return xsi:type=\"enc:Array\" enc:arrayType=\"t:Item[0]\"/></r:x>"),
        envelope("<r:x xmlns:r=\"urn:Codec_Test\"><return xsi:nil=\"true\"/></r:x>"),
        envelope("<r:x xmlns:r=\"urn:Codec_Test\"><return></return></r:x>"),
    };
    for (const QByteArray &reply : empties) {
        TSOAPCall call(kPort, QStringLiteral("x"));
        // Starts with one element, so the check shows that an empty reply really clears the list
        // and does not just leave it alone.
        QList<Item> items{Item{}};
        call.Result(items);
        call.DecodeResponse(reply, {});
        EXPECT_TRUE(items.isEmpty());
    }

    TSOAPCall call(kPort, QStringLiteral("x"));
    Item item;
    // Neither the default of -1 nor a value from the reply, so finding 77 afterwards proves that
    // the decoder did not touch the member.
    item.size = 77;
    call.Result(item);
    Events ev;
    call.DecodeResponse(envelope("<r:x xmlns:r=\"urn:Codec_Test\"><return><name>n</name><colour>red</colour>"
                                 "</return><extra>1</extra></r:x>"),
                        ev.events());
    EXPECT_EQ(item.name, QStringLiteral("n"));
    EXPECT_EQ(item.size, 77) << "a member not received keeps its value";
    EXPECT_EQ(ev.missing, QStringList({QStringLiteral("Item.size"), QStringLiteral("Item.flag")}));
    // Unknown nodes are reported on both levels: colour sits inside the structure and extra beside
    // the result.
    EXPECT_EQ(ev.unhandled, QStringList({QStringLiteral("colour"), QStringLiteral("extra")}));
}

TEST(SoapCodec, FaultsAndBrokenRepliesRaiseClearErrors)
{
    registerTypes();
    // This one call decodes the fault and then all the broken replies, so a failed decoding must
    // leave it usable for the next.
    TSOAPCall call(kPort, QStringLiteral("x"));
    QString result;
    call.Result(result);
    try {
        call.DecodeResponse(envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                     "<faultstring>Database is down</faultstring></SOAP-ENV:Fault>"),
                            {});
        FAIL();
    } catch (const ERemotableException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Database is down"));
        EXPECT_EQ(e.FaultCode(), QStringLiteral("SOAP-ENV:Server"));
    }

    const struct
    {
        // The last two rows concern references: one points to an id that does not exist, the other
        // reaches an element whose href points back to itself, which would never end if it were
        // simply followed.
        QByteArray reply;
        const char *expect;
    } broken[] = {
        {"", "empty"},
        {"<a><b></a>", "not well-formed"},
        {"<html><body>Error</body></html>", "not a SOAP message"},
        {envelope(""), "empty SOAP body"},
        {"<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaa\">]><x>&a;</x>", "document type"},
        {envelope("<r:x xmlns:r=\"u\"><return href=\"#nowhere\"/></r:x>"), "missing element"},
        {envelope("<r:x xmlns:r=\"u\"><return href=\"#a\"/></r:x><q id=\"a\" href=\"#a\"/>"), "loop"},
    };
    for (const auto &b : broken) {
        try {
            call.DecodeResponse(b.reply, {});
            ADD_FAILURE() << "no error for " << b.reply.toStdString();
        } catch (const ESOAPDecodeError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(b.expect))) << e.what();
        }
    }

    TSOAPCall numbers(kPort, QStringLiteral("x"));
    qint32 n = 0;
    numbers.Result(n);
    // The whole text must be a number; reading 12 and ignoring the rest would hide a damaged
    // reply. The next value, 99999999999, is above the 32-bit maximum of 2147483647 and must be
    // refused, not wrapped round.
    EXPECT_THROW(numbers.DecodeResponse(envelope("<r:x xmlns:r=\"u\"><return>12abc</return></r:x>"), {}),
                 ESOAPDecodeError);
    EXPECT_THROW(numbers.DecodeResponse(envelope("<r:x xmlns:r=\"u\"><return>99999999999</return></r:x>"), {}),
                 ESOAPDecodeError);

    // Deep nesting is refused, not followed down the stack.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    EXPECT_THROW(numbers.DecodeResponse(envelope(deep), {}), ESOAPDecodeError);
    // A call for a port that was never registered fails at construction, before anything can be
    // encoded.
    EXPECT_THROW(TSOAPCall(QStringLiteral("NoSuchPort"), QStringLiteral("x")), Exception);
}
