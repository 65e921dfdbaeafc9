/*
 * Flattens a package's build into one vertex list and one triangle list. resolve loads the main
 * part and calls appendObject for each build item; appendObject recurses through components and
 * gets the part it needs from loadDocument, which parses it on first use and caches it. The limits
 * cover the whole build: parseBudget counts what is parsed across parts, while placementCount and
 * the list sizes bound what is placed. Missing references are skipped, but a missing main part, a
 * passed limit or a cancellation throws ModelImportError.
 */
#include "ThreeMF/ThreeMFBuildResolver.h"

#include "Import/ModelImportError.h"
#include "ThreeMF/ThreeMFReader.h"

#include <QLocale>

#include <algorithm>

namespace OvraneQuickLook {

// The archive is kept by reference and must outlive the resolver. Names that differ only in case
// or outer slashes share one key, and the first in the list wins.
ThreeMFBuildResolver::ThreeMFBuildResolver(const ZIPArchive& archive, const QStringList& names,
                                           const ThreeMFReadLimits& limits, const CancellationFlag& cancellation)
    : archive(archive), limits(limits)
{
    parseBudget.limits = limits;
    parseBudget.cancellation = cancellation;
    for (const QString& name : names) {
        const QString key = partKey(name);
        if (!modelNames.contains(key))
            modelNames.insert(key, name);
    }
}

// Lets a reference match an entry name written differently: "/3D/a.model" and "3D/A.model" both
// become "3d/a.model".
QString ThreeMFBuildResolver::partKey(const QString& path)
{
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path[start] == QLatin1Char('/'))
        ++start;
    while (end > start && path[end - 1] == QLatin1Char('/'))
        --end;
    return path.mid(start, end - start).toLower();
}

void ThreeMFBuildResolver::resolve(const QString& mainPath)
{
    const QString mainKey = partKey(mainPath);
    ThreeMFXMLDelegate* main = loadDocument(mainKey);
    if (!main)
        throw ModelImportError::archive(QStringLiteral("fichier .model absent"));

    // A copy, so the fallback items added below do not change the parsed document. With no build
    // items, each object that has vertices of its own is placed once, untransformed.
    std::vector<ThreeMFXMLDelegate::BuildItem> items = main->buildItems;
    if (items.empty()) {
        QStringList ids;
        for (auto it = main->objects.cbegin(); it != main->objects.cend(); ++it)
            if (!it->vertices.empty())
                ids.append(it.key());
        // Makes the order independent of how the container iterates. The ids sort as text, so "10"
        // comes before "2".
        std::sort(ids.begin(), ids.end());
        for (const QString& id : ids)
            items.push_back({id, Matrix4{}, std::nullopt});
    }
    const float scale = main->unitScale;
    const Matrix4 unit = Matrix4::scale(scale);
    const qsizetype objectCount = main->objects.size();
    // The unit stands on the left so that it scales the item's translation too: in inches, a shift
    // of 2 becomes 50.8.
    for (const auto& item : items)
        appendObject(item.objectID, item.path ? partKey(*item.path) : mainKey, 0, unit * item.transform);

    metadata.insert(QStringLiteral("Objets"), QLocale().toString(static_cast<qlonglong>(objectCount)));
    metadata.insert(QStringLiteral("Unité d'origine"), ThreeMFReader::unitLabel(scale));
}

ThreeMFXMLDelegate* ThreeMFBuildResolver::loadDocument(const QString& key)
{
    if (const auto found = documents.constFind(key); found != documents.cend())
        return found->get();
    const auto name = modelNames.constFind(key);
    if (name == modelNames.cend())
        return nullptr;
    if (isCancelled(parseBudget.cancellation))
        throw ModelImportError::cancelled();
    const std::optional<QByteArray> bytes = archive.entryData(*name);
    if (!bytes)
        return nullptr;
    // Counted once per part, since a cached document has already returned above.
    extractedBytes += bytes->size();
    if (extractedBytes > limits.maxTotalBytes)
        throw ModelImportError::tooLarge();
    std::shared_ptr<ThreeMFXMLDelegate> document = ThreeMFReader::parseModel(*bytes, parseBudget);
    // The first part to give a name keeps it. resolve loads the main part first, so its values
    // win.
    for (auto it = document->metadata.cbegin(); it != document->metadata.cend(); ++it)
        if (!metadata.contains(it.key()))
            metadata.insert(it.key(), it.value());
    // The cache owns the document through a shared pointer, so the raw pointer handed out stays
    // valid when later inserts move the table's entries.
    documents.insert(key, document);
    return document.get();
}

void ThreeMFBuildResolver::appendObject(const QString& objectID, const QString& documentKey, int depth,
                                        const Matrix4& transform)
{
    // Ends components that refer back to themselves, which would otherwise recurse without end.
    // Deeper objects are left out without an error.
    if (depth > 32)
        return;
    ThreeMFXMLDelegate* document = loadDocument(documentKey);
    if (!document)
        return;
    const auto found = document->objects.constFind(objectID);
    if (found == document->objects.cend())
        return;
    // Every placement counts, so components that name one object several times over cannot
    // multiply into billions of visits before any vertex limit is reached.
    if (++placementCount > limits.maxPlacementCount)
        throw ModelImportError::tooLarge();
    const ThreeMFXMLDelegate::Object& object = *found;
    if (!object.vertices.empty()) {
        if (static_cast<int64_t>(vertices.size() + object.vertices.size()) > limits.maxVertexCount
            || static_cast<int64_t>(triangles.size() + object.triangles.size()) > limits.maxTriangleCount)
            throw ModelImportError::tooLarge();
        // Indices count from their own object's first vertex, so they shift by what is already
        // placed: with 100 vertices there, index 2 becomes 102.
        const auto base = static_cast<int64_t>(vertices.size());
        // Grown by at least doubling: an exact reserve per placement would copy everything
        // placed so far at every one of thousands of placements.
        const auto makeRoom = [](auto& list, size_t extra) {
            if (list.capacity() - list.size() < extra)
                list.reserve(std::max(list.size() + extra, 2 * list.capacity()));
        };
        makeRoom(vertices, object.vertices.size());
        for (const Vertex& v : object.vertices)
            vertices.push_back(transform.apply(v));
        makeRoom(triangles, object.triangles.size());
        // An index so large that the offset would overflow can never name a vertex: it
        // becomes -1, which every consumer skips.
        auto shifted = [base](int64_t index) {
            int64_t result = 0;
            return __builtin_add_overflow(index, base, &result) ? int64_t{-1} : result;
        };
        for (const MeshData::Triangle& t : object.triangles)
            triangles.push_back({shifted(t.first), shifted(t.second), shifted(t.third)});
    }
    for (const auto& component : object.components) {
        const QString childKey = component.path ? partKey(*component.path) : documentKey;
        // The component's own transform acts first, then those of its parents, up to the unit
        // scale.
        appendObject(component.objectID, childKey, depth + 1, transform * component.transform);
    }
}

} // namespace OvraneQuickLook
