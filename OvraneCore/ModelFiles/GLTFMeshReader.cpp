/*
 * Turns a glTF document into trees of scene nodes holding triangle geometry. loadParts maps the
 * file, splits off the JSON, decodes it into plain structs, loads the buffers that some view
 * names, and then has one Builder walk the nodes from the roots down. Decoding checks types;
 * indices and ranges are checked later, where they are used. Buffers are raw pointers into memory
 * held by the Reader or by the file mapped in loadParts, so both must outlive the walk. Positions
 * and indices are copied out, so the finished geometry does not depend on them.
 */
#include "ModelFiles/GLTFMeshReader.h"

#include "Files/MappedFile.h"
#include "Geometry/ModelLoadingLimits.h"
#include "Concurrency/ParallelFor.h"
#include "Memory/LargeBuffer.h"
#include "Memory/UnsetAllocator.h"
#include "Text/TextDecoding.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace GLTFMeshReader {

namespace {

const QString label = QStringLiteral("glTF");
// Roots are built at depth 0, so depths 0 to 63 are built and anything deeper is dropped without
// an error. This also ends the recursion when nodes name each other in a cycle.
constexpr int maximumDepth = 64;
// Counted in characters of base64 text, before decoding. Four characters give at most three bytes
// and the length must be a multiple of four, so the longest accepted payload, 559,240,532
// characters, decodes to at most 419,430,399 bytes, just under 400 MiB.
constexpr std::int64_t maximumDataURIPayload = 559'240'535;

SceneLoadingError unreadable() { return SceneLoadingError::unreadable(label); }

// ---- Strictly typed decoding: a listed key of the wrong type fails the whole document.

struct Invalid {};

struct Primitive {
    std::map<QString, std::int64_t> attributes;
    std::optional<std::int64_t> indices;
    // Absent is treated like 4, triangles; makeNode skips primitives of other modes.
    std::optional<std::int64_t> mode;
};
struct Mesh {
    std::optional<QString> name;
    std::vector<Primitive> primitives;
};
struct Node {
    std::optional<QString> name;
    std::vector<std::int64_t> children;
    std::optional<std::int64_t> mesh;
    // Lists of whatever length the file gives; localTransform ignores those of the wrong length.
    std::optional<std::vector<double>> matrix, translation, rotation, scale;
};
struct Accessor {
    std::optional<std::int64_t> bufferView;
    std::int64_t byteOffset = 0;
    std::int64_t componentType = 0;
    std::int64_t count = 0;
    QString type;
};
struct BufferView {
    std::int64_t buffer = 0;
    std::int64_t byteOffset = 0;
    std::int64_t byteLength = 0;
    std::optional<std::int64_t> byteStride;
};
struct Document {
    std::optional<std::int64_t> scene;
    // The outer optional is a document without scenes, the inner one a scene without a node list.
    // Both make roots() fall back to parentless nodes, whereas a list that is present but empty is
    // used as it is and gives no roots.
    std::optional<std::vector<std::optional<std::vector<std::int64_t>>>> scenes;
    std::vector<Node> nodes;
    std::vector<Mesh> meshes;
    std::vector<Accessor> accessors;
    std::vector<BufferView> bufferViews;
    // One entry per buffer, empty for a buffer without a URI, which loadBuffer takes from the BIN
    // chunk.
    std::vector<std::optional<QString>> buffers;
};

// A key whose value is null counts as absent, so an optional field set to null does not fail the
// document.
bool present(const QJsonObject& o, const char* key)
{
    const auto it = o.constFind(QLatin1String(key));
    return it != o.constEnd() && !it->isNull() && !it->isUndefined();
}

// JSON has one number type, so 3.0 passes as 3 while 3.5 is refused. The bounds lie just inside
// the 64-bit range, which keeps the conversion from overflowing. Invalid is caught in loadParts,
// where it makes the whole file unreadable.
std::int64_t integer(const QJsonValue& v)
{
    if (!v.isDouble())
        throw Invalid{};
    const double d = v.toDouble();
    if (!(std::floor(d) == d) || d < -9.2e18 || d > 9.2e18)
        throw Invalid{};
    return v.toInteger();
}

std::optional<std::int64_t> optionalInteger(const QJsonObject& o, const char* key)
{
    return present(o, key) ? std::optional(integer(o.value(QLatin1String(key)))) : std::nullopt;
}

std::int64_t requiredInteger(const QJsonObject& o, const char* key)
{
    if (!present(o, key))
        throw Invalid{};
    return integer(o.value(QLatin1String(key)));
}

std::optional<QString> optionalString(const QJsonObject& o, const char* key)
{
    if (!present(o, key))
        return std::nullopt;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        throw Invalid{};
    return v.toString();
}

QJsonArray array(const QJsonValue& v)
{
    if (!v.isArray())
        throw Invalid{};
    return v.toArray();
}

QJsonObject object(const QJsonValue& v)
{
    if (!v.isObject())
        throw Invalid{};
    return v.toObject();
}

// An absent key gives an empty list, so a caller that must tell absent from empty asks present()
// first. An element that make refuses throws, and the elements already converted go with it.
template <class T, class Make>
std::vector<T> list(const QJsonObject& o, const char* key, Make make)
{
    std::vector<T> result;
    if (!present(o, key))
        return result;
    const QJsonArray a = array(o.value(QLatin1String(key)));
    result.reserve(std::size_t(a.size()));
    for (const QJsonValue v : a)
        result.push_back(make(v));
    return result;
}

std::optional<std::vector<double>> optionalNumbers(const QJsonObject& o, const char* key)
{
    if (!present(o, key))
        return std::nullopt;
    return list<double>(o, key, [](const QJsonValue& v) {
        if (!v.isDouble())
            throw Invalid{};
        return v.toDouble();
    });
}

// Checks types and required keys but no index, so every index in the result may still be negative
// or past the end. Keys not asked for here are ignored.
Document decode(const QJsonObject& root)
{
    Document d;
    d.scene = optionalInteger(root, "scene");
    if (present(root, "scenes"))
        d.scenes = list<std::optional<std::vector<std::int64_t>>>(root, "scenes", [](const QJsonValue& v) {
            const QJsonObject s = object(v);
            return present(s, "nodes") ? std::optional(list<std::int64_t>(s, "nodes", integer)) : std::nullopt;
        });
    d.nodes = list<Node>(root, "nodes", [](const QJsonValue& v) {
        const QJsonObject n = object(v);
        return Node{optionalString(n, "name"), list<std::int64_t>(n, "children", integer), optionalInteger(n, "mesh"),
                    optionalNumbers(n, "matrix"), optionalNumbers(n, "translation"), optionalNumbers(n, "rotation"),
                    optionalNumbers(n, "scale")};
    });
    d.meshes = list<Mesh>(root, "meshes", [](const QJsonValue& v) {
        const QJsonObject m = object(v);
        // Checked by hand because list() would take the missing key for an empty list.
        if (!present(m, "primitives"))
            throw Invalid{};
        return Mesh{optionalString(m, "name"), list<Primitive>(m, "primitives", [](const QJsonValue& pv) {
                        const QJsonObject p = object(pv);
                        if (!present(p, "attributes"))
                            throw Invalid{};
                        Primitive primitive;
                        const QJsonObject attributes = object(p.value(QLatin1String("attributes")));
                        // Every attribute must hold an integer, though makeGeometry looks up
                        // POSITION alone: a malformed value under another name still fails the
                        // document.
                        for (auto it = attributes.begin(); it != attributes.end(); ++it)
                            primitive.attributes[it.key()] = integer(it.value());
                        primitive.indices = optionalInteger(p, "indices");
                        primitive.mode = optionalInteger(p, "mode");
                        return primitive;
                    })};
    });
    d.accessors = list<Accessor>(root, "accessors", [](const QJsonValue& v) {
        const QJsonObject a = object(v);
        const auto type = optionalString(a, "type");
        if (!type)
            throw Invalid{};
        return Accessor{optionalInteger(a, "bufferView"), optionalInteger(a, "byteOffset").value_or(0),
                        requiredInteger(a, "componentType"), requiredInteger(a, "count"), *type};
    });
    d.bufferViews = list<BufferView>(root, "bufferViews", [](const QJsonValue& v) {
        const QJsonObject b = object(v);
        return BufferView{requiredInteger(b, "buffer"), optionalInteger(b, "byteOffset").value_or(0),
                          requiredInteger(b, "byteLength"), optionalInteger(b, "byteStride")};
    });
    d.buffers = list<std::optional<QString>>(root, "buffers", [](const QJsonValue& v) { return optionalString(object(v), "uri"); });
    return d;
}

// ---- Buffers

struct Buffer {
    const std::byte* data = nullptr;
    std::int64_t size = 0;
};

// Entry i of buffers belongs to entry i of document.buffers. One that no view names stays null
// with size 0.
struct Reader {
    Document document;
    std::vector<Buffer> buffers;
    // The shared_ptr remembers how to destroy the real type, so mapped files and byte arrays can
    // share one list. When the list grows its pointers move but the objects do not, so the
    // addresses kept in buffers stay good.
    std::vector<std::shared_ptr<const void>> owners; // mapped files and decoded data URIs
};

// Strict on purpose: the length must be a multiple of four, so missing padding is refused, and so
// are whitespace and the URL variants "-" and "_".
std::optional<QByteArray> decodeBase64(QByteArrayView payload)
{
    if (payload.size() % 4 != 0)
        return std::nullopt;
    // The cast matters: passing a negative char to isalnum is undefined behaviour.
    for (const char c : payload)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
            return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(payload.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

Result<Buffer, SceneLoadingError> loadBuffer(const std::optional<QString>& uri, const std::optional<QByteArrayView>& bin,
                                            const QDir& base, Reader& reader)
{
    // No owner is recorded for the BIN chunk, since its bytes lie in the file that loadParts keeps
    // mapped. Without such a chunk the buffer has no source and loading fails.
    if (!uri) {
        if (!bin)
            return fail(unreadable());
        return Buffer{reinterpret_cast<const std::byte*>(bin->data()), std::int64_t(bin->size())};
    }
    // The text between "data:" and the comma is not examined; what follows the comma is decoded as
    // base64. Its length is checked first, before any copy of it is made.
    if (uri->startsWith(QLatin1String("data:"))) {
        const qsizetype comma = uri->indexOf(QLatin1Char(','));
        if (comma < 0 || uri->size() - comma - 1 > maximumDataURIPayload)
            return fail(unreadable());
        auto decoded = decodeBase64(QStringView(*uri).mid(comma + 1).toLatin1());
        if (!decoded)
            return fail(unreadable());
        auto owner = std::make_shared<const QByteArray>(std::move(*decoded));
        // The address is taken after the bytes have reached their final shared object; taken from
        // the local before the move, it would depend on how the move treats its storage.
        const Buffer buffer{reinterpret_cast<const std::byte*>(owner->constData()), std::int64_t(owner->size())};
        reader.owners.push_back(std::move(owner));
        return buffer;
    }
    // A file beside the document: only the last piece of the URI counts, so no folder named
    // in the file (parent references among them) is ever followed.
    const QByteArray decoded = QByteArray::fromPercentEncoding(uri->toUtf8());
    // Percent escapes can spell any bytes, so the decoded name is checked before it becomes a
    // QString.
    if (!TextDecoding::isValidUtf8(decoded))
        return fail(unreadable());
    // The split comes after the percent decoding, so an escaped slash separates too: both
    // "meshes/my%20part.bin" and "meshes%2Fmy%20part.bin" give "my part.bin".
    const QStringList pieces = QString::fromUtf8(decoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.last().isEmpty())
        return fail(unreadable());
    // The size is checked before the file is mapped.
    auto file = MappedFile::open(base.filePath(pieces.last()), std::uint64_t(ModelLoadingLimits::maximumFileSize));
    if (!file)
        return fail(file.error().kind == FileError::Kind::tooLarge ? SceneLoadingError::tooLarge() : unreadable());
    auto owner = std::make_shared<MappedFile>(std::move(*file));
    const Buffer buffer{owner->data(), std::int64_t(owner->size())};
    reader.owners.push_back(std::move(owner));
    return buffer;
}

// ---- Accessors

struct Budget {
    // Grows over all primitives of the model, so the cap applies to the whole file and not to each
    // mesh.
    std::int64_t triangleCount = 0;
    std::int64_t remainingNodeVisits = 0;
};

struct Cancelled {};

// Elements are read in parts of this many, on several threads for a large accessor.
constexpr std::int64_t partElements = 65'536;

// Calls read(first, last, bytes, stride, part) for the parts of the accessor's elements (first up
// to last, the first of them at bytes, one every stride bytes), bounds checked once up front;
// the cancellation is polled as each part starts.
template <class Read>
Result<void, SceneLoadingError> readElements(const Accessor& accessor, std::int64_t elementSize, const Reader& reader,
                                             const CancellationToken& cancellation, Read&& read)
{
    // Both links, accessor to view and view to buffer, are checked here because decode() left them
    // unchecked. An accessor without a view is refused too.
    const auto& views = reader.document.bufferViews;
    if (!accessor.bufferView || *accessor.bufferView < 0 || *accessor.bufferView >= std::int64_t(views.size()))
        return fail(unreadable());
    const BufferView& view = views[std::size_t(*accessor.bufferView)];
    if (view.buffer < 0 || view.buffer >= std::int64_t(reader.buffers.size()))
        return fail(unreadable());
    const Buffer& buffer = reader.buffers[std::size_t(view.buffer)];
    // Without a stride the elements are packed. A stride below the element size is refused below,
    // so elements do not overlap.
    const std::int64_t stride = view.byteStride.value_or(elementSize);
    std::int64_t start = 0;
    if (__builtin_add_overflow(view.byteOffset, accessor.byteOffset, &start) || accessor.count < 0 || stride < elementSize
        || start < 0)
        return fail(unreadable());
    // The last element needs its own size and not a whole stride: 3 elements of 12 bytes, one
    // every 16, span 2 × 16 + 12 = 44 bytes. An empty accessor spans 0, which also keeps count - 1
    // from going negative.
    std::int64_t span = 0;
    if (accessor.count > 0
        && (__builtin_mul_overflow(accessor.count - 1, stride, &span) || __builtin_add_overflow(span, elementSize, &span)))
        return fail(unreadable());
    std::int64_t viewEnd = 0;
    std::int64_t end = 0;
    if (__builtin_add_overflow(view.byteOffset, view.byteLength, &viewEnd) || __builtin_add_overflow(start, span, &end))
        return fail(unreadable());
    // The view's length is only what the document claims, so the range must also fit the bytes
    // really loaded.
    if (end > std::min(viewEnd, buffer.size))
        return fail(unreadable());
    const std::byte* first = buffer.data + start;
    // Once one part sees the cancellation, parts that start later return at once. Relaxed order is
    // enough because the flag guards no other data.
    std::atomic<bool> cancelled{false};
    // Rounded up so the remainder gets a part: 65,537 elements make 2 parts and 0 elements make
    // none.
    ParallelFor::run(std::size_t((accessor.count + partElements - 1) / partElements), [&](std::size_t part, std::size_t) {
        if (cancelled.load(std::memory_order_relaxed))
            return;
        if (cancellation.isCancelled()) {
            cancelled.store(true, std::memory_order_relaxed);
            return;
        }
        // Parts cover separate ranges, so callers can write their output without a lock as long as
        // they place it by from or part.
        const std::int64_t from = std::int64_t(part) * partElements, to = std::min(accessor.count, from + partElements);
        read(from, to, first + from * stride, stride, part);
    });
    // Some parts may have been skipped by now, leaving the caller's output partly unwritten; it
    // must be dropped.
    if (cancelled)
        return fail(SceneLoadingError::cancelled());
    return {};
}

// Indices of one width, widened to 32 bits; the largest of them.
template <class Index>
std::uint32_t widenIndices(const std::byte* p, std::int64_t stride, std::int64_t count, std::uint32_t* out)
{
    std::uint32_t largest = 0;
    for (std::int64_t k = 0; k < count; ++k, p += stride) {
        Index v;
        // Copied instead of read through an Index pointer, because the file's offset and stride
        // may leave p unaligned.
        std::memcpy(&v, p, sizeof v);
        out[k] = v;
        largest = std::max<std::uint32_t>(largest, v);
    }
    return largest;
}

// makeGeometry lets through only 5121, 5123 and 5125, which give 1, 2 and 4 bytes.
std::int64_t componentSize(std::int64_t type)
{
    return (type == 5120 || type == 5121) ? 1 : (type == 5122 || type == 5123) ? 2 : 4;
}

// Builds the node trees for one load. The same instance must serve all roots, because its budget
// counts over all of them. It keeps references to the reader and the token, so both must outlive
// it.
class Builder {
public:
    Builder(const Reader& reader, const CancellationToken& cancellation) : m_reader(reader), m_cancellation(cancellation)
    {
        // A node reached through several parents is built once for each, and with cycles or shared
        // children the number of paths can grow exponentially within the depth limit. The budget
        // stops that: 10 nodes allow 144 visits.
        m_budget.remainingNodeVisits = 8 * std::int64_t(reader.document.nodes.size()) + 64;
    }

    // Has three outcomes: an error that ends the load, a null pointer when there is nothing to
    // add, or a node with geometry somewhere beneath it. The node's own primitives come first
    // among its children, then its child nodes in file order.
    Result<std::shared_ptr<SceneNode>, SceneLoadingError> makeNode(std::int64_t index, int depth)
    {
        const auto& nodes = m_reader.document.nodes;
        // Nodes beyond a limit and indices that name no node are left out; the rest of the model
        // still loads.
        if (depth >= maximumDepth || m_budget.remainingNodeVisits <= 0 || index < 0 || index >= std::int64_t(nodes.size()))
            return std::shared_ptr<SceneNode>{};
        // The token is asked when the remaining count reaches a multiple of 4096, zero included,
        // to keep the check cheap. Large geometry is also interrupted between parts in
        // readElements.
        if (--m_budget.remainingNodeVisits % 4096 == 0 && m_cancellation.isCancelled())
            return fail(SceneLoadingError::cancelled());
        const Node& source = nodes[std::size_t(index)];
        const auto& meshes = m_reader.document.meshes;
        // A mesh index out of range counts as no mesh, and the node's children are still built.
        const Mesh* mesh = (source.mesh && *source.mesh >= 0 && *source.mesh < std::int64_t(meshes.size()))
            ? &meshes[std::size_t(*source.mesh)] : nullptr;
        auto node = SceneNode::make();
        // A name that is present but empty still counts, so the mesh's name is used only when the
        // node has none at all.
        node->setName(source.name ? source.name : mesh ? mesh->name : std::nullopt);
        node->setTransform(localTransform(source));
        if (mesh) {
            for (const Primitive& primitive : mesh->primitives) {
                if (primitive.mode && *primitive.mode != 4)
                    continue;
                auto geometry = makeGeometry(primitive);
                if (!geometry)
                    return fail(geometry.error());
                // Each primitive becomes a child node of its own, placed by this node's transform.
                // A primitive that yields no geometry is passed over.
                if (*geometry)
                    node->addChild(SceneNode::make(std::move(*geometry)));
            }
        }
        for (const std::int64_t child : source.children) {
            auto built = makeNode(child, depth + 1);
            if (!built)
                return fail(built.error());
            if (*built)
                node->addChild(*built);
        }
        // Empty branches disappear from the bottom up, since each child has already made this
        // check. A root that comes back null therefore held no triangles.
        if (node->children().empty())
            return std::shared_ptr<SceneNode>{};
        return node;
    }

    std::int64_t triangleCount() const { return m_budget.triangleCount; }

private:
    static SceneMatrix localTransform(const Node& node)
    {
        SceneMatrix m;
        // A matrix of exactly 16 numbers wins over translation, rotation and scale. One of any
        // other length is ignored and those three are used instead.
        if (node.matrix && node.matrix->size() == 16) {
            for (std::size_t i = 0; i < 16; ++i)
                m.values[i] = float((*node.matrix)[i]);
            return m;
        }
        // A list of the wrong length counts as absent: a scale of two numbers leaves the default
        // 1, 1, 1.
        auto pick = [](const std::optional<std::vector<double>>& v, std::size_t n) { return v && v->size() == n ? &*v : nullptr; };
        SceneVector3 t{0, 0, 0}, s{1, 1, 1};
        SceneQuaternion q;
        if (const auto* v = pick(node.translation, 3))
            t = {(*v)[0], (*v)[1], (*v)[2]};
        if (const auto* v = pick(node.scale, 3))
            s = {(*v)[0], (*v)[1], (*v)[2]};
        if (const auto* v = pick(node.rotation, 4))
            q = {float((*v)[0]), float((*v)[1]), float((*v)[2]), float((*v)[3])};
        return SceneMatrix::fromTranslationRotationScale(t, q, s);
    }

    // Refuses an accessor that could take the model past the triangle cap, before memory is
    // reserved for it. Dividing and subtracting avoids overflow for huge counts. With 3,999,000 of
    // 4,000,000 triangles used, 3,002 entries pass (1,000 triangles) and 3,003 do not.
    Result<void, SceneLoadingError> checkCap(std::int64_t count) const
    {
        if (count / 3 > ModelLoadingLimits::maximumTriangleCount - m_budget.triangleCount)
            return fail(SceneLoadingError::tooLarge());
        return {};
    }

    // Returns null for a primitive that cannot be used, such as one without positions, with an
    // unsupported type or with fewer than three indices. Data that is out of range or over a limit
    // is an error and ends the whole load.
    Result<std::shared_ptr<SceneGeometry>, SceneLoadingError> makeGeometry(const Primitive& primitive)
    {
        const auto& accessors = m_reader.document.accessors;
        auto valid = [&](std::int64_t i) { return i >= 0 && i < std::int64_t(accessors.size()); };
        const auto position = primitive.attributes.find(QStringLiteral("POSITION"));
        if (position == primitive.attributes.end() || !valid(position->second))
            return std::shared_ptr<SceneGeometry>{};
        const Accessor& positions = accessors[std::size_t(position->second)];
        // Runs before the type check, so an oversized position accessor fails the load even if its
        // type would have been skipped.
        if (auto cap = checkCap(positions.count); !cap)
            return fail(cap.error());
        const Accessor* indexAccessor = primitive.indices && valid(*primitive.indices) ? &accessors[std::size_t(*primitive.indices)] : nullptr;
        if (indexAccessor)
            if (auto cap = checkCap(indexAccessor->count); !cap)
                return fail(cap.error());

        if (positions.type != QLatin1String("VEC3") || positions.componentType != 5126)
            return std::shared_ptr<SceneGeometry>{};
        // Every value is written by the parts below: no zeroing pass first.
        std::vector<float, UnsetAllocator<float>> xyz;
        // A negative count becomes 0 here so that the size stays valid; readElements then refuses
        // it.
        LargeBuffer::reserve(xyz, std::size_t(std::max<std::int64_t>(positions.count, 0)) * 3);
        xyz.resize(std::size_t(std::max<std::int64_t>(positions.count, 0)) * 3);
        if (auto read = readElements(positions, 12, m_reader, m_cancellation,
                                     [&](std::int64_t from, std::int64_t to, const std::byte* p, std::int64_t stride, std::size_t) {
                                         // Each part writes from its own first vertex on: part 1
                                         // starts at vertex 65,536, which is float 196,608.
                                         float* out = xyz.data() + 3 * from;
                                         // Packed positions already have the output's layout, so
                                         // the whole part is copied at once; otherwise the bytes
                                         // between elements must be skipped.
                                         if (stride == 12) {
                                             std::memcpy(out, p, std::size_t(to - from) * 12);
                                             return;
                                         }
                                         for (std::int64_t k = from; k < to; ++k, p += stride, out += 3)
                                             std::memcpy(out, p, 12);
                                     });
            !read)
            return fail(read.error());
        const std::int64_t vertexLimit = std::min<std::int64_t>(positions.count, 4'294'967'295);

        std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>> indices;
        // Tests whether indices are named, not whether they are usable: a primitive whose index
        // accessor does not exist is skipped and not read as if it had no indices.
        if (primitive.indices) {
            if (!indexAccessor || indexAccessor->type != QLatin1String("SCALAR")
                || (indexAccessor->componentType != 5121 && indexAccessor->componentType != 5123 && indexAccessor->componentType != 5125))
                return std::shared_ptr<SceneGeometry>{};
            const std::int64_t width = componentSize(indexAccessor->componentType);
            const auto count = std::size_t(std::max<std::int64_t>(indexAccessor->count, 0));
            LargeBuffer::reserve(indices, count);
            indices.resize(count);
            // The largest index of each part: every index must name a vertex.
            std::vector<std::uint32_t> largest((count + std::size_t(partElements) - 1) / std::size_t(partElements), 0);
            auto read = readElements(*indexAccessor, width, m_reader, m_cancellation,
                                     [&](std::int64_t from, std::int64_t to, const std::byte* p, std::int64_t stride, std::size_t part) {
                                         std::uint32_t* out = indices.data() + from;
                                         // Each part stores its maximum in its own slot, so the
                                         // threads need no lock, and the check below compares one
                                         // value per part instead of every index.
                                         largest[part] = width == 1 ? widenIndices<std::uint8_t>(p, stride, to - from, out)
                                             : width == 2          ? widenIndices<std::uint16_t>(p, stride, to - from, out)
                                                                   : widenIndices<std::uint32_t>(p, stride, to - from, out);
                                     });
            if (!read)
                return fail(read.error());
            // With fewer than three indices no geometry is made, so their values do not matter.
            // Otherwise leftover indices at the end are checked as well.
            if (indices.size() >= 3)
                for (const std::uint32_t i : largest)
                    if (std::int64_t(i) >= vertexLimit)
                        return fail(unreadable());
        } else {
            // Without indices the vertices are taken in order, three per triangle.
            indices.resize(std::size_t(vertexLimit));
            for (std::size_t i = 0; i < indices.size(); ++i)
                indices[i] = std::uint32_t(i);
        }
        if (indices.size() < 3)
            return std::shared_ptr<SceneGeometry>{};
        // Rounds down: 7 indices give 2 triangles and the last index belongs to none.
        const auto triangles = std::int64_t(indices.size() / 3);
        // A mesh used by two nodes is built twice and counts twice.
        m_budget.triangleCount += triangles;
        if (m_budget.triangleCount > ModelLoadingLimits::maximumTriangleCount)
            return fail(SceneLoadingError::tooLarge());
        // Must be read before xyz is moved into the buffer below.
        const auto vertexCount = std::int64_t(xyz.size() / 3);
        auto source = GeometrySource::make(GeometrySource::Semantic::vertex, GeometryBuffer::adopt(std::move(xyz)), vertexCount, 3,
                                           true, 4, 0, 12);
        // The indices were widened on reading, so they take 4 bytes each whatever width the file
        // used.
        auto element = GeometryElement::make(GeometryElement::PrimitiveType::triangles, GeometryBuffer::adopt(std::move(indices)),
                                             triangles, 4);
        return std::make_shared<SceneGeometry>(std::vector{std::move(source)}, std::vector{std::move(element)});
    }

    const Reader& m_reader;
    const CancellationToken& m_cancellation;
    Budget m_budget;
};

// The default scene is number 0 when the document names none. The fallback below serves documents
// without scenes, with a scene number out of range or with a scene that lists no nodes.
std::vector<std::int64_t> roots(const Document& document)
{
    if (document.scenes) {
        const std::int64_t index = document.scene.value_or(0);
        if (index >= 0 && index < std::int64_t(document.scenes->size()) && (*document.scenes)[std::size_t(index)])
            return *(*document.scenes)[std::size_t(index)];
    }
    // No usable scene: the nodes that are nobody's child, so a child is not built twice.
    std::vector<bool> isChild(document.nodes.size(), false);
    for (const Node& node : document.nodes)
        for (const std::int64_t child : node.children)
            if (child >= 0 && child < std::int64_t(isChild.size()))
                isChild[std::size_t(child)] = true;
    // If node 0 has children 1 and 2, the result is 0 alone. Nodes that form a closed cycle are
    // all someone's child, so none of them becomes a root.
    std::vector<std::int64_t> result;
    for (std::size_t i = 0; i < isChild.size(); ++i)
        if (!isChild[i])
            result.push_back(std::int64_t(i));
    return result;
}

} // namespace

Result<GLBContainer::Parts, SceneLoadingError> splitContainer(QByteArrayView content)
{
    auto parts = GLBContainer::split(content);
    if (!parts)
        return fail(unreadable());
    return *parts;
}

// Any error ends the load without a partial result. The order matters: buffers must be loaded
// before the Builder reads through them.
Result<std::vector<MeshPart>, SceneLoadingError> loadParts(const QString& path, const CancellationToken& cancellation)
{
    if (auto size = ModelLoadingLimits::checkFileSize(path, ModelLoadingLimits::maximumFileSize, QStringLiteral("glTF")); !size)
        return fail(size.error());
    // Has to stay open until the walk is over, because the BIN chunk is a view into it.
    auto file = MappedFile::open(path, std::uint64_t(ModelLoadingLimits::maximumFileSize));
    if (!file)
        return fail(file.error().kind == FileError::Kind::tooLarge ? SceneLoadingError::tooLarge() : unreadable());
    // Made absolute so that buffer files are looked up beside the document and not in the working
    // directory.
    const QDir base = QFileInfo(path).absoluteDir();
    auto split = splitContainer(QByteArrayView(reinterpret_cast<const char*>(file->data()), qsizetype(file->size())));
    if (!split)
        return fail(split.error());

    Reader reader;
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(split->json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject())
        return fail(unreadable());
    try {
        reader.document = decode(json.object());
    } catch (const Invalid&) {
        return fail(unreadable());
    }

    // Buffers that no view uses are not loaded, so a missing file behind one of them does not fail
    // the model.
    std::vector<bool> referenced(reader.document.buffers.size(), false);
    for (const BufferView& view : reader.document.bufferViews)
        if (view.buffer >= 0 && view.buffer < std::int64_t(referenced.size()))
            referenced[std::size_t(view.buffer)] = true;
    reader.buffers.resize(reader.document.buffers.size());
    for (std::size_t i = 0; i < referenced.size(); ++i) {
        if (!referenced[i])
            continue;
        auto buffer = loadBuffer(reader.document.buffers[i], split->bin, base, reader);
        if (!buffer)
            return fail(buffer.error());
        reader.buffers[i] = *buffer;
    }

    Builder builder(reader, cancellation);
    std::vector<MeshPart> parts;
    for (const std::int64_t root : roots(reader.document)) {
        auto node = builder.makeNode(root, 0);
        if (!node)
            return fail(node.error());
        // Braced initialisers are evaluated from left to right, so the name is read before the
        // node is moved away.
        if (*node)
            parts.push_back({(*node)->name(), std::move(*node)});
    }
    // A document that decodes well but yields no triangle is reported as an error, so a successful
    // result holds at least one part.
    if (builder.triangleCount() == 0)
        return fail(SceneLoadingError::withoutGeometry());
    return parts;
}

} // namespace GLTFMeshReader
