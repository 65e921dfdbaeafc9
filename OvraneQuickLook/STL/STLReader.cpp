/*
 * Decodes both kinds of STL into a mesh whose vertices are not shared: triangle t uses vertices
 * 3t, 3t + 1 and 3t + 2. The binary test compares the file's length with its stored count, and an
 * empty result means "not binary", which leaves the caller free to try the text reader. The text
 * reader keeps only vertex lines and groups them by three in file order, ignoring the facet and
 * loop lines around them. Sizes beyond the limit throw instead.
 */
#include "STL/STLReader.h"

#include "Import/ModelImportError.h"

#include <charconv>
#include <string_view>

namespace OvraneQuickLook::STLReader {

namespace {

// The whole token must be a number that fits a float, so "1.5mm" and "1e99" are refused.
// from_chars takes no leading plus, so one is removed first: "+1.5" is read, "+-1" is not. It
// ignores the locale, and it does accept "nan" and "inf".
std::optional<float> parseToken(std::string_view token)
{
    if (token.size() > 1 && token.front() == '+' && token[1] != '-' && token[1] != '+')
        token.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    return value;
}

bool isBlank(uint8_t c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::optional<uint32_t> binaryTriangleCount(std::span<const uint8_t> data, int64_t maxTriangles)
{
    if (data.size() < 84)
        return std::nullopt;
    const uint32_t count = static_cast<uint32_t>(data[80]) | (static_cast<uint32_t>(data[81]) << 8)
        | (static_cast<uint32_t>(data[82]) << 16) | (static_cast<uint32_t>(data[83]) << 24);
    // The match must be exact: two triangles need 184 bytes, and one byte more makes the file not
    // binary. The product is taken in 64 bits because a large count would overflow 32. A count of
    // zero in 84 bytes is a valid binary file, distinct from no result.
    if (static_cast<uint64_t>(data.size()) != 84 + 50 * static_cast<uint64_t>(count))
        return std::nullopt;
    // Checked only once the length agrees, so a text file whose bytes here happen to form a huge
    // number is not refused as too large.
    if (static_cast<int64_t>(count) > maxTriangles)
        throw ModelImportError::tooLarge();
    return count;
}

std::optional<MeshData> readBinarySTL(std::span<const uint8_t> data, int64_t maxTriangles)
{
    const std::optional<uint32_t> count = binaryTriangleCount(data, maxTriangles);
    if (!count)
        return std::nullopt;
    MeshData mesh;
    mesh.format = QStringLiteral("STL");
    // Reserved, not resized: the arrays are written once, with no zeroing pass before.
    mesh.vertices.reserve(static_cast<size_t>(*count) * 3);
    mesh.triangles.reserve(*count);
    for (uint32_t i = 0; i < *count; ++i) {
        Vertex corners[3];
        binaryCorners(data, i, corners);
        mesh.vertices.insert(mesh.vertices.end(), corners, corners + 3);
        const int64_t base = int64_t(i) * 3;
        mesh.triangles.push_back({base, base + 1, base + 2});
    }
    return mesh;
}

bool isValidUtf8(std::span<const uint8_t> data)
{
    size_t i = 0;
    const size_t n = data.size();
    while (i < n) {
        const uint8_t c = data[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the data fails here, before its missing bytes could be
        // read.
        if (n - i < size_t(length))
            return false;
        for (int k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        // Indexed by sequence length: the smallest code that needs that many bytes. C0 80 decodes
        // to 0, below 0x80, and is refused as overlong; C3 A9 gives 0xE9 and passes.
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += size_t(length);
    }
    return true;
}

MeshData readASCIISTL(std::span<const uint8_t> data, int64_t maxTriangles, const CancellationFlag& cancellation)
{
    // Allows 250 bytes for every four triangles, so a limit of 1000 accepts up to 62,500 bytes.
    if (static_cast<int64_t>(data.size()) > maxTriangles * 250 / 4)
        throw ModelImportError::tooLarge();
    // Text is UTF-8 (plain ASCII is UTF-8 too); any other bytes make the file unreadable,
    // such as those of a binary file cut short.
    if (!isValidUtf8(data))
        throw ModelImportError::invalidFile(QStringLiteral("STL illisible"));
    const int64_t maxVertices = 3 * maxTriangles;

    MeshData mesh;
    mesh.format = QStringLiteral("STL");
    const uint8_t* p = data.data();
    const size_t n = data.size();
    size_t i = 0;
    size_t lines = 0;
    while (i < n) {
        // One line: up to the next line break (LF, VT, FF, CR, NEL, LS, PS).
        const size_t start = i;
        size_t end = i;
        // Stays at the end of the data when no break is found, so a last line without one is still
        // read. CR followed by LF counts as two breaks, which only adds an empty line.
        size_t next = n;
        for (; end < n; ++end) {
            const uint8_t c = p[end];
            if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
                next = end + 1;
                break;
            }
            if (c == 0xC2 && end + 1 < n && p[end + 1] == 0x85) {
                next = end + 2;
                break;
            }
            if (c == 0xE2 && end + 2 < n && p[end + 1] == 0x80 && (p[end + 2] == 0xA8 || p[end + 2] == 0xA9)) {
                next = end + 3;
                break;
            }
        }
        i = next;
        if (++lines % 65536 == 0 && isCancelled(cancellation))
            throw ModelImportError::cancelled();

        std::string_view tokens[4];
        int count = 0;
        size_t k = start;
        // Counting goes on to a fifth token without storing it, so that "vertex 1 2 3 4" is told
        // apart from a proper vertex line and skipped.
        while (k < end && count <= 4) {
            while (k < end && isBlank(p[k]))
                ++k;
            if (k == end)
                break;
            const size_t tokenStart = k;
            while (k < end && !isBlank(p[k]))
                ++k;
            if (count < 4)
                tokens[count] = std::string_view(reinterpret_cast<const char*>(p + tokenStart), k - tokenStart);
            ++count;
        }
        if (count != 4 || tokens[0] != "vertex")
            continue;
        const auto x = parseToken(tokens[1]);
        const auto y = parseToken(tokens[2]);
        const auto z = parseToken(tokens[3]);
        if (!x || !y || !z)
            continue;
        mesh.vertices.push_back({*x, *y, *z});
        // Tested as vertices arrive, so the array cannot grow far past the limit.
        if (static_cast<int64_t>(mesh.vertices.size()) > maxVertices)
            throw ModelImportError::tooLarge();
    }
    if (mesh.vertices.size() < 3)
        throw ModelImportError::missingGeometry();
    // One or two vertices left over are dropped: eight give two triangles and keep six.
    const size_t triangles = mesh.vertices.size() / 3;
    mesh.vertices.resize(triangles * 3);
    mesh.triangles.resize(triangles);
    for (size_t t = 0; t < triangles; ++t)
        mesh.triangles[t] = {int64_t(t) * 3, int64_t(t) * 3 + 1, int64_t(t) * 3 + 2};
    return mesh;
}

} // namespace OvraneQuickLook::STLReader
