#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "SceneGraph/SceneMatrix.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFGeometryBudget.h"
#include "ThreeMF/ThreeMFLimits.h"
#include "ThreeMF/ThreeMFMesh.h"
#include "ThreeMF/ThreeMFPackage.h"
#include "ThreeMF/ThreeMFModelParser.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Walks the build of one package read in memory: each build item names an object that is a mesh or
// a list of components naming other objects, possibly in other model parts. Transforms are
// composed, the main part's unit applied, and one ThreeMFMesh made per placed mesh. Every
// placed mesh counts against an output budget, and every object expanded against a placement
// limit, so a small component graph that names the same object many times cannot run for
// ever. Each part is parsed at most once.
class ThreeMFBuildResolver {
public:
    // References nested deeper than this below their build item are dropped.
    static constexpr int maxDepth = 32;

    // Model parts are inflated from the package as the build names them.
    ThreeMFBuildResolver(ThreeMFPackage& package, const ThreeMFPackage::File& mainModelPart, ThreeMFLimits limits,
                         CancellationToken cancellation = CancellationToken::none());

    // The placed meshes in build order (possibly none).
    Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> resolve();

    // The mesh with every position p replaced by M·(p, 1); unchanged for the identity.
    static ThreeMFMesh transformed(const ThreeMFMesh& mesh, const SceneMatrix& matrix);

private:
    using Document = ThreeMFModelParser;

    Result<const Document*, ThreeMFDecoderError> document(const QString& key);
    Result<std::unique_ptr<Document>, ThreeMFDecoderError> parseDocument(const ThreeMFPackage::File& part);
    Result<void, ThreeMFDecoderError> resolveObject(const QString& objectID, const QString& documentKey, int depth,
                                                    const SceneMatrix& transform, std::vector<ThreeMFMesh>& into);

    ThreeMFPackage* m_package;
    const ThreeMFPackage::File* m_mainModelPart;
    ThreeMFLimits m_limits;
    CancellationToken m_cancellation;
    std::shared_ptr<ThreeMFGeometryBudget> m_parseBudget;
    ThreeMFGeometryBudget m_outputBudget;
    std::int64_t m_placements = 0;
    QHash<QString, std::shared_ptr<Document>> m_documents; // the main part under the empty key
};

namespace ThreeMFBuild {

// The placed meshes of a package: the main part, then the build. emptyMesh when nothing is
// placed.
Result<std::vector<ThreeMFMesh>, ThreeMFDecoderError> meshes(ThreeMFPackage& package, const ThreeMFLimits& limits,
                                                             const CancellationToken& cancellation = CancellationToken::none());

} // namespace ThreeMFBuild
