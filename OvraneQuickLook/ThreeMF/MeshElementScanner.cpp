/*
 * Reads plain vertex and triangle elements straight from a model's bytes, without an XML reader.
 * nextListStart finds where the XML reader should pause, and scan then passes each element that
 * readElement accepts to the delegate until one is refused or the delegate stops. A refusal loses
 * nothing, because the returned offset lies before the refused element and the XML reader can take
 * over there.
 */
#include "ThreeMF/MeshElementScanner.h"

#include "ThreeMF/ThreeMFXMLDelegate.h"

#include <array>

namespace OvraneQuickLook::MeshElementScanner {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// One element `<name a="..." .../>`, ASCII only, at most eight attributes, each written
// name="value" or name='value' with no '<' or '&' in the value. Fills `wanted` with the values
// of the three attributes asked for (empty when absent) and answers the offset after "/>", or
// nothing (0) when the element is not written this way.
size_t readElement(std::string_view d, size_t p, std::string_view name, const std::array<std::string_view, 3>& keys,
                   std::array<std::string_view, 3>& wanted)
{
    const size_t n = d.size();
    // The shortest element is '<', the name and "/>", so "vertex" needs 9 bytes. p must not exceed
    // n, or the unsigned difference would wrap.
    if (n - p < name.size() + 3 || d[p] != '<' || d.compare(p + 1, name.size(), name) != 0)
        return 0;
    p += 1 + name.size();
    wanted = {};
    std::array<std::string_view, 8> seen;
    size_t count = 0;
    while (true) {
        const size_t blankStart = p;
        while (p < n && isBlank(d[p]))
            ++p;
        if (p + 1 < n && d[p] == '/' && d[p + 1] == '>')
            return p + 2;
        // If no blank was skipped, the name ran on, as in "<vertexes", or two attributes touch. A
        // ninth attribute is refused too, since it would not fit in seen.
        if (p == blankStart || p >= n || !isNameStart(d[p]) || count == seen.size())
            return 0;
        const size_t nameStart = p;
        while (p < n && isNameChar(d[p]))
            ++p;
        const std::string_view attribute = d.substr(nameStart, p - nameStart);
        if (p + 1 >= n || d[p] != '=' || (d[p + 1] != '"' && d[p + 1] != '\''))
            return 0;
        const char quote = d[p + 1];
        const size_t valueStart = p + 2;
        const size_t valueEnd = d.find(quote, valueStart);
        if (valueEnd == std::string_view::npos)
            return 0;
        const std::string_view value = d.substr(valueStart, valueEnd - valueStart);
        // Entities need decoding and bytes from 0x80 up need UTF-8 handling, so such values are
        // left to the XML reader.
        for (const char c : value)
            if (c == '<' || c == '&' || static_cast<unsigned char>(c) >= 0x80)
                return 0;
        for (size_t k = 0; k < count; ++k)
            if (seen[k] == attribute) // a repeated attribute is an error the reader reports
                return 0;
        seen[count++] = attribute;
        for (size_t k = 0; k < keys.size(); ++k)
            if (attribute == keys[k])
                wanted[k] = value;
        p = valueEnd + 1;
    }
}

} // namespace

size_t nextListStart(std::string_view document, size_t from)
{
    while (from < document.size()) {
        const size_t open = document.find('<', from);
        if (open == std::string_view::npos)
            break;
        for (const std::string_view name : {std::string_view("vertices"), std::string_view("triangles")}) {
            // The character after the name must end it, so "<verticesX" is passed over. Comments
            // are not recognised, so a match may not be a real tag; parseModel scans only when the
            // XML reader has just opened a list.
            const size_t after = open + 1 + name.size();
            if (after < document.size() && document.compare(open + 1, name.size(), name) == 0
                && (isBlank(document[after]) || document[after] == '>' || document[after] == '/')) {
                const size_t close = document.find('>', after);
                return close == std::string_view::npos ? document.size() : close + 1;
            }
        }
        from = open + 1;
    }
    return document.size();
}

Result scan(std::string_view document, size_t offset, List list, ThreeMFXMLDelegate& delegate)
{
    const bool vertices = list == List::vertices;
    // Compared case-sensitively here, although the delegate ignores case: "<Vertex" simply goes
    // through the XML reader.
    const std::string_view name = vertices ? "vertex" : "triangle";
    const std::array<std::string_view, 3> keys = vertices ? std::array<std::string_view, 3>{"x", "y", "z"}
                                                          : std::array<std::string_view, 3>{"v1", "v2", "v3"};
    std::array<std::string_view, 3> values;
    size_t p = offset;
    while (true) {
        size_t q = p;
        while (q < document.size() && isBlank(document[q]))
            ++q;
        const size_t end = readElement(document, q, name, keys, values);
        // Returns p, not q, so the blanks before the refused element also reach the XML reader.
        if (end == 0)
            return {p, false};
        // An absent attribute reads as an empty text, which is no number: as the reader's road.
        const bool proceed = vertices
            ? delegate.addVertex(parseFloat(values[0]), parseFloat(values[1]), parseFloat(values[2]))
            : delegate.addTriangle(parseInteger(values[0]), parseInteger(values[1]), parseInteger(values[2]));
        // Moved on before the stop test, so the offset lies after an element the delegate has
        // already been given.
        p = end;
        if (!proceed)
            return {p, true};
    }
}

} // namespace OvraneQuickLook::MeshElementScanner
