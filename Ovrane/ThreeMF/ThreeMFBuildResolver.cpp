#include "ThreeMF/ThreeMFBuildResolver.h"

#include "Files/MappedFile.h"
#include "ThreeMF/ThreeMFModelParts.h"

#include <utility>

namespace {
using Error = ThreeMFDecoderError;
}

ThreeMFBuildResolver::ThreeMFBuildResolver(QString packageRoot, QString mainModelFile, ThreeMFLimits limits,
                                           CancellationToken cancellation, QHash<QString, QByteArray> partBytes)
    : m_packageRoot(std::move(packageRoot)), m_mainModelFile(std::move(mainModelFile)), m_limits(limits),
      m_cancellation(std::move(cancellation)),
      m_parseBudget(std::make_shared<ThreeMFGeometryBudget>(limits.maxVertexCount, limits.maxTriangleCount,
                                                            limits.maxPlacementCount)),
      m_outputBudget(limits.maxVertexCount, limits.maxTriangleCount), m_partBytes(std::move(partBytes))
{
}

Result<std::unique_ptr<ThreeMFXMLParserDelegate>, ThreeMFDecoderError> ThreeMFBuildResolver::parseDocument(const QString& path)
{
    // A part each is parsed once, so its bytes are let go as soon as they are read.
    const QString prefix = m_packageRoot + QLatin1Char('/');
    if (path.startsWith(prefix)) {
        if (const auto kept = m_partBytes.find(path.sliced(prefix.size())); kept != m_partBytes.end()) {
            const QByteArray bytes = std::exchange(*kept, QByteArray());
            m_partBytes.erase(kept);
            if (std::uint64_t(bytes.size()) > m_limits.maxModelFileBytes)
                return fail(Error::make(Error::Kind::modelTooLarge));
            return Document::parse(bytes, m_parseBudget, m_cancellation);
        }
    }
    auto file = MappedFile::open(path, m_limits.maxModelFileBytes);
    if (!file) {
        if (file.error().kind == FileError::Kind::tooLarge)
            return fail(Error::make(Error::Kind::modelTooLarge));
        return fail(Error::make(Error::Kind::modelFileNotFound));
    }
    const std::string_view text = file->text();
    return Document::parse(QByteArrayView(text.data(), qsizetype(text.size())), m_parseBudget, m_cancellation);
}

Result<const ThreeMFXMLParserDelegate*, ThreeMFDecoderError> ThreeMFBuildResolver::document(const QString& key)
{
    if (const auto found = m_documents.constFind(key); found != m_documents.constEnd())
        return static_cast<const Document*>(found->get());
    if (!m_packageModelFiles)
        m_packageModelFiles = ThreeMFModelParts::findPackageModelFiles(m_packageRoot);
    const auto path = m_packageModelFiles->constFind(key);
    if (path == m_packageModelFiles->constEnd())
        return static_cast<const Document*>(nullptr);
    // A component naming the main part by its path reaches the document already parsed.
    if (*path == m_mainModelFile && m_documents.contains(QString())) {
        m_documents.insert(key, m_documents.value(QString()));
        return static_cast<const Document*>(m_documents.value(key).get());
    }
    if (auto checked = ThreeMFModelParts::checkModelFile(*path, m_limits.maxModelFileBytes); !checked)
        return fail(checked.error());
    auto parsed = parseDocument(*path);
    if (!parsed)
        return fail(parsed.error());
    std::shared_ptr<Document> shared(std::move(*parsed));
    m_documents.insert(key, shared);
    return static_cast<const Document*>(shared.get());
}

Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> ThreeMFBuildResolver::resolve()
{
    auto main = parseDocument(m_mainModelFile);
    if (!main)
        return fail(main.error());
    const std::shared_ptr<Document> mainDocument(std::move(*main));
    m_documents.insert(QString(), mainDocument);

    const float s = mainDocument->unitScale();
    SceneMatrix scale;
    scale.at(0, 0) = s;
    scale.at(1, 1) = s;
    scale.at(2, 2) = s;

    std::vector<ThreeMFXMLParserDelegate::BuildItem> items = mainDocument->buildItems();
    if (items.empty())
        for (const QString& id : mainDocument->meshObjectIDs())
            items.push_back({id, std::nullopt, SceneMatrix::identity()});

    std::vector<ThreeMFMesh> placed;
    for (const auto& item : items) {
        const QString key = item.path ? ThreeMFModelParts::documentKey(*item.path) : QString();
        if (auto resolved = resolveObject(item.objectID, key, 0, scale * item.transform, placed); !resolved)
            return fail(resolved.error());
    }
    return placed;
}

Result<void, ThreeMFDecoderError> ThreeMFBuildResolver::resolveObject(const QString& objectID, const QString& documentKey,
                                                                      int depth, const SceneMatrix& transform,
                                                                      std::vector<ThreeMFMesh>& into)
{
    if (depth > maxDepth)
        return {};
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
            const QString key = component.path ? ThreeMFModelParts::documentKey(*component.path) : documentKey;
            if (auto resolved = resolveObject(component.objectID, key, depth + 1, transform * component.transform, into); !resolved)
                return resolved;
        }
        return {};
    }
    const ThreeMFMesh& mesh = std::get<ThreeMFMesh>(*object);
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
        const float x = p[0], y = p[1], z = p[2];
        p[0] = v[0] * x + v[4] * y + v[8] * z + v[12];
        p[1] = v[1] * x + v[5] * y + v[9] * z + v[13];
        p[2] = v[2] * x + v[6] * y + v[10] * z + v[14];
    }
    return result;
}

namespace ThreeMFBuild {

Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> meshes(const QString& packageFolder, const ThreeMFLimits& limits,
                                                             const CancellationToken& cancellation,
                                                             QHash<QString, QByteArray> partBytes)
{
    auto main = ThreeMFModelParts::mainModelFile(packageFolder, limits);
    if (!main)
        return fail(main.error());
    ThreeMFBuildResolver resolver(packageFolder, *main, limits, cancellation, std::move(partBytes));
    auto placed = resolver.resolve();
    if (placed && placed->empty())
        return fail(Error::make(Error::Kind::emptyMesh));
    return placed;
}

} // namespace ThreeMFBuild
