/*
 * Copies a mesh analysis into a JSON object field by field and returns it as indented text. The
 * key names carry the units, and QJsonObject sorts its keys, so the order of the insertions does
 * not show in the output.
 */
#include "Analysis/AnalysisJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace OvraneQuickLook::AnalysisJson {

QByteArray toJson(const MeshAnalysis& analysis)
{
    QJsonObject object;
    object.insert(QStringLiteral("format"), analysis.format);
    // Selects QJsonValue's 64-bit integer constructor, so a large count is not cut to an int.
    object.insert(QStringLiteral("triangleCount"), static_cast<qint64>(analysis.triangleCount));
    object.insert(QStringLiteral("dimensionsMm"), QJsonArray{double(analysis.dimensionsMm[0]), double(analysis.dimensionsMm[1]),
                                                             double(analysis.dimensionsMm[2])});
    object.insert(QStringLiteral("volumeCm3"), analysis.volumeCm3);
    // An array rather than an object keyed by material: it keeps the order of the estimates, and
    // two with the same material both remain.
    QJsonArray weights;
    for (const auto& weight : analysis.estimatedWeights)
        weights.append(QJsonObject{{QStringLiteral("material"), weight.material}, {QStringLiteral("grams"), weight.grams}});
    object.insert(QStringLiteral("estimatedWeights"), weights);
    QJsonObject metadata;
    // In an object a repeated key would keep only its last value.
    for (auto it = analysis.metadata.cbegin(); it != analysis.metadata.cend(); ++it)
        metadata.insert(it.key(), it.value());
    object.insert(QStringLiteral("metadata"), metadata);
    object.insert(QStringLiteral("configurationFiles"), QJsonArray::fromStringList(analysis.configurationFiles));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

} // namespace OvraneQuickLook::AnalysisJson
