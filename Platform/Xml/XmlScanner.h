#pragma once

#include "Xml/XmlAttribute.h"
#include "Xml/XmlScanError.h"

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A pull scanner of XML elements, for documents that are mostly markup (model parts of
// millions of elements): it hands out start and end tags with their attributes and skips
// text, comments, processing instructions and CDATA sections after checking them. Names are
// as written (no namespace processing: a prefix is part of the name and need not be
// declared). Everything is read in place from the caller's bytes; only attribute values
// holding references or line ends are rewritten, into a buffer the scanner reuses.
//
// The document is checked for well-formedness as it goes (tags nested and matched, one root
// element, attribute syntax, no duplicate attribute, valid UTF-8 and XML characters, the five
// predefined entities and character references), and the first fault ends the scan with an
// error. A document type declaration is refused: without a DTD no entity can be declared, so
// no entity can expand. Documents are UTF-8; a UTF-16 byte order mark or an encoding
// declaration naming another encoding Qt can decode makes the scanner read a UTF-8 copy.
class XmlScanner {
public:
    enum class Token { startElement, endElement, endOfDocument, invalid };

    static constexpr int defaultMaxDepth = 1024;

    // The bytes must outlive the scanner.
    explicit XmlScanner(std::string_view document, int maxDepth = defaultMaxDepth);
    // The content of an element, cut out of a document the caller scans (UTF-8, as that
    // scanner's document() gives it): any number of elements with text between them, no
    // declaration. Its elements must close within it.
    enum class Fragment { content };
    XmlScanner(std::string_view content, Fragment, int maxDepth = defaultMaxDepth);
    XmlScanner(const XmlScanner&) = delete;
    XmlScanner& operator=(const XmlScanner&) = delete;

    // The next element event; after endOfDocument or invalid, the same again.
    // A self-closing tag gives a start and then an end event.
    Token next();

    // The name of the element just started or ended.
    std::string_view name() const { return m_name; }
    // The attributes of the element just started (empty after an end event).
    std::span<const XmlAttribute> attributes() const { return {m_attributes.data(), m_attributeCount}; }
    std::optional<std::string_view> attribute(std::string_view name) const;

    // The element just started has no content ("<a/>"): its end comes next.
    bool isEmptyElement() const { return m_pendingEnd; }
    // Elements open around the scan (the one just started included).
    int depth() const { return int(m_open.size()); }
    // The bytes scanned: the document, or its UTF-8 copy when it was in another encoding.
    std::string_view document() const { return {m_begin, std::size_t(m_end - m_begin)}; }
    // Moves the scan forward to offset, which must be where a tag begins, leaving the bytes in
    // between unread: for a caller that has them checked another way (as a fragment).
    void skipTo(std::size_t offset);

    // Set once next() has returned invalid.
    const std::optional<XmlScanError>& error() const { return m_error; }
    // How far the scan has got, in bytes of the document it reads.
    std::size_t offset() const { return std::size_t(m_position - m_begin); }

private:
    Token fail(XmlScanError::Kind kind, const char* at);
    void prepare(std::string_view document);
    bool skipDeclaration();
    Token startTag();
    Token endTag();
    bool skipMarkupDeclaration();
    bool skipProcessingInstruction();
    bool checkText(const char* from, const char* to);
    bool readName(const char*& p, std::string_view& name);
    bool readAttributes();
    bool readQuotedValue(std::size_t attributeIndex);

    std::string m_transcoded;
    const char* m_begin = nullptr;
    const char* m_end = nullptr;
    const char* m_position = nullptr;
    int m_maxDepth;

    std::string_view m_name;
    void addAttribute(std::string_view name, std::string_view value)
    {
        if (m_attributeCount == m_attributes.size())
            m_attributes.resize(std::max<std::size_t>(16, m_attributes.size() * 2));
        m_attributes[m_attributeCount++] = {name, value};
    }

    // The first m_attributeCount slots are the current element's attributes; the vector
    // only grows, so no element costs an allocation.
    std::vector<XmlAttribute> m_attributes;
    std::size_t m_attributeCount = 0;
    // Rewritten values: offsets into m_values until the tag is complete, then views.
    std::string m_values;
    struct Rewritten {
        std::size_t attribute, offset, length;
    };
    std::vector<Rewritten> m_rewritten;
    std::vector<std::string_view> m_open;
    bool outsideRoot() const { return m_open.empty() && !m_fragment; }

    bool m_fragment = false;
    bool m_pendingEnd = false;
    bool m_seenRoot = false;
    std::optional<XmlScanError> m_error;
};
