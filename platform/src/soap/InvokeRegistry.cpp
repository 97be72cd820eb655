#include "qlnplatform/soap/InvokeRegistry.h"

#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <mutex>

namespace platform::soap {

namespace {
constexpr int kMaxDepth = 64;
constexpr int kMaxHops = 16;
const QString kXsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
} // namespace

// ---- registries

void TInvokableClassRegistry::RegisterInterface(const QString &portType, const QString &nameSpace, const QString &guid)
{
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
    return *it;
}

bool TInvokableClassRegistry::IsRegistered(const QString &portType) const
{
    std::shared_lock lock(m_lock);
    return m_ports.contains(portType);
}

TInvokableClassRegistry &InvRegistry()
{
    static TInvokableClassRegistry registry;
    return registry;
}

void TRemotableClassRegistry::RegisterXSInfo(std::type_index type, const QString &xmlName, const QString &nameSpace)
{
    std::unique_lock lock(m_lock);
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

void Writer::openCompound(const QString &name, const XmlTypeName &type, const QByteArray &extraAttributes)
{
    const QByteArray tag = escape(name);
    const QByteArray prefix = "NS" + QByteArray::number(++m_prefix);
    const QByteArray typeRef = prefix + ':' + escape(type.name);
    const QByteArray decl = " xmlns:" + prefix + "=\"" + escape(type.nameSpace) + '"';
    Open open;
    if (m_multiRef) {
        const QByteArray id = QByteArray::number(m_nextId++);
        current() += '<' + tag + " href=\"#" + id + "\"/>";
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

void Writer::closeCompound()
{
    Open open = std::move(m_open.back());
    m_open.pop_back();
    *open.target += open.closeTag;
    if (open.buffer)
        m_refs += *open.buffer;
}

// ---- Document

Document::Document(const QByteArray &xml)
{
    if (xml.trimmed().isEmpty())
        throw ESOAPDecodeError(QStringLiteral("The reply is empty; an XML document was expected"));
    // Replies are UTF-8 in practice; a small parser of our own reads them several times faster
    // than the general one, which stays for declared other encodings.
    if (!parseUtf8(xml))
        parseWithQt(xml);
    if (m_elements.empty())
        throw ESOAPDecodeError(QStringLiteral("The reply is empty; an XML document was expected"));
}

int Document::addElement(Element &&e, std::vector<int> &stack)
{
    if (stack.empty() && !m_elements.empty())
        throw ESOAPDecodeError(QStringLiteral("The reply has more than one root element"));
    if (stack.size() >= 256)
        throw ESOAPDecodeError(QStringLiteral("The reply is nested too deeply"));
    const int index = int(m_elements.size());
    if (!e.id.isEmpty() && !m_ids.contains(e.id))
        m_ids.insert(e.id, index);
    m_elements.push_back(std::move(e));
    if (!stack.empty())
        m_elements[size_t(stack.back())].children.push_back(index);
    stack.push_back(index);
    return index;
}

namespace {

struct Cursor
{
    const char *begin;
    const char *p;
    const char *end;

    [[noreturn]] void fail(const QString &what) const
    {
        int line = 1, column = 1;
        for (const char *q = begin; q < p && q < end; ++q) {
            if (*q == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw ESOAPDecodeError(QStringLiteral("The reply is not well-formed XML (line %1, column %2): %3")
                                   .arg(line)
                                   .arg(column)
                                   .arg(what));
    }
    bool at(const char *text) const
    {
        const size_t n = std::strlen(text);
        return size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
    }
    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
    }
    static bool nameChar(unsigned char c)
    {
        return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.' || c >= 0x80;
    }
    QByteArray name()
    {
        const char *start = p;
        if (p >= end || !(std::isalpha(static_cast<unsigned char>(*p)) || *p == '_' || *p == ':' ||
                          static_cast<unsigned char>(*p) >= 0x80))
            fail(QStringLiteral("a name was expected"));
        while (p < end && nameChar(static_cast<unsigned char>(*p)))
            ++p;
        return QByteArray(start, p - start);
    }
    // Appends text up to the stop character with entity and character references resolved.
    void text(QByteArray &out, char stop)
    {
        while (p < end && *p != stop) {
            if (*p == '&') {
                const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(std::min<ptrdiff_t>(end - p, 12))));
                if (!semi)
                    fail(QStringLiteral("an unterminated entity reference"));
                const QByteArray ref(p + 1, semi - p - 1);
                if (ref == "lt")
                    out += '<';
                else if (ref == "gt")
                    out += '>';
                else if (ref == "amp")
                    out += '&';
                else if (ref == "quot")
                    out += '"';
                else if (ref == "apos")
                    out += '\'';
                else if (ref.startsWith('#')) {
                    bool ok = false;
                    const uint code = ref.startsWith("#x") ? ref.mid(2).toUInt(&ok, 16) : ref.mid(1).toUInt(&ok, 10);
                    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                        fail(QStringLiteral("an invalid character reference"));
                    const char32_t c = code;
                    out += QString::fromUcs4(&c, 1).toUtf8();
                } else {
                    fail(QStringLiteral("the entity \"%1\" is not declared").arg(QString::fromLatin1(ref)));
                }
                p = semi + 1;
            } else if (*p == '<' && stop != '<') {
                fail(QStringLiteral("\"<\" inside an attribute value"));
            } else {
                const char *start = p;
                while (p < end && *p != stop && *p != '&' && *p != '<')
                    ++p;
                out.append(start, p - start);
            }
        }
    }
};

QString localPart(const QByteArray &qualified)
{
    const int colon = qualified.lastIndexOf(':');
    return QString::fromUtf8(colon >= 0 ? qualified.mid(colon + 1) : qualified);
}

} // namespace

bool Document::parseUtf8(const QByteArray &xml)
{
    Cursor c{xml.constData(), xml.constData(), xml.constData() + xml.size()};
    if (c.at("\xEF\xBB\xBF"))
        c.p += 3;
    else if (xml.size() >= 2 && (uchar(xml[0]) == 0xFE || uchar(xml[0]) == 0xFF || xml[0] == 0 || xml[1] == 0))
        return false; // UTF-16 or UTF-32
    if (c.at("<?xml")) {
        const char *close = static_cast<const char *>(std::memchr(c.p, '>', size_t(c.end - c.p)));
        if (!close)
            c.fail(QStringLiteral("an unterminated XML declaration"));
        const QByteArray decl = QByteArray(c.p, close - c.p).toLower();
        const int enc = decl.indexOf("encoding");
        if (enc >= 0) {
            const QByteArray rest = decl.mid(enc);
            if (!rest.contains("utf-8") && !rest.contains("utf8"))
                return false;
        }
        c.p = close + 1;
    }
    std::vector<int> stack;
    QByteArray text;
    bool rootClosed = false;
    auto flushText = [&] {
        if (!text.isEmpty() && !stack.empty()) {
            // White space between elements is of no use to the decoder.
            bool blank = true;
            for (char ch : text) {
                if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
                    blank = false;
                    break;
                }
            }
            if (!blank || !m_elements[size_t(stack.back())].text.isEmpty())
                m_elements[size_t(stack.back())].text += QString::fromUtf8(text);
        }
        text.clear();
    };
    while (c.p < c.end) {
        if (*c.p != '<') {
            if (stack.empty()) {
                c.skipSpace();
                if (c.p < c.end && *c.p != '<')
                    c.fail(QStringLiteral("text outside the root element"));
                continue;
            }
            c.text(text, '<');
            continue;
        }
        if (c.at("<!--")) {
            const QByteArray rest = QByteArray::fromRawData(c.p + 4, c.end - c.p - 4);
            const int close = rest.indexOf("-->");
            if (close < 0)
                c.fail(QStringLiteral("an unterminated comment"));
            c.p += 4 + close + 3;
            continue;
        }
        if (c.at("<![CDATA[")) {
            if (stack.empty())
                c.fail(QStringLiteral("CDATA outside the root element"));
            const QByteArray rest = QByteArray::fromRawData(c.p + 9, c.end - c.p - 9);
            const int close = rest.indexOf("]]>");
            if (close < 0)
                c.fail(QStringLiteral("an unterminated CDATA section"));
            text.append(c.p + 9, close);
            c.p += 9 + close + 3;
            continue;
        }
        if (c.at("<!"))
            throw ESOAPDecodeError(QStringLiteral("The reply carries a document type declaration, "
                                                  "which a SOAP message must not have"));
        if (c.at("<?")) {
            const QByteArray rest = QByteArray::fromRawData(c.p + 2, c.end - c.p - 2);
            const int close = rest.indexOf("?>");
            if (close < 0)
                c.fail(QStringLiteral("an unterminated processing instruction"));
            c.p += 2 + close + 2;
            continue;
        }
        if (c.at("</")) {
            flushText();
            c.p += 2;
            const QByteArray name = c.name();
            c.skipSpace();
            if (c.p >= c.end || *c.p != '>')
                c.fail(QStringLiteral("\">\" was expected"));
            ++c.p;
            if (stack.empty() || m_elements[size_t(stack.back())].qualifiedName != QString::fromUtf8(name))
                c.fail(QStringLiteral("the closing tag </%1> does not match").arg(QString::fromUtf8(name)));
            stack.pop_back();
            if (stack.empty())
                rootClosed = true;
            continue;
        }
        flushText();
        if (rootClosed)
            c.fail(QStringLiteral("the reply has more than one root element"));
        ++c.p;
        Element e;
        const QByteArray qname = c.name();
        e.qualifiedName = QString::fromUtf8(qname);
        e.localName = localPart(qname);
        std::vector<QByteArray> seen;
        for (;;) {
            const char *before = c.p;
            c.skipSpace();
            if (c.p >= c.end)
                c.fail(QStringLiteral("an unterminated start tag"));
            if (*c.p == '>' || c.at("/>"))
                break;
            if (c.p == before)
                c.fail(QStringLiteral("white space was expected between attributes"));
            const QByteArray attr = c.name();
            for (const QByteArray &other : seen) {
                if (other == attr)
                    c.fail(QStringLiteral("the attribute \"%1\" is given twice").arg(QString::fromUtf8(attr)));
            }
            seen.push_back(attr);
            c.skipSpace();
            if (c.p >= c.end || *c.p != '=')
                c.fail(QStringLiteral("\"=\" was expected"));
            ++c.p;
            c.skipSpace();
            if (c.p >= c.end || (*c.p != '"' && *c.p != '\''))
                c.fail(QStringLiteral("a quoted attribute value was expected"));
            const char quote = *c.p++;
            QByteArray value;
            c.text(value, quote);
            if (c.p >= c.end)
                c.fail(QStringLiteral("an unterminated attribute value"));
            ++c.p;
            const int colon = attr.indexOf(':');
            const QByteArray local = colon >= 0 ? attr.mid(colon + 1) : attr;
            if (colon < 0 && local == "id")
                e.id = QString::fromUtf8(value);
            else if (colon < 0 && local == "href")
                e.href = QString::fromUtf8(value);
            else if ((local == "nil" || local == "null") && !attr.startsWith("xmlns"))
                e.nil = value == "true" || value == "1";
        }
        const bool empty = *c.p == '/';
        c.p += empty ? 2 : 1;
        addElement(std::move(e), stack);
        if (empty) {
            stack.pop_back();
            if (stack.empty())
                rootClosed = true;
        }
    }
    if (!stack.empty())
        c.fail(QStringLiteral("the document ends before <%1> is closed").arg(m_elements[size_t(stack.back())].qualifiedName));
    return true;
}

void Document::parseWithQt(const QByteArray &xml)
{
    m_elements.clear();
    m_ids.clear();
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    std::vector<int> stack;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            throw ESOAPDecodeError(QStringLiteral("The reply carries a document type declaration, "
                                                  "which a SOAP message must not have"));
        case QXmlStreamReader::StartElement: {
            Element e;
            e.qualifiedName = reader.qualifiedName().toString();
            e.localName = reader.name().toString();
            e.nameSpace = reader.namespaceUri().toString();
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                const QStringView local = a.name();
                if (local == QLatin1String("id") && a.namespaceUri().isEmpty())
                    e.id = a.value().toString();
                else if (local == QLatin1String("href") && a.namespaceUri().isEmpty())
                    e.href = a.value().toString();
                else if (local == QLatin1String("nil") || local == QLatin1String("null"))
                    e.nil = a.value() == QLatin1String("true") || a.value() == QLatin1String("1");
            }
            addElement(std::move(e), stack);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!stack.empty() && !reader.isWhitespace())
                m_elements[size_t(stack.back())].text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        throw ESOAPDecodeError(QStringLiteral("The reply is not well-formed XML (line %1, column %2): %3")
                                   .arg(reader.lineNumber())
                                   .arg(reader.columnNumber())
                                   .arg(reader.errorString()));
    }
}

QString Document::xmlOf(int index) const
{
    QString out;
    xmlOf(index, out, 0);
    return out;
}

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

int Node::findChild(const QString &name) const
{
    const auto &children = element().children;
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
    decodeNumber(node, value, "a 32-bit integer", [](const QString &t, bool *ok) { return t.toInt(ok); });
}

XmlTypeName SoapType<qint32>::typeName()
{
    return {QStringLiteral("int"), kXsd};
}

void SoapType<double>::encode(Writer &w, const QString &name, double value)
{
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
    if (auto t = RemClassRegistry().Lookup(m_type))
        return *t;
    return {m_className, QStringLiteral("urn:") + m_className};
}

void TRemotableClass::encode(Writer &w, const QString &name, const void *object) const
{
    w.openCompound(name, typeName(), QByteArray());
    for (const MemberInfo &m : m_members)
        m.encode(w, object);
    w.closeCompound();
}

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
    w.openCompound(name, {QStringLiteral("Array"), QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/")}, attrs);
}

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
