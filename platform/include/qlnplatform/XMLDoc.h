#pragma once

// XML document object (TXMLDocument role) over QDomDocument: load from text, the document
// element, and per node its child nodes, attributes (as variants, null when absent) and text.

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QDomDocument>
#include <QString>
#include <QVariant>

QLN_DECLARE_EXCEPTION_EXPORT(EDOMParseError, Exception, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EXMLDocError, Exception, QLNPLATFORM_EXPORT)

class TXMLNodeList;

// A light handle on a node of a document; a null node answers empty values.
class QLNPLATFORM_EXPORT TXMLNode
{
public:
    TXMLNode() = default;
    explicit TXMLNode(const QDomNode &node) : m_node(node) {}

    bool IsNull() const { return m_node.isNull(); }
    QString NodeName() const { return m_node.nodeName(); }
    QString LocalName() const;
    bool IsElement() const { return m_node.isElement(); }
    // The text of the node and all its descendants.
    QString Text() const;
    TXMLNodeList ChildNodes() const;
    bool HasChildNodes() const;
    // The attribute's value as a string variant; a null variant when the node has none.
    QVariant Attributes(const QString &name) const;
    bool HasAttribute(const QString &name) const;
    QString XML() const;
    const QDomNode &DomNode() const { return m_node; }

private:
    QDomNode m_node;
};

// Child nodes that carry content: elements, text and CDATA (white space between elements
// is not kept, as the original parser did not keep it either).
class QLNPLATFORM_EXPORT TXMLNodeList
{
public:
    TXMLNodeList() = default;
    explicit TXMLNodeList(const QDomNode &parent);

    int Count() const { return int(m_nodes.size()); }
    // Raises EXMLDocError for an index out of range.
    TXMLNode Get(int index) const;
    TXMLNode operator[](int index) const { return Get(index); }
    // The first element child with that name, or a null node.
    TXMLNode FindNode(const QString &name) const;

private:
    QList<QDomNode> m_nodes;
};

class QLNPLATFORM_EXPORT TXMLDocument
{
public:
    TXMLDocument() = default;

    bool Active() const { return m_active; }
    // Deactivating drops the content.
    void SetActive(bool active);
    // Parses text and activates the document; raises EDOMParseError with line and column.
    void LoadFromXML(const QString &xml);
    void LoadFromXML(const QByteArray &xml);
    QString XML() const;
    // Raises EXMLDocError when the document is not active.
    TXMLNode DocumentElement() const;
    const QString &DOMVendor() const { return m_vendor; }
    void SetDOMVendor(const QString &vendor) { m_vendor = vendor; }

private:
    void parse(const QByteArray &bytes, const QString &text, bool isText);

    QDomDocument m_doc;
    bool m_active = false;
    QString m_vendor = QStringLiteral("MSXML");
};
