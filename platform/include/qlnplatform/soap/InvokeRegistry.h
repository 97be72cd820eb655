#pragma once

// Registries and type mapping of the SOAP client. Port types are registered by name with their
// namespace and SOAP action pattern ("%operationName%" stands for the called operation).
// Remotable classes are plain structs that describe their members in a table:
//
//     struct LocString {
//         QString Id, Value;
//         static const platform::soap::TRemotableClass &Remotable();
//     };
//     const TRemotableClass &LocString::Remotable() {
//         static const auto info = TRemotableClass::Of<LocString>("LocString",
//             {Member("Id", &LocString::Id), Member("Value", &LocString::Value)});
//         return info;
//     }
//
// and are registered (XML type name, namespace) with RemClassRegistry(); arrays are QList<T>.

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

// A reply that cannot be decoded: not XML, not a SOAP envelope, or a value of the wrong form.
QLN_DECLARE_EXCEPTION_EXPORT(ESOAPDecodeError, Exception, QLNPLATFORM_EXPORT)
// A reply with more elements than its bound allows; the client reports it as a transport failure.
QLN_DECLARE_EXCEPTION_EXPORT(ESOAPReplyTooLarge, ESOAPDecodeError, QLNPLATFORM_EXPORT)

namespace platform::soap {

class Writer;
class Node;
class DecodeContext;

// ---- port types

struct PortTypeInfo
{
    QString name;
    QString nameSpace;
    QString guid;
    QString soapAction; // pattern with %operationName%
};

class QLNPLATFORM_EXPORT TInvokableClassRegistry
{
public:
    void RegisterInterface(const QString &portType, const QString &nameSpace, const QString &guid = QString());
    void RegisterDefaultSOAPAction(const QString &portType, const QString &action);
    // Raises Exception when the port type was never registered.
    PortTypeInfo Lookup(const QString &portType) const;
    bool IsRegistered(const QString &portType) const;

private:
    mutable std::shared_mutex m_lock;
    QHash<QString, PortTypeInfo> m_ports;
};

QLNPLATFORM_EXPORT TInvokableClassRegistry &InvRegistry();

// ---- remotable classes and arrays

struct XmlTypeName
{
    QString name;
    QString nameSpace;
};

class QLNPLATFORM_EXPORT TRemotableClassRegistry
{
public:
    void RegisterXSInfo(std::type_index type, const QString &xmlName, const QString &nameSpace);
    template<class T>
    void RegisterXSClass(const QString &xmlName, const QString &nameSpace)
    {
        RegisterXSInfo(typeid(T), xmlName, nameSpace);
    }
    // For an array type QList<T>.
    template<class A>
    void RegisterXSArray(const QString &xmlName, const QString &nameSpace)
    {
        RegisterXSInfo(typeid(A), xmlName, nameSpace);
    }
    std::optional<XmlTypeName> Lookup(std::type_index type) const;

private:
    mutable std::shared_mutex m_lock;
    std::unordered_map<std::type_index, XmlTypeName> m_types;
};

QLNPLATFORM_EXPORT TRemotableClassRegistry &RemClassRegistry();

// ---- encoding and decoding

struct DecodeEvents
{
    std::function<void(const QString &className, const QString &memberName)> OnMemberDataNotReceived;
    std::function<void(const QString &nodeName, const QString &nodeXml)> OnUnhandledNode;
};

// Writes request XML. Structs and arrays go out as multi-reference nodes when multiRef is set,
// collected at the end of the body (rootRefNodesToBody) or of the operation element.
class QLNPLATFORM_EXPORT Writer
{
public:
    explicit Writer(bool multiRef) : m_multiRef(multiRef) {}

    static QByteArray escape(const QString &text);
    void scalar(const QString &name, const char *xsdType, const QString &text);
    // Opens the element of a struct or array (or its reference and multi-reference node);
    // closeCompound ends it.
    void openCompound(const QString &name, const XmlTypeName &type, const QByteArray &extraAttributes);
    void closeCompound();
    // The operation's parameters, then the multi-reference nodes.
    QByteArray takeMain() { return std::move(m_main); }
    QByteArray takeMultiRefs() { return std::move(m_refs); }

private:
    QByteArray &current() { return m_open.empty() ? m_main : *m_open.back().target; }
    struct Open
    {
        QByteArray closeTag;
        std::unique_ptr<QByteArray> buffer; // multi-reference node being written, if any
        QByteArray *target = nullptr;       // where the content goes
    };
    bool m_multiRef;
    int m_nextId = 1;
    int m_prefix = 1;
    QByteArray m_main;
    QByteArray m_refs;
    std::vector<Open> m_open;
};

// How a reply is read: the charset of its media type (the document's own declaration wins)
// and its bounds.
struct ReadOptions
{
    QByteArray charset;
    int maxDepth = 256;
    qint64 maxElements = 1'000'000;
};

// A parsed reply: elements with namespaces resolved, text, and href/id links.
class QLNPLATFORM_EXPORT Document
{
public:
    // Raises ESOAPDecodeError for text that is not well-formed XML, not namespace-well-formed,
    // deeper than the bound or carrying a DTD; ESOAPReplyTooLarge for too many elements.
    explicit Document(const QByteArray &xml, const ReadOptions &options = ReadOptions());

    struct Element
    {
        QString qualifiedName;
        QString localName;
        QString nameSpace;
        QString text;
        QString id;
        QString href;
        bool nil = false;
        std::vector<int> children;
    };
    const Element &at(int index) const { return m_elements[size_t(index)]; }
    int root() const { return 0; }
    int byId(const QString &id) const { return m_ids.value(id, -1); }
    QString xmlOf(int index) const;

private:
    void xmlOf(int index, QString &out, int depth) const;
    std::vector<Element> m_elements;
    QHash<QString, int> m_ids;
};

class QLNPLATFORM_EXPORT Node
{
public:
    Node(const Document *doc, int index) : m_doc(doc), m_index(index) {}
    const Document::Element &element() const { return m_doc->at(m_index); }
    QString localName() const { return element().localName; }
    QString text() const { return element().text; }
    bool nil() const { return element().nil; }
    int childCount() const { return int(element().children.size()); }
    Node child(int i) const { return Node(m_doc, element().children[size_t(i)]); }
    // The element itself or, for an href="#id" reference, the element it points to.
    Node resolved() const;
    // The child with that local name (exact first, then ignoring case); index -1 when none.
    int findChild(const QString &name) const;
    QString xml() const { return m_doc->xmlOf(m_index); }
    int index() const { return m_index; }
    const Document *document() const { return m_doc; }

private:
    const Document *m_doc;
    int m_index;
};

class QLNPLATFORM_EXPORT DecodeContext
{
public:
    explicit DecodeContext(const DecodeEvents &events) : m_events(events) {}
    const DecodeEvents &events() const { return m_events; }
    void memberNotReceived(const QString &cls, const QString &member) const;
    void unhandled(const Node &node) const;
    // Guards against replies nested without end or references that loop.
    struct Depth
    {
        explicit Depth(DecodeContext &c);
        ~Depth() { --m_c.m_depth; }
        DecodeContext &m_c;
    };

private:
    const DecodeEvents &m_events;
    int m_depth = 0;
};

// The type mapping: one specialisation per scalar type; remotable structs and QList arrays
// are handled generically below.
template<class T, class Enable = void>
struct SoapType;

template<>
struct QLNPLATFORM_EXPORT SoapType<QString>
{
    static void encode(Writer &w, const QString &name, const QString &value);
    static void decode(const Node &node, QString &value, DecodeContext &ctx);
    static XmlTypeName typeName();
};

template<>
struct QLNPLATFORM_EXPORT SoapType<bool>
{
    static void encode(Writer &w, const QString &name, bool value);
    static void decode(const Node &node, bool &value, DecodeContext &ctx);
    static XmlTypeName typeName();
};

template<>
struct QLNPLATFORM_EXPORT SoapType<qint32>
{
    static void encode(Writer &w, const QString &name, qint32 value);
    static void decode(const Node &node, qint32 &value, DecodeContext &ctx);
    static XmlTypeName typeName();
};

template<>
struct QLNPLATFORM_EXPORT SoapType<double>
{
    static void encode(Writer &w, const QString &name, double value);
    static void decode(const Node &node, double &value, DecodeContext &ctx);
    static XmlTypeName typeName();
};

// The member table of a remotable struct.
class QLNPLATFORM_EXPORT TRemotableClass
{
public:
    struct MemberInfo
    {
        QString name;
        std::function<void(Writer &, const void *)> encode;
        std::function<void(const Node &, void *, DecodeContext &)> decode;
    };

    TRemotableClass(const char *className, std::type_index type, std::vector<MemberInfo> members)
        : m_className(QString::fromLatin1(className)), m_type(type), m_members(std::move(members))
    {
    }
    template<class T>
    static TRemotableClass Of(const char *className, std::vector<MemberInfo> members)
    {
        return TRemotableClass(className, typeid(T), std::move(members));
    }

    const QString &ClassName() const { return m_className; }
    const std::vector<MemberInfo> &Members() const { return m_members; }
    // The registered XML type, or the class name in "urn:" + class name when unregistered.
    XmlTypeName typeName() const;
    void encode(Writer &w, const QString &name, const void *object) const;
    void decode(const Node &node, void *object, DecodeContext &ctx) const;

private:
    QString m_className;
    std::type_index m_type;
    std::vector<MemberInfo> m_members;
};

template<class T, class M>
TRemotableClass::MemberInfo Member(const char *name, M T::*field)
{
    TRemotableClass::MemberInfo info;
    info.name = QString::fromLatin1(name);
    const QString memberName = info.name;
    info.encode = [field, memberName](Writer &w, const void *object) {
        SoapType<M>::encode(w, memberName, static_cast<const T *>(object)->*field);
    };
    info.decode = [field](const Node &node, void *object, DecodeContext &ctx) {
        SoapType<M>::decode(node, static_cast<T *>(object)->*field, ctx);
    };
    return info;
}

template<class T>
concept RemotableStruct = requires {
    { T::Remotable() } -> std::same_as<const TRemotableClass &>;
};

template<RemotableStruct T>
struct SoapType<T>
{
    static void encode(Writer &w, const QString &name, const T &value) { T::Remotable().encode(w, name, &value); }
    static void decode(const Node &node, T &value, DecodeContext &ctx) { T::Remotable().decode(node, &value, ctx); }
    static XmlTypeName typeName() { return T::Remotable().typeName(); }
};

QLNPLATFORM_EXPORT void encodeArrayOpen(Writer &w, const QString &name, std::type_index arrayType,
                                        const XmlTypeName &itemType, qsizetype count);
// Calls item(node) for each element of an array node (none for a nil or empty array).
QLNPLATFORM_EXPORT void decodeArray(const Node &node, DecodeContext &ctx,
                                    const std::function<void(const Node &)> &item);

template<class E>
struct SoapType<QList<E>>
{
    static void encode(Writer &w, const QString &name, const QList<E> &value)
    {
        encodeArrayOpen(w, name, typeid(QList<E>), SoapType<E>::typeName(), value.size());
        for (const E &e : value)
            SoapType<E>::encode(w, QStringLiteral("item"), e);
        w.closeCompound();
    }
    static void decode(const Node &node, QList<E> &value, DecodeContext &ctx)
    {
        value.clear();
        decodeArray(node, ctx, [&](const Node &item) {
            E e{};
            SoapType<E>::decode(item, e, ctx);
            value.append(std::move(e));
        });
    }
    static XmlTypeName typeName()
    {
        if (auto t = RemClassRegistry().Lookup(typeid(QList<E>)))
            return *t;
        return {QStringLiteral("Array"), QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/")};
    }
};

} // namespace platform::soap
