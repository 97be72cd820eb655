/*
 * Loads XML text into a flat tree of nodes and lets callers walk, query and write that tree out
 * again. TXMLDocument::load runs the streaming reader with a DomBuilder, which appends nodes as
 * the reader reports them, and the document takes the tree over once the whole text has been read.
 * A TXMLNode is a tree plus an index into its items; a node without a tree is the empty node, and
 * its getters answer with empty values. DocumentElement needs a successful load first. Reader
 * errors leave as EDOMParseError, wrong use of the classes as EXMLDocError.
 */
#include "qlnplatform/XMLDoc.h"

#include "xml/XmlReader.h"

#include <QXmlStreamWriter>

#include <vector>

namespace platform::xml {

// The nodes of a document in document order, so that an element's descendants are the items
// from it up to its end.
struct DomTree
{
    enum Kind : quint8 { Element, Text, CData };
    struct Item
    {
        Kind kind = Element;
        QString name;      // qualified name of an element
        QString localName; // of an element
        QString value;     // character data
        // Qualified name and value in the order of the tag. Namespace declarations are kept here
        // like other attributes, so that write() puts them out again.
        QList<std::pair<QString, QString>> attributes;
        // Indices into DomTree::items of the direct children; the range up to end also covers the
        // deeper descendants.
        std::vector<int> children;
        int end = 0; // one past the last descendant
    };
    std::vector<Item> items;
};

namespace {

QString utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Only XML's white space: a no-break space is content.
bool isLayout(const QString &text)
{
    for (QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return false;
    }
    return true;
}

// Fills a DomTree from the reader's callbacks. m_open is the path from the root to the current
// element: a start tag pushes, an end tag pops, and text goes to the top entry, so text() must not
// be called while no element is open.
class DomBuilder final : public Handler
{
public:
    explicit DomBuilder(DomTree &tree) : m_items(tree.items) {}

    void startElement(const StartTag &tag) override
    {
        // This has to happen before the new item is added, because dropLayout cuts off everything
        // behind the parent.
        if (!m_open.empty() && !m_open.back().hasElement) {
            dropLayout(m_open.back().index);
            m_open.back().hasElement = true;
        }
        DomTree::Item item;
        item.name = utf8(tag.qualifiedName);
        item.localName = tag.localName.size() == tag.qualifiedName.size() ? item.name : utf8(tag.localName);
        item.attributes.reserve(qsizetype(tag.attributes.size()));
        for (const Attribute &a : tag.attributes)
            item.attributes.append({utf8(a.qualifiedName), utf8(a.value)});
        m_open.push_back({add(std::move(item)), false});
    }

    void text(std::string_view text, bool cdata) override
    {
        // White space between elements is layout, not content.
        if (!cdata && m_open.back().hasElement && isWhiteSpace(text))
            return;
        DomTree::Item item;
        item.kind = cdata ? DomTree::CData : DomTree::Text;
        item.value = utf8(text);
        const int index = add(std::move(item));
        m_items[size_t(index)].end = index + 1;
    }

    void endElement() override
    {
        // Whatever was added since the start tag is a descendant, so the item count is the end.
        // For <a>x<b/></a>, a is item 0, x is 1 and b is 2, and a ends at 3.
        m_items[size_t(m_open.back().index)].end = int(m_items.size());
        m_open.pop_back();
    }

private:
    struct Open
    {
        // An index rather than a pointer, because m_items may move its contents when it grows.
        int index;
        bool hasElement;
    };

    int add(DomTree::Item &&item)
    {
        const int index = int(m_items.size());
        m_items.push_back(std::move(item));
        if (!m_open.empty())
            m_items[size_t(m_open.back().index)].children.push_back(index);
        return index;
    }

    // The first element child of an element arrives: white space before it was layout too.
    // Until now the element held only character data, which are the last items.
    void dropLayout(int parent)
    {
        // The survivors are moved out, the tail is cut off and they are appended again with new
        // indices. With the parent at 3, a blank text at 4 and "x" at 5, "x" ends up at 4 with its
        // end at 5. CDATA is kept even when it is blank.
        std::vector<DomTree::Item> kept;
        for (int child : m_items[size_t(parent)].children) {
            DomTree::Item &c = m_items[size_t(child)];
            if (c.kind == DomTree::CData || !isLayout(c.value))
                kept.push_back(std::move(c));
        }
        m_items.resize(size_t(parent) + 1);
        m_items[size_t(parent)].children.clear();
        for (DomTree::Item &c : kept) {
            const int index = int(m_items.size());
            c.end = index + 1;
            m_items.push_back(std::move(c));
            m_items[size_t(parent)].children.push_back(index);
        }
    }

    std::vector<DomTree::Item> &m_items;
    std::vector<Open> m_open;
};

// The writer leaves a CR in text as it is, which a reader would take for a line end.
void writeText(QXmlStreamWriter &out, const QString &text)
{
    // Cuts the text at each CR and puts a character reference in its place: "a\rb" becomes
    // a&#13;b. The part after the last CR, or the whole text if there is none, is written after
    // the loop.
    qsizetype start = 0;
    for (qsizetype cr = text.indexOf(QLatin1Char('\r')); cr >= 0; cr = text.indexOf(QLatin1Char('\r'), start)) {
        out.writeCharacters(text.mid(start, cr - start));
        out.writeEntityReference(QStringLiteral("#13"));
        start = cr + 1;
    }
    out.writeCharacters(text.mid(start));
}

void write(QXmlStreamWriter &out, const DomTree &tree, int index)
{
    const DomTree::Item &item = tree.items[size_t(index)];
    switch (item.kind) {
    case DomTree::Text:
        writeText(out, item.value);
        return;
    case DomTree::CData:
        out.writeCDATA(item.value);
        return;
    case DomTree::Element:
        break;
    }
    // The reader bounds the depth, so this recursion is bounded too.
    out.writeStartElement(item.name);
    for (const auto &a : item.attributes)
        out.writeAttribute(a.first, a.second);
    for (int child : item.children)
        write(out, tree, child);
    out.writeEndElement();
}

} // namespace

} // namespace platform::xml

using platform::xml::DomTree;

QString TXMLNode::NodeName() const
{
    if (!m_tree)
        return QString();
    const DomTree::Item &item = m_tree->items[size_t(m_index)];
    switch (item.kind) {
    case DomTree::Text:
        return QStringLiteral("#text");
    case DomTree::CData:
        return QStringLiteral("#cdata-section");
    case DomTree::Element:
        break;
    }
    return item.name;
}

QString TXMLNode::LocalName() const
{
    if (!IsElement())
        return NodeName();
    return m_tree->items[size_t(m_index)].localName;
}

bool TXMLNode::IsElement() const
{
    return m_tree && m_tree->items[size_t(m_index)].kind == DomTree::Element;
}

QString TXMLNode::Text() const
{
    if (!m_tree)
        return QString();
    const DomTree::Item &item = m_tree->items[size_t(m_index)];
    if (item.kind != DomTree::Element)
        return item.value;
    // Descendants lie in one run of items, so no recursion is needed: <a>x<b>y</b>z</a> gives
    // "xyz".
    QString text;
    for (int i = m_index + 1; i < item.end; ++i) {
        const DomTree::Item &d = m_tree->items[size_t(i)];
        if (d.kind != DomTree::Element)
            text += d.value;
    }
    return text;
}

// Leaves out blank text, which the builder keeps in an element without element children. For <a>
// </a> this list is empty although Text() still returns the space.
TXMLNodeList TXMLNode::ChildNodes() const
{
    TXMLNodeList list;
    if (!m_tree)
        return list;
    for (int child : m_tree->items[size_t(m_index)].children) {
        const DomTree::Item &c = m_tree->items[size_t(child)];
        if (c.kind != DomTree::Text || !platform::xml::isLayout(c.value))
            list.m_nodes.append(TXMLNode(m_tree, child));
    }
    return list;
}

// Goes through ChildNodes so that both agree on which text counts as a child.
bool TXMLNode::HasChildNodes() const
{
    return ChildNodes().Count() > 0;
}

// Compares with the qualified name, prefix included and case-sensitive. A missing attribute gives
// an invalid QVariant, which is what HasAttribute tests for.
QVariant TXMLNode::Attributes(const QString &name) const
{
    if (!IsElement())
        return QVariant();
    for (const auto &a : m_tree->items[size_t(m_index)].attributes) {
        if (a.first == name)
            return QVariant(a.second);
    }
    return QVariant();
}

bool TXMLNode::HasAttribute(const QString &name) const
{
    return !Attributes(name).isNull();
}

QString TXMLNode::XML() const
{
    if (!m_tree)
        return QString();
    QString out;
    QXmlStreamWriter writer(&out);
    platform::xml::write(writer, *m_tree, m_index);
    return out;
}

TXMLNode TXMLNodeList::Get(int index) const
{
    if (index < 0 || index >= m_nodes.size())
        throw EXMLDocError(QStringLiteral("List index out of bounds (%1 of %2 nodes)").arg(index).arg(m_nodes.size()));
    return m_nodes[index];
}

// Searches this list and not the levels below it; the first element whose qualified or local name
// matches wins. Without a match the result is the empty node, so callers can go on to call its
// getters.
TXMLNode TXMLNodeList::FindNode(const QString &name) const
{
    for (const TXMLNode &n : m_nodes) {
        if (n.IsElement() && (n.NodeName() == name || n.LocalName() == name))
            return n;
    }
    return TXMLNode();
}

// Deactivating throws the tree away, so activating again needs a new load.
void TXMLDocument::SetActive(bool active)
{
    if (!active)
        m_tree.reset();
    else if (!m_tree)
        throw EXMLDocError(QStringLiteral("The XML document is empty"));
    m_active = active;
}

template<class Source>
void TXMLDocument::load(const Source &xml)
{
    // The old content goes first, so a load that fails leaves the document inactive and empty. The
    // new tree becomes visible after the read has come through without an exception.
    m_active = false;
    m_tree.reset();
    auto tree = std::make_shared<DomTree>();
    platform::xml::DomBuilder builder(*tree);
    const platform::xml::Limits limits;
    try {
        if constexpr (std::is_same_v<Source, QString>)
            platform::xml::read(xml, limits, builder);
        else
            platform::xml::read(xml, QByteArray(), limits, builder);
    } catch (const platform::xml::ReadError &e) {
        switch (e.kind) {
        case platform::xml::ReadError::DocumentType:
            throw EDOMParseError(QStringLiteral("The XML text carries a document type declaration, which is not read"));
        case platform::xml::ReadError::TooDeep:
            throw EDOMParseError(
                QStringLiteral("The XML text is nested too deeply (more than %1 levels)").arg(limits.maxDepth));
        case platform::xml::ReadError::TooManyElements:
            throw EDOMParseError(QStringLiteral("The XML text has more than %1 elements").arg(limits.maxElements));
        case platform::xml::ReadError::Encoding:
            throw EDOMParseError(QStringLiteral("The XML text cannot be read: %1").arg(e.detail));
        case platform::xml::ReadError::Malformed:
            break;
        }
        // The detail is put in last: it may quote document text that holds something like %1,
        // which a later arg call would take for a place marker.
        throw EDOMParseError(QStringLiteral("The XML text is not well-formed (line %1, column %2): %3")
                                 .arg(e.line)
                                 .arg(e.column)
                                 .arg(e.detail));
    }
    m_tree = std::move(tree);
    m_active = true;
}

void TXMLDocument::LoadFromXML(const QString &xml)
{
    load(xml);
}

void TXMLDocument::LoadFromXML(const QByteArray &xml)
{
    load(xml);
}

QString TXMLDocument::XML() const
{
    if (!m_tree)
        return QString();
    return TXMLNode(m_tree, 0).XML();
}

TXMLNode TXMLDocument::DocumentElement() const
{
    if (!m_active)
        throw EXMLDocError(QStringLiteral("The XML document is not active"));
    return TXMLNode(m_tree, 0);
}
