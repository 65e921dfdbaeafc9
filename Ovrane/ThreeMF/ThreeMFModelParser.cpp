#include "ThreeMF/ThreeMFModelParser.h"

#include "Resources/AppResources.h"
#include "Text/NumberText.h"

#include "Concurrency/ParallelFor.h"
#include "Xml/XmlScanner.h"


#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <emmintrin.h>

namespace {

// A short decimal ("-12.3456"): at most seven significant digits and ten decimals, so the
// digits and the power of ten are exact floats and one division rounds correctly. Nothing
// for any other form.
inline std::optional<float> shortDecimal(std::string_view text)
{
    static constexpr float powersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    const bool negative = i == 1;
    std::uint32_t digits = 0;
    int digitCount = 0, decimals = 0;
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            any = true;
            if (digits != 0 || c != '0')
                ++digitCount;
            digits = digits * 10 + std::uint32_t(c - '0');
            decimals += point;
            if (digitCount > 7 || decimals > 10)
                return std::nullopt;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!any)
        return std::nullopt;
    const float value = float(digits) / powersOfTen[decimals];
    return negative ? -value : value;
}

// A coordinate: short decimals directly, other plain numerals through from_chars (the same
// reading NumberText makes of them); signs, infinities, NaN and out-of-range values take
// NumberText's road.
inline std::optional<float> toFloat(std::string_view text)
{
    if (const auto value = shortDecimal(text))
        return value;
    const std::size_t digit = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() > digit && ((text[digit] >= '0' && text[digit] <= '9') || text[digit] == '.')) {
        float value;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size())
            return value;
    }
    return NumberText::toFloat(text);
}

template <class Int>
std::optional<Int> toInteger(std::string_view text)
{
    return NumberText::toInteger<Int>(text);
}

// A vertex index: the common short decimal read inline, anything else as any integer.
inline std::optional<std::uint32_t> toIndex(std::string_view text)
{
    if (!text.empty() && text.size() <= 9) {
        std::uint32_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return toInteger<std::uint32_t>(text);
            value = value * 10 + std::uint32_t(c - '0');
        }
        return value;
    }
    return toInteger<std::uint32_t>(text);
}

// Where the content of a mesh starting at begin ends, and how it may be read in pieces.
struct MeshLayout {
    std::size_t end = 0; // where its "</mesh" end tag begins
    // Set when the content holds one list of vertices and then one of triangles, each opened
    // and closed once: where each list's content begins (its first tag after the list's start
    // tag) and where the list's end tag begins.
    bool hasLists = false;
    std::size_t verticesContent = 0, verticesEnd = 0, trianglesContent = 0, trianglesEnd = 0;
    // Where the lists may be cut: at a vertex or triangle start tag, about every pieceBytes.
    std::vector<std::size_t> cuts;
};

// Whether the tag beginning at p (at its '<', followed by a slash when closing) has that name.
template <std::size_t N>
bool isTag(const char* p, const char* end, bool closing, const char (&name)[N])
{
    const std::size_t length = N - 1, skip = closing ? 2 : 1;
    if (std::size_t(end - p) < skip + length + 1 || (closing && p[1] != '/'))
        return false;
    if (std::memcmp(p + skip, name, length) != 0)
        return false;
    const char after = p[skip + length];
    return after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '/' || after == '>';
}

// What a '<' in a mesh's content means to its layout.
enum class TagKind : std::uint8_t {
    other,
    meshEnd,
    stop, // a comment, CDATA section or instruction (which could hide an end tag), another mesh, or the document's end
    verticesStart,
    verticesEnd,
    trianglesStart,
    trianglesEnd,
    vertex,
    triangle,
};

TagKind kindOfTag(const char* p, const char* end)
{
    if (end - p < 6)
        return TagKind::stop;
    const std::string_view tag(p + 1, 5);
    if (tag == "/mesh")
        return TagKind::meshEnd;
    if (tag[0] == '!' || tag[0] == '?' || tag.substr(0, 4) == "mesh")
        return TagKind::stop;
    // Only names that start with v or t (or end tags) can matter to the lists.
    if (tag[0] != 'v' && tag[0] != 't' && tag[0] != '/')
        return TagKind::other;
    const bool closing = tag[0] == '/';
    if (isTag(p, end, closing, "vertices"))
        return closing ? TagKind::verticesEnd : TagKind::verticesStart;
    if (isTag(p, end, closing, "triangles"))
        return closing ? TagKind::trianglesEnd : TagKind::trianglesStart;
    if (!closing && isTag(p, end, false, "vertex"))
        return TagKind::vertex;
    if (!closing && isTag(p, end, false, "triangle"))
        return TagKind::triangle;
    return TagKind::other;
}

// Calls visit(offset) for every '<' from offset from up to (not including) offset to, until it
// returns false.
template <class Visit>
void forEachTagStart(std::string_view document, std::size_t from, std::size_t to, Visit&& visit)
{
    const char* const start = document.data();
    const char* const end = start + to;
    const __m128i less = _mm_set1_epi8('<');
    for (const char* p = start + from;; ++p) {
        while (end - p >= 16) {
            const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), less));
            if (mask) {
                p += __builtin_ctz(unsigned(mask));
                break;
            }
            p += 16;
        }
        while (p < end && *p != '<')
            ++p;
        if (p >= end || !visit(std::size_t(p - start)))
            return;
    }
}

// The tags of a document that matter to its meshes' layouts, found on several threads: every
// one but vertex and triangle tags, of which only the first of each part is kept (they only
// say where a list may be cut).
struct TagEvent {
    std::size_t offset;
    TagKind kind;
};
std::vector<TagEvent> layoutTags(std::string_view document, std::size_t partBytes)
{
    const std::size_t partCount = (document.size() + partBytes - 1) / partBytes;
    std::vector<std::vector<TagEvent>> parts(partCount);
    ParallelFor::run(partCount, [&](std::size_t part, std::size_t) {
        bool vertexSeen = false, triangleSeen = false;
        const std::size_t from = part * partBytes;
        forEachTagStart(document, from, std::min(document.size(), from + partBytes), [&](std::size_t at) {
            const TagKind kind = kindOfTag(document.data() + at, document.data() + document.size());
            bool& seen = kind == TagKind::vertex ? vertexSeen : triangleSeen;
            if (kind == TagKind::other || ((kind == TagKind::vertex || kind == TagKind::triangle) && std::exchange(seen, true)))
                return true;
            parts[part].push_back({at, kind});
            return true;
        });
    });
    std::vector<TagEvent> events;
    for (const auto& part : parts)
        events.insert(events.end(), part.begin(), part.end());
    return events;
}

// Reads the layout of a mesh from its tags in order.
class MeshLayoutReading {
public:
    MeshLayoutReading(std::string_view document, std::size_t begin, std::size_t pieceBytes)
        : m_document(document), m_nextCut(pieceBytes == 0 ? SIZE_MAX : begin + pieceBytes), m_pieceBytes(pieceBytes)
    {
    }

    // Takes the tag at offset; false once the layout is known (or there is none).
    bool take(std::size_t at, TagKind kind)
    {
        switch (kind) {
        case TagKind::other:
            return true;
        case TagKind::meshEnd:
            m_layout.end = at;
            m_layout.hasLists = m_state == after;
            if (!m_layout.hasLists)
                m_layout.cuts.clear();
            m_done = true;
            return false;
        case TagKind::stop:
            return false;
        case TagKind::verticesStart:
        case TagKind::trianglesStart: {
            const bool vertices = kind == TagKind::verticesStart;
            if (m_state != (vertices ? before : between)) {
                m_state = broken;
                return true;
            }
            m_state = vertices ? inVertices : inTriangles;
            // The list's content begins at its first tag.
            const std::size_t next = m_document.find('<', at + 1);
            (vertices ? m_layout.verticesContent : m_layout.trianglesContent) = std::min(next, m_document.size());
            return true;
        }
        case TagKind::verticesEnd:
        case TagKind::trianglesEnd: {
            const bool vertices = kind == TagKind::verticesEnd;
            if (m_state != (vertices ? inVertices : inTriangles)) {
                m_state = broken;
                return true;
            }
            (vertices ? m_layout.verticesEnd : m_layout.trianglesEnd) = at;
            m_state = vertices ? between : after;
            return true;
        }
        case TagKind::vertex:
        case TagKind::triangle:
            if (at >= m_nextCut && m_state == (kind == TagKind::vertex ? inVertices : inTriangles)) {
                m_layout.cuts.push_back(at);
                m_nextCut = at + m_pieceBytes;
            }
            return true;
        }
        return true;
    }

    std::optional<MeshLayout> layout() && { return m_done ? std::optional(std::move(m_layout)) : std::nullopt; }

private:
    std::string_view m_document;
    // The lists in order: before them, in the vertices, between, in the triangles, after.
    enum { before, inVertices, between, inTriangles, after, broken } m_state = before;
    std::size_t m_nextCut;
    std::size_t m_pieceBytes;
    MeshLayout m_layout;
    bool m_done = false;
};

// Found without reading the elements in between: nothing when a comment, CDATA section or
// instruction or another mesh comes first. Every '<' in a mesh's content starts markup (text
// and attribute values cannot hold one), so looking at each is enough; the tags may have been
// gathered beforehand (layoutTags). Cuts are looked for only with a pieceBytes above 0.
std::optional<MeshLayout> meshLayout(std::string_view document, std::size_t begin, std::size_t pieceBytes,
                                     const std::vector<TagEvent>* tags)
{
    MeshLayoutReading reading(document, begin, pieceBytes);
    if (tags) {
        auto tag = std::lower_bound(tags->begin(), tags->end(), begin,
                                    [](const TagEvent& event, std::size_t offset) { return event.offset < offset; });
        while (tag != tags->end() && reading.take(tag->offset, tag->kind))
            ++tag;
    } else {
        forEachTagStart(document, begin, document.size(), [&](std::size_t at) {
            return reading.take(at, kindOfTag(document.data() + at, document.data() + document.size()));
        });
    }
    return std::move(reading).layout();
}

// Element and attribute names are short: length and first byte decide most comparisons
// without a call.
template <std::size_t N>
inline bool named(std::string_view name, const char (&literal)[N])
{
    static_assert(N >= 2);
    if (name.size() != N - 1 || name[0] != literal[0])
        return false;
    for (std::size_t i = 1; i < N - 1; ++i)
        if (name[i] != literal[i])
            return false;
    return true;
}

QString utf8Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A small open-addressing table from colour keys to group numbers: triangles are grouped by
// colour without a node allocation per lookup.
class ColorGroups {
public:
    std::uint32_t groupOf(std::uint64_t key)
    {
        if (key == m_lastKey)
            return m_lastGroup;
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        std::size_t slot = hash(key) & (m_slots.size() - 1);
        while (m_slots[slot].key != empty && m_slots[slot].key != key)
            slot = (slot + 1) & (m_slots.size() - 1);
        if (m_slots[slot].key == empty) {
            m_slots[slot] = {key, std::uint32_t(m_keys.size())};
            m_keys.push_back(key);
            ++m_count;
        }
        m_lastKey = key;
        m_lastGroup = m_slots[slot].group;
        return m_lastGroup;
    }
    // The keys in order of first appearance.
    const std::vector<std::uint64_t>& keys() const { return m_keys; }

private:
    static constexpr std::uint64_t empty = ~std::uint64_t(0);
    struct Slot {
        std::uint64_t key = empty;
        std::uint32_t group = 0;
    };
    static std::size_t hash(std::uint64_t key) { return std::size_t((key * 0x9E3779B97F4A7C15ull) >> 17); }
    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
        for (const Slot& s : old) {
            if (s.key == empty)
                continue;
            std::size_t slot = hash(s.key) & (m_slots.size() - 1);
            while (m_slots[slot].key != empty)
                slot = (slot + 1) & (m_slots.size() - 1);
            m_slots[slot] = s;
        }
    }

    std::vector<Slot> m_slots;
    std::vector<std::uint64_t> m_keys;
    std::size_t m_count = 0;
    std::uint64_t m_lastKey = empty;
    std::uint32_t m_lastGroup = 0;
};

ThreeMFColor colorOfKey(std::uint64_t key)
{
    return {double((key >> 24) & 255) / 255, double((key >> 16) & 255) / 255, double((key >> 8) & 255) / 255,
            double(key & 255) / 255};
}

} // namespace

// Every element in document order: the exact reading, and the only one for parts laid out in
// any other way than the parallel road expects.
class ThreeMFModelParser::OnePassRoad {
public:
    static Result<std::unique_ptr<ThreeMFModelParser>, ThreeMFDecoderError>
    parse(std::string_view document, std::shared_ptr<ThreeMFGeometryBudget> budget, const CancellationToken& cancellation)
    {
        auto parser = std::make_unique<ThreeMFModelParser>(std::move(budget));
        ElementScan scan;
        XmlScanner xml(document);
        bool aborted = false;
        std::uint32_t tokens = 0;
        for (bool done = false; !done && !aborted;) {
            if ((++tokens & 0x3FFF) == 0 && cancellation.isCancelled())
                return fail(ThreeMFDecoderError::cancelled());
            switch (xml.next()) {
            case XmlScanner::Token::startElement: {
                // The hot elements first: a part is mostly vertices and triangles.
                const std::string_view name = xml.name();
                if (named(name, "vertex"))
                    aborted = !parser->readVertex(xml.attributes(), scan.object);
                else if (named(name, "triangle"))
                    aborted = !parser->readTriangle(xml.attributes(), scan.object);
                else
                    aborted = !parser->readElement(name, xml.attributes(), scan);
                break;
            }
            case XmlScanner::Token::endElement:
                parser->endElement(xml.name(), scan);
                break;
            case XmlScanner::Token::endOfDocument:
            case XmlScanner::Token::invalid:
                done = true;
                break;
            }
        }
        if (aborted || parser->m_budget->isExhausted())
            return fail(ThreeMFDecoderError::make(ThreeMFDecoderError::Kind::modelTooLarge));
        if (xml.error())
            return fail(ThreeMFDecoderError::parsingFailed(xml.error()->description()));
        return parser;
    }
};

// One pass over everything but the contents of the meshes: each is cut out as it starts, and
// the object it belongs to is finished once every mesh has been read on the idle threads. This
// holds for parts laid out as the format requires (materials before the objects that use them,
// meshes holding vertices and triangles only); anything else answers nothing, and the caller
// reads the part again in one pass.
class ThreeMFModelParser::ParallelRoad {
public:
    static std::optional<Result<std::unique_ptr<ThreeMFModelParser>, ThreeMFDecoderError>>
    parse(std::string_view document, const std::shared_ptr<ThreeMFGeometryBudget>& budget,
          const CancellationToken& cancellation, std::size_t pieceBytes)
    {
        ParallelRoad road(budget, pieceBytes);
        switch (road.scanOutsideMeshes(document, cancellation)) {
        case Scan::cancelled:
            return fail(ThreeMFDecoderError::cancelled());
        case Scan::notLaidOut:
            return std::nullopt;
        case Scan::done:
            break;
        }

        // Every piece of every mesh read on the idle threads, then each mesh put together.
        std::vector<Piece> pieces;
        for (std::size_t i = 0; i < road.m_spans.size(); ++i)
            road.cutIntoPieces(i, pieces);
        std::vector<SpanMesh> pieceMeshes(pieces.size());
        ParallelFor::runOnIdlePoolThreads(pieces.size(), [&](std::size_t i) {
            pieceMeshes[i] = readSpan(pieces[i].text, pieces[i].maxDepth, *budget, cancellation);
        });
        if (cancellation.isCancelled())
            return fail(ThreeMFDecoderError::cancelled());
        std::vector<SpanMesh> meshes(road.m_spans.size());
        for (std::size_t first = 0, last = 0; first < pieces.size(); first = last) {
            while (last < pieces.size() && pieces[last].span == pieces[first].span)
                ++last;
            meshes[pieces[first].span] = joined(std::span(pieceMeshes).subspan(first, last - first));
        }
        pieceMeshes = {};
        for (const SpanMesh& mesh : meshes)
            if (!mesh.usable)
                return std::nullopt;
        if (budget->isExhausted())
            return std::nullopt;

        ThreeMFModelParser& parser = *road.m_parser;
        for (PendingObject& pending : road.m_pending) {
            if (pending.span) {
                SpanMesh& mesh = meshes[*pending.span];
                std::vector<std::int32_t> pids;
                pids.reserve(mesh.pids.size());
                for (const std::string& pid : mesh.pids)
                    pids.push_back(parser.internPID(pid));
                for (RawTriangle& triangle : mesh.triangles)
                    if (triangle.pid >= 0)
                        triangle.pid = pids[std::size_t(triangle.pid)];
                pending.object.vertices = std::move(mesh.vertices);
                pending.object.triangles = std::move(mesh.triangles);
            }
            parser.finishObject(std::move(pending.object));
        }
        return Result<std::unique_ptr<ThreeMFModelParser>, ThreeMFDecoderError>(std::move(road.m_parser));
    }

private:
    // The content of one mesh element, read apart from the rest of its part.
    struct MeshSpan {
        std::size_t begin = 0;
        int maxDepth = 0;
        MeshLayout layout;
        // The mesh's content without its two lists' contents, when it is read in pieces.
        std::string outline;
    };
    // A piece of one mesh's content read on its own: the whole content, or its outline and
    // then the parts of its lists (each ending where the next begins) in the document's order.
    struct Piece {
        std::size_t span;
        std::string_view text;
        int maxDepth;
    };
    struct SpanMesh {
        std::vector<std::array<float, 3>> vertices;
        std::vector<RawTriangle> triangles; // pid: an index into pids
        std::vector<std::string> pids;
        bool usable = false; // read whole, within the budget, holding nothing but geometry
    };
    // An object whose end was reached while its mesh waits to be read.
    struct PendingObject {
        ObjectInProgress object;
        std::optional<std::size_t> span;
    };

    ParallelRoad(std::shared_ptr<ThreeMFGeometryBudget> budget, std::size_t pieceBytes)
        : m_parser(std::make_unique<ThreeMFModelParser>(std::move(budget))), m_pieceBytes(std::max<std::size_t>(pieceBytes, 1))
    {
    }

    enum class Scan { done, cancelled, notLaidOut };

    // Reads every element outside the meshes' contents and cuts the meshes out.
    Scan scanOutsideMeshes(std::string_view document, const CancellationToken& cancellation)
    {
        XmlScanner xml(document);
        m_scanned = xml.document();
        // A large part has the tags that lay out its meshes gathered on several threads first.
        std::optional<std::vector<TagEvent>> tags;
        if (m_scanned.size() >= 4 * m_pieceBytes)
            tags = layoutTags(m_scanned, m_pieceBytes);
        ElementScan scan;
        bool inObject = false;
        std::optional<std::size_t> objectSpan;
        std::uint32_t tokens = 0;
        for (;;) {
            if ((++tokens & 0x3FFF) == 0 && cancellation.isCancelled())
                return Scan::cancelled;
            switch (xml.next()) {
            case XmlScanner::Token::startElement: {
                const std::string_view name = xml.name();
                if (named(name, "mesh") && inObject && !objectSpan && !xml.isEmptyElement()) {
                    const std::size_t begin = xml.offset();
                    auto layout = meshLayout(m_scanned, begin, m_pieceBytes, tags ? &*tags : nullptr);
                    if (!layout)
                        return Scan::notLaidOut;
                    const std::size_t end = layout->end;
                    objectSpan = m_spans.size();
                    m_spans.push_back({begin, XmlScanner::defaultMaxDepth - xml.depth(), std::move(*layout), {}});
                    xml.skipTo(end);
                    break;
                }
                if (named(name, "mesh") || named(name, "vertex") || named(name, "triangle")
                    || (named(name, "object") && inObject)
                    || ((named(name, "basematerials") || named(name, "base")) && !m_spans.empty()))
                    return Scan::notLaidOut;
                if (named(name, "object"))
                    inObject = true;
                if (!m_parser->readElement(name, xml.attributes(), scan))
                    return Scan::notLaidOut;
                break;
            }
            case XmlScanner::Token::endElement:
                if (named(xml.name(), "object")) {
                    m_pending.push_back({std::exchange(scan.object, {}), objectSpan});
                    inObject = false;
                    objectSpan.reset();
                } else {
                    m_parser->endElement(xml.name(), scan);
                }
                break;
            case XmlScanner::Token::endOfDocument:
                return Scan::done;
            case XmlScanner::Token::invalid:
                return Scan::notLaidOut;
            }
        }
    }

    // The pieces of mesh number i: its whole content, or (for a large mesh whose lists can be
    // cut) its outline and its lists' parts. Elements in the outline are read at the mesh's
    // depth, those in the lists one deeper.
    void cutIntoPieces(std::size_t i, std::vector<Piece>& pieces)
    {
        MeshSpan& span = m_spans[i];
        const MeshLayout& layout = span.layout;
        const auto text = [&](std::size_t from, std::size_t to) { return m_scanned.substr(from, to - from); };
        if (layout.cuts.empty() || span.maxDepth < 2) {
            pieces.push_back({i, text(span.begin, layout.end), span.maxDepth});
            return;
        }
        span.outline.append(text(span.begin, layout.verticesContent));
        span.outline.append(text(layout.verticesEnd, layout.trianglesContent));
        span.outline.append(text(layout.trianglesEnd, layout.end));
        pieces.push_back({i, span.outline, span.maxDepth});
        auto cut = layout.cuts.begin();
        for (const auto& [from, to] : {std::pair{layout.verticesContent, layout.verticesEnd},
                                       std::pair{layout.trianglesContent, layout.trianglesEnd}}) {
            std::size_t at = from;
            for (; cut != layout.cuts.end() && *cut < to; ++cut) {
                pieces.push_back({i, text(at, *cut), span.maxDepth - 1});
                at = *cut;
            }
            pieces.push_back({i, text(at, to), span.maxDepth - 1});
        }
    }

    // One mesh from its pieces in order: the lists' parts laid end to end, their property
    // group names numbered by first use. The outline must hold no vertex or triangle: they
    // would belong before or between the lists' elements.
    static SpanMesh joined(std::span<SpanMesh> parts)
    {
        if (parts.size() == 1)
            return std::move(parts[0]);
        SpanMesh mesh;
        std::size_t vertexCount = 0, triangleCount = 0;
        for (const SpanMesh& part : parts) {
            if (!part.usable)
                return {};
            vertexCount += part.vertices.size();
            triangleCount += part.triangles.size();
        }
        if (!parts[0].vertices.empty() || !parts[0].triangles.empty())
            return {};
        mesh.vertices.reserve(vertexCount);
        mesh.triangles.reserve(triangleCount);
        std::vector<std::int32_t> pids;
        for (SpanMesh& part : parts.subspan(1)) {
            mesh.vertices.insert(mesh.vertices.end(), part.vertices.begin(), part.vertices.end());
            pids.clear();
            for (const std::string& pid : part.pids) {
                const auto known = std::find(mesh.pids.begin(), mesh.pids.end(), pid);
                pids.push_back(std::int32_t(known - mesh.pids.begin()));
                if (known == mesh.pids.end())
                    mesh.pids.push_back(pid);
            }
            for (RawTriangle triangle : part.triangles) {
                if (triangle.pid >= 0)
                    triangle.pid = pids[std::size_t(triangle.pid)];
                mesh.triangles.push_back(triangle);
            }
            part = {};
        }
        mesh.usable = true;
        return mesh;
    }

    static SpanMesh readSpan(std::string_view content, int maxDepth, ThreeMFGeometryBudget& budget,
                             const CancellationToken& cancellation)
    {
        SpanMesh mesh;
        XmlScanner xml(content, XmlScanner::Fragment::content, std::max(1, maxDepth));
        std::int32_t lastPID = -1;
        // Counted into the shared budget a few thousand at a time: threads adding one by one
        // would spend their time handing its counters to each other.
        std::int64_t vertices = 0, triangles = 0;
        const auto consume = [&] {
            const bool within = budget.consume(vertices, triangles);
            vertices = triangles = 0;
            return within;
        };
        std::uint32_t tokens = 0;
        for (;;) {
            if ((++tokens & 0xFFF) == 0 && (cancellation.isCancelled() || !consume()))
                return {};
            switch (xml.next()) {
            case XmlScanner::Token::startElement: {
                const std::string_view name = xml.name();
                if (named(name, "vertex")) {
                    ++vertices;
                    if (const auto vertex = vertexOf(xml.attributes()))
                        mesh.vertices.push_back(*vertex);
                } else if (named(name, "triangle")) {
                    ++triangles;
                    std::string_view pid;
                    if (auto triangle = triangleOf(xml.attributes(), pid)) {
                        if (pid.data()) {
                            if (lastPID < 0 || mesh.pids[std::size_t(lastPID)] != pid) {
                                const auto known = std::find(mesh.pids.begin(), mesh.pids.end(), pid);
                                lastPID = std::int32_t(known - mesh.pids.begin());
                                if (known == mesh.pids.end())
                                    mesh.pids.emplace_back(pid);
                            }
                            triangle->pid = lastPID;
                        }
                        mesh.triangles.push_back(*triangle);
                    }
                } else if (named(name, "base") || named(name, "basematerials") || named(name, "component")
                           || named(name, "object") || named(name, "item") || named(name, "model")) {
                    return {}; // elements the part's own pass must see in order
                }
                break;
            }
            case XmlScanner::Token::endElement:
                if (named(xml.name(), "object") || named(xml.name(), "basematerials"))
                    return {};
                break;
            case XmlScanner::Token::endOfDocument:
                mesh.usable = consume();
                return mesh;
            case XmlScanner::Token::invalid:
                return {};
            }
        }
    }

    std::unique_ptr<ThreeMFModelParser> m_parser;
    std::size_t m_pieceBytes;
    std::string_view m_scanned;
    std::vector<MeshSpan> m_spans;
    std::vector<PendingObject> m_pending;
};

ThreeMFModelParser::ThreeMFModelParser(std::shared_ptr<ThreeMFGeometryBudget> budget)
    : m_budget(std::move(budget))
{
}

Result<std::unique_ptr<ThreeMFModelParser>, ThreeMFDecoderError>
ThreeMFModelParser::parse(QByteArrayView bytes, std::shared_ptr<ThreeMFGeometryBudget> budget,
                          const CancellationToken& cancellation, std::size_t parallelFrom, std::size_t pieceBytes)
{
    const std::string_view document(bytes.data(), std::size_t(bytes.size()));
    if (document.size() >= parallelFrom && ParallelFor::hardwareWorkerCount() > 1) {
        const ThreeMFGeometryBudget::State before = budget->state();
        if (auto parsed = ParallelRoad::parse(document, budget, cancellation, pieceBytes))
            return std::move(*parsed);
        // Anything out of the ordinary, faults included, is read again in one pass, which
        // gives the exact outcome.
        budget->restore(before);
    }
    return OnePassRoad::parse(document, std::move(budget), cancellation);
}

const ThreeMFModelParser::Object* ThreeMFModelParser::object(const QString& id) const
{
    const auto it = m_objectIndex.constFind(id);
    return it == m_objectIndex.constEnd() ? nullptr : &m_objects[*it];
}

std::int32_t ThreeMFModelParser::internPID(std::string_view pid)
{
    if (m_lastPID >= 0 && m_pidNames[std::size_t(m_lastPID)] == pid)
        return m_lastPID;
    auto it = m_pidIndex.find(pid);
    if (it == m_pidIndex.end()) {
        it = m_pidIndex.emplace(std::string(pid), std::int32_t(m_pidNames.size())).first;
        m_pidNames.emplace_back(pid);
    }
    m_lastPID = it->second;
    return m_lastPID;
}

std::optional<std::array<float, 3>> ThreeMFModelParser::vertexOf(std::span<const XmlAttribute> attributes)
{
    std::optional<float> x, y, z;
    for (const XmlAttribute& attribute : attributes) {
        if (attribute.name.size() != 1)
            continue;
        if (attribute.name[0] == 'x')
            x = toFloat(attribute.value);
        else if (attribute.name[0] == 'y')
            y = toFloat(attribute.value);
        else if (attribute.name[0] == 'z')
            z = toFloat(attribute.value);
    }
    if (x && y && z)
        return std::array<float, 3>{*x, *y, *z};
    return std::nullopt;
}

std::optional<ThreeMFModelParser::RawTriangle>
ThreeMFModelParser::triangleOf(std::span<const XmlAttribute> attributes, std::string_view& pid)
{
    std::optional<std::uint32_t> v1, v2, v3;
    std::int64_t p1 = noIndex;
    pid = {};
    for (const XmlAttribute& attribute : attributes) {
        const std::string_view key = attribute.name;
        if (named(key, "v1"))
            v1 = toIndex(attribute.value);
        else if (named(key, "v2"))
            v2 = toIndex(attribute.value);
        else if (named(key, "v3"))
            v3 = toIndex(attribute.value);
        else if (named(key, "pid"))
            pid = attribute.value.data() ? attribute.value : std::string_view("", 0);
        else if (named(key, "p1"))
            p1 = toInteger<std::int64_t>(attribute.value).value_or(noIndex);
    }
    if (v1 && v2 && v3)
        return RawTriangle{*v1, *v2, *v3, -1, p1};
    return std::nullopt;
}

bool ThreeMFModelParser::readVertex(std::span<const XmlAttribute> attributes, ObjectInProgress& object)
{
    if (!m_budget->consume(1, 0))
        return false;
    if (const auto vertex = vertexOf(attributes))
        object.vertices.push_back(*vertex);
    return true;
}

bool ThreeMFModelParser::readTriangle(std::span<const XmlAttribute> attributes, ObjectInProgress& object)
{
    if (!m_budget->consume(0, 1))
        return false;
    std::string_view pid;
    if (auto triangle = triangleOf(attributes, pid)) {
        triangle->pid = pid.data() ? internPID(pid) : -1;
        object.triangles.push_back(*triangle);
    }
    return true;
}

bool ThreeMFModelParser::readElement(std::string_view name, std::span<const XmlAttribute> attributes, ElementScan& scan)
{
    // Attributes looked up by qualified name.
    const auto attribute = [&attributes](std::string_view wanted) -> std::optional<std::string_view> {
        for (const XmlAttribute& a : attributes)
            if (a.name == wanted)
                return a.value;
        return std::nullopt;
    };
    const auto text = [&](std::string_view wanted) -> std::optional<QString> {
        const auto value = attribute(wanted);
        return value ? std::optional(utf8Text(*value)) : std::nullopt;
    };

    if (named(name, "base")) {
        if (scan.baseMaterialsID) {
            ColorKey key = noColor;
            if (const auto parsed = parseDisplayColor(attribute("displaycolor")))
                key = ColorKey(std::lround(parsed->red * 255)) << 24 | ColorKey(std::lround(parsed->green * 255)) << 16
                    | ColorKey(std::lround(parsed->blue * 255)) << 8 | ColorKey(std::lround(parsed->alpha * 255));
            m_materialGroups[*scan.baseMaterialsID].push_back(key);
        }
    } else if (named(name, "component")) {
        const auto objectID = text("objectid");
        if (scan.object.id && objectID) {
            if (!m_budget->consumeReference())
                return false;
            auto path = text("p:path");
            if (!path)
                path = text("path");
            scan.object.components.push_back({*objectID, std::move(path), parseTransform(attribute("transform"))});
        }
    } else if (named(name, "object")) {
        ObjectInProgress& object = scan.object;
        object = {};
        object.id = text("id");
        const auto pid = attribute("pid");
        object.defaultPID = pid ? internPID(*pid) : -1;
        const auto pindex = attribute("pindex");
        object.defaultPIndex = pindex ? toInteger<std::int64_t>(*pindex).value_or(noIndex) : noIndex;
        object.name = text("name");
    } else if (named(name, "item")) {
        if (const auto objectID = text("objectid")) {
            if (!m_budget->consumeReference())
                return false;
            m_buildItems.push_back({*objectID, text("p:path"), parseTransform(attribute("transform"))});
        }
    } else if (named(name, "basematerials")) {
        const auto id = attribute("id");
        scan.baseMaterialsID = id ? std::optional<std::string>(*id) : std::nullopt;
        if (scan.baseMaterialsID)
            m_materialGroups[*scan.baseMaterialsID].clear();
    } else if (named(name, "model")) {
        m_unitScale = unitScale(attribute("unit"));
    }
    return true;
}

void ThreeMFModelParser::endElement(std::string_view name, ElementScan& scan)
{
    if (named(name, "basematerials"))
        scan.baseMaterialsID.reset();
    else if (named(name, "object"))
        finishObject(std::exchange(scan.object, {}));
}

void ThreeMFModelParser::finishObject(ObjectInProgress&& object)
{
    if (!object.id)
        return;
    const QString id = *object.id;
    std::optional<Object> finished;
    bool isMesh = false;
    if (!object.vertices.empty() && !object.triangles.empty()) {
        if (auto mesh = buildMesh(object)) {
            finished.emplace(std::move(*mesh));
            isMesh = true;
        }
    }
    if (!finished && !object.components.empty())
        finished.emplace(std::move(object.components));
    if (finished) {
        const auto it = m_objectIndex.constFind(id);
        if (it == m_objectIndex.constEnd()) {
            m_objectIndex.insert(id, m_objects.size());
            m_objects.push_back(std::move(*finished));
        } else {
            m_objects[*it] = std::move(*finished);
        }
        if (isMesh)
            m_meshObjectIDs.push_back(id);
    }
}

std::optional<ThreeMFMesh> ThreeMFModelParser::buildMesh(ObjectInProgress& object)
{
    const std::size_t vertexCount = object.vertices.size();
    // The base-material list of each property group, looked up once per group for this object
    // (groups may be redefined between objects).
    std::vector<const std::vector<ColorKey>*> lists(m_pidNames.size(), nullptr);
    std::vector<bool> resolved(m_pidNames.size(), false);
    const auto colorKey = [&](const RawTriangle& t) -> ColorKey {
        const std::int32_t pid = t.pid >= 0 ? t.pid : object.defaultPID;
        const std::int64_t index = t.p1 != noIndex ? t.p1 : object.defaultPIndex;
        if (pid < 0 || index == noIndex)
            return noColor;
        if (!resolved[std::size_t(pid)]) {
            resolved[std::size_t(pid)] = true;
            const auto it = m_materialGroups.find(m_pidNames[std::size_t(pid)]);
            lists[std::size_t(pid)] = it == m_materialGroups.end() ? nullptr : &it->second;
        }
        const std::vector<ColorKey>* list = lists[std::size_t(pid)];
        if (!list || index < 0 || std::uint64_t(index) >= list->size())
            return noColor;
        return (*list)[std::size_t(index)];
    };

    ColorGroups groups;
    std::vector<std::uint32_t> groupOfTriangle;
    groupOfTriangle.reserve(object.triangles.size());
    std::size_t kept = 0;
    for (const RawTriangle& t : object.triangles) {
        if (t.v1 >= vertexCount || t.v2 >= vertexCount || t.v3 >= vertexCount) {
            groupOfTriangle.push_back(~std::uint32_t(0));
            continue;
        }
        groupOfTriangle.push_back(groups.groupOf(colorKey(t)));
        ++kept;
    }
    if (kept == 0)
        return std::nullopt;

    // Counting sort of the triangles by group, keeping their order within each group.
    const std::size_t groupCount = groups.keys().size();
    std::vector<std::int64_t> start(groupCount + 1, 0);
    for (const std::uint32_t g : groupOfTriangle)
        if (g != ~std::uint32_t(0))
            ++start[g + 1];
    for (std::size_t g = 0; g < groupCount; ++g)
        start[g + 1] += start[g];

    ThreeMFMesh mesh;
    mesh.materialGroups.reserve(groupCount);
    for (std::size_t g = 0; g < groupCount; ++g) {
        const ColorKey key = groups.keys()[g];
        mesh.materialGroups.push_back({key == noColor ? std::nullopt : std::optional(colorOfKey(key)), start[g], start[g + 1]});
    }
    mesh.indices.resize(kept * 3);
    std::vector<std::int64_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < object.triangles.size(); ++i) {
        const std::uint32_t g = groupOfTriangle[i];
        if (g == ~std::uint32_t(0))
            continue;
        const RawTriangle& t = object.triangles[i];
        std::uint32_t* out = mesh.indices.data() + next[g]++ * 3;
        out[0] = t.v1;
        out[1] = t.v2;
        out[2] = t.v3;
    }
    mesh.positions = std::move(object.vertices);
    mesh.name = object.name ? *object.name : AppResources::text("Objet %1").arg(*object.id);
    return mesh;
}

float ThreeMFModelParser::unitScale(std::optional<std::string_view> unit)
{
    if (!unit)
        return 1;
    const QString lower = utf8Text(*unit).toLower();
    if (lower == u"micron")
        return 0.001f;
    if (lower == u"centimeter")
        return 10;
    if (lower == u"meter")
        return 1000;
    if (lower == u"inch")
        return 25.4f;
    if (lower == u"foot")
        return 304.8f;
    return 1;
}

std::optional<ThreeMFColor> ThreeMFModelParser::parseDisplayColor(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    const std::string_view trimmedText = trimmed(*text);
    if (trimmedText.empty() || trimmedText.front() != '#')
        return std::nullopt;
    const std::string_view digits = trimmedText.substr(1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    std::string_view view = digits;
    if (!view.empty() && view.front() == '+')
        view.remove_prefix(1);
    if (view.empty() || view.front() == '+' || view.front() == '-')
        return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), n, 16);
    if (error != std::errc() || end != view.data() + view.size())
        return std::nullopt;
    if (digits.size() == 8)
        return ThreeMFColor{double((n >> 24) & 255) / 255, double((n >> 16) & 255) / 255, double((n >> 8) & 255) / 255,
                            double(n & 255) / 255};
    return ThreeMFColor{double((n >> 16) & 255) / 255, double((n >> 8) & 255) / 255, double(n & 255) / 255, 1};
}

SceneMatrix ThreeMFModelParser::parseTransform(std::optional<std::string_view> text)
{
    if (!text)
        return SceneMatrix::identity();
    std::array<float, 12> numbers{};
    int count = 0;
    const std::string_view whole = *text;
    std::size_t i = 0;
    while (i < whole.size()) {
        while (i < whole.size() && isSpace(whole[i]))
            ++i;
        const std::size_t begin = i;
        while (i < whole.size() && !isSpace(whole[i]))
            ++i;
        if (i == begin)
            break;
        if (const auto value = toFloat(whole.substr(begin, i - begin))) {
            if (count == 12)
                return SceneMatrix::identity();
            numbers[std::size_t(count++)] = *value;
        }
    }
    if (count != 12)
        return SceneMatrix::identity();
    SceneMatrix matrix;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 3; ++row)
            matrix.at(row, column) = numbers[std::size_t(column * 3 + row)];
    return matrix;
}
