/*
 * Turns a model file into a checked list of mesh parts, or into a scene or a single node built
 * from them. loadScene and loadNode both go through loadParts, which lets readParts pick a reader
 * by format and then puts the result through the same checks whatever the reader was. Importer
 * results pass through parts, which splits one scene tree into separate part trees, and importer
 * errors pass through fromImport. The decoder is the object's one field, and the loading methods
 * only read it.
 */
#include "ModelFiles/SceneLoader.h"

#include "Geometry/ModelLoadingLimits.h"
#include "Geometry/SceneTreeWalks.h"
#include "ModelFiles/GLTFMeshReader.h"
#include "ModelFiles/STLMeshReader.h"
#include "ModelIO/ModelIOCapabilities.h"
#include "ModelIO/ModelImporter.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

std::int64_t SceneLoader::triangleCount(const SceneNode& node, int depth)
{
    return SceneTreeWalks::triangleCount(node, depth);
}

bool SceneLoader::containsGeometry(const SceneNode& node, int depth)
{
    return SceneTreeWalks::containsGeometry(node, depth);
}

bool SceneLoader::containsFiniteTriangle(const SceneNode& node, int depth)
{
    return SceneTreeWalks::containsFiniteTriangle(node, depth);
}

namespace {

// Size refusals and cancellation keep their own kinds, so callers can tell them from a broken
// file. Other importer errors become unreadable, with the format's label and the importer's own
// failure attached.
SceneLoadingError fromImport(const ModelIOError& error, const QString& label)
{
    switch (error.kind) {
    case ModelIOError::Kind::tooLarge:
        return SceneLoadingError::tooLarge();
    case ModelIOError::Kind::cancelled:
        return SceneLoadingError::cancelled();
    default:
        return SceneLoadingError::unreadable(label, error.failure);
    }
}

Result<void, SceneLoadingError> checkSize(const QString& path, std::int64_t maximumBytes, const QString& label)
{
    return ModelLoadingLimits::checkFileSize(path, maximumBytes, label);
}

// The model importer's reading of a file: a whole-scene import (COLLADA, USDZ), where an
// empty scene is a scene without geometry, or asset import (the others), where an asset
// without objects is unreadable.
Result<std::vector<MeshPart>, SceneLoadingError> importParts(const QString& path, const QString& label, bool assetImport,
                                                             const CancellationToken& cancellation)
{
    // The importer gets the limits and the token up front, so it can stop during the import;
    // fromImport then turns its tooLarge and cancelled into the loader's errors.
    ModelImporter::Options options;
    options.maximumTriangleCount = ModelLoadingLimits::maximumTriangleCount;
    options.maximumByteCount = std::uint64_t(ModelLoadingLimits::maximumFileSize);
    options.cancellation = cancellation;
    auto asset = ModelImporter::importFile(path, options);
    if (!asset)
        return fail(fromImport(asset.error(), label));
    if (assetImport && !asset->hasObjects())
        return fail(SceneLoadingError::unreadable(label));
    // The parts hold copies of the nodes, so the imported asset can go away when this returns.
    return SceneLoader::parts(*asset->root);
}

// Copies the node property by property, because clone would bring the children along and they
// become parts of their own. A property added to SceneNode has to be added here too, or the root's
// own part loses it.
std::shared_ptr<SceneNode> copyWithoutChildren(const SceneNode& node)
{
    auto copy = SceneNode::make(node.geometry());
    copy->setName(node.name());
    copy->setTransform(node.transform());
    copy->setCamera(node.camera());
    copy->setHidden(node.isHidden());
    copy->setOpacity(node.opacity());
    copy->setCategoryBitMask(node.categoryBitMask());
    return copy;
}

} // namespace

std::vector<MeshPart> SceneLoader::parts(const SceneNode& root)
{
    std::vector<MeshPart> result;
    // A childless root without geometry gives an empty list, which loadParts later refuses as
    // withoutGeometry.
    if (root.children().empty()) {
        if (root.geometry())
            result.push_back({root.name(), root.clone()});
        return result;
    }
    if (root.geometry())
        result.push_back({root.name(), copyWithoutChildren(root)});
    // Children leave their parent here, so the root's transform would be lost unless it is folded
    // into theirs. A root moved by 10 along x with a child moved by 5 gives a part moved by 15.
    // Under an identity root the cloned transform stays untouched.
    const bool placed = root.transform() != SceneMatrix::identity();
    for (const auto& child : root.children()) {
        auto copy = child->clone();
        if (placed)
            copy->setTransform(root.transform() * child->transform());
        result.push_back({child->name(), std::move(copy)});
    }
    return result;
}

// Picks the reader and gives its parts with only the checks that belong to that format; the common
// ones follow in loadParts. Each case ends in a return, so no case runs into the next.
Result<std::vector<MeshPart>, SceneLoadingError> SceneLoader::readParts(const QString& path, ModelFileFormat format,
                                                                        const CancellationToken& cancellation) const
{
    const QString label = format.displayName();
    switch (format) {
    case ModelFileFormat::usdz:
    case ModelFileFormat::dae:
        if (auto size = checkSize(path, ModelLoadingLimits::maximumFileSize, label); !size)
            return fail(size.error());
        return importParts(path, label, false, cancellation);
    case ModelFileFormat::stl: {
        const QString stl = QStringLiteral("STL");
        if (auto size = checkSize(path, ModelLoadingLimits::maximumFileSize, stl); !size)
            return fail(size.error());
        auto node = STLMeshReader::loadNode(path, cancellation);
        if (!node)
            return fail(node.error());
        // The single part has no name of its own.
        return std::vector<MeshPart>{{std::nullopt, std::move(*node)}};
    }
    case ModelFileFormat::obj:
    case ModelFileFormat::ply:
    case ModelFileFormat::abc:
        if (auto size = checkSize(path, ModelLoadingLimits::maximumFileSize, label); !size)
            return fail(size.error());
        // Alembic has no reader on this platform: the importer refuses it as unreadable.
        return importParts(path, label, true, cancellation);
    // Refused by format alone, without touching the file.
    case ModelFileFormat::fbx:
        return fail(SceneLoadingError::unreadableFormat(QStringLiteral("FBX")));
    case ModelFileFormat::gltf:
    case ModelFileFormat::glb:
        // The reader checks the size itself.
        return GLTFMeshReader::loadParts(path, cancellation);
    case ModelFileFormat::threeMF: {
        const QString threeMF = QStringLiteral("3MF");
        // Asked before the size check, so without a decoder even an oversized file is reported as
        // decoderMissing.
        if (!m_threeMFDecoder)
            return fail(SceneLoadingError::decoderMissing(threeMF));
        if (auto size = checkSize(path, ModelLoadingLimits::maximumThreeMFFileSize, threeMF); !size)
            return fail(size.error());
        auto decoded = m_threeMFDecoder->decodeMeshParts(path, cancellation);
        if (!decoded)
            return fail(decoded.error());
        // Adds up the triangles of all decoded parts, skipping parts without a node. Two parts of
        // 2,500,000 and 2,000,000 are refused together, though each alone is within the limit.
        std::int64_t triangles = 0;
        for (const MeshPart& part : *decoded)
            if (part.node)
                triangles += triangleCount(*part.node);
        if (auto count = ModelLoadingLimits::checkTriangleCount(triangles); !count)
            return fail(count.error());
        if (cancellation.isCancelled())
            return fail(SceneLoadingError::cancelled());
        return decoded;
    }
    case ModelFileFormat::other: {
        if (auto size = checkSize(path, ModelLoadingLimits::maximumFileSize, label); !size)
            return fail(size.error());
        // The last suffix alone decides: "part.v2.xyz" is looked up as "xyz" and, if the importer
        // can't read it, refused as "XYZ".
        const QString extension = QFileInfo(path).suffix();
        if (!ModelIOCapabilities::canImportFileExtension(extension))
            return fail(SceneLoadingError::unreadableFormat(extension.toUpper()));
        return importParts(path, label, true, cancellation);
    }
    }
    // Reached only by a format value that matches no case above.
    return fail(SceneLoadingError::unreadableFormat(format.rawValue().toUpper()));
}

// The order of the checks decides which error a caller sees: a read error comes before a
// cancellation noticed after the read, and missing geometry before too many triangles. The search
// for a finite triangle comes last, so it runs only on models within the triangle limit.
Result<std::vector<MeshPart>, SceneLoadingError> SceneLoader::loadParts(const QString& path, ModelFileFormat format,
                                                                        const CancellationToken& cancellation) const
{
    if (cancellation.isCancelled())
        return fail(SceneLoadingError::cancelled());
    auto parts = readParts(path, format, cancellation);
    if (!parts)
        return parts;
    if (cancellation.isCancelled())
        return fail(SceneLoadingError::cancelled());
    const bool hasGeometry = std::any_of(parts->begin(), parts->end(),
                                         [](const MeshPart& part) { return part.node && containsGeometry(*part.node); });
    if (!hasGeometry)
        return fail(SceneLoadingError::withoutGeometry());
    std::int64_t triangles = 0;
    // On overflow the builtin stores the wrapped sum, which could look small and pass the limit.
    // The maximum replaces it and stays there, since adding a further positive count overflows
    // again, so the check below refuses the model.
    for (const MeshPart& part : *parts)
        if (part.node && __builtin_add_overflow(triangles, triangleCount(*part.node), &triangles))
            triangles = std::numeric_limits<std::int64_t>::max();
    if (auto count = ModelLoadingLimits::checkTriangleCount(triangles); !count)
        return fail(count.error());
    // Points alone, or triangles none of whose corners are all finite: nothing to measure or draw.
    if (std::none_of(parts->begin(), parts->end(),
                     [](const MeshPart& part) { return part.node && containsFiniteTriangle(*part.node); }))
        return fail(SceneLoadingError::withoutGeometry());
    return parts;
}

Result<Scene, SceneLoadingError> SceneLoader::loadScene(const QString& path, ModelFileFormat format,
                                                        const CancellationToken& cancellation) const
{
    auto parts = loadParts(path, format, cancellation);
    if (!parts)
        return fail(parts.error());
    // The scene shares the nodes, so they outlive the local list of parts.
    return makeScene(*parts);
}

Result<std::shared_ptr<SceneNode>, SceneLoadingError> SceneLoader::loadNode(const QString& path, ModelFileFormat format,
                                                                            const CancellationToken& cancellation) const
{
    auto parts = loadParts(path, format, cancellation);
    if (!parts)
        return fail(parts.error());
    return makeNode(*parts);
}

Scene SceneLoader::makeScene(const std::vector<MeshPart>& parts)
{
    Scene scene;
    // Parts without a node are skipped, so child positions need not match part positions: if the
    // second of three parts has no node, the third part becomes child 1.
    for (const MeshPart& part : parts)
        if (part.node)
            scene.rootNode()->addChild(part.node);
    return scene;
}

std::shared_ptr<SceneNode> SceneLoader::makeNode(const std::vector<MeshPart>& parts)
{
    // A lone part's node comes back with its own transform, with no wrapper around it. A lone part
    // without a node falls through and gives an empty node.
    if (parts.size() == 1 && parts.front().node)
        return parts.front().node;
    auto node = SceneNode::make();
    for (const MeshPart& part : parts)
        if (part.node)
            node->addChild(part.node);
    return node;
}
