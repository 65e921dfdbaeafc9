#pragma once

#include "ThreeMF/ThreeMFParseBudget.h"
#include "ThreeMF/ThreeMFXMLDelegate.h"
#include "Zip/ZIPArchive.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <memory>

namespace OvraneQuickLook {

// Assembles the build of a package's main model part into one placed mesh in millimetres,
// parsing every other part it reaches at most once.
class ThreeMFBuildResolver {
public:
    ThreeMFBuildResolver(const ZIPArchive& archive, const QStringList& modelNames, const ThreeMFReadLimits& limits,
                         const CancellationFlag& cancellation);

    void resolve(const QString& mainPath);
    ThreeMFXMLDelegate* loadDocument(const QString& key);
    void appendObject(const QString& objectID, const QString& documentKey, int depth, const Matrix4& transform);

    static QString partKey(const QString& path);

    const ZIPArchive& archive;
    ThreeMFReadLimits limits;
    QHash<QString, QString> modelNames;
    QHash<QString, std::shared_ptr<ThreeMFXMLDelegate>> documents;
    ThreeMFParseBudget parseBudget;
    int64_t extractedBytes = 0;
    int64_t placementCount = 0;
    std::vector<Vertex> vertices;
    std::vector<MeshData::Triangle> triangles;
    QMap<QString, QString> metadata;
};

} // namespace OvraneQuickLook
