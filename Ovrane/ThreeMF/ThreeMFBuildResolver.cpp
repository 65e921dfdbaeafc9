/*
 * Turns the build of a 3MF package into a flat list of placed meshes. ThreeMFBuild::meshes finds
 * the main part and runs resolve, which parses it and walks each build item through the recursive
 * resolveObject. That method fetches documents by key, parsing them on first use, multiplies
 * transforms on the way down and appends a transformed copy of each mesh it reaches. The document
 * table, placement count and budgets are shared by the whole walk, so a resolver serves one
 * resolve call.
 */
#include "ThreeMF/ThreeMFBuildResolver.h"

#include "ThreeMF/ThreeMFModelParts.h"

#include <utility>

namespace {
using Error = ThreeMFDecoderError;
}

// The package and the main part are kept as pointers and must outlive the resolver. One parse
// budget is shared by all the documents, while the output budget counts placed copies.
ThreeMFBuildResolver::ThreeMFBuildResolver(ThreeMFPackage& package, const ThreeMFPackage::File& mainModelPart,
                                           ThreeMFLimits limits, CancellationToken cancellation)
    : m_package(&package), m_mainModelPart(&mainModelPart), m_limits(limits), m_cancellation(std::move(cancellation)),
      m_parseBudget(std::make_shared<ThreeMFGeometryBudget>(limits.maxVertexCount, limits.maxTriangleCount,
                                                            limits.maxPlacementCount)),
      m_outputBudget(limits.maxVertexCount, limits.maxTriangleCount)
{
}

Result<std::unique_ptr<ThreeMFModelParser>, ThreeMFDecoderError> ThreeMFBuildResolver::parseDocument(
    const ThreeMFPackage::File& part)
{
    // A part is parsed once, so its bytes go as soon as it is read.
    auto bytes = m_package->read(part, m_limits.maxModelFileBytes);
    if (!bytes)
        return fail(bytes.error());
    return Document::parse(*bytes, m_parseBudget, m_cancellation);
}

// Has three outcomes: a document, a failure that ends the walk, or a null pointer when the package
// has no such part, which callers skip.
Result<const ThreeMFModelParser*, ThreeMFDecoderError> ThreeMFBuildResolver::document(const QString& key)
{
    if (const auto found = m_documents.constFind(key); found != m_documents.constEnd())
        return static_cast<const Document*>(found->get());
    const ThreeMFPackage::File* part = m_package->modelPart(key);
    if (!part)
        return static_cast<const Document*>(nullptr);
    // A component naming the main part by its path reaches the document already parsed.
    if (part == m_mainModelPart && m_documents.contains(QString())) {
        m_documents.insert(key, m_documents.value(QString()));
        return static_cast<const Document*>(m_documents.value(key).get());
    }
    auto parsed = parseDocument(*part);
    if (!parsed)
        return fail(parsed.error());
    std::shared_ptr<Document> shared(std::move(*parsed));
    // The table holds shared pointers, so documents stay at their address when it grows.
    // resolveObject relies on this: it keeps references into a document while deeper calls insert
    // others.
    m_documents.insert(key, shared);
    return static_cast<const Document*>(shared.get());
}

Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> ThreeMFBuildResolver::resolve()
{
    auto main = parseDocument(*m_mainModelPart);
    if (!main)
        return fail(main.error());
    const std::shared_ptr<Document> mainDocument(std::move(*main));
    m_documents.insert(QString(), mainDocument);

    const float s = mainDocument->unitScale();
    SceneMatrix scale;
    scale.at(0, 0) = s;
    scale.at(1, 1) = s;
    scale.at(2, 2) = s;

    std::vector<ThreeMFModelParser::BuildItem> items = mainDocument->buildItems();
    // Without build items, each mesh object of the main part is placed once, untransformed except
    // for the unit.
    if (items.empty())
        for (const QString& id : mainDocument->meshObjectIDs())
            items.push_back({id, std::nullopt, SceneMatrix::identity()});

    std::vector<ThreeMFMesh> placed;
    for (const auto& item : items) {
        const QString key = item.path ? ThreeMFModelParts::documentKey(*item.path) : QString();
        // The scale stands on the left, so it applies last and also scales translations: with s =
        // 10, x = 2 moved by 3 ends at 50.
        if (auto resolved = resolveObject(item.objectID, key, 0, scale * item.transform, placed); !resolved)
            return fail(resolved.error());
    }
    return placed;
}

Result<void, ThreeMFDecoderError> ThreeMFBuildResolver::resolveObject(const QString& objectID, const QString& documentKey,
                                                                      int depth, const SceneMatrix& transform,
                                                                      std::vector<ThreeMFMesh>& into)
{
    // Depths 0 to 32 are expanded and 33 is dropped without an error, which also ends a cycle such
    // as A naming B naming A.
    if (depth > maxDepth)
        return {};
    // Counted before any lookup, so references that lead nowhere count too. With a limit of 3, the
    // fourth call fails.
    if (++m_placements > m_limits.maxPlacementCount)
        return fail(Error::make(Error::Kind::modelTooLarge));
    if (m_cancellation.isCancelled())
        return fail(Error::cancelled());
    auto found = document(documentKey);
    if (!found)
        return fail(found.error());
    const Document* document = *found;
    if (!document)
        return {};
    const Document::Object* object = document->object(objectID);
    if (!object)
        return {};

    if (const auto* components = std::get_if<std::vector<Document::Component>>(object)) {
        for (const Document::Component& component : *components) {
            // A component without a path refers to the document that names it, which need not be
            // the main one.
            const QString key = component.path ? ThreeMFModelParts::documentKey(*component.path) : documentKey;
            if (auto resolved = resolveObject(component.objectID, key, depth + 1, transform * component.transform, into); !resolved)
                return resolved;
        }
        return {};
    }
    const ThreeMFMesh& mesh = std::get<ThreeMFMesh>(*object);
    // Charged before the copy is made, and once per placement: a mesh of 100 vertices placed ten
    // times uses 1,000.
    if (!m_outputBudget.consume(std::int64_t(mesh.positions.size()), mesh.triangleCount()))
        return fail(Error::make(Error::Kind::modelTooLarge));
    into.push_back(transformed(mesh, transform));
    return {};
}

ThreeMFMesh ThreeMFBuildResolver::transformed(const ThreeMFMesh& mesh, const SceneMatrix& m)
{
    ThreeMFMesh result = mesh;
    if (m == SceneMatrix::identity())
        return result;
    const auto& v = m.values;
    for (auto& p : result.positions) {
        // The old coordinates are saved first because each new one needs all three. Values are
        // stored by column, with the translation in 12 to 14: an identity matrix with v[12] = 5
        // takes (1, 2, 3) to (6, 2, 3).
        const float x = p[0], y = p[1], z = p[2];
        p[0] = v[0] * x + v[4] * y + v[8] * z + v[12];
        p[1] = v[1] * x + v[5] * y + v[9] * z + v[13];
        p[2] = v[2] * x + v[6] * y + v[10] * z + v[14];
    }
    return result;
}

namespace ThreeMFBuild {

Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> meshes(ThreeMFPackage& package, const ThreeMFLimits& limits,
                                                             const CancellationToken& cancellation)
{
    auto main = package.mainModelPart();
    if (!main)
        return fail(main.error());
    ThreeMFBuildResolver resolver(package, **main, limits, cancellation);
    auto placed = resolver.resolve();
    if (placed && placed->empty())
        return fail(Error::make(Error::Kind::emptyMesh));
    return placed;
}

} // namespace ThreeMFBuild
