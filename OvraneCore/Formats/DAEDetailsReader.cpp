/*
 * Extracts a COLLADA file's details in two stages: one pass over the bytes records where the
 * wanted tags first open and how often the counted ones occur, then attribute and element lookups
 * start from those recorded positions. The stages share an array of openings, indexed by the
 * enumerators below, so scanning must come before any lookup. Values stay views into the caller's
 * bytes until they are decoded or converted, which spares copying a text that may be very large.
 */
#include "Formats/DAEDetailsReader.h"

#include "Formats/TextScan.h"
#include "Text/NumberText.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

namespace DAEDetailsReader {
namespace {

using namespace std::string_view_literals;

// The result counts from the start of text, not from `from`. A start past the end is refused
// first, because the unsigned subtraction below would wrap to a huge length.
std::size_t find(std::string_view text, std::string_view pattern, std::size_t from = 0)
{
    if (from > text.size())
        return std::string_view::npos;
    const void* hit = ::memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
    return hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

// The names looked up after a "<", each with the first position of its opening and, for
// the counted ones, the number of start tags ("<name " or "<name>").
struct Opening {
    std::string_view name;
    bool counted;
    std::size_t first = std::string_view::npos;       // "<name" (prefix match)
    // Kept apart from the prefix match because a prefix may belong to a longer name:
    // "<authoring_tool>" sets first for "author" but leaves firstClosed alone.
    std::size_t firstClosed = std::string_view::npos; // "<name>"
    std::int64_t count = 0;
};

// Indexes into the openings array built in read(); the order here and there must stay the same, or
// one tag's position is read as another's.
enum : std::size_t { collada, unit, upAxis, authoringTool, author, created, geometry, material, image, animation };

// One pass over the "<" of the text finds every opening at once, instead of one search per
// pattern. Occurrences of a pattern that begins with "<" and holds no other "<" never
// overlap, so counting at each "<" gives the non-overlapping count.
void scanOpenings(std::string_view text, std::array<Opening, 10>& openings)
{
    // Most "<" open tags of no interest: a table of the names' first letters skips them.
    bool startsAName[256] = {};
    // Several names may share a letter ("author", "animation"), so the table only rules tags out.
    // A closing tag is skipped here too, as no name starts with '/'.
    for (const Opening& opening : openings)
        startsAName[static_cast<unsigned char>(opening.name.front())] = true;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* p = begin;
    while ((p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)))) != nullptr) {
        ++p;
        // A "<" as the last byte has no name after it, and reading *p would go past the end.
        if (p == end)
            break;
        if (!startsAName[static_cast<unsigned char>(*p)])
            continue;
        const std::string_view rest(p, std::size_t(end - p));
        // The loop goes on after a match, since one tag can match two names: "<authoring_tool>"
        // also begins with "author".
        for (Opening& opening : openings) {
            if (!rest.starts_with(opening.name))
                continue;
            const std::size_t position = std::size_t(p - 1 - begin);
            if (opening.first == std::string_view::npos)
                opening.first = position;
            // The zero character stands in when the text ends right after the name; such a cut-off
            // tag sets first but is neither closed nor counted.
            const char next = rest.size() > opening.name.size() ? rest[opening.name.size()] : '\0';
            if (next == '>' && opening.firstClosed == std::string_view::npos)
                opening.firstClosed = position;
            // The following character keeps longer names out of the count: "<animation_clip" has
            // '_' there and does not count as an "animation".
            if (opening.counted && (next == '>' || next == ' '))
                ++opening.count;
        }
    }
}

// Looks in the first opening of the element alone, between its name and the next '>'. The view
// returned is raw: not trimmed, not decoded, and possibly empty for an attribute written as "".
std::optional<std::string_view> attributeValue(std::string_view text, std::string_view attribute, const Opening& element)
{
    if (element.first == std::string_view::npos)
        return std::nullopt;
    // Skips the "<" and the name: for "<unit" found at 100, the body starts at 100 + 1 + 4 = 105.
    const std::size_t bodyStart = element.first + 1 + element.name.size();
    const std::size_t close = text.find('>', bodyStart);
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view body = text.substr(bodyStart, close - bodyStart);
    std::string pattern(attribute);
    // The equals sign and quote are part of the pattern so that a value is not taken for an
    // attribute: in name="meter" meter="0.01", a search for meter finds the second and gives 0.01.
    pattern += "=\"";
    const std::size_t match = body.find(pattern);
    if (match == std::string_view::npos)
        return std::nullopt;
    const std::size_t valueStart = match + pattern.size();
    const std::size_t quote = body.find('"', valueStart);
    if (quote == std::string_view::npos)
        return std::nullopt;
    return body.substr(valueStart, quote - valueStart);
}

// Needs the bare "<name>" form, as the text is taken to start right after it, and reads up to the
// first matching closing tag.
std::optional<QString> elementText(std::string_view text, const Opening& element, const TextScan::Encoding& encoding)
{
    if (element.firstClosed == std::string_view::npos)
        return std::nullopt;
    // The 2 stands for "<" and ">": "<up_axis>" at 50 puts the text at 50 + 7 + 2 = 59.
    const std::size_t start = element.firstClosed + element.name.size() + 2;
    std::string closing = "</";
    closing += element.name;
    closing += '>';
    const std::size_t end = find(text, closing, start);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view value = TextScan::trimmed(text.substr(start, end - start), encoding);
    // An element holding nothing but blanks counts as absent, so callers need not tell the two
    // apart.
    if (value.empty())
        return std::nullopt;
    return TextScan::decode(value, encoding);
}

// A plain decimal floating-point number: sign, digits, optional fraction and exponent.
std::optional<double> decimalNumber(std::string_view value)
{
    std::string_view digits = value;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // Checks the first character after the sign, so words such as "inf" or "nan" are turned away
    // before conversion. The cast matters because isdigit is undefined for negative char values.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt;
    return NumberText::toDouble(value);
}

} // namespace

std::optional<DAEDetails> read(QByteArrayView content)
{
    if (content.size() > maxByteCount)
        return std::nullopt;
    const std::string_view text(content.data(), std::size_t(content.size()));
    std::array<Opening, 10> openings = {{
        {"COLLADA"sv, false},
        {"unit"sv, false},
        {"up_axis"sv, false},
        {"authoring_tool"sv, false},
        {"author"sv, false},
        {"created"sv, false},
        {"geometry"sv, true},
        {"material"sv, true},
        {"image"sv, true},
        {"animation"sv, true},
    }};
    scanOpenings(text, openings);
    // The prefix position is tested, not the closed one, because the root tag normally carries
    // attributes such as version.
    if (openings[collada].first == std::string_view::npos)
        return std::nullopt;
    const TextScan::Encoding encoding(text);

    DAEDetails details;
    const auto decoded = [&encoding](std::optional<std::string_view> value) -> std::optional<QString> {
        if (!value)
            return std::nullopt;
        return TextScan::decode(*value, encoding);
    };
    details.version = decoded(attributeValue(text, "version", openings[collada]));
    details.unitName = decoded(attributeValue(text, "name", openings[unit]));
    // A meter value that is not a number leaves unitMeters empty without affecting the unit's
    // name.
    if (const auto meter = attributeValue(text, "meter", openings[unit]))
        details.unitMeters = decimalNumber(*meter);
    details.upAxis = elementText(text, openings[upAxis], encoding);
    details.authoringTool = elementText(text, openings[authoringTool], encoding);
    details.author = elementText(text, openings[author], encoding);
    details.created = elementText(text, openings[created], encoding);
    details.geometryCount = openings[geometry].count;
    details.materialCount = openings[material].count;
    details.imageCount = openings[image].count;
    details.animationCount = openings[animation].count;
    return details;
}

} // namespace DAEDetailsReader
