#include "qlnplatform/XMLDoc.h"

QString TXMLNode::LocalName() const
{
    const QString name = m_node.nodeName();
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

QString TXMLNode::Text() const
{
    if (m_node.isElement())
        return m_node.toElement().text();
    return m_node.nodeValue();
}

TXMLNodeList TXMLNode::ChildNodes() const
{
    return TXMLNodeList(m_node);
}

bool TXMLNode::HasChildNodes() const
{
    return TXMLNodeList(m_node).Count() > 0;
}

QVariant TXMLNode::Attributes(const QString &name) const
{
    if (!m_node.isElement())
        return QVariant();
    const QDomElement e = m_node.toElement();
    if (!e.hasAttribute(name))
        return QVariant();
    return QVariant(e.attribute(name));
}

bool TXMLNode::HasAttribute(const QString &name) const
{
    return m_node.isElement() && m_node.toElement().hasAttribute(name);
}

QString TXMLNode::XML() const
{
    QString out;
    QTextStream stream(&out);
    m_node.save(stream, -1);
    return out;
}

TXMLNodeList::TXMLNodeList(const QDomNode &parent)
{
    for (QDomNode n = parent.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() || n.isCDATASection())
            m_nodes.append(n);
        else if (n.isText() && !n.nodeValue().trimmed().isEmpty())
            m_nodes.append(n);
    }
}

TXMLNode TXMLNodeList::Get(int index) const
{
    if (index < 0 || index >= m_nodes.size())
        throw EXMLDocError(QStringLiteral("List index out of bounds (%1 of %2 nodes)").arg(index).arg(m_nodes.size()));
    return TXMLNode(m_nodes[index]);
}

TXMLNode TXMLNodeList::FindNode(const QString &name) const
{
    for (const QDomNode &n : m_nodes) {
        if (n.isElement() && (n.nodeName() == name || TXMLNode(n).LocalName() == name))
            return TXMLNode(n);
    }
    return TXMLNode();
}

void TXMLDocument::SetActive(bool active)
{
    if (!active)
        m_doc = QDomDocument();
    else if (m_doc.documentElement().isNull())
        throw EXMLDocError(QStringLiteral("The XML document is empty"));
    m_active = active;
}

void TXMLDocument::parse(const QByteArray &bytes, const QString &text, bool isText)
{
    QDomDocument doc;
    QString error;
    int line = 0, column = 0;
    const bool ok = isText ? doc.setContent(text, false, &error, &line, &column)
                           : doc.setContent(bytes, false, &error, &line, &column);
    if (!ok || doc.documentElement().isNull()) {
        m_active = false;
        m_doc = QDomDocument();
        if (error.isEmpty())
            error = QStringLiteral("no document element");
        throw EDOMParseError(QStringLiteral("The XML text is not well-formed (line %1, column %2): %3")
                                 .arg(line)
                                 .arg(column)
                                 .arg(error));
    }
    m_doc = doc;
    m_active = true;
}

void TXMLDocument::LoadFromXML(const QString &xml)
{
    parse(QByteArray(), xml, true);
}

void TXMLDocument::LoadFromXML(const QByteArray &xml)
{
    parse(xml, QString(), false);
}

QString TXMLDocument::XML() const
{
    return m_doc.toString(-1);
}

TXMLNode TXMLDocument::DocumentElement() const
{
    if (!m_active)
        throw EXMLDocError(QStringLiteral("The XML document is not active"));
    return TXMLNode(m_doc.documentElement());
}
