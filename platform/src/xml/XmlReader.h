#pragma once

// The one XML reader of the platform, behind SOAP replies and TXMLDocument. pugixml parses
// (fast, no DTD processing); around it this reader does what pugixml leaves out: it brings any
// declared encoding to UTF-8 through the wire codecs, checks characters, names, references
// and namespace prefixes as XML 1.0 and its namespaces require, refuses a document type
// declaration, and bounds depth and element count before pugixml builds anything.
//
// The document is handed to a Handler as start tags, texts and end tags, in document order.

#include <QByteArray>
#include <QString>

#include <string_view>
#include <vector>

namespace platform::xml {

struct Limits
{
    int maxDepth = 256;
    qint64 maxElements = 1'000'000;
};

struct ReadError
{
    enum Kind {
        Malformed,       // not well-formed; line and column say where
        DocumentType,    // carries a document type declaration
        TooDeep,         // deeper than Limits::maxDepth
        TooManyElements, // more than Limits::maxElements
        Encoding,        // declared in an encoding no codec reads
    };
    Kind kind = Malformed;
    QString detail;
    int line = 0;
    int column = 0;
};

// Names and values are UTF-8 views valid during the call; namespaces are resolved.
struct Attribute
{
    std::string_view qualifiedName;
    std::string_view localName;
    const QString *nameSpace; // empty for an attribute without prefix
    std::string_view value;   // references decoded, white space normalised
    bool declaration;         // xmlns or xmlns:prefix
};

struct StartTag
{
    std::string_view qualifiedName;
    std::string_view localName;
    const QString *nameSpace;
    const std::vector<Attribute> &attributes;
};

class Handler
{
public:
    virtual ~Handler() = default;
    virtual void startElement(const StartTag &tag) = 0;
    // Character data inside an element, references decoded (cdata: a CDATA section, as is).
    // White space between elements arrives too; the handler decides what it keeps.
    virtual void text(std::string_view text, bool cdata) = 0;
    virtual void endElement() = 0;
};

// Bytes as they arrived: the encoding comes from a byte order mark, else the XML declaration,
// else charsetHint (the media type's), else UTF-8. Throws ReadError.
void read(const QByteArray &bytes, const QByteArray &charsetHint, const Limits &limits, Handler &handler);
// Text already decoded; an encoding in its declaration is not applied again.
void read(const QString &text, const Limits &limits, Handler &handler);

// The charset parameter of a Content-Type value ("text/xml; charset=windows-1251"), or empty.
QByteArray charsetOf(const QByteArray &contentType);

// A text of only XML white space.
bool isWhiteSpace(std::string_view text);

} // namespace platform::xml
