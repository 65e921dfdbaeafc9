/*
 * Writes model parts as binary STL or as OBJ text. Each part's node tree is first flattened into
 * one list of transformed vertices and triangles, held in memory until every check has passed. The
 * chosen writer then formats these meshes through a chunked buffer into an atomic file writer.
 * Write errors are remembered and not reported at once, so the buffer must be flushed and its
 * state checked before the file is committed.
 */
#include "ModelFiles/MeshExporter.h"

#include "Files/AtomicFileWriter.h"
#include "Geometry/GeometryBufferReading.h"
#include "Text/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// One part, flattened. Vertex numbers start at 0 in each mesh, and writeOBJ shifts them to numbers
// that run through the file.
struct Mesh {
    QByteArray name;
    std::vector<float> positions; // x, y, z per vertex, transformed
    std::vector<std::uint32_t> triangles; // three vertex numbers per triangle
    std::size_t triangleCount() const { return triangles.size() / 3; }
};

// The OBJ name: spaces and every control or line-separating character become "_".
QByteArray objectName(const std::optional<QString>& name)
{
    // "left arm" becomes "left_arm" and a part without a name becomes "piece". Names are not made
    // unique.
    QString text = name.value_or(QStringLiteral("piece"));
    for (QChar& c : text) {
        if (c == QLatin1Char(' ') || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char('_');
    }
    return text.toUtf8();
}

// Appends the tree's positions and triangles, the node's geometry before its children's.
// false when the mesh would need vertex numbers beyond 32 bits.
bool collect(const SceneNode& root, Mesh& mesh)
{
    // An explicit stack replaces recursion, so a deep tree does not use up the call stack. Each
    // entry carries the product of all transforms from the root down to its node.
    struct Entry {
        const SceneNode* node;
        SceneMatrix world;
    };
    std::vector<Entry> stack{{&root, root.transform()}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        if (const auto& geometry = entry.node->geometry()) {
            if (const auto positions = GeometryBufferReading::vertexPositions(*geometry)) {
                // Triangles number the vertices of their own geometry from 0, so they are shifted
                // by the vertices already collected: after 8 of them, vertex 0 becomes 8.
                const std::uint64_t base = mesh.positions.size() / 3;
                const std::uint64_t total = base + std::uint64_t(positions->size());
                if (total > std::numeric_limits<std::uint32_t>::max())
                    return false;
                mesh.positions.reserve(std::size_t(total) * 3);
                for (std::int64_t j = 0; j < positions->size(); ++j) {
                    const SceneVector3 p = GeometryBufferReading::transformInSinglePrecision((*positions)[j], entry.world);
                    mesh.positions.insert(mesh.positions.end(), {float(p.x), float(p.y), float(p.z)});
                }
                for (const GeometryElement& element : geometry->elements()) {
                    // Other primitive types are skipped, but the geometry's vertices have already
                    // been added and stay in the mesh.
                    if (element.primitiveType != GeometryElement::PrimitiveType::triangles)
                        continue;
                    mesh.triangles.reserve(mesh.triangles.size() + std::size_t(element.readableTriangleCount().value_or(0)) * 3);
                    GeometryBufferReading::forEachTriangle(element, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                        // Added in 64 bits so that a large index cannot wrap round to a valid one.
                        // A triangle with a corner outside its own geometry is dropped.
                        const std::uint64_t a2 = base + a, b2 = base + b, c2 = base + c;
                        if (a2 < total && b2 < total && c2 < total)
                            mesh.triangles.insert(mesh.triangles.end(), {std::uint32_t(a2), std::uint32_t(b2), std::uint32_t(c2)});
                    });
                }
            }
        }
        const auto& children = entry.node->children();
        // Pushed in reverse so that the first child is taken off first, and its whole subtree is
        // done before the next sibling.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({it->get(), entry.world * (*it)->transform()});
    }
    return true;
}

// Writes through an atomic writer in chunks of about a mebibyte.
class ChunkedOutput {
public:
    explicit ChunkedOutput(AtomicFileWriter& writer) : m_writer(writer) { m_buffer.reserve(capacity + 256); }

    // The pointer holds until the next call to room() or flush(), which may move or empty the
    // buffer, so the bytes must be filled in before then. A request larger than the capacity, such
    // as a very long name, still works: the buffer grows for it.
    char* room(std::size_t size)
    {
        if (m_buffer.size() + size > capacity)
            flush();
        const std::size_t start = m_buffer.size();
        m_buffer.resize(start + size);
        return m_buffer.data() + start;
    }
    // Gives back the unused end of the last room(); end must point into that space.
    void shrink(char* end) { m_buffer.resize(std::size_t(end - m_buffer.data())); }
    void flush()
    {
        // After one failed write nothing more is written and m_ok stays false, so the writers can
        // carry on without checking each step.
        if (!m_buffer.empty() && m_ok)
            m_ok = bool(m_writer.write(m_buffer.data(), m_buffer.size()));
        m_buffer.clear();
    }
    bool ok() const { return m_ok; }

private:
    static constexpr std::size_t capacity = 1 << 20;
    AtomicFileWriter& m_writer;
    std::string m_buffer;
    bool m_ok = true;
};

void writeFloat(char*& out, float value)
{
    std::memcpy(out, &value, 4);
    out += 4;
}

void writeSTL(const std::vector<Mesh>& meshes, std::uint64_t triangles, ChunkedOutput& output)
{
    // An 80-byte header, left as zeros, and the 32-bit triangle count. The count goes in before
    // the triangles, so it must equal the sum over all meshes.
    char* header = output.room(84);
    std::memset(header, 0, 80);
    const auto count = std::uint32_t(triangles);
    std::memcpy(header + 80, &count, 4);
    for (const Mesh& mesh : meshes) {
        const float* p = mesh.positions.data();
        for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
            const float* a = p + 3 * std::size_t(mesh.triangles[t]);
            const float* b = p + 3 * std::size_t(mesh.triangles[t + 1]);
            const float* c = p + 3 * std::size_t(mesh.triangles[t + 2]);
            const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product of two edges, so the order of the corners sets its direction:
            // (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
            float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const float lengthSquared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // A triangle without area gets a zero normal instead of a division by zero. The test
            // is also false for NaN.
            if (lengthSquared > 0) {
                const float length = std::sqrt(lengthSquared);
                n[0] /= length;
                n[1] /= length;
                n[2] /= length;
            } else {
                n[0] = n[1] = n[2] = 0;
            }
            // Twelve floats, the normal and then the three corners, make 48 bytes; the last 2 are
            // the attribute field, set to zero below.
            char* out = output.room(50);
            for (const float* vector : {static_cast<const float*>(n), a, b, c})
                for (int k = 0; k < 3; ++k)
                    writeFloat(out, vector[k]);
            out[0] = out[1] = 0;
        }
    }
}

void writeOBJ(const std::vector<Mesh>& meshes, ChunkedOutput& output)
{
    const auto text = [&output](std::string_view s) {
        char* out = output.room(s.size());
        std::memcpy(out, s.data(), s.size());
    };
    text("# Export Ovrane\n");
    // OBJ counts vertices from 1 through the whole file. If the first mesh has 8 vertices, vertex
    // 0 of the second is written as 9.
    std::uint64_t offset = 1;
    for (const Mesh& mesh : meshes) {
        text("o ");
        text(std::string_view(mesh.name.constData(), std::size_t(mesh.name.size())));
        text("\n");
        for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
            char* start = output.room(4 + 3 * NumberText::maxDescriptionLength);
            char* out = start;
            *out++ = 'v';
            for (int k = 0; k < 3; ++k) {
                *out++ = ' ';
                out = NumberText::writeDescription(out, mesh.positions[i + std::size_t(k)]);
            }
            *out++ = '\n';
            output.shrink(out);
        }
        for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
            // The letter, three spaces, three numbers of up to 20 digits and the newline take at
            // most 65 of these 67 bytes. "f 1 2 3" with its newline uses 8 and shrink() returns
            // the rest.
            char* out = output.room(4 + 3 * 21);
            *out++ = 'f';
            for (int k = 0; k < 3; ++k) {
                *out++ = ' ';
                out = std::to_chars(out, out + 20, mesh.triangles[t + std::size_t(k)] + offset).ptr;
            }
            *out++ = '\n';
            output.shrink(out);
        }
        // Counts every vertex written, including those no triangle uses, because readers number
        // them all.
        offset += mesh.positions.size() / 3;
    }
}

} // namespace

std::span<const ModelFileFormat> MeshExporter::supportedFormats()
{
    // Static, because the returned span only points at the array.
    static constexpr std::array<ModelFileFormat, 2> formats{ModelFileFormat::stl, ModelFileFormat::obj};
    return formats;
}

Result<void, ModelConverterError> MeshExporter::exportParts(const std::vector<MeshPart>& parts, const QString& destination,
                                                            ModelFileFormat format, const CancellationToken& cancellation)
{
    std::vector<Mesh> meshes;
    meshes.reserve(parts.size());
    std::uint64_t triangles = 0;
    for (const MeshPart& part : parts) {
        Mesh mesh;
        mesh.name = objectName(part.name);
        // A part without a node gives an empty mesh, which in OBJ still appears as a named object.
        if (part.node && !collect(*part.node, mesh))
            return fail(ModelConverterError::exportFailed());
        triangles += mesh.triangleCount();
        meshes.push_back(std::move(mesh));
    }
    // Tested before the format, so parts without triangles report this error whatever format was
    // asked for.
    if (triangles == 0)
        return fail(ModelConverterError::unableToLoadAsset());
    if (format != ModelFileFormat::stl && format != ModelFileFormat::obj)
        return fail(ModelConverterError::unsupportedExportFormat());
    // The STL header holds the count in 32 bits; OBJ stores no count.
    if (format == ModelFileFormat::stl && triangles > std::numeric_limits<std::uint32_t>::max())
        return fail(ModelConverterError::exportFailed());

    AtomicFileWriter writer;
    if (!writer.open(destination))
        return fail(ModelConverterError::exportFailed());
    ChunkedOutput output(writer);
    if (format == ModelFileFormat::stl)
        writeSTL(meshes, triangles, output);
    else
        writeOBJ(meshes, output);
    // The last chunk is still in memory until this flush, so ok() is conclusive only after it.
    output.flush();
    if (!output.ok())
        return fail(ModelConverterError::exportFailed());
    // Asked once the whole content is written, at the last point where the export can still be
    // dropped before the commit.
    if (cancellation.isCancelled()) {
        writer.cancel();
        return fail(ModelConverterError::cancelled());
    }
    if (!writer.commit())
        return fail(ModelConverterError::exportFailed());
    return {};
}
