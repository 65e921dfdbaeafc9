#include "Insights/ObjectInsight.h"

namespace {

// Stores the value and signals only when it differs from the stored one.
template <class T, class Signal>
void assign(ObjectInsight* insight, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(insight->*signal)();
}

// The same for a result held on the heap: compared by value, none being a null pointer.
template <class T, class Signal>
void assignResult(ObjectInsight* insight, std::unique_ptr<const T>& field, const std::optional<T>& value, Signal signal)
{
    if (field ? value && *field == *value : !value)
        return;
    field = value ? std::make_unique<const T>(*value) : nullptr;
    emit(insight->*signal)();
}

} // namespace

ObjectInsight::ObjectInsight(QObject* parent) : QObject(parent) {}

void ObjectInsight::setMeshAnalysis(const std::optional<MeshInspection>& value)
{
    assignResult(this, m_meshAnalysis, value, &ObjectInsight::meshAnalysisChanged);
}

void ObjectInsight::setIsAnalyzingMesh(bool value)
{
    assign(this, m_isAnalyzingMesh, value, &ObjectInsight::isAnalyzingMeshChanged);
}

void ObjectInsight::setMeshAnalysisFailed(bool value)
{
    assign(this, m_meshAnalysisFailed, value, &ObjectInsight::meshAnalysisFailedChanged);
}

void ObjectInsight::setIsLoadingScene(bool value)
{
    assign(this, m_isLoadingScene, value, &ObjectInsight::isLoadingSceneChanged);
}

void ObjectInsight::setThreeMFDetails(const std::optional<ThreeMFDetails>& value)
{
    m_threeMFDetails = value ? std::make_unique<const ThreeMFDetails>(*value) : nullptr;
    emit threeMFDetailsChanged();
}

void ObjectInsight::setFormatDetails(const std::optional<FormatDetails>& value)
{
    assignResult(this, m_formatDetails, value, &ObjectInsight::formatDetailsChanged);
}

void ObjectInsight::setIsReadingFormatDetails(bool value)
{
    assign(this, m_isReadingFormatDetails, value, &ObjectInsight::isReadingFormatDetailsChanged);
}

void ObjectInsight::setIsReadingThreeMFDetails(bool value)
{
    assign(this, m_isReadingThreeMFDetails, value, &ObjectInsight::isReadingThreeMFDetailsChanged);
}

void ObjectInsight::setStlAnalysis(const std::optional<STLFileReport>& value)
{
    assignResult(this, m_stlAnalysis, value, &ObjectInsight::stlAnalysisChanged);
}

void ObjectInsight::setIsAnalyzingSTL(bool value)
{
    assign(this, m_isAnalyzingSTL, value, &ObjectInsight::isAnalyzingSTLChanged);
}

void ObjectInsight::setFileLocation(std::optional<FileLocationKind> value)
{
    assign(this, m_fileLocation, value, &ObjectInsight::fileLocationChanged);
}

void ObjectInsight::setIsMissing(bool value) { assign(this, m_isMissing, value, &ObjectInsight::isMissingChanged); }

void ObjectInsight::reset()
{
    setMeshAnalysis(std::nullopt);
    setMeshAnalysisFailed(false);
    meshAnalysisFailedAt.reset();
    hasFullMeshAnalysis = false;
    setThreeMFDetails(std::nullopt);
    threeMFDetailsFailedAt.reset();
    setFormatDetails(std::nullopt);
    formatDetailsFailedAt.reset();
    setStlAnalysis(std::nullopt);
    setFileLocation(std::nullopt);
    lastAvailabilityCheck.reset();
    thumbnailFailure.clear();
    setIsMissing(false);
}
