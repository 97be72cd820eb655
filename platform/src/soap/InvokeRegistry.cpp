/*
 * Turns values into the XML of SOAP calls and replies back into values. The registries supply a
 * port type's namespace and SOAPAction and a class's XML name, each guarded by its own lock. On
 * the way out, TRemotableClass and the SoapType encoders drive a Writer, which nests compounds on
 * a stack and can move them into separate multi-reference elements. On the way in, Document parses
 * a reply into a flat element vector through ReplyBuilder, and Node views address that vector by
 * index. The decoders resolve href links before reading a value and report bad data by throwing
 * ESOAPDecodeError.
 */
#include "qlnplatform/soap/InvokeRegistry.h"

#include "xml/XmlReader.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace platform::soap {

namespace {
// Bounds both the recursion of the decoders and the output of Document::xmlOf. Decoding accepts 64
// nested levels and throws on the 65th, while xmlOf just stops descending.
constexpr int kMaxDepth = 64;
// The number of elements resolved() inspects, the starting one included, so a chain of 15
// references succeeds and one of 16 is reported as a loop.
constexpr int kMaxHops = 16;
const QString kXsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
} // namespace

// ---- registries

void TInvokableClassRegistry::RegisterInterface(const QString &portType, const QString &nameSpace, const QString &guid)
{
    // RegisterInterface and RegisterDefaultSOAPAction may run in either order: each creates the
    // entry if it is absent and sets only its own fields, so neither erases what the other stored.
    std::unique_lock lock(m_lock);
    PortTypeInfo &info = m_ports[portType];
    info.name = portType;
    info.nameSpace = nameSpace;
    info.guid = guid;
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const QString &portType, const QString &action)
{
    std::unique_lock lock(m_lock);
    PortTypeInfo &info = m_ports[portType];
    info.name = portType;
    info.soapAction = action;
}

PortTypeInfo TInvokableClassRegistry::Lookup(const QString &portType) const
{
    std::shared_lock lock(m_lock);
    const auto it = m_ports.constFind(portType);
    if (it == m_ports.constEnd())
        throw Exception(QStringLiteral("The interface %1 is not registered with the SOAP client").arg(portType));
    // The entry is copied while the shared lock is still held, so the caller's copy is unaffected
    // by later registrations.
    return *it;
}

bool TInvokableClassRegistry::IsRegistered(const QString &portType) const
{
    std::shared_lock lock(m_lock);
    return m_ports.contains(portType);
}

TInvokableClassRegistry &InvRegistry()
{
    // Built on the first call, so code that registers during static initialisation in another
    // source file finds it ready; the language makes that first construction thread-safe.
    static TInvokableClassRegistry registry;
    return registry;
}

void TRemotableClassRegistry::RegisterXSInfo(std::type_index type, const QString &xmlName, const QString &nameSpace)
{
    std::unique_lock lock(m_lock);
    // Registering a type a second time replaces its earlier name.
    m_types.insert_or_assign(type, XmlTypeName{xmlName, nameSpace});
}

std::optional<XmlTypeName> TRemotableClassRegistry::Lookup(std::type_index type) const
{
    std::shared_lock lock(m_lock);
    const auto it = m_types.find(type);
    if (it == m_types.end())
        return std::nullopt;
    return it->second;
}

TRemotableClassRegistry &RemClassRegistry()
{
    static TRemotableClassRegistry registry;
    return registry;
}

// ---- Writer

QByteArray Writer::escape(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        // An XML parser turns a literal carriage return into a line feed; only a character
        // reference brings it through unchanged.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

void Writer::scalar(const QString &name, const char *xsdType, const QString &text)
{
    const QByteArray tag = escape(name);
    QByteArray &out = current();
    out += '<' + tag + " xsi:type=\"xsd:" + xsdType + "\">" + escape(text) + "</" + tag + '>';
}

// Starts a struct or array, and must be paired with closeCompound. Inline, the element opens in
// the current buffer. With multi-reference output the parent gets only an empty element such as
// <Item href="#5"/>, and the content goes to a separate buffer under an element named after the
// type with id="5". extraAttributes is inserted as it is, so the caller must have escaped it.
void Writer::openCompound(const QString &name, const XmlTypeName &type, const QByteArray &extraAttributes)
{
    const QByteArray tag = escape(name);
    const QByteArray prefix = "NS" + QByteArray::number(++m_prefix);
    const QByteArray typeRef = prefix + ':' + escape(type.name);
    const QByteArray decl = " xmlns:" + prefix + "=\"" + escape(type.nameSpace) + '"';
    Open open;
    if (m_multiRef) {
        const QByteArray id = QByteArray::number(m_nextId++);
        // This has to come before the new compound is pushed, while current() still means the
        // parent's output.
        current() += '<' + tag + " href=\"#" + id + "\"/>";
        // The buffer lives on the heap, so target stays valid when the Open is moved into m_open
        // and when that vector grows.
        open.buffer = std::make_unique<QByteArray>();
        open.target = open.buffer.get();
        *open.target += '<' + typeRef + " id=\"" + id + "\" xsi:type=\"" + typeRef + '"' + decl + extraAttributes + '>';
        open.closeTag = "</" + typeRef + '>';
    } else {
        open.target = &current();
        *open.target += '<' + tag + " xsi:type=\"" + typeRef + '"' + decl + extraAttributes + '>';
        open.closeTag = "</" + tag + '>';
    }
    m_open.push_back(std::move(open));
}

// Needs an open compound, since back() on an empty stack is undefined. A buffered compound joins
// m_refs only when complete; a nested one therefore closes first and stands ahead of its parent
// there instead of inside it.
void Writer::closeCompound()
{
    Open open = std::move(m_open.back());
    m_open.pop_back();
    *open.target += open.closeTag;
    if (open.buffer)
        m_refs += *open.buffer;
}

// ---- Document

namespace {

bool isSchemaInstance(const QString &nameSpace)
{
    // soTryAllSchema: the 1999 and 2000 drafts of XML Schema as well as the recommendation.
    return nameSpace == QLatin1String("http://www.w3.org/2001/XMLSchema-instance") ||
           nameSpace == QLatin1String("http://www.w3.org/1999/XMLSchema-instance") ||
           nameSpace == QLatin1String("http://www.w3.org/2000/10/XMLSchema-instance");
}

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Builds the reply's elements from the reader: namespaces, id, href and nil, and each
// element's character data exactly as written (white space between child elements dropped).
class ReplyBuilder final : public platform::xml::Handler
{
public:
    ReplyBuilder(std::vector<Document::Element> &elements, QHash<QString, int> &ids) : m_elements(elements), m_ids(ids)
    {
    }

    // Appends elements in document order, so the root has index 0 and a parent has a lower index
    // than its children. Links between elements are indexes because push_back may move the
    // elements.
    void startElement(const platform::xml::StartTag &tag) override
    {
        Document::Element e;
        e.qualifiedName = utf8(tag.qualifiedName);
        // Equal lengths mean there is no prefix, so one string serves both names and a second
        // conversion is spared.
        e.localName = tag.localName.size() == tag.qualifiedName.size() ? e.qualifiedName : utf8(tag.localName);
        e.nameSpace = *tag.nameSpace;
        for (const platform::xml::Attribute &a : tag.attributes) {
            if (a.declaration)
                continue;
            // id and href count only when they carry no namespace; nil and null count only in one
            // of the schema-instance namespaces.
            if (a.nameSpace->isEmpty()) {
                if (a.localName == "id")
                    e.id = utf8(a.value);
                else if (a.localName == "href")
                    e.href = utf8(a.value);
            } else if ((a.localName == "nil" || a.localName == "null") && isSchemaInstance(*a.nameSpace)) {
                const QString value = utf8(a.value).trimmed();
                e.nil = value == QLatin1String("true") || value == QLatin1String("1");
            }
        }
        const int index = int(m_elements.size());
        // When an id occurs twice, the first element keeps it and references lead there.
        if (!e.id.isEmpty() && !m_ids.contains(e.id))
            m_ids.insert(e.id, index);
        m_elements.push_back(std::move(e));
        if (!m_open.empty())
            m_elements[size_t(m_open.back().index)].children.push_back(index);
        m_open.push_back({index, false});
    }

    // Appends, because one element's text may arrive in several pieces, for instance around a
    // child or a CDATA section. One piece with real content marks the whole element as having
    // content.
    void text(std::string_view text, bool cdata) override
    {
        Open &open = m_open.back();
        open.content = open.content || cdata || !platform::xml::isWhiteSpace(text);
        m_elements[size_t(open.index)].text += utf8(text);
    }

    void endElement() override
    {
        const Open open = m_open.back();
        m_open.pop_back();
        Document::Element &e = m_elements[size_t(open.index)];
        // In "<a> <b>1</b> </a>" the blanks in a are dropped, but "<a>  </a>" has no children and
        // keeps its two spaces as a value. Text mixed with children is kept, and so is a CDATA
        // section holding only blanks.
        if (!e.children.empty() && !open.content)
            e.text.clear(); // layout between members, not a value
    }

private:
    struct Open
    {
        int index;
        bool content; // text other than white space, or a CDATA section
    };
    std::vector<Document::Element> &m_elements;
    QHash<QString, int> &m_ids;
    std::vector<Open> m_open;
};

} // namespace

// Parses the whole reply at once and translates the reader's errors. Exceeding the element limit
// gets a class of its own, ESOAPReplyTooLarge, so that THTTPRIO::invoke can report it as a size
// problem; the other kinds become ESOAPDecodeError.
Document::Document(const QByteArray &xml, const ReadOptions &options)
{
    if (xml.trimmed().isEmpty())
        throw ESOAPDecodeError(QStringLiteral("The reply is empty; an XML document was expected"));
    platform::xml::Limits limits;
    limits.maxDepth = options.maxDepth;
    limits.maxElements = options.maxElements;
    ReplyBuilder builder(m_elements, m_ids);
    try {
        platform::xml::read(xml, options.charset, limits, builder);
    } catch (const platform::xml::ReadError &e) {
        switch (e.kind) {
        case platform::xml::ReadError::DocumentType:
            throw ESOAPDecodeError(QStringLiteral("The reply carries a document type declaration, "
                                                  "which a SOAP message must not have"));
        case platform::xml::ReadError::TooDeep:
            throw ESOAPDecodeError(
                QStringLiteral("The reply is nested too deeply (more than %1 levels)").arg(limits.maxDepth));
        case platform::xml::ReadError::TooManyElements:
            throw ESOAPReplyTooLarge(QStringLiteral("The reply has more than %1 elements").arg(limits.maxElements));
        case platform::xml::ReadError::Encoding:
            throw ESOAPDecodeError(QStringLiteral("The reply cannot be read: %1").arg(e.detail));
        case platform::xml::ReadError::Malformed:
            // Leaves the switch for the throw below, which adds the line and column.
            break;
        }
        throw ESOAPDecodeError(QStringLiteral("The reply is not well-formed XML (line %1, column %2): %3")
                                   .arg(e.line)
                                   .arg(e.column)
                                   .arg(e.detail));
    }
    if (m_elements.empty())
        throw ESOAPDecodeError(QStringLiteral("The reply is empty; an XML document was expected"));
}

QString Document::xmlOf(int index) const
{
    QString out;
    xmlOf(index, out, 0);
    return out;
}

// Gives a readable rendering, not a faithful copy: of the attributes only id and href appear, and
// text is written only for elements without children. Past the depth limit the children are
// silently left out.
void Document::xmlOf(int index, QString &out, int depth) const
{
    const Element &e = at(index);
    auto esc = [](const QString &t) { return t.toHtmlEscaped(); };
    out += QLatin1Char('<') + e.qualifiedName;
    if (!e.id.isEmpty())
        out += QStringLiteral(" id=\"%1\"").arg(esc(e.id));
    if (!e.href.isEmpty())
        out += QStringLiteral(" href=\"%1\"").arg(esc(e.href));
    out += QLatin1Char('>');
    if (depth < kMaxDepth) {
        for (int child : e.children)
            xmlOf(child, out, depth + 1);
    }
    if (e.children.empty())
        out += esc(e.text);
    out += QStringLiteral("</") + e.qualifiedName + QLatin1Char('>');
}

// ---- Node

Node Node::resolved() const
{
    Node node = *this;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        const QString &href = node.element().href;
        if (href.isEmpty())
            return node;
        const int target = m_doc->byId(href.startsWith(QLatin1Char('#')) ? href.mid(1) : href);
        if (target < 0)
            throw ESOAPDecodeError(QStringLiteral("The reply refers to a missing element \"%1\"").arg(href));
        node = Node(m_doc, target);
    }
    throw ESOAPDecodeError(QStringLiteral("The reply's references form a loop"));
}

// Returns an index into the document, not a position among the children, or -1. Namespaces are
// ignored.
int Node::findChild(const QString &name) const
{
    const auto &children = element().children;
    // Exact matches are sought among all children before case is ignored: with children "name" and
    // "Name", a search for "Name" finds the second.
    for (int i : children) {
        if (m_doc->at(i).localName == name)
            return i;
    }
    for (int i : children) {
        if (m_doc->at(i).localName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ---- DecodeContext

DecodeContext::Depth::Depth(DecodeContext &c) : m_c(c)
{
    if (++m_c.m_depth > kMaxDepth) {
        // The destructor does not run for an object whose constructor throws, so the count is
        // restored here.
        --m_c.m_depth;
        throw ESOAPDecodeError(QStringLiteral("The reply is nested too deeply"));
    }
}

void DecodeContext::memberNotReceived(const QString &cls, const QString &member) const
{
    if (m_events.OnMemberDataNotReceived)
        m_events.OnMemberDataNotReceived(cls, member);
}

void DecodeContext::unhandled(const Node &node) const
{
    // The element is turned back into XML only when a handler wants it.
    if (m_events.OnUnhandledNode)
        m_events.OnUnhandledNode(node.element().qualifiedName, node.xml());
}

// ---- scalars

void SoapType<QString>::encode(Writer &w, const QString &name, const QString &value)
{
    w.scalar(name, "string", value);
}

void SoapType<QString>::decode(const Node &node, QString &value, DecodeContext &)
{
    const Node n = node.resolved();
    // The text is not trimmed, unlike that of Booleans and numbers, because blanks may belong to
    // the value.
    value = n.nil() ? QString() : n.text();
}

XmlTypeName SoapType<QString>::typeName()
{
    return {QStringLiteral("string"), kXsd};
}

void SoapType<bool>::encode(Writer &w, const QString &name, bool value)
{
    w.scalar(name, "boolean", value ? QStringLiteral("true") : QStringLiteral("false"));
}

void SoapType<bool>::decode(const Node &node, bool &value, DecodeContext &)
{
    const Node n = node.resolved();
    const QString text = n.text().trimmed();
    // Nil and empty both read as false, in line with the 0 that decodeNumber gives. The words are
    // matched without regard to case, so "TRUE" is accepted although the schema type has only
    // lower case.
    if (n.nil() || text.isEmpty())
        value = false;
    else if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"))
        value = true;
    else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0"))
        value = false;
    else
        throw ESOAPDecodeError(QStringLiteral("The reply holds \"%1\" where a Boolean value (%2) was expected")
                                   .arg(text.left(40), n.localName()));
}

XmlTypeName SoapType<bool>::typeName()
{
    return {QStringLiteral("boolean"), kXsd};
}

namespace {

// A number member: nil or empty reads as 0; anything that does not parse is a decoding error
// naming what was expected.
template<typename T, typename Parse>
void decodeNumber(const Node &node, T &value, const char *expected, Parse parse)
{
    const Node n = node.resolved();
    const QString text = n.text().trimmed();
    if (n.nil() || text.isEmpty()) {
        value = 0;
        return;
    }
    bool ok = false;
    const T v = parse(text, &ok);
    if (!ok)
        throw ESOAPDecodeError(QStringLiteral("The reply holds \"%1\" where %2 (%3) was expected")
                                   .arg(text.left(40), QLatin1String(expected), n.localName()));
    value = v;
}

} // namespace

void SoapType<qint32>::encode(Writer &w, const QString &name, qint32 value)
{
    w.scalar(name, "int", QString::number(value));
}

void SoapType<qint32>::decode(const Node &node, qint32 &value, DecodeContext &)
{
    // toInt also fails out of range: "2147483647" is accepted, while "2147483648" and "1.0" throw.
    decodeNumber(node, value, "a 32-bit integer", [](const QString &t, bool *ok) { return t.toInt(ok); });
}

XmlTypeName SoapType<qint32>::typeName()
{
    return {QStringLiteral("int"), kXsd};
}

void SoapType<double>::encode(Writer &w, const QString &name, double value)
{
    // Seventeen significant digits are enough for a finite double to be read back exactly; 0.1 is
    // sent as 0.10000000000000001.
    w.scalar(name, "double", QString::number(value, 'g', 17));
}

void SoapType<double>::decode(const Node &node, double &value, DecodeContext &)
{
    decodeNumber(node, value, "a number", [](const QString &t, bool *ok) { return t.toDouble(ok); });
}

XmlTypeName SoapType<double>::typeName()
{
    return {QStringLiteral("double"), kXsd};
}

// ---- remotable classes

XmlTypeName TRemotableClass::typeName() const
{
    // The registry is asked on each call, so a name registered later still takes effect. Without
    // an entry, a class TItem becomes TItem in the namespace urn:TItem.
    if (auto t = RemClassRegistry().Lookup(m_type))
        return *t;
    return {m_className, QStringLiteral("urn:") + m_className};
}

// object must point to an instance of the class that m_members describes, since the type is lost
// in the void pointer. Members are written in the order of m_members; a compound member opens and
// closes its own level in between.
void TRemotableClass::encode(Writer &w, const QString &name, const void *object) const
{
    w.openCompound(name, typeName(), QByteArray());
    for (const MemberInfo &m : m_members)
        m.encode(w, object);
    w.closeCompound();
}

// Matches by name, so the order of elements in the reply does not matter. With members A and B and
// a reply holding B and C, A is reported as not received and keeps its value, B is decoded, and C
// is reported as unhandled. A nil element leaves the whole object as it was.
void TRemotableClass::decode(const Node &node, void *object, DecodeContext &ctx) const
{
    DecodeContext::Depth depth(ctx);
    const Node n = node.resolved();
    if (n.nil())
        return;
    std::vector<bool> used(size_t(n.childCount()), false);
    const auto &children = n.element().children;
    for (const MemberInfo &m : m_members) {
        const int child = n.findChild(m.name);
        if (child < 0) {
            ctx.memberNotReceived(m_className, m.name);
            continue;
        }
        // findChild returns a document index, so its position among the children has to be looked
        // up. Only the matched element is marked; a second one of the same name ends up as
        // unhandled.
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i] == child)
                used[i] = true;
        }
        m.decode(Node(n.document(), child), object, ctx);
    }
    for (size_t i = 0; i < children.size(); ++i) {
        if (!used[i])
            ctx.unhandled(Node(n.document(), children[i]));
    }
}

// ---- arrays

void encodeArrayOpen(Writer &w, const QString &name, std::type_index, const XmlTypeName &itemType, qsizetype count)
{
    // SOAP-ENC:Array with the item type; the prefix NS1 is declared for the item namespace.
    const QByteArray attrs = " SOAP-ENC:arrayType=\"NS1:" + Writer::escape(itemType.name) + '[' +
                             QByteArray::number(count) + "]\" xmlns:NS1=\"" + Writer::escape(itemType.nameSpace) + '"';
    // Only opens the array: the caller writes the items and then calls closeCompound. Three items
    // of type int give arrayType="NS1:int[3]".
    w.openCompound(name, {QStringLiteral("Array"), QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/")}, attrs);
}

// Passes each child to item in document order whatever its name, still unresolved, so item must
// follow an href itself, as the decoders above do. A nil or empty array produces no calls, which
// leaves clearing the target to the caller.
void decodeArray(const Node &node, DecodeContext &ctx, const std::function<void(const Node &)> &item)
{
    DecodeContext::Depth depth(ctx);
    const Node n = node.resolved();
    if (n.nil())
        return;
    for (int i = 0; i < n.childCount(); ++i)
        item(n.child(i));
}

} // namespace platform::soap
