/*
 * Turns an import request and its reply, an asset or an error, into a flat byte stream and back,
 * between the application and its worker process. The writers gather small values and pass large
 * arrays straight to the sink, in exactly the order in which the readers ask for them, so a change
 * to one side needs the same change on the other. An asset travels as tables of materials,
 * geometries and nodes, where a later table refers to an earlier one by index. The reading side
 * checks counts and indices against limits before it uses them, and hands over an asset only once
 * the whole reply has been accepted.
 */
#include "ModelIO/ImportWorkerProtocol.h"

#include "Memory/LargeBuffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Requests and replies start with different marks, so a stream of one kind is refused at once
// where the other is expected.
constexpr std::uint32_t requestMark = 0x5149564f; // "OVIQ"
// Bounds the path length a request may declare, before readRequest sizes its buffer by it.
constexpr std::uint32_t maximumPathBytes = 65536;
constexpr std::uint32_t startMark = 0x5749564f; // "OVIW"
constexpr std::uint32_t endMark = 0x2e444e45;   // "END."
// Shared by requests and replies. Both readers accept only this exact number, so two programs with
// different layouts under the same number would misread each other.
constexpr std::uint32_t version = 1;
constexpr std::uint32_t statusAsset = 0;
constexpr std::uint32_t statusError = 1;
// Applies to the elements of all geometries of a reply together, not to each geometry.
constexpr std::uint32_t maximumElementCount = 1u << 20;

// Counts and flags of the layout, gathered before they are sent in one piece.
class Header {
public:
    // Appends the value's bytes as they lie in memory, without padding or byte swapping. The width
    // on the wire is that of T, which is why callers cast to fixed-width types first.
    template <class T>
    void put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const std::byte*>(&value);
        m_bytes.insert(m_bytes.end(), p, p + sizeof value);
    }
    void put(std::span<const std::byte> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    // Sends what was gathered; data too large to gather goes through the sink on its own.
    bool flush(const ImportWorkerProtocol::Sink& sink)
    {
        // With nothing gathered the sink is not called and the flush counts as sent. The bytes are
        // dropped even when the sink fails, since the writers give up at that point.
        const bool sent = m_bytes.empty() || sink(m_bytes);
        m_bytes.clear();
        return sent;
    }

private:
    std::vector<std::byte> m_bytes;
};

// Indices a primitive count stands for, or -1 for a type the reply does not carry.
std::int64_t indexCountFor(std::uint32_t type, std::int64_t primitives)
{
    // The upper bound of 2^40 keeps the multiplications below far from overflowing 64 bits; a
    // count beyond it is treated like an unsupported type.
    if (primitives < 0 || primitives > (std::int64_t(1) << 40))
        return -1;
    switch (GeometryElement::PrimitiveType(type)) {
    case GeometryElement::PrimitiveType::triangles: return primitives * 3;
    case GeometryElement::PrimitiveType::line: return primitives * 2;
    case GeometryElement::PrimitiveType::point: return primitives;
    // A strip's first triangle takes three indices and each further one a single index: 5
    // triangles need 7 indices, and an empty strip needs none.
    case GeometryElement::PrimitiveType::triangleStrip: return primitives > 0 ? primitives + 2 : 0;
    case GeometryElement::PrimitiveType::polygon: break;
    }
    return -1;
}

// The 32-bit indices of an element, widened when the element keeps narrower ones.
std::vector<std::uint32_t> widenedIndices(const GeometryElement& element, std::int64_t count)
{
    // Starts filled with zeros, so an element holding fewer indices than its count needs is padded
    // with index 0. That index exists, because writeGeometry sends elements only when there are
    // vertices.
    std::vector<std::uint32_t> indices(std::size_t(std::max<std::int64_t>(count, 0)));
    const std::int64_t available = element.availableIndexCount();
    for (std::int64_t k = 0; k < count && k < available; ++k)
        indices[std::size_t(k)] = element.index(k);
    return indices;
}

// Sends one geometry in the order readGeometry expects: vertex count, sources, elements, material
// indices. The material list may still be waiting in the header on return; the caller's next flush
// sends it.
bool writeGeometry(const SceneGeometry& geometry, const std::unordered_map<const SceneMaterial*, std::uint32_t>& materials,
                   Header& header, const ImportWorkerProtocol::Sink& sink)
{
    const GeometrySource* vertices = geometry.vertexSource();
    const std::int64_t vertexCount = vertices ? vertices->readablePositionCount().value_or(0) : 0;
    // The vertex source first, then the others of the same count (normals).
    std::vector<const GeometrySource*> sources;
    if (vertexCount > 0) {
        sources.push_back(vertices);
        // A source with fewer readable positions than the vertex source is left out, because each
        // source is sent with exactly vertexCount entries. Longer ones are cut to that length.
        for (const GeometrySource& source : geometry.sources())
            if (&source != vertices && source.readablePositionCount().value_or(0) >= vertexCount)
                sources.push_back(&source);
    }
    header.put(std::uint64_t(vertexCount));
    header.put(std::uint32_t(sources.size()));
    for (const GeometrySource* source : sources) {
        header.put(std::uint32_t(source->semantic));
        // Tightly packed 32-bit floats, three per vertex (3 × 4 = 12 bytes), already have the
        // layout of the reply and go out without a copy. Other layouts are converted vertex by
        // vertex below.
        const bool packed = source->usesFloatComponents && source->bytesPerComponent == 4 && source->dataOffset == 0 &&
                            source->dataStride == 12 && source->data.size() >= std::size_t(vertexCount) * 12;
        if (packed) {
            // The gathered counts must leave before the array does, or the reader would take array
            // bytes for counts.
            if (!header.flush(sink) || !sink(source->data.bytes().first(std::size_t(vertexCount) * 12)))
                return false;
            continue;
        }
        std::vector<float> xyz;
        xyz.reserve(std::size_t(vertexCount) * 3);
        for (std::int64_t j = 0; j < vertexCount; ++j) {
            const auto p = source->position(j);
            xyz.insert(xyz.end(), p.begin(), p.end());
        }
        if (!header.flush(sink) || !sink(std::as_bytes(std::span(xyz))))
            return false;
    }
    // Without vertices no element can index anything: the geometry travels empty.
    std::vector<const GeometryElement*> elements;
    for (const GeometryElement& element : geometry.elements())
        if (vertexCount > 0 && indexCountFor(std::uint32_t(element.primitiveType), element.primitiveCount) >= 0)
            elements.push_back(&element);
    header.put(std::uint32_t(elements.size()));
    for (const GeometryElement* element : elements) {
        const std::int64_t count = indexCountFor(std::uint32_t(element->primitiveType), element->primitiveCount);
        header.put(std::uint32_t(element->primitiveType));
        header.put(std::int64_t(element->primitiveCount));
        header.put(std::uint64_t(count));
        // Stored 32-bit indices are sent as they are. Sequential elements and those with another
        // index width go through widenedIndices, so the reader has a single index format to
        // handle.
        if (!element->sequential && element->bytesPerIndex == 4 && element->data.size() >= std::size_t(count) * 4) {
            if (!header.flush(sink) || !sink(element->data.bytes().first(std::size_t(count) * 4)))
                return false;
        } else {
            const auto indices = widenedIndices(*element, count);
            if (!header.flush(sink) || !sink(std::as_bytes(std::span(indices))))
                return false;
        }
    }
    header.put(std::uint32_t(geometry.materials().size()));
    // The lookup cannot miss: writeAsset enters the materials of every geometry it sends, null
    // ones included, before it calls this.
    for (const auto& material : geometry.materials())
        header.put(materials.at(material.get()));
    return true;
}

// Reads counts and arrays from the source, remembering whether every read came.
class Reader {
public:
    // Keeps a reference only, so the source must outlive the reader.
    explicit Reader(const ImportWorkerProtocol::Source& source) : m_source(source) {}

    template <class T>
    bool get(T& value)
    {
        return fill(std::as_writable_bytes(std::span(&value, 1)));
    }
    // An empty span succeeds without asking the source, so empty names and zero-length index
    // arrays need no special case.
    bool fill(std::span<std::byte> bytes) { return bytes.empty() || m_source(bytes); }

private:
    const ImportWorkerProtocol::Source& m_source;
};

// Bytes owned by one allocation that a geometry buffer keeps alive. Left uninitialised: the
// reply fills them, and pages a short reply never reaches are never touched.
struct OwnedBytes {
    std::shared_ptr<std::byte[]> owner;
    std::span<std::byte> bytes;
};

// A failed allocation comes back as an empty optional instead of an exception, and readGeometry
// then refuses the reply. The huge-page advice is given before the first write, while the pages
// are still untouched.
std::optional<OwnedBytes> allocate(std::size_t size)
{
    std::byte* raw = new (std::nothrow) std::byte[std::max<std::size_t>(size, 1)];
    if (!raw)
        return std::nullopt;
    LargeBuffer::adviseHugePages(raw, size);
    OwnedBytes owned{std::shared_ptr<std::byte[]>(raw), {raw, size}};
    return owned;
}

// Whether the reply ends after its end mark.
bool atEnd(Reader& in)
{
    std::byte extra;
    return !in.fill(std::span(&extra, 1));
}

// Builds an asset from the part of a reply between its status and its end mark. The tables and
// running totals grow as the reply is read, so one instance serves one reply.
class AssetReader {
public:
    AssetReader(Reader& reader, const ImportWorkerProtocol::Limits& limits) : m_in(reader), m_limits(limits) {}

    // False on a reply that breaks the layout or a bound; m_tooLarge tells the triangle limit.
    bool read(ModelAsset& asset)
    {
        // The order is fixed by the references: geometries name materials by index and nodes name
        // geometries by index, so each table must be complete before the next is read.
        return readMaterials() && readGeometries() && readNodes(asset);
    }

    bool tooLarge() const { return m_tooLarge; }

private:
    bool readMaterials()
    {
        std::uint32_t count = 0;
        // The bound comes before the reserve, so a declared count cannot ask for more memory than
        // the limit allows.
        if (!m_in.get(count) || count > m_limits.maximumMaterialCount)
            return false;
        m_materials.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            float rgba[4];
            if (!m_in.fill(std::as_writable_bytes(std::span(rgba))))
                return false;
            auto material = std::make_shared<SceneMaterial>();
            material->diffuse = {rgba[0], rgba[1], rgba[2], rgba[3]};
            m_materials.push_back(std::move(material));
        }
        return true;
    }

    bool readGeometries()
    {
        std::uint32_t count = 0;
        if (!m_in.get(count) || count > m_limits.maximumNodeCount)
            return false;
        m_geometries.reserve(count);
        m_triangles.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i)
            if (!readGeometry())
                return false;
        return true;
    }

    // Reads one geometry and appends it to m_geometries and its triangle count to m_triangles,
    // which therefore share their indices. On failure neither is extended.
    bool readGeometry()
    {
        std::uint64_t vertexCount = 0;
        std::uint32_t sourceCount = 0;
        // Each count is checked as soon as it comes: a reply that declares too much is refused
        // before the rest of it is waited for.
        if (!m_in.get(vertexCount) || vertexCount > m_limits.maximumVertexCount - m_vertices ||
            vertexCount > std::numeric_limits<std::uint32_t>::max())
            return false;
        // Sources and vertices come together or not at all: a geometry with vertices needs at
        // least one source, an empty one must have none.
        if (!m_in.get(sourceCount) || sourceCount > 4 || (sourceCount == 0) != (vertexCount == 0))
            return false;
        m_vertices += vertexCount;
        std::vector<GeometrySource> sources;
        for (std::uint32_t s = 0; s < sourceCount; ++s) {
            std::uint32_t semantic = 0;
            // The first source must be the vertex source and no later one may be, matching the
            // order in which writeGeometry sends them.
            if (!m_in.get(semantic) || semantic > std::uint32_t(GeometrySource::Semantic::texcoord) ||
                (s == 0) != (semantic == std::uint32_t(GeometrySource::Semantic::vertex)))
                return false;
            const std::size_t bytes = std::size_t(vertexCount) * 12;
            auto owned = allocate(bytes);
            if (!owned || !m_in.fill(owned->bytes))
                return false;
            // The buffer takes over ownership of the allocation, so the bytes read from the reply
            // become the geometry's data without another copy.
            GeometryBuffer buffer(owned->bytes, std::move(owned->owner));
            sources.push_back(GeometrySource::make(GeometrySource::Semantic(semantic), std::move(buffer),
                                                   std::int64_t(vertexCount), 3, true, 4, 0, 12));
        }
        std::uint32_t elementCount = 0;
        if (!m_in.get(elementCount) || elementCount > maximumElementCount - m_elements || (elementCount > 0 && vertexCount == 0))
            return false;
        m_elements += elementCount;
        std::vector<GeometryElement> elements;
        std::int64_t triangles = 0;
        for (std::uint32_t e = 0; e < elementCount; ++e) {
            std::uint32_t type = 0;
            std::int64_t primitives = 0;
            std::uint64_t indexCount = 0;
            // The type and primitive count are judged before the index count is read, so an
            // unsupported type is refused without waiting for more.
            if (!m_in.get(type) || !m_in.get(primitives) || indexCountFor(type, primitives) < 0 || !m_in.get(indexCount))
                return false;
            const std::int64_t expected = indexCountFor(type, primitives);
            // The index count repeats what the type and primitive count already imply, and the two
            // must agree: 10 triangles have to declare 30 indices.
            if (expected < 0 || std::uint64_t(expected) != indexCount || indexCount > m_limits.maximumIndexCount - m_indices)
                return false;
            m_indices += indexCount;
            auto owned = allocate(std::size_t(indexCount) * 4);
            if (!owned || !m_in.fill(owned->bytes))
                return false;
            const auto* indices = reinterpret_cast<const std::uint32_t*>(owned->bytes.data());
            // One index at or beyond vertexCount refuses the whole reply, so code that later uses
            // an accepted geometry can look up its vertices by these indices.
            const auto outside = std::find_if(indices, indices + indexCount,
                                              [&](std::uint32_t index) { return index >= vertexCount; });
            if (outside != indices + indexCount)
                return false;
            if (GeometryElement::PrimitiveType(type) == GeometryElement::PrimitiveType::triangles)
                triangles += primitives;
            GeometryBuffer buffer(owned->bytes, std::move(owned->owner));
            elements.push_back(GeometryElement::make(GeometryElement::PrimitiveType(type), std::move(buffer), primitives, 4));
        }
        std::uint32_t materialCount = 0;
        // Allows one material per element and one more, so a geometry without elements can still
        // carry a material.
        if (!m_in.get(materialCount) || materialCount > elementCount + 1)
            return false;
        std::vector<std::shared_ptr<SceneMaterial>> materials;
        for (std::uint32_t m = 0; m < materialCount; ++m) {
            std::uint32_t index = 0;
            if (!m_in.get(index) || index >= m_materials.size())
                return false;
            // Copies the pointer, not the material: geometries naming the same index share one
            // object, as they did on the sending side.
            materials.push_back(m_materials[index]);
        }
        m_geometries.push_back(std::make_shared<SceneGeometry>(std::move(sources), std::move(elements), std::move(materials)));
        m_triangles.push_back(triangles);
        return true;
    }

    // Rebuilds the tree in a single pass, which works because a parent is already in the list when
    // its child arrives. Zero nodes are refused, since the asset needs a root.
    bool readNodes(ModelAsset& asset)
    {
        std::uint32_t count = 0;
        if (!m_in.get(count) || count == 0 || count > m_limits.maximumNodeCount)
            return false;
        std::vector<std::shared_ptr<SceneNode>> nodes;
        nodes.reserve(count);
        std::int64_t triangles = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int32_t parent = 0;
            std::int32_t geometry = 0;
            std::uint8_t named = 0;
            std::uint32_t nameBytes = 0;
            if (!m_in.get(parent) || !m_in.get(geometry) || !m_in.get(named) || !m_in.get(nameBytes))
                return false;
            // The root first, every other node after its parent: the tree cannot loop.
            const bool parentValid = i == 0 ? parent == -1 : parent >= 0 && std::uint32_t(parent) < i;
            const bool geometryValid = geometry == -1 || (geometry >= 0 && std::size_t(geometry) < m_geometries.size());
            // A node without a name must declare zero name bytes. The length is bounded here,
            // before the string below is sized by it.
            if (!parentValid || !geometryValid || named > 1 || nameBytes > m_limits.maximumNameBytes || (!named && nameBytes))
                return false;
            std::string name(nameBytes, '\0');
            SceneMatrix transform;
            if (!m_in.fill(std::as_writable_bytes(std::span(name))) ||
                !m_in.fill(std::as_writable_bytes(std::span(transform.values))))
                return false;
            auto node = SceneNode::make(geometry >= 0 ? m_geometries[std::size_t(geometry)] : nullptr);
            // A named node with an empty name stays distinct from an unnamed one, whose name is
            // left unset.
            if (named)
                node->setName(QString::fromUtf8(name.data(), qsizetype(name.size())));
            node->setTransform(transform);
            // Counts a geometry once for each node that uses it: 1000 triangles shared by three
            // nodes add 3000. Checking after each node stops the walk as soon as the limit is
            // passed.
            if (geometry >= 0)
                triangles += m_triangles[std::size_t(geometry)];
            if (triangles > m_limits.maximumTriangleCount) {
                // The only failure that sets this flag, so that read can report tooLarge instead
                // of a malformed reply.
                m_tooLarge = true;
                return false;
            }
            if (i > 0)
                nodes[std::size_t(parent)]->addChild(node);
            nodes.push_back(std::move(node));
        }
        asset.root = nodes.front();
        asset.triangleCount = triangles;
        return true;
    }

    Reader& m_in;
    const ImportWorkerProtocol::Limits& m_limits;
    std::vector<std::shared_ptr<SceneMaterial>> m_materials;
    std::vector<std::shared_ptr<SceneGeometry>> m_geometries;
    std::vector<std::int64_t> m_triangles;
    // Totals over all geometries read so far. Each grows only after its check against the limit,
    // so the subtractions in those checks cannot go below zero.
    std::uint64_t m_vertices = 0;
    std::uint64_t m_indices = 0;
    std::uint32_t m_elements = 0;
    bool m_tooLarge = false;
};

} // namespace

ImportWorkerProtocol::Limits ImportWorkerProtocol::limits(std::int64_t maximumTriangleCount, std::uint64_t fileSize)
{
    // Negative limits become 0 and large ones stop at 2^28, which keeps the products below within
    // range. For example, 1000 triangles and a 4000-byte file give 3000 + 1000 + 1024 = 5024
    // vertices and 3000 + 10048 = 13048 indices.
    const std::uint64_t triangles = std::uint64_t(std::clamp<std::int64_t>(maximumTriangleCount, 0, std::int64_t(1) << 28));
    Limits result;
    result.maximumTriangleCount = std::int64_t(triangles);
    // A triangle brings at most three vertices of its own (the library gives polygons'
    // corners their own vertices); points and lines of the file at most one per 4 bytes.
    result.maximumVertexCount = std::min<std::uint64_t>(3 * triangles + fileSize / 4 + 1024, std::uint64_t(1) << 32);
    result.maximumIndexCount = 3 * triangles + result.maximumVertexCount * 2;
    result.maximumNodeCount = 1u << 20;
    result.maximumMaterialCount = 1u << 20;
    return result;
}

bool ImportWorkerProtocol::writeAsset(const ModelAsset& asset, const Sink& sink)
{
    // An asset without a root cannot be expressed as a node list, so it goes out as an error
    // reply.
    if (!asset.root)
        return writeError({ModelIOError::Kind::unreadable, {}, {}}, sink);
    // The nodes in the order they are sent: parents before children.
    std::vector<std::pair<const SceneNode*, std::int32_t>> nodes{{asset.root.get(), -1}};
    // The list grows while it is walked, hence the index instead of an iterator. A root with
    // children A and B, where A has a child C, gives parents -1, 0, 0 and 1.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (const auto& child : nodes[i].first->children())
            nodes.push_back({child.get(), std::int32_t(i)});

    std::unordered_map<const SceneGeometry*, std::int32_t> geometries;
    std::vector<const SceneGeometry*> geometryOrder;
    std::unordered_map<const SceneMaterial*, std::uint32_t> materials;
    std::vector<const SceneMaterial*> materialOrder;
    for (const auto& [node, parent] : nodes) {
        const SceneGeometry* geometry = node->geometry().get();
        // The insertion fails for a geometry already seen, so a shared geometry is sent once and
        // its nodes refer to the same position in geometryOrder.
        if (!geometry || !geometries.emplace(geometry, std::int32_t(geometryOrder.size())).second)
            continue;
        geometryOrder.push_back(geometry);
        for (const auto& material : geometry->materials())
            if (materials.emplace(material.get(), std::uint32_t(materialOrder.size())).second)
                materialOrder.push_back(material.get());
    }

    Header header;
    header.put(startMark);
    header.put(version);
    header.put(statusAsset);
    header.put(std::uint32_t(materialOrder.size()));
    for (const SceneMaterial* material : materialOrder) {
        // A null material keeps its place in the table with a default colour, so the indices of
        // the others do not shift.
        const SceneColor colour = material ? material->diffuse : SceneColor{};
        header.put(std::array<float, 4>{colour.red, colour.green, colour.blue, colour.alpha});
    }
    header.put(std::uint32_t(geometryOrder.size()));
    for (const SceneGeometry* geometry : geometryOrder)
        if (!writeGeometry(*geometry, materials, header, sink))
            return false;
    header.put(std::uint32_t(nodes.size()));
    for (const auto& [node, parent] : nodes) {
        header.put(parent);
        // Null geometries were never entered in the map, so a node without one is not found and
        // gets -1.
        const auto geometry = geometries.find(node->geometry().get());
        header.put(geometry == geometries.end() ? std::int32_t(-1) : geometry->second);
        const QByteArray name = node->name() ? node->name()->toUtf8() : QByteArray();
        header.put(std::uint8_t(node->name().has_value()));
        header.put(std::uint32_t(name.size()));
        header.put(std::as_bytes(std::span(name.constData(), std::size_t(name.size()))));
        header.put(node->transform().values);
    }
    header.put(endMark);
    // The node table has been gathered in memory until here and leaves together with the end mark.
    return header.flush(sink);
}

// The whole request goes to the sink in one call. ImportWorker::importFile can send the same
// request again to a fresh worker when the first attempt fails.
bool ImportWorkerProtocol::writeRequest(const Request& request, const Sink& sink)
{
    Header header;
    header.put(requestMark);
    header.put(version);
    header.put(request.memoryBytes);
    header.put(request.cpuSeconds);
    header.put(request.maximumTriangleCount);
    header.put(request.maximumByteCount);
    header.put(std::uint32_t(request.path.size()));
    header.put(std::as_bytes(std::span(request.path.constData(), std::size_t(request.path.size()))));
    return header.flush(sink);
}

// Takes the fields in the order writeRequest puts them. A request has no end mark; it is complete
// once the declared path bytes have arrived.
std::optional<ImportWorkerProtocol::Request> ImportWorkerProtocol::readRequest(const Source& source)
{
    Reader in(source);
    Request request;
    std::uint32_t mark = 0, requestVersion = 0, pathBytes = 0;
    if (!in.get(mark) || !in.get(requestVersion) || mark != requestMark || requestVersion != version ||
        !in.get(request.memoryBytes) || !in.get(request.cpuSeconds) || !in.get(request.maximumTriangleCount) ||
        !in.get(request.maximumByteCount) || !in.get(pathBytes) || pathBytes > maximumPathBytes)
        return std::nullopt;
    request.path.resize(qsizetype(pathBytes));
    if (!in.fill(std::as_writable_bytes(std::span(request.path.data(), std::size_t(pathBytes)))))
        return std::nullopt;
    return request;
}

// Only the kind of the error travels. The path is left out, and read fills in the one its caller
// gave.
bool ImportWorkerProtocol::writeError(const ModelIOError& error, const Sink& sink)
{
    Header header;
    header.put(startMark);
    header.put(version);
    header.put(statusError);
    header.put(std::uint32_t(error.kind));
    header.put(endMark);
    return header.flush(sink);
}

Result<ModelAsset, ModelIOError> ImportWorkerProtocol::read(const Source& source, const Limits& limits, const QString& path)
{
    const ModelIOError malformed{ModelIOError::Kind::unreadable, path, {}};
    Reader in(source);
    std::uint32_t mark = 0, replyVersion = 0, status = 0;
    if (!in.get(mark) || !in.get(replyVersion) || !in.get(status) || mark != startMark || replyVersion != version)
        return fail(malformed);
    if (status == statusError) {
        std::uint32_t kind = 0;
        // The number is checked against the range of known kinds before it is cast to the enum
        // below.
        if (!in.get(kind) || !in.get(mark) || mark != endMark || !atEnd(in) || kind > std::uint32_t(ModelIOError::Kind::writeFailed))
            return fail(malformed);
        return fail(ModelIOError{ModelIOError::Kind(kind), path, {}});
    }
    if (status != statusAsset)
        return fail(malformed);
    ModelAsset asset;
    AssetReader reader(in, limits);
    if (!reader.read(asset))
        return fail(reader.tooLarge() ? ModelIOError{ModelIOError::Kind::tooLarge, path, {}} : malformed);
    // Even a fully built asset is discarded unless the end mark follows and nothing comes after
    // it, so a truncated or overlong reply gives no partial scene.
    if (!in.get(mark) || mark != endMark || !atEnd(in))
        return fail(malformed);
    return asset;
}
