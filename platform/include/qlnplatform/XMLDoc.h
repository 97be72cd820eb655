#pragma once

// XML document object (TXMLDocument role): load from text, the document element, and per node
// its child nodes, attributes (as variants, null when absent) and text. It reads with the same
// reader and bounds as SOAP replies (at most 256 levels deep, no document type declaration).

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

QLN_DECLARE_EXCEPTION_EXPORT(EDOMParseError, Exception, QLNPLATFORM_EXPORT)
QLN_DECLARE_EXCEPTION_EXPORT(EXMLDocError, Exception, QLNPLATFORM_EXPORT)

namespace platform::xml {
struct DomTree;
}

class TXMLNodeList;

// A light handle on a node of a document; it keeps the document's content alive. A null node
// answers empty values.
class QLNPLATFORM_EXPORT TXMLNode
{
public:
    TXMLNode() = default;

    bool IsNull() const { return !m_tree; }
    // The qualified name of an element; "#text" or "#cdata-section" for character data.
    QString NodeName() const;
    QString LocalName() const;
    bool IsElement() const;
    // The text of the node and all its descendants, exactly as the document holds it.
    QString Text() const;
    TXMLNodeList ChildNodes() const;
    bool HasChildNodes() const;
    // The attribute's value as a string variant; a null variant when the node has none.
    QVariant Attributes(const QString &name) const;
    bool HasAttribute(const QString &name) const;
    QString XML() const;

private:
    friend class TXMLNodeList;
    friend class TXMLDocument;
    TXMLNode(std::shared_ptr<const platform::xml::DomTree> tree, int index) : m_tree(std::move(tree)), m_index(index) {}

    std::shared_ptr<const platform::xml::DomTree> m_tree;
    int m_index = -1;
};

// Child nodes that carry content: elements, text and CDATA (white space between elements
// is not kept, as the original parser did not keep it either).
class QLNPLATFORM_EXPORT TXMLNodeList
{
public:
    TXMLNodeList() = default;

    int Count() const { return int(m_nodes.size()); }
    // Raises EXMLDocError for an index out of range.
    TXMLNode Get(int index) const;
    TXMLNode operator[](int index) const { return Get(index); }
    // The first element child with that name (qualified or local), or a null node.
    TXMLNode FindNode(const QString &name) const;

private:
    friend class TXMLNode;
    QList<TXMLNode> m_nodes;
};

class QLNPLATFORM_EXPORT TXMLDocument
{
public:
    TXMLDocument() = default;

    bool Active() const { return m_active; }
    // Deactivating drops the content.
    void SetActive(bool active);
    // Parses text and activates the document; raises EDOMParseError with line and column, or
    // with the bound a document goes beyond. Bytes follow their byte order mark or declared
    // encoding (UTF-8 when none); text is read as it stands.
    void LoadFromXML(const QString &xml);
    void LoadFromXML(const QByteArray &xml);
    // The document element written out; empty when the document is not active.
    QString XML() const;
    // Raises EXMLDocError when the document is not active.
    TXMLNode DocumentElement() const;
    const QString &DOMVendor() const { return m_vendor; }
    void SetDOMVendor(const QString &vendor) { m_vendor = vendor; }

private:
    template<class Source>
    void load(const Source &xml);

    std::shared_ptr<const platform::xml::DomTree> m_tree;
    bool m_active = false;
    QString m_vendor = QStringLiteral("MSXML");
};
