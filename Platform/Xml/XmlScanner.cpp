/*
 * Reads an XML document one tag at a time, handing out names and values as views into its bytes
 * wherever they can stand as written. The constructor settles the encoding, transcoding to UTF-8
 * when needed; from then on the scan runs between m_begin and m_end with m_position as its cursor.
 * Each call of next() checks and skips text, comments and instructions up to a tag, then reads
 * that tag whole. Open names form a stack that end tags must match, and the first fault recorded
 * by fail() ends the scan.
 */
#include "Xml/XmlScanner.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstring>

#include <emmintrin.h>

namespace {

using Kind = XmlScanError::Kind;

// Byte classes, one table lookup per byte on the hot paths.
enum : std::uint8_t {
    nameStartByte = 1,   // may begin a name (ASCII letters, '_', ':'; any byte of a multibyte character)
    nameByte = 2,        // may continue a name (also digits, '.', '-')
    spaceByte = 4,       // XML white space
    plainValueByte = 8,  // copied as is in an attribute value (printable ASCII but < & " ')
    plainTextByte = 16,  // passes unchecked in text (printable ASCII but < & ], and white space)
};

// Computed at compile time, one entry per byte value; a byte can carry several classes at once.
constexpr std::array<std::uint8_t, 256> byteClasses = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        std::uint8_t bits = 0;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Bytes from 0x80 up pass here without a look at their sequence, so a name holding them
        // still needs the UTF-8 check in readName.
        if (letter || c == '_' || c == ':' || c >= 0x80)
            bits |= nameStartByte | nameByte;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            bits |= nameByte;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            bits |= spaceByte;
        // Tabs and line ends are left out because a value turns them into spaces.
        if (c >= 0x20 && c < 0x80 && c != '<' && c != '&' && c != '"' && c != '\'')
            bits |= plainValueByte;
        // ']' is left out so that checkText stops there and looks for "]]>".
        if (((c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' || c == '\r') && c != '<' && c != '&' && c != ']')
            bits |= plainTextByte;
        table[std::size_t(c)] = bits;
    }
    return table;
}();

// Where char is signed, a byte such as 0xE9 would be a negative index; the cast makes it 233.
inline bool is(char c, std::uint8_t bits)
{
    return (byteClasses[std::uint8_t(c)] & bits) != 0;
}

// The end of the plain run of an attribute value starting at p: the first byte that is a
// quote, '<', '&', a control character or not ASCII. Sixteen bytes at a time while they are
// there to read.
inline const char* plainValueEnd(const char* p, const char* end)
{
    const __m128i doubleQuote = _mm_set1_epi8('"'), singleQuote = _mm_set1_epi8('\'');
    const __m128i less = _mm_set1_epi8('<'), ampersand = _mm_set1_epi8('&');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes below 0x20 and from 0x80 (negative when signed) are both below space.
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, doubleQuote), _mm_cmpeq_epi8(bytes, singleQuote)),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, less), _mm_cmpeq_epi8(bytes, ampersand)),
                         _mm_cmplt_epi8(bytes, space)));
        // Bit i of the mask stands for byte i, so the trailing zeros count the plain bytes before
        // the first special one: a mask of binary 101000 gives 3. The count is undefined for zero,
        // which the test rules out.
        if (const int mask = _mm_movemask_epi8(special))
            return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
    // Finishes the last bytes, fewer than sixteen. The table must stop at the same bytes as the
    // vector test above, or the end of a run would depend on how near the buffer's end it lies.
    while (p < end && is(*p, plainValueByte))
        ++p;
    return p;
}

// Among the controls below 0x20 only tab, line feed and carriage return are allowed; surrogates,
// U+FFFE and U+FFFF are refused. Both raw sequences and numeric references are held to this.
bool isXmlCharacter(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the UTF-8 sequence of an XML character at p (p < end, *p >= 0x80), 0 when
// the bytes are not one.
std::size_t multibyteLength(const char* p, const char* end)
{
    const auto byte = [&](std::size_t i) { return std::uint8_t(p[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t c = 0;
    // The leads 0xC0 and 0xC1 could only begin overlong forms, and those from 0xF5 would exceed
    // U+10FFFF, so they are refused by the lead alone.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end on a sequence cut short.
    if (std::size_t(end - p) < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        c = c << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || !isXmlCharacter(c))
        return 0;
    return length;
}

// Every byte of [p, end) forms XML characters.
const char* firstInvalidCharacter(const char* p, const char* end)
{
    // Walks whole characters, so the position returned is the start of the offending character
    // rather than a byte inside it.
    while (p < end) {
        const auto c = std::uint8_t(*p);
        if (c >= 0x20 && c < 0x80) {
            ++p;
        } else if (c < 0x80) {
            if (c != '\t' && c != '\n' && c != '\r')
                return p;
            ++p;
        } else {
            const std::size_t length = multibyteLength(p, end);
            if (length == 0)
                return p;
            p += length;
        }
    }
    // Null means the whole range passed; callers take a non-null result as the place of the fault.
    return nullptr;
}

// The caller has already checked that c is an XML character. The shifts bind tighter than '|':
// 0xE9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Reads the reference at p ('&'), appending its character to out when out is given.
// Returns the position after ';', or nullptr with the fault in kind.
const char* readReference(const char* p, const char* end, std::string* out, Kind& kind)
{
    // The fault unless a branch below knows a closer one; it is set even when the reference turns
    // out good, so kind has a meaning only with a null result.
    kind = Kind::malformed;
    const char* semicolon = p + 1;
    if (semicolon < end && *semicolon == '#')
        ++semicolon;
    // Letters and digits are both name bytes, so one loop spans "#x41" as well as "amp".
    while (semicolon < end && is(*semicolon, nameByte))
        ++semicolon;
    if (semicolon == end || *semicolon != ';')
        return nullptr;
    const std::string_view body(p + 1, std::size_t(semicolon - p - 1));
    // A lone "#" is too short for this branch and ends as malformed, since '#' cannot begin a
    // name. For "&#x41;" the body is "#x41", the digits "41" and c becomes 4 * 16 + 1 = 65, an
    // 'A'.
    if (body.size() >= 2 && body[0] == '#') {
        std::uint32_t c = 0;
        // Only a small 'x' marks hexadecimal; a capital one fails as a digit.
        const bool hex = body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty())
            return nullptr;
        for (const char d : digits) {
            int value;
            if (d >= '0' && d <= '9')
                value = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                value = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                value = d - 'A' + 10;
            else
                return nullptr;
            c = c * (hex ? 16 : 10) + std::uint32_t(value);
            // Tested after each digit, so c is at most 0x10FFFF before the next multiplication and
            // cannot overflow 32 bits, however many digits there are.
            if (c > 0x10FFFF) {
                kind = Kind::invalidCharacter;
                return nullptr;
            }
        }
        // A reference cannot bring in what may not stand in the document itself: "&#0;" is
        // refused.
        if (!isXmlCharacter(c)) {
            kind = Kind::invalidCharacter;
            return nullptr;
        }
        if (out)
            appendUtf8(*out, c);
        return semicolon + 1;
    }
    static constexpr std::array<std::pair<std::string_view, char>, 5> predefined{
        {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}}};
    for (const auto& [entity, c] : predefined) {
        if (body == entity) {
            if (out)
                *out += c;
            return semicolon + 1;
        }
    }
    // A proper name that is none of the five is undeclared; "&;" stays malformed.
    if (!body.empty() && is(body[0], nameStartByte))
        kind = Kind::undeclaredEntity;
    return nullptr;
}

// Names are short: compared in line rather than through a call.
inline bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.size() > 16)
        return std::memcmp(a.data(), b.data(), a.size()) == 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Folds ASCII letters alone, whatever the locale. The sizes are compared first because std::equal
// reads as many characters of b as a has.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// The value of the encoding pseudo-attribute of an XML declaration's text, if any.
std::optional<std::string_view> declaredEncoding(std::string_view declaration)
{
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return std::nullopt;
    // Steps past the eight letters of "encoding".
    std::size_t i = key + 8;
    while (i < declaration.size() && is(declaration[i], spaceByte))
        ++i;
    if (i >= declaration.size() || declaration[i] != '=')
        return std::nullopt;
    ++i;
    while (i < declaration.size() && is(declaration[i], spaceByte))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return std::nullopt;
    // The closing quote must be the same character as the opening one. The result is a view into
    // the declaration, without the quotes.
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return declaration.substr(i + 1, close - i - 1);
}

} // namespace

// The bytes are not copied unless they are transcoded, so the document must outlive the scanner
// and the views it gives out. An encoding fault found here is kept and makes the first next()
// return invalid.
XmlScanner::XmlScanner(std::string_view document, int maxDepth) : m_maxDepth(maxDepth)
{
    prepare(document);
}

// Takes the content as UTF-8, without looking for a byte order mark or a declaration. next() lets
// it end without having seen an element. Here too the bytes are not copied.
XmlScanner::XmlScanner(std::string_view content, Fragment, int maxDepth) : m_maxDepth(maxDepth), m_fragment(true)
{
    m_begin = content.data();
    m_end = content.data() + content.size();
    m_position = m_begin;
}

// Moves forward only. The request is ignored after an error, while the end of an empty element is
// still owed, or when the offset lies behind the cursor or past the end. What is passed over is
// neither checked nor counted in m_open, so the target must stand at the same depth for later end
// tags to match. Offsets count UTF-8 bytes from m_begin, which after transcoding are not those of
// the document given.
void XmlScanner::skipTo(std::size_t offset)
{
    if (!m_error && !m_pendingEnd && offset >= this->offset() && offset <= std::size_t(m_end - m_begin))
        m_position = m_begin + offset;
}

// A byte order mark is looked at first, then the declaration; with neither, the bytes are read as
// UTF-8. A UTF-16 mark settles the matter without the declaration being consulted.
void XmlScanner::prepare(std::string_view document)
{
    const auto use = [this](std::string_view bytes) {
        m_begin = bytes.data();
        m_end = bytes.data() + bytes.size();
        m_position = m_begin;
    };
    // Converts the whole document into m_transcoded and points the scan at it. On a decoding error
    // it returns false before touching either.
    const auto transcode = [&](QStringConverter::Encoding encoding) {
        QStringDecoder decoder(encoding);
        const QString text = decoder(QByteArrayView(document.data(), qsizetype(document.size())));
        if (decoder.hasError())
            return false;
        const QByteArray utf8 = text.toUtf8();
        m_transcoded.assign(utf8.constData(), std::size_t(utf8.size()));
        use(m_transcoded);
        return true;
    };

    // Comes first because fail() needs a valid range to place its error in.
    use(document);
    const auto starts = [&](std::string_view prefix) { return document.substr(0, prefix.size()) == prefix; };
    if (starts("\xEF\xBB\xBF")) {
        // m_begin moves past the mark, so columns do not count it and the declaration is still
        // found at the very start.
        use(document.substr(3));
    } else if (starts("\xFE\xFF") || starts("\xFF\xFE")) {
        // The decoder reads the byte order from the mark and drops it.
        if (!transcode(QStringConverter::Utf16)) {
            use(document);
            fail(Kind::invalidCharacter, m_begin);
        }
        return;
    }

    const std::string_view text(m_position, std::size_t(m_end - m_position));
    // The white space is required so that "<?xml-stylesheet" is not taken for the declaration.
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !is(text[5], spaceByte))
        return;
    const std::size_t close = text.find("?>");
    if (close == std::string_view::npos)
        return; // reported when the scan reaches it
    const auto encoding = declaredEncoding(text.substr(0, close));
    if (!encoding || equalsIgnoringCase(*encoding, "utf-8") || equalsIgnoringCase(*encoding, "utf8"))
        return;
    // The name is a view without a terminating null; the QByteArray copy supplies the one that a C
    // string needs.
    const auto other = QStringConverter::encodingForName(QByteArray(encoding->data(), qsizetype(encoding->size())).constData());
    if (!other) {
        fail(Kind::unsupportedEncoding, m_position);
        return;
    }
    // A spelling the comparisons above did not match may still map to UTF-8, which needs no
    // conversion.
    if (*other != QStringConverter::Utf8 && !transcode(*other)) {
        use(document);
        fail(Kind::invalidCharacter, m_begin);
    }
}

// Records the first fault and puts the scanner in its final state: cursor at the end, no name, no
// attributes. Later faults leave that error as it is. It returns Token::invalid so that token
// functions can return the call itself, while those returning bool write "fail(...), false".
XmlScanner::Token XmlScanner::fail(XmlScanError::Kind kind, const char* at)
{
    if (m_error)
        return Token::invalid;
    at = std::clamp(at, m_begin, m_end);
    XmlScanError error;
    error.kind = kind;
    error.line = 1 + std::count(m_begin, at, '\n');
    const char* lineStart = at;
    while (lineStart > m_begin && lineStart[-1] != '\n')
        --lineStart;
    error.column = 1 + (at - lineStart);
    m_error = error;
    m_position = m_end;
    m_name = {};
    m_attributeCount = 0;
    return Token::invalid;
}

// Searches the attributes of the current start tag for the name exactly as written, prefix
// included. An empty value comes back as an empty view, an absent attribute as nullopt.
std::optional<std::string_view> XmlScanner::attribute(std::string_view name) const
{
    for (const XmlAttribute& a : attributes())
        if (a.name == name)
            return a.value;
    return std::nullopt;
}

// Runs until a tag, the end or a fault is met. After a fault each call returns invalid.
XmlScanner::Token XmlScanner::next()
{
    if (m_error)
        return Token::invalid;
    // Attributes belong to the start tag just returned and are gone with the next call.
    m_attributeCount = 0;
    // An element written "<a/>" was returned as a start element; its end is given now without
    // reading anything.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_name = m_open.back();
        m_open.pop_back();
        return Token::endElement;
    }
    // A cursor still at m_begin means nothing has been read, the one place for a declaration. One
    // met later is refused by skipProcessingInstruction.
    if (m_position == m_begin && !m_fragment && !skipDeclaration())
        return Token::invalid;
    for (;;) {
        const char* text = m_position;
        // Between the tags of a model part stands a line end or nothing: plain text up to the
        // next '<' needs no other check.
        const char* open = text;
        while (open < m_end && is(*open, plainTextByte))
            ++open;
        // The quick run settles the text only when it stopped at a '<' inside the root. Otherwise
        // the next '<' is searched for and checkText goes over all that stands before it.
        if (open == m_end || *open != '<' || outsideRoot()) {
            // With nothing left memchr is not called, as it needs a valid pointer even for a
            // length of zero.
            open = text == m_end ? nullptr : static_cast<const char*>(std::memchr(text, '<', std::size_t(m_end - text)));
            if (!checkText(text, open ? open : m_end))
                return Token::invalid;
        }
        // No markup is left. Elements still open mean the document was cut short, and a whole
        // document must have had a root. The cursor stays at the end, so later calls give the same
        // answer.
        if (!open) {
            m_position = m_end;
            if (!m_open.empty())
                return fail(Kind::unexpectedEnd, m_end);
            if (!m_seenRoot && !m_fragment)
                return fail(Kind::noRootElement, m_end);
            m_name = {};
            return Token::endOfDocument;
        }
        m_position = open + 1;
        if (m_position == m_end)
            return fail(Kind::unexpectedEnd, m_end);
        // Instructions, comments and CDATA sections yield no token: the loop goes on with the text
        // after them.
        switch (*m_position) {
        case '/':
            return endTag();
        case '?':
            if (!skipProcessingInstruction())
                return Token::invalid;
            break;
        case '!':
            if (!skipMarkupDeclaration())
                return Token::invalid;
            break;
        default:
            return startTag();
        }
    }
}

// True also when there is no declaration. The encoding is not looked at again, since prepare has
// dealt with it; what is checked is that "version" comes first and that the characters are valid.
bool XmlScanner::skipDeclaration()
{
    const std::string_view text(m_begin, std::size_t(m_end - m_begin));
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !is(text[5], spaceByte))
        return true;
    const std::size_t close = text.find("?>");
    if (close == std::string_view::npos)
        return fail(Kind::unexpectedEnd, m_end), false;
    const std::string_view body = text.substr(5, close - 5);
    std::size_t i = 0;
    while (i < body.size() && is(body[i], spaceByte))
        ++i;
    // i counts from the start of body, which lies five bytes after m_begin, hence the sum in the
    // error's position.
    if (body.substr(i, 7) != "version")
        return fail(Kind::malformed, m_begin + 5 + i), false;
    if (const char* bad = firstInvalidCharacter(body.data(), body.data() + body.size()))
        return fail(Kind::invalidCharacter, bad), false;
    m_position = m_begin + close + 2;
    return true;
}

// Text is validated but not handed out, so references are read with no output string.
bool XmlScanner::checkText(const char* from, const char* to)
{
    if (outsideRoot()) {
        // Outside the root element only white space may stand between markup.
        for (const char* p = from; p < to; ++p)
            if (!is(*p, spaceByte))
                return fail(Kind::malformed, p), false;
        return true;
    }
    const char* p = from;
    while (p < to) {
        if (is(*p, plainTextByte)) {
            ++p;
            continue;
        }
        const auto c = std::uint8_t(*p);
        if (c == '&') {
            Kind kind;
            const char* after = readReference(p, to, nullptr, kind);
            if (!after)
                return fail(kind, p), false;
            p = after;
        } else if (c == ']') {
            // The sequence "]]>" may not stand bare in text; a single ']' or "]]" before something
            // else passes.
            if (to - p >= 3 && p[1] == ']' && p[2] == '>')
                return fail(Kind::malformed, p), false;
            ++p;
        } else if (c >= 0x80) {
            const std::size_t length = multibyteLength(p, to);
            if (length == 0)
                return fail(Kind::invalidCharacter, p), false;
            p += length;
        } else {
            return fail(Kind::invalidCharacter, p), false;
        }
    }
    return true;
}

// The instruction is checked and dropped; on success the cursor stands after "?>".
bool XmlScanner::skipProcessingInstruction()
{
    // m_position is at '?'.
    const char* target = m_position + 1;
    const char* p = target;
    if (p == m_end || !is(*p, nameStartByte))
        return fail(p == m_end ? Kind::unexpectedEnd : Kind::malformed, p), false;
    while (p < m_end && is(*p, nameByte))
        ++p;
    // The declaration belongs at the very start; "xml" in any case is reserved elsewhere.
    if (equalsIgnoringCase(std::string_view(target, std::size_t(p - target)), "xml"))
        return fail(Kind::malformed, target), false;
    const std::string_view rest(p, std::size_t(m_end - p));
    const std::size_t close = rest.find("?>");
    if (close == std::string_view::npos)
        return fail(Kind::unexpectedEnd, m_end), false;
    // The target ends at white space or directly at the close: "<?a?>" passes, "<?a+b?>" does not.
    if (close > 0 && !is(rest[0], spaceByte))
        return fail(Kind::malformed, p), false;
    // Starts from the target, whose multibyte characters the name loop let through unchecked.
    if (const char* bad = firstInvalidCharacter(target, p + close))
        return fail(Kind::invalidCharacter, bad), false;
    m_position = p + close + 2;
    return true;
}

bool XmlScanner::skipMarkupDeclaration()
{
    // m_position is at '!'.
    const std::string_view rest(m_position, std::size_t(m_end - m_position));
    if (rest.substr(0, 3) == "!--") {
        // The search starts after the opening dashes, so "<!-->" is not closed by its own.
        const std::size_t dashes = rest.find("--", 3);
        if (dashes == std::string_view::npos || dashes + 2 >= rest.size())
            return fail(Kind::unexpectedEnd, m_end), false;
        // XML allows no "--" inside a comment, so the first pair found must be the closing one.
        if (rest[dashes + 2] != '>')
            return fail(Kind::malformed, m_position + dashes), false;
        if (const char* bad = firstInvalidCharacter(m_position + 3, m_position + dashes))
            return fail(Kind::invalidCharacter, bad), false;
        // For "<!--x-->" the pair is 4 bytes from the '!', and 4 + 3 lands just after the '>'.
        m_position += dashes + 3;
        return true;
    }
    if (rest.substr(0, 8) == "![CDATA[") {
        // A CDATA section is character data, which has no place outside the root element.
        if (outsideRoot())
            return fail(Kind::malformed, m_position), false;
        const std::size_t close = rest.find("]]>", 8);
        if (close == std::string_view::npos)
            return fail(Kind::unexpectedEnd, m_end), false;
        if (const char* bad = firstInvalidCharacter(m_position + 8, m_position + close))
            return fail(Kind::invalidCharacter, bad), false;
        m_position += close + 3;
        return true;
    }
    // Told apart from other broken markup so that the user learns the real reason.
    if (rest.substr(0, 8) == "!DOCTYPE")
        return fail(Kind::documentType, m_position), false;
    return fail(Kind::malformed, m_position), false;
}

XmlScanner::Token XmlScanner::endTag()
{
    // m_position is at '/'.
    const char* p = m_position + 1;
    const char* start = p;
    if (p == m_end || !is(*p, nameStartByte))
        return fail(p == m_end ? Kind::unexpectedEnd : Kind::malformed, p);
    while (p < m_end && is(*p, nameByte))
        ++p;
    const std::string_view name(start, std::size_t(p - start));
    while (p < m_end && is(*p, spaceByte))
        ++p;
    if (p == m_end)
        return fail(Kind::unexpectedEnd, p);
    if (*p != '>')
        return fail(Kind::malformed, p);
    // The name needs no UTF-8 check of its own: it must equal the open one, which readName has
    // already checked.
    if (m_open.empty() || m_open.back() != name)
        return fail(Kind::mismatchedTag, start);
    m_open.pop_back();
    m_position = p + 1;
    m_name = name;
    return Token::endElement;
}

bool XmlScanner::readName(const char*& p, std::string_view& name)
{
    // p is at a byte that may start a name.
    const char* start = p;
    bool multibyte = false;
    while (p < m_end && is(*p, nameByte)) {
        multibyte |= std::uint8_t(*p) >= 0x80;
        ++p;
    }
    // Plain ASCII names need no second pass; the table accepted bytes from 0x80 up without
    // checking their sequences.
    if (multibyte)
        if (const char* bad = firstInvalidCharacter(start, p))
            return fail(Kind::invalidCharacter, bad), false;
    name = std::string_view(start, std::size_t(p - start));
    return true;
}

XmlScanner::Token XmlScanner::startTag()
{
    const char* p = m_position;
    if (!is(*p, nameStartByte))
        return fail(Kind::malformed, p);
    if (m_seenRoot && outsideRoot())
        return fail(Kind::malformed, p); // a second root element
    const char* start = p;
    // The name is a view into the scanned bytes, as is the copy pushed on m_open below.
    if (!readName(p, m_name))
        return Token::invalid;
    m_position = p;
    if (!readAttributes())
        return Token::invalid;
    // m_position is at '>' or at "/>".
    if (int(m_open.size()) >= m_maxDepth)
        return fail(Kind::tooDeep, start);
    // An empty element is pushed like any other, as next() pops it when it returns the pending
    // end.
    m_open.push_back(m_name);
    m_seenRoot = true;
    // readAttributes has made sure that '>' follows the '/', so both can be stepped over.
    if (*m_position == '/') {
        m_pendingEnd = true;
        m_position += 2;
    } else {
        m_position += 1;
    }
    return Token::startElement;
}

// Leaves the cursor at the tag's '>' or "/>". A value that can be used as written becomes a view
// into the document; a rewritten one goes into m_values, shared by the whole tag, and gets its
// view only after the loop. Duplicates are looked for last, over all names at once.
bool XmlScanner::readAttributes()
{
    // The rewritten values of the previous start tag end here, so views of them must no longer be
    // in use.
    m_values.clear();
    m_rewritten.clear();
    const char* p = m_position;
    for (;;) {
        // Kept to tell whether any white space was skipped before the next name.
        const char* beforeSpace = p;
        while (p < m_end && is(*p, spaceByte))
            ++p;
        if (p == m_end)
            return fail(Kind::unexpectedEnd, p), false;
        if (*p == '>' || *p == '/') {
            if (*p == '/' && (p + 1 == m_end || p[1] != '>'))
                return fail(p + 1 == m_end ? Kind::unexpectedEnd : Kind::malformed, p + 1), false;
            m_position = p;
            break;
        }
        // Attributes are separated from the name and each other by white space.
        if (p == beforeSpace || !is(*p, nameStartByte))
            return fail(Kind::malformed, p), false;
        std::string_view name;
        if (!readName(p, name))
            return false;
        while (p < m_end && is(*p, spaceByte))
            ++p;
        if (p == m_end || *p != '=')
            return fail(p == m_end ? Kind::unexpectedEnd : Kind::malformed, p), false;
        ++p;
        while (p < m_end && is(*p, spaceByte))
            ++p;
        if (p == m_end || (*p != '"' && *p != '\''))
            return fail(p == m_end ? Kind::unexpectedEnd : Kind::malformed, p), false;
        // The usual value: plain ASCII up to the closing quote, taken in place.
        const char quote = *p;
        const char* value = p + 1;
        const char* q = plainValueEnd(value, m_end);
        if (q < m_end && *q == quote) {
            addAttribute(name, std::string_view(value, std::size_t(q - value)));
            p = q + 1;
            continue;
        }
        // The attribute is added before its value is known, because readQuotedValue fills it in by
        // index.
        addAttribute(name, {});
        m_position = p;
        if (!readQuotedValue(m_attributeCount - 1))
            return false;
        p = m_position;
    }

    // m_values may move as it grows, so the views are made only now that the last value is in.
    for (const Rewritten& r : m_rewritten)
        m_attributes[r.attribute].value = std::string_view(m_values.data() + r.offset, r.length);

    // Duplicate names: pairwise for the usual few attributes, sorted beyond that.
    const std::size_t count = m_attributeCount;
    if (count <= 16) {
        // At 16 names this makes at most 120 comparisons. The error points at the later of the
        // two.
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (sameName(m_attributes[i].name, m_attributes[j].name))
                    return fail(Kind::malformed, m_attributes[i].name.data()), false;
    } else {
        std::vector<std::string_view> names;
        names.reserve(count);
        for (const XmlAttribute& a : attributes())
            names.push_back(a.name);
        // Sorting brings equal names side by side. It works on a copy, so the attributes keep
        // their written order, and the views still point into the document, where the error is
        // placed.
        std::sort(names.begin(), names.end());
        if (const auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
            return fail(Kind::malformed, twice->data()), false;
    }
    return true;
}

// Copies the value into m_values while checking it, then keeps the copy only if it differs from
// what is written.
bool XmlScanner::readQuotedValue(std::size_t attributeIndex)
{
    // m_position is at the opening quote.
    const char quote = *m_position;
    const char* start = m_position + 1;
    const char* p = plainValueEnd(start, m_end);
    // References, line ends, tabs, the other quote or non-ASCII text: the value is rewritten
    // (unless only the other quote or valid multibyte characters stand in it).
    const std::size_t offset = m_values.size();
    // The plain run already passed goes in first, in case something after it forces a rewrite.
    m_values.append(start, std::size_t(p - start));
    bool rewritten = false;
    while (p < m_end && *p != quote) {
        const auto c = std::uint8_t(*p);
        // The quote that closes the value ends the loop, so a quote met here is the other kind and
        // is ordinary text.
        if (is(*p, plainValueByte) || c == '"' || c == '\'') {
            m_values += char(c);
            ++p;
        } else if (c == '&') {
            Kind kind;
            const char* after = readReference(p, m_end, &m_values, kind);
            if (!after)
                return fail(kind, p), false;
            p = after;
            rewritten = true;
        } else if (c == '\t' || c == '\n') {
            // Only a literal tab or line feed becomes a space; one written as "&#10;" takes the
            // branch above and stays a line feed.
            m_values += ' ';
            ++p;
            rewritten = true;
        } else if (c == '\r') {
            // A line end "\r\n" is one line end, so one space.
            m_values += ' ';
            p += (p + 1 < m_end && p[1] == '\n') ? 2 : 1;
            rewritten = true;
        } else if (c == '<') {
            // XML requires '<' to be written as a reference in a value.
            return fail(Kind::malformed, p), false;
        } else if (c >= 0x80) {
            const std::size_t length = multibyteLength(p, m_end);
            if (length == 0)
                return fail(Kind::invalidCharacter, p), false;
            m_values.append(p, length);
            p += length;
        } else {
            return fail(Kind::invalidCharacter, p), false;
        }
    }
    if (p == m_end)
        return fail(Kind::unexpectedEnd, p), false;
    if (rewritten) {
        // Position and length are kept instead of a view, since a later value may make m_values
        // reallocate. For "a&amp;b" the copy is "a&b" and the length 3.
        m_rewritten.push_back({attributeIndex, offset, m_values.size() - offset});
    } else {
        // Nothing was changed, as in "it's" between double quotes: the copy is dropped and the
        // value is viewed in place.
        m_values.resize(offset);
        m_attributes[attributeIndex].value = std::string_view(start, std::size_t(p - start));
    }
    // Past the closing quote, where readAttributes takes up the scan again.
    m_position = p + 1;
    return true;
}
