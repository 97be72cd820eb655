// The XML reader behind SOAP replies: one table of well-formed and malformed documents. Each
// well-formed one is rendered back as names, namespaces, ids, references, nil flags and texts;
// each malformed one must fail with a decode error that says why.
#include <qlnplatform/soap/InvokeRegistry.h>

#include <gtest/gtest.h>

using namespace platform::soap;

namespace {

// Makes line ends readable in expected strings and failure messages. Only element text goes
// through it; ids are printed raw, so their expected strings hold real line ends. Tabs are left as
// they are in both.
QString shown(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// qname{namespace}#id@href!="text"(children...)
QString render(const Document &doc, int index)
{
    // Elements refer to their children by index into the document, so rendering starts at
    // doc.root() and recurses with the same doc.
    const Document::Element &e = doc.at(index);
    QString out = e.qualifiedName;
    // No braces means no namespace, which is how the b(c) case shows that xmlns="" cancels the
    // inherited default.
    if (!e.nameSpace.isEmpty())
        out += QLatin1Char('{') + e.nameSpace + QLatin1Char('}');
    // Printed only when localName disagrees with the part after the colon. Without a colon indexOf
    // gives -1, and adding 1 makes mid(0) take the whole name. None of the expected strings
    // contains this marker, so a wrong localName fails its case.
    if (e.localName != e.qualifiedName.mid(e.qualifiedName.indexOf(QLatin1Char(':')) + 1))
        out += QStringLiteral("<local ") + e.localName + QLatin1Char('>');
    if (!e.id.isEmpty())
        out += QLatin1Char('#') + e.id;
    if (!e.href.isEmpty())
        out += QLatin1Char('@') + e.href;
    if (e.nil)
        out += QLatin1Char('!');
    // Empty text is left out, so <a/> and <a></a> would look the same here.
    if (!e.text.isEmpty())
        out += QStringLiteral("=\"") + shown(e.text) + QLatin1Char('"');
    // Text is printed before the children whatever their order in the source, so the rendering
    // does not show where mixed text stood.
    if (!e.children.empty()) {
        QStringList children;
        for (int child : e.children)
            children << render(doc, child);
        out += QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

// The leading space lets this follow a tag name directly, as in "<E" + kXsi + ">".
const QByteArray kXsi = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

// nested(2) gives <a><a></a></a>. The result is balanced at any depth, so only a depth limit can
// make the reader refuse it.
QByteArray nested(int levels)
{
    QByteArray open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

} // namespace

// Several cases come in contrasting pairs. A literal tab or line end in an attribute becomes a
// space, but one written as a character reference stays. White space alone is kept as the value of
// an element without children, yet dropped between child elements. Likewise nil counts only when
// its prefix is bound to a schema-instance namespace: a plain nil="true" has no effect.
TEST(XmlReader, WellFormedDocumentsReadExactly)
{
    const struct
    {
        const char *what;
        // A QByteArray rather than a C string, because the UTF-16 cases contain zero bytes. Their
        // length of 18 is the two-byte mark plus eight characters of two bytes each.
        QByteArray xml;
        // Held as UTF-8 and decoded before comparison, whatever encoding the document itself uses.
        const char *expect;
    } cases[] = {
        {"declared prefix", "<e:E xmlns:e=\"urn:e\"><e:B><r>hi</r></e:B></e:E>", "e:E{urn:e}(e:B{urn:e}(r=\"hi\"))"},
        {"default namespace and its undeclaration", "<E xmlns=\"urn:d\"><a/><b xmlns=\"\"><c/></b></E>",
         "E{urn:d}(a{urn:d} b(c))"},
        {"inner declaration shadows outer", "<p:E xmlns:p=\"urn:1\"><p:a xmlns:p=\"urn:2\"/><p:b/></p:E>",
         "p:E{urn:1}(p:a{urn:2} p:b{urn:1})"},
        {"nil in the schema-instance namespace",
         "<E" + kXsi + "><a xsi:nil=\"true\"/><b xsi:nil=\"false\">x</b><c xsi:nil=\" 1 \"/><d nil=\"true\"/></E>",
         "E(a! b=\"x\" c! d)"},
        {"nil under another prefix and the 1999 schema",
         "<E xmlns:i=\"http://www.w3.org/1999/XMLSchema-instance\"><a i:null=\"1\"/></E>", "E(a!)"},
        {"ids and references", "<E><a href=\"#r1\"/><b id=\"r1\">x</b><c p:id=\"no\" xmlns:p=\"urn:p\"/></E>",
         "E(a@#r1 b#r1=\"x\" c)"},
        {"predefined entities and character references",
         "<E>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x0000000041;&#0000067;&#x20AC;&#x10348;</E>",
         "E=\"<>&\"'ABAC\u20ac\U00010348\""},
        {"references in attributes", "<E><a id=\"&lt;&#x41;&amp;\"/></E>", "E(a#<A&)"},
        {"attribute white space normalised, references kept", "<E><a id=\" x\ty\r\nz&#10;&#13;\"/></E>",
         "E(a# x y z\n\r)"},
        {"CDATA kept as written", "<E>a<![CDATA[<b>&amp;]]>c</E>", "E=\"a<b>&amp;c\""},
        {"white space inside a value kept", "<E><a>  </a><b>\n</b><c>&#13;</c><d> &#9;x </d></E>",
         "E(a=\"  \" b=\"\\n\" c=\"\\r\" d=\" \tx \")"},
        {"line ends normalised in text, not in references", "<E>a\r\nb\rc&#13;&#10;d</E>",
         "E=\"a\\nb\\nc\\r\\nd\""},
        {"white space between elements is not text", "<E>\n  <a>1</a>\n  <b/>\n</E>", "E(a=\"1\" b)"},
        {"comments and processing instructions skipped",
         "<?xml version=\"1.0\"?>\n<!-- c --><?pi x?><E><?pi y?><a/><!-- <b/> --></E><!-- e -->\n", "E(a)"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF<E>\xC3\xA9</E>", "E=\"\u00e9\""},
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><E>\xC3\xA9</E>", "E=\"\u00e9\""},
        {"declared ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><E>caf\xE9</E>", "E=\"caf\u00e9\""},
        {"declared windows-1251", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><E n=\"1\">\xCF\xF0\xE8</E>",
         "E=\"\u041f\u0440\u0438\""},
        {"UTF-16 little-endian with its mark", QByteArray("\xFF\xFE<\0E\0>\0\x1F\x04<\0/\0E\0>\0", 18),
         "E=\"\u041f\""},
        {"UTF-16 big-endian with its mark", QByteArray("\xFE\xFF\0<\0E\0>\x04\x1F\0<\0/\0E\0>", 18), "E=\"\u041f\""},
        {"names beyond ASCII", "<E><caf\xC3\xA9 \xD0\xB8\xD0\xB4=\"1\"/><_a.b-c/></E>", "E(caf\u00e9 _a.b-c)"},
        {"the xml prefix needs no declaration", "<E xml:lang=\"en\"><a xml:space=\"preserve\"/></E>", "E(a)"},
    };
    for (const auto &c : cases) {
        // Parsing happens in the constructor, so it has to sit inside the try. Catching per case
        // lets the remaining documents run after one is refused.
        try {
            const Document doc(c.xml);
            EXPECT_EQ(render(doc, doc.root()), QString::fromUtf8(c.expect)) << c.what;
        } catch (const Exception &e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
}

// Each document breaks one rule, and the reason must name it. Two cases are easy to misread: p:a
// and q:a count as the same attribute because both prefixes are bound to "u", and the document
// type case is refused for the declaration itself, before its entity could matter.
TEST(XmlReader, MalformedDocumentsAreRefusedWithTheReason)
{
    const struct
    {
        const char *what;
        // When adding a case, mind that a hex escape takes in all hex digits that follow it:
        // "\x01z" works because z is not one, while "\x01a" would be a single character.
        QByteArray xml;
        // A fragment that must occur in the message, compared with case, so the wording around it
        // may change. Where the input supplies a detail, such as a prefix, an entity name or a
        // code point like U+0001, the fragment usually demands it.
        const char *expect;
    } cases[] = {
        {"undeclared element prefix", "<E><p:a/></E>", "prefix \"p\""},
        {"undeclared attribute prefix (xsi:nil)", "<E><a xsi:nil=\"true\"/></E>", "prefix \"xsi\""},
        {"undeclared prefix, declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><q:E/>", "prefix \"q\""},
        {"undeclared prefix, declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><q:E/>",
         "prefix \"q\""},
        {"prefix declared empty", "<E xmlns:p=\"\"><p:a/></E>", "prefix \"p\""},
        {"the xmlns prefix on an element", "<xmlns:E/>", "xmlns"},
        {"control character in text", "<E>a\x01z</E>", "U+0001"},
        {"control character in an attribute", "<E a=\"\x1F\"/>", "U+001F"},
        {"control character in CDATA", "<E><![CDATA[\x08]]></E>", "U+0008"},
        {"non-character U+FFFE", "<E>\xEF\xBF\xBE</E>", "U+FFFE"},
        {"bytes that are not UTF-8", "<E>\xC3\x28</E>", "UTF-8"},
        {"overlong UTF-8", "<E>\xC0\xBC</E>", "UTF-8"},
        {"encoded surrogate", "<E>\xED\xA0\x80</E>", "UTF-8"},
        {"name with a character outside names", "<E><a\xC3\x97z/></E>", "name"},
        {"name with two colons", "<E xmlns:a=\"u\"><a:b:c/></E>", "name"},
        {"name with an empty prefix", "<E><:a/></E>", "name"},
        {"name with an empty local part", "<E xmlns:a=\"u\"><a:/></E>", "name"},
        {"name starting with a digit", "<E><1a/></E>", "well-formed"},
        {"attribute name with a bad character", "<E a\xC3\x97=\"1\"/>", "name"},
        {"undeclared entity", "<E>&nbsp;</E>", "entity \"nbsp\""},
        {"entity without its semicolon", "<E>&amp</E>", "reference"},
        {"bare ampersand", "<E>a & b</E>", "reference"},
        {"character reference to NUL", "<E>&#0;</E>", "character reference"},
        {"character reference to a surrogate", "<E>&#xD800;</E>", "character reference"},
        {"character reference beyond Unicode", "<E>&#x110000;</E>", "character reference"},
        {"character reference with upper-case X", "<E>&#X41;</E>", "character reference"},
        {"character reference to a control character", "<E>&#1;</E>", "character reference"},
        {"huge character reference", "<E>&#99999999999999999999;</E>", "character reference"},
        {"]]> in text", "<E>a]]>b</E>", "]]>"},
        {"< in an attribute", "<E a=\"<\"/>", "<"},
        {"attribute given twice", "<E a=\"1\" a=\"2\"/>", "twice"},
        {"same expanded attribute twice", "<E xmlns:p=\"u\" xmlns:q=\"u\" p:a=\"1\" q:a=\"2\"/>", "twice"},
        {"end tag does not match", "<E><a></b></E>", "well-formed"},
        {"unclosed element", "<E><a>", "well-formed"},
        {"two root elements", "<E/><F/>", "root"},
        {"text after the root", "<E/>x", "outside"},
        {"text before the root", "x<E/>", "outside"},
        {"no element", "<!-- only a comment -->", "element"},
        {"document type declaration", "<!DOCTYPE E [<!ENTITY a \"aaaa\">]><E>&a;</E>", "document type"},
        {"XML declaration not at the start", " <?xml version=\"1.0\"?><E/>", "declaration"},
        {"XML declaration without a version", "<?xml encoding=\"UTF-8\"?><E/>", "declaration"},
        {"unknown declared encoding", "<?xml version=\"1.0\" encoding=\"x-no-such-codec\"?><E/>", "x-no-such-codec"},
        {"nested too deeply", nested(300), "deeply"},
    };
    for (const auto &c : cases) {
        try {
            const Document doc(c.xml);
            // Reached only if the constructor did not throw; the rendering shows what the reader
            // made of the bad document.
            ADD_FAILURE() << c.what << ": accepted as " << render(doc, doc.root()).toStdString();
        } catch (const ESOAPDecodeError &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.expect))) << c.what << ": " << e.what();
        } catch (const Exception &e) {
            // The right text in the wrong exception type still fails, since a refusal has to
            // arrive as ESOAPDecodeError. The class name tells which type came instead.
            ADD_FAILURE() << c.what << ": " << e.ClassName() << " " << e.what();
        }
    }
    // Within the limit, deep nesting reads.
    const Document deep(nested(256));
    // Only the root is inspected; the real check is that constructing the document did not throw.
    // Together with the refused nested(300), this places the limit from 256 up to 299 levels.
    EXPECT_EQ(deep.at(deep.root()).children.size(), 1u);
}
