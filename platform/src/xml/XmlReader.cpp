/*
 * Reads an XML document from bytes or a string and reports its elements and text to a Handler in
 * document order. Input is first brought to UTF-8, then passes three stages that rely on one
 * another: checkCharacters validates the text, scanOutline checks the outer structure and the
 * limits, and pugixml builds a tree in a private copy, which Walker then traverses to check names,
 * resolve namespaces and decode references. Problems are thrown as ReadError, and a Source turns
 * byte offsets into line and column for those found after conversion. The handler may have
 * received callbacks before an error is thrown.
 */
#include "xml/XmlReader.h"

#include "qlnplatform/Wire.h"

#include <pugixml.hpp>

#include <QList>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace platform::xml {

namespace {

// resolve hands out the address of this string for the prefix "xml", which needs no declaration.
const QString kXmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// Where an error is: line and column (in characters) of a byte offset into UTF-8 text.
struct Source
{
    // Borrowed; the bytes have to outlive the Source.
    const char *begin = nullptr;
    qsizetype size = 0;

    [[noreturn]] void fail(ReadError::Kind kind, const QString &detail, qsizetype offset) const
    {
        ReadError e;
        e.kind = kind;
        e.detail = detail;
        e.line = 1;
        e.column = 1;
        // Clamping lets callers pass an offset at or past the end, as for a missing root element.
        const qsizetype end = std::clamp<qsizetype>(offset, 0, size);
        for (qsizetype i = 0; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(begin[i]);
            if (c == '\n') {
                ++e.line;
                e.column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++e.column;
            }
        }
        throw e;
    }
    [[noreturn]] void malformed(const QString &detail, qsizetype offset) const
    {
        fail(ReadError::Malformed, detail, offset);
    }
};

QString quoted(std::string_view text)
{
    return QLatin1Char('"') + QString::fromUtf8(text.data(), qsizetype(text.size())) + QLatin1Char('"');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The length is compared first, so nothing at or behind end is read. p must not lie behind end.
bool startsWith(const char *p, const char *end, const char *text)
{
    const size_t n = std::strlen(text);
    return size_t(end - p) >= n && std::memcmp(p, text, n) == 0;
}

// ---- the document's encoding, and its text as UTF-8

struct Declaration
{
    bool present = false;
    QByteArray version;
    QByteArray encoding;
};

// The pseudo-attributes of an XML declaration at the very start of ASCII-compatible bytes.
Declaration readDeclaration(const char *p, const char *end)
{
    Declaration d;
    // The white space after "<?xml" tells a declaration from an instruction such as
    // <?xml-stylesheet ...?>.
    if (!startsWith(p, end, "<?xml") || end - p < 6 || !isSpace(p[5]))
        return d;
    d.present = true;
    p += 5;
    while (p < end) {
        while (p < end && isSpace(*p))
            ++p;
        if (p >= end || *p == '?')
            break;
        const char *name = p;
        while (p < end && std::isalpha(static_cast<unsigned char>(*p)))
            ++p;
        const QByteArray key(name, p - name);
        while (p < end && isSpace(*p))
            ++p;
        if (key.isEmpty() || p >= end || *p != '=')
            break;
        ++p;
        while (p < end && isSpace(*p))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            break;
        const char quote = *p++;
        const char *value = p;
        // Stopping at ">" as well keeps a value with a missing closing quote from running on into
        // the document.
        while (p < end && *p != quote && *p != '>')
            ++p;
        if (p >= end || *p != quote)
            break;
        if (key == "version")
            d.version = QByteArray(value, p - value);
        else if (key == "encoding")
            d.encoding = QByteArray(value, p - value);
        ++p;
    }
    return d;
}

bool isUtf8Name(const QByteArray &name)
{
    return name.compare("UTF-8", Qt::CaseInsensitive) == 0 || name.compare("UTF8", Qt::CaseInsensitive) == 0;
}

bool isWideName(const QByteArray &name)
{
    const QByteArray n = name.toLower();
    return n.startsWith("utf-16") || n.startsWith("utf16") || n.startsWith("utf-32") || n.startsWith("utf32") ||
           n.startsWith("ucs-") || n.startsWith("ucs2") || n.startsWith("ucs4");
}

// Decodes through the named codec and encodes the result as UTF-8. An unknown codec and bytes that
// do not fit a known one are reported as different kinds, Encoding and Malformed, so that callers
// can tell them apart.
QByteArray convertToUtf8(const QByteArray &encoding, const QByteArray &bytes)
{
    QString text;
    switch (decodeNamed(encoding, bytes, text)) {
    case NamedDecode::Ok:
        return text.toUtf8();
    case NamedDecode::UnknownEncoding: {
        ReadError e;
        e.kind = ReadError::Encoding;
        e.detail = QStringLiteral("the document is in the encoding \"%1\", which no installed codec reads")
                       .arg(QString::fromLatin1(encoding));
        throw e;
    }
    case NamedDecode::InvalidBytes:
        break;
    }
    ReadError e;
    e.kind = ReadError::Malformed;
    e.detail = QStringLiteral("the document holds bytes that are not valid %1").arg(QString::fromLatin1(encoding));
    throw e;
}

// A byte order mark names the encoding; so does the first "<?" of a wide encoding without one.
// ASCII-compatible bytes follow their declaration, else the media type, else UTF-8.
QByteArray toUtf8(const QByteArray &bytes, const QByteArray &charsetHint)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    // Tests the length before it compares, so short and empty input matches no prefix.
    auto has = [&](std::initializer_list<unsigned char> prefix) {
        if (n < qsizetype(prefix.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char c : prefix) {
            if (b[i++] != c)
                return false;
        }
        return true;
    };
    struct Wide
    {
        std::initializer_list<unsigned char> prefix;
        // Bytes to drop before decoding: the length of a byte order mark, or 0 where the prefix is
        // already part of the document.
        int skip;
        const char *codec;
    };
    // The order matters: the UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the
    // longer one has to be tried first.
    static const Wide wide[] = {
        {{0x00, 0x00, 0xFE, 0xFF}, 4, "UTF-32BE"}, {{0xFF, 0xFE, 0x00, 0x00}, 4, "UTF-32LE"},
        {{0xFE, 0xFF}, 2, "UTF-16BE"},             {{0xFF, 0xFE}, 2, "UTF-16LE"},
        {{0x00, 0x00, 0x00, 0x3C}, 0, "UTF-32BE"}, {{0x3C, 0x00, 0x00, 0x00}, 0, "UTF-32LE"},
        {{0x00, 0x3C, 0x00, 0x3F}, 0, "UTF-16BE"}, {{0x3C, 0x00, 0x3F, 0x00}, 0, "UTF-16LE"},
    };
    // With this mark the bytes are taken as UTF-8 whatever their declaration or the hint says.
    if (has({0xEF, 0xBB, 0xBF}))
        return bytes.mid(3);
    for (const Wide &w : wide) {
        if (has(w.prefix))
            return convertToUtf8(w.codec, bytes.mid(w.skip));
    }
    const Declaration d = readDeclaration(bytes.constData(), bytes.constData() + n);
    const QByteArray encoding = !d.encoding.isEmpty() ? d.encoding : charsetHint.trimmed();
    // The bytes go back as they are; checkCharacters later refuses what is not valid UTF-8.
    if (encoding.isEmpty() || isUtf8Name(encoding))
        return bytes;
    // A wide encoding would have matched a prefix above, and the declaration could not have been
    // read as single bytes, so here the name contradicts the bytes.
    if (isWideName(encoding)) {
        ReadError e;
        e.kind = ReadError::Malformed;
        e.detail = QStringLiteral("the document is said to be in %1, but its bytes are not")
                       .arg(QString::fromLatin1(encoding));
        throw e;
    }
    return convertToUtf8(encoding, bytes);
}

// ---- every character one that XML allows, in well-formed UTF-8

void checkCharacters(const Source &src)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(src.begin);
    const auto *p = begin;
    const auto *const end = begin + src.size;
    // Both lambdas end in a throw. They report p, which stays on the first byte of a character
    // until the whole character has been accepted.
    auto refuse = [&](char32_t c) {
        src.malformed(QStringLiteral("the character U+%1 is not allowed in XML")
                          .arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'))),
                      p - begin);
    };
    auto notUtf8 = [&] { src.malformed(QStringLiteral("the document holds bytes that are not UTF-8"), p - begin); };
    constexpr quint64 kOnes = 0x0101010101010101ull;
    constexpr quint64 kHigh = 0x8080808080808080ull;
    // A word of printable ASCII: no byte has its top bit set or is below 0x20.
    auto plain = [&](const unsigned char *q) {
        quint64 v;
        // memcpy because q need not be aligned for a 64-bit read.
        std::memcpy(&v, q, 8);
        // Subtracting 0x20 from a smaller byte borrows and sets its top bit, and & ~v leaves out
        // bytes that had it set already. A tab, 0x09, gives 0xE9 & 0xF6, which has the top bit;
        // "A", 0x41, gives 0x21, which has not. The result is zero exactly when the word is plain.
        return (v | ((v - 0x20 * kOnes) & ~v)) & kHigh;
    };
    while (p < end) {
        if (end - p >= 32 && (plain(p) | plain(p + 8) | plain(p + 16) | plain(p + 24)) == 0) {
            p += 32;
            continue;
        }
        // A word with a tab or line end is not plain either and falls through to the byte step,
        // which lets those three controls pass.
        if (end - p >= 8 && plain(p) == 0) {
            p += 8;
            continue;
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                refuse(c);
            ++p;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
        // C0 and C1 are left out because they could only begin an overlong form of an ASCII
        // character.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            notUtf8();
        }
        // A character cut off by the end of the text is refused before its missing bytes are read.
        if (end - p < length)
            notUtf8();
        for (int i = 1; i < length; ++i) {
            const unsigned char t = p[i];
            if (i == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80)
                notUtf8();
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp == 0xFFFE || cp == 0xFFFF)
            refuse(cp);
        p += length;
    }
}

// ---- the document's outline, before anything is built

// Finds the markup outside elements (one root, no text, no document type, the declaration
// only at the start) and counts elements and depth, so that a hostile document is refused
// before pugixml allocates for it. What is not well-formed inside is left to pugixml.
void scanOutline(const Source &src, const Limits &limits)
{
    const char *const begin = src.begin;
    const char *const end = begin + src.size;
    const std::string_view all(begin, size_t(src.size));
    const char *p = begin;
    int depth = 0;
    qint64 elements = 0;
    bool rootSeen = false;
    auto at = [&](const char *q) { return q - begin; };
    // Returns the position behind the closing mark, or null if there is none. The search starts
    // behind the opening mark, so that <!--> does not count as a closed comment.
    auto skipPast = [&](const char *from, std::string_view close) -> const char * {
        const size_t found = all.find(close, size_t(from - begin));
        return found == std::string_view::npos ? nullptr : begin + found + close.size();
    };
    while (p < end) {
        // Outside the root only white space may stand between markup; inside an element text is
        // skipped up to the next "<".
        if (depth == 0) {
            while (p < end && isSpace(*p))
                ++p;
            if (p >= end)
                break;
            if (*p != '<')
                src.malformed(rootSeen ? QStringLiteral("text outside the root element, after it")
                                       : QStringLiteral("text outside the root element, before it"),
                              at(p));
        } else {
            p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
            if (!p)
                return; // unclosed elements: pugixml says where
        }
        const char *const tag = p;
        if (startsWith(p, end, "<!--")) {
            p = skipPast(p + 4, "-->");
        } else if (startsWith(p, end, "<![CDATA[")) {
            if (depth == 0)
                src.malformed(QStringLiteral("a CDATA section outside the root element"), at(p));
            p = skipPast(p + 9, "]]>");
        } else if (startsWith(p, end, "<!")) {
            // Tested before the general case so that a document type is reported as a kind of its
            // own.
            if (startsWith(p, end, "<!DOCTYPE"))
                src.fail(ReadError::DocumentType, QStringLiteral("the document carries a document type declaration"),
                         at(p));
            src.malformed(QStringLiteral("a markup declaration where none may be"), at(p));
        } else if (startsWith(p, end, "<?")) {
            const char *target = p + 2;
            const char *q = target;
            while (q < end && !isSpace(*q) && *q != '?')
                ++q;
            // The length test lets targets such as xml-stylesheet pass. The name is compared
            // without case, so <?XML ...?> is caught too and then fails for want of a version,
            // because readDeclaration wants lower case.
            if (q - target == 3 && QByteArray(target, 3).compare("xml", Qt::CaseInsensitive) == 0) {
                if (tag != begin)
                    src.malformed(QStringLiteral("an XML declaration is only allowed at the very start"), at(p));
                if (readDeclaration(p, end).version.isEmpty())
                    src.malformed(QStringLiteral("the XML declaration gives no version"), at(p));
            }
            p = skipPast(q, "?>");
        } else if (startsWith(p, end, "</")) {
            p = static_cast<const char *>(std::memchr(p, '>', size_t(end - p)));
            if (p)
                ++p;
            // Reported at tag, because p has moved behind the end tag by now or is null if the tag
            // has no ">".
            if (--depth < 0)
                src.malformed(QStringLiteral("an end tag without its start tag"), at(tag));
        } else {
            // Depth is back at 0 after the root has closed, so the <b/> in <a/><b/> is refused
            // here.
            if (depth == 0 && rootSeen)
                src.malformed(QStringLiteral("a second root element; a document has one"), at(p));
            rootSeen = true;
            // Counting comes before the test, so a document with exactly maxElements elements
            // passes.
            if (++elements > limits.maxElements)
                src.fail(ReadError::TooManyElements,
                         QStringLiteral("the document has more than %1 elements").arg(limits.maxElements), at(p));
            // The tag ends at the first ">" outside quoted attribute values.
            const char *q = p + 1;
            while (q < end && *q != '>') {
                if (*q == '"' || *q == '\'') {
                    // Jumps to the matching quote. In <a b="x>y"> the ">" inside the value is
                    // passed over, and the tag ends at the last one.
                    q = static_cast<const char *>(std::memchr(q + 1, *q, size_t(end - q - 1)));
                    if (!q)
                        return;
                }
                ++q;
            }
            if (q >= end)
                return;
            // An empty-element tag opens no level and therefore does not change the depth.
            // Walker::walk tests the level of such an element itself.
            if (q[-1] != '/' && ++depth > limits.maxDepth)
                src.fail(ReadError::TooDeep,
                         QStringLiteral("the document is nested more than %1 levels deep").arg(limits.maxDepth), at(p));
            p = q + 1;
        }
        if (!p)
            return; // unterminated comment, section or instruction: pugixml says where
    }
    if (!rootSeen)
        src.malformed(QStringLiteral("the document has no root element"), src.size);
}

// ---- the parse, then names, namespaces and references checked on the way down

bool isNameStart(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name without colons (NCName); the text is valid UTF-8 already.
bool isNCName(std::string_view name)
{
    if (name.empty())
        return false;
    bool first = true;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        char32_t cp = c;
        int length = 1;
        // The first byte gives the length of the sequence. Reading ahead without a bounds check is
        // sound because checkCharacters has refused truncated sequences.
        if (c >= 0xF0) {
            length = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0x80) {
            length = 2;
            cp = c & 0x1F;
        }
        for (int k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(name[i + size_t(k)]) & 0x3F);
        if (first ? !isNameStart(cp) : !isNameChar(cp))
            return false;
        first = false;
        i += size_t(length);
    }
    return true;
}

// For characters written as references, which checkCharacters sees as plain ASCII and cannot
// judge. Surrogates, U+FFFE, U+FFFF and most controls are refused.
bool isValidChar(quint32 c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Writes one to four bytes and returns the position behind them; 0xE9 becomes C3 A9. There is no
// room check: decodeReferences writes over the reference it has just read, which is longer than
// the character, as with the nine bytes of &#x10000; for four.
char *putUtf8(char *out, quint32 c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Walks the pugixml tree and calls the handler. It changes the buffer the tree points into, since
// references are decoded in place, so one tree can be walked once. Names and values reach the
// handler as views into that buffer, and a handler has to copy what it keeps beyond the read.
class Walker
{
public:
    Walker(const Source &src, char *buffer, const Limits &limits, Handler &handler)
        : m_src(src), m_buffer(buffer), m_limits(limits), m_handler(handler)
    {
    }

    void walk(pugi::xml_node root)
    {
        // Depth-first without recursion; the outline scan has bounded the depth already.
        pugi::xml_node node = root;
        std::vector<size_t> scopes; // namespace scope size at each open element
        for (;;) {
            bool descended = false;
            if (node.type() == pugi::node_element) {
                // Needed for an empty-element tag, which the outline scan does not count as a
                // level. With a limit of 2, <a><b><c/></b></a> passes the scan and is stopped here
                // at c, when two scopes are open.
                if (int(scopes.size()) >= m_limits.maxDepth)
                    m_src.fail(ReadError::TooDeep,
                               QStringLiteral("the document is nested more than %1 levels deep").arg(m_limits.maxDepth),
                               offsetOf(node.name()));
                // The size is taken before startElement adds the element's own declarations, so
                // that endElement can cut back to it.
                scopes.push_back(m_scope.size());
                startElement(node);
                if (pugi::xml_node child = node.first_child()) {
                    node = child;
                    descended = true;
                } else {
                    // Without children there is no way back up through this element, so its end is
                    // reported at once.
                    endElement(scopes);
                }
            } else if (node.type() == pugi::node_pcdata) {
                char *text = const_cast<char *>(node.value());
                m_handler.text(decodeReferences(text, false), false);
            } else if (node.type() == pugi::node_cdata) {
                m_handler.text(std::string_view(node.value()), true);
            }
            if (descended)
                continue;
            // Next sibling, or up until there is one.
            for (;;) {
                // Tested before the siblings, so that nothing behind the root is visited. On the
                // way up the root's end has been reported by the time this is true.
                if (node == root)
                    return;
                if (pugi::xml_node next = node.next_sibling()) {
                    node = next;
                    break;
                }
                node = node.parent();
                // Moving up to the parent means its last child is done, so this is the place where
                // an element with children ends.
                endElement(scopes);
            }
        }
    }

private:
    struct Binding
    {
        // The prefix is a view into the buffer and is empty for a default namespace; uri points to
        // m_none or to a string in m_uriStore.
        std::string_view prefix;
        const QString *uri;
    };

    // Maps a pointer into the working copy to an offset for m_src. This works because pugixml
    // parses that copy in place and does not move it.
    qsizetype offsetOf(const char *p) const { return p - m_buffer; }

    // Prefix and local part of a qualified name, checked.
    std::pair<std::string_view, std::string_view> splitName(std::string_view name, const char *what) const
    {
        const size_t colon = name.find(':');
        std::string_view prefix, local = name;
        if (colon != std::string_view::npos) {
            prefix = name.substr(0, colon);
            local = name.substr(colon + 1);
        }
        // A colon makes an empty prefix an error, so ":a" fails while "a" passes; "a:b:c" fails
        // because the local part "b:c" still holds a colon. Both texts go in with one arg call, so
        // a %2 inside the name is not replaced.
        if ((colon != std::string_view::npos && !isNCName(prefix)) || !isNCName(local))
            m_src.malformed(QStringLiteral("%1 is not a valid %2 name").arg(quoted(name), QLatin1String(what)),
                            offsetOf(name.data()));
        return {prefix, local};
    }

    // Gives equal URIs the same pointer, so that checkDuplicates can compare namespaces by
    // address. The empty URI maps to m_none, which is how xmlns="" takes back a default namespace.
    const QString *intern(std::string_view uri)
    {
        if (uri.empty())
            return &m_none;
        auto it = m_uris.find(uri);
        if (it != m_uris.end())
            return it->second;
        // The map's key is a view into the buffer. It stays valid because a value is decoded once,
        // before it comes here, and is not written to afterwards.
        const QString *s = &m_uriStore.emplace_back(QString::fromUtf8(uri.data(), qsizetype(uri.size())));
        m_uris.emplace(uri, s);
        return s;
    }

    // Finds the namespace of a prefix, with the element's own declarations already in m_scope.
    // name serves the error messages.
    const QString *resolve(std::string_view prefix, std::string_view name, bool element) const
    {
        // A default namespace applies to elements but not to attributes, so an attribute without a
        // prefix has none.
        if (prefix.empty() && !element)
            return &m_none;
        if (prefix == "xml")
            return &kXmlNamespace;
        if (prefix == "xmlns")
            m_src.malformed(QStringLiteral("the prefix \"xmlns\" is reserved for namespace declarations (in <%1>)")
                                .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))),
                            offsetOf(name.data()));
        // Searching from the back finds the innermost declaration first, which lets an inner
        // element bind a prefix anew.
        for (auto it = m_scope.rbegin(); it != m_scope.rend(); ++it) {
            if (it->prefix == prefix)
                return it->uri;
        }
        if (prefix.empty())
            return &m_none;
        m_src.malformed(QStringLiteral("the prefix %1 is not declared (in %2)").arg(quoted(prefix), quoted(name)),
                        offsetOf(name.data()));
    }

    // Character and entity references decoded in place; the result never grows.
    std::string_view decodeReferences(char *text, bool attribute) const
    {
        // Most texts hold nothing to decode: one library scan finds both the end and the
        // first character that needs a look.
        const char *specials = attribute ? "&<" : "&]";
        const size_t first = std::strcspn(text, specials);
        if (text[first] == '\0')
            return std::string_view(text, first);
        // The end is taken before anything is written, since the text behind w is overwritten as
        // the loop goes on.
        char *const end = text + first + std::strlen(text + first);
        char *r = text + first;
        // r reads and w writes. w stays at or behind r because a reference is longer than what it
        // stands for, hence memmove for ranges that may overlap. "a&lt;b" ends as "a<b" with its
        // new terminator where "t" stood.
        char *w = r;
        while (r < end) {
            const size_t run = std::strcspn(r, specials);
            if (run > 0) {
                std::memmove(w, r, run);
                w += run;
                r += run;
                continue;
            }
            const char c = *r;
            if (c == '<')
                m_src.malformed(QStringLiteral("a \"<\" inside an attribute value"), offsetOf(r));
            if (c == ']') {
                if (end - r >= 3 && r[1] == ']' && r[2] == '>')
                    m_src.malformed(QStringLiteral("the text holds \"]]>\", which only ends a CDATA section"),
                                    offsetOf(r));
                *w++ = *r++;
                continue;
            }
            // What is decoded is not looked at again: "&amp;lt;" yields "&lt;" and not "<". A
            // second call on the same text would get this wrong.
            const char *start = r;
            if (r + 1 < end && r[1] == '#') {
                const bool hex = r + 2 < end && r[2] == 'x';
                const char *d = r + (hex ? 3 : 2);
                quint64 value = 0;
                const char *digits = d;
                while (d < end && (hex ? std::isxdigit(static_cast<unsigned char>(*d)) != 0
                                       : (*d >= '0' && *d <= '9'))) {
                    const int digit = *d <= '9' ? *d - '0' : (std::tolower(static_cast<unsigned char>(*d)) - 'a' + 10);
                    // The value is capped at each digit, so a long row of digits cannot wrap round
                    // to a valid character; the cap itself lies outside what isValidChar accepts.
                    value = std::min<quint64>(value * (hex ? 16 : 10) + quint64(digit), 0x7FFFFFFF);
                    ++d;
                }
                // Refuses a reference without digits, without its ";" or with a character XML does
                // not allow, such as &#0;.
                if (d == digits || d >= end || *d != ';' || !isValidChar(quint32(value)))
                    m_src.malformed(QStringLiteral("an invalid character reference"), offsetOf(start));
                w = putUtf8(w, quint32(value));
                r = const_cast<char *>(d) + 1;
                continue;
            }
            const char *n = r + 1;
            // Ends at characters that cannot belong to a name, so that "a & b" is reported as a
            // bare "&" and not as a long unknown entity.
            while (n < end && *n != ';' && *n != '&' && *n != '<' && !isSpace(*n))
                ++n;
            const std::string_view name(r + 1, size_t(n - r - 1));
            if (n >= end || *n != ';') {
                m_src.malformed(name.empty() ? QStringLiteral("a \"&\" that starts no reference; write \"&amp;\"")
                                             : QStringLiteral("an entity reference without its \";\""),
                                offsetOf(start));
            }
            // XML predefines these five entities. Others would need a document type, which
            // scanOutline refuses.
            char decoded = 0;
            if (name == "lt")
                decoded = '<';
            else if (name == "gt")
                decoded = '>';
            else if (name == "amp")
                decoded = '&';
            else if (name == "quot")
                decoded = '"';
            else if (name == "apos")
                decoded = '\'';
            else
                m_src.malformed(QStringLiteral("the entity %1 is not declared").arg(quoted(name)), offsetOf(start));
            *w++ = decoded;
            r = const_cast<char *>(n) + 1;
        }
        *w = '\0';
        return std::string_view(text, size_t(w - text));
    }

    // Takes two passes over the attributes. The first decodes values and records the declarations,
    // the second resolves prefixes, because a declaration may stand behind its use, as in <a
    // p:x="1" xmlns:p="u">. The element's own prefix is resolved in between for the same reason.
    void startElement(pugi::xml_node node)
    {
        const std::string_view name(node.name());
        const auto [prefix, local] = splitName(name, "element");
        m_attributes.clear();
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view qname(a.name());
            const auto [aprefix, alocal] = splitName(qname, "attribute");
            const std::string_view value = decodeReferences(const_cast<char *>(a.value()), true);
            const bool declaration = (aprefix.empty() && alocal == "xmlns") || aprefix == "xmlns";
            if (declaration) {
                // The prefix being declared: empty for xmlns="..." and "p" for xmlns:p="...".
                const std::string_view declared = aprefix.empty() ? std::string_view() : alocal;
                if (declared == "xmlns")
                    m_src.malformed(QStringLiteral("the prefix \"xmlns\" cannot be declared"), offsetOf(qname.data()));
                if (declared == "xml" && QString::fromUtf8(value.data(), qsizetype(value.size())) != kXmlNamespace)
                    m_src.malformed(QStringLiteral("the prefix \"xml\" cannot be bound to another namespace"),
                                    offsetOf(qname.data()));
                // An empty value takes back the default namespace, but for a prefix it is an
                // error.
                if (!declared.empty() && value.empty())
                    m_src.malformed(QStringLiteral("the prefix %1 is declared with an empty namespace name")
                                        .arg(quoted(declared)),
                                    offsetOf(qname.data()));
                m_scope.push_back({declared, intern(value)});
            }
            m_attributes.push_back({qname, alocal, &m_none, value, declaration});
            // Runs parallel to m_attributes and holds the prefix for the second pass.
            m_prefixes.push_back(aprefix);
        }
        const QString *ns = resolve(prefix, name, true);
        for (size_t i = 0; i < m_attributes.size(); ++i) {
            Attribute &a = m_attributes[i];
            // Declarations are left out because resolve refuses the prefix "xmlns".
            if (!a.declaration && !m_prefixes[i].empty())
                a.nameSpace = resolve(m_prefixes[i], a.qualifiedName, false);
        }
        m_prefixes.clear();
        checkDuplicates();
        m_handler.startElement(StartTag{name, local, ns, m_attributes});
    }

    // Two attributes clash if their qualified names are equal, or if different prefixes stand for
    // the same namespace and the local names match: p:x and q:x clash when p and q are bound to
    // one URI. The second test needs resolved namespaces, so this runs after them.
    void checkDuplicates() const
    {
        const size_t n = m_attributes.size();
        for (size_t i = 1; i < n; ++i) {
            for (size_t j = 0; j < i; ++j) {
                const Attribute &a = m_attributes[i];
                const Attribute &b = m_attributes[j];
                const bool same = a.qualifiedName == b.qualifiedName ||
                                  (!a.declaration && !b.declaration && !a.nameSpace->isEmpty() &&
                                   a.nameSpace == b.nameSpace && a.localName == b.localName);
                if (same)
                    m_src.malformed(QStringLiteral("the attribute %1 is given twice").arg(quoted(a.qualifiedName)),
                                    offsetOf(a.qualifiedName.data()));
            }
            if (i > 64)
                break; // checked below in one sorted pass
        }
        // Sorting puts equal qualified names next to each other, so a tag with a great many
        // attributes does not cost a comparison of every pair.
        if (n > 64) {
            std::vector<std::string_view> names;
            names.reserve(n);
            for (const Attribute &a : m_attributes)
                names.push_back(a.qualifiedName);
            std::sort(names.begin(), names.end());
            const auto twice = std::adjacent_find(names.begin(), names.end());
            if (twice != names.end())
                m_src.malformed(QStringLiteral("the attribute %1 is given twice").arg(quoted(*twice)),
                                offsetOf(twice->data()));
        }
    }

    void endElement(std::vector<size_t> &scopes)
    {
        // Drops the bindings the element declared, so that its siblings do not see them.
        m_scope.resize(scopes.back());
        scopes.pop_back();
        m_handler.endElement();
    }

    const Source &m_src;
    char *m_buffer;
    const Limits &m_limits;
    Handler &m_handler;
    // The shared "no namespace" value. resolve and intern hand out its address, so it must stay in
    // place for as long as the walker runs.
    const QString m_none;
    std::vector<Binding> m_scope;
    // A deque because adding at its end leaves the existing strings where they are; m_scope,
    // m_uris and the attributes hold pointers to them.
    std::deque<QString> m_uriStore;
    std::unordered_map<std::string_view, const QString *> m_uris;
    // Kept as a member and cleared for each element, so its memory is used again.
    std::vector<Attribute> m_attributes;
    std::vector<std::string_view> m_prefixes;
};

// Puts the common pugixml failures into the wording of the other messages here; the remaining ones
// keep the library's own description.
QString describe(pugi::xml_parse_status status, const char *fallback)
{
    switch (status) {
    case pugi::status_end_element_mismatch:
        return QStringLiteral("an end tag does not match its start tag, or an element is not closed");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("\"<\" starts no valid tag here");
    case pugi::status_bad_start_element:
        return QStringLiteral("a start tag is not well-formed");
    case pugi::status_bad_end_element:
        return QStringLiteral("an end tag is not well-formed");
    case pugi::status_bad_attribute:
        return QStringLiteral("an attribute is not well-formed");
    case pugi::status_bad_comment:
        return QStringLiteral("a comment is not closed");
    case pugi::status_bad_cdata:
        return QStringLiteral("a CDATA section is not closed");
    case pugi::status_bad_pi:
        return QStringLiteral("a processing instruction is not well-formed");
    case pugi::status_no_document_element:
        return QStringLiteral("the document has no root element");
    default:
        return QString::fromLatin1(fallback);
    }
}

// The common path of both read functions. The order is fixed: the outline scan and the name checks
// expect valid characters, and pugixml should not build a tree before the limits have been tested.
void readUtf8(const QByteArray &utf8, const Limits &limits, Handler &handler)
{
    const Source src{utf8.constData(), utf8.size()};
    checkCharacters(src);
    scanOutline(src, limits);

    // pugixml parses a copy in place; the original stays for error positions.
    QByteArray buffer(utf8.constData(), utf8.size());
    pugi::xml_document doc;
    // References are left to decodeReferences, which reports bad ones with their position. As it
    // runs after line ends and attribute white space have been normalized, a &#13; or &#10;
    // survives as that character. Blank text is kept for the handler to judge, while comments and
    // instructions do not enter the tree.
    constexpr unsigned kFlags =
        pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute | pugi::parse_ws_pcdata;
    // The encoding is stated because the text is UTF-8 by now, even if its declaration still names
    // the encoding it came in.
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(buffer.data(), size_t(buffer.size()), kFlags, pugi::encoding_utf8);
    // The copy has the same bytes as the original, so the parser's offset fits src as well.
    if (!parsed)
        src.malformed(describe(parsed.status, parsed.description()), qsizetype(parsed.offset));
    const pugi::xml_node root = doc.document_element();
    if (!root)
        src.malformed(QStringLiteral("the document has no root element"), src.size);
    Walker(src, buffer.data(), limits, handler).walk(root);
}

} // namespace

void read(const QByteArray &bytes, const QByteArray &charsetHint, const Limits &limits, Handler &handler)
{
    readUtf8(toUtf8(bytes, charsetHint), limits, handler);
}

// The string is decoded already, so an encoding named in its declaration is not acted on.
void read(const QString &text, const Limits &limits, Handler &handler)
{
    QString body = text;
    // A leading byte order mark would otherwise count as text before the root element.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    readUtf8(body.toUtf8(), limits, handler);
}

// Finds the charset parameter of a media type: text/xml; charset="utf-8" gives utf-8. The first
// one wins, and the result is empty if there is none, which toUtf8 takes as no hint.
QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Starts at 1 because the first part is the media type itself.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const int eq = part.indexOf('=');
        if (eq <= 0 || part.left(eq).trimmed().compare("charset", Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return QByteArray();
}

// True for empty text as well. It looks at bytes, which is enough because the bytes of longer
// UTF-8 characters are all above 0x7F.
bool isWhiteSpace(std::string_view text)
{
    for (char c : text) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

} // namespace platform::xml
