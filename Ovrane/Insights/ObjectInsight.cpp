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

} // namespace

ObjectInsight::ObjectInsight(QObject* parent) : QObject(parent) {}

void ObjectInsight::setMeshAnalysis(const std::optional<MeshInspection>& value)
{
    assign(this, m_meshAnalysis, value, &ObjectInsight::meshAnalysisChanged);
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
    m_threeMFDetails = value;
    emit threeMFDetailsChanged();
}

void ObjectInsight::setFormatDetails(const std::optional<FormatDetails>& value)
{
    assign(this, m_formatDetails, value, &ObjectInsight::formatDetailsChanged);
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
    assign(this, m_stlAnalysis, value, &ObjectInsight::stlAnalysisChanged);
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
    setThreeMFDetails(std::nullopt);
    threeMFDetailsFailedAt.reset();
    setFormatDetails(std::nullopt);
    formatDetailsFailedAt.reset();
    setStlAnalysis(std::nullopt);
    setFileLocation(std::nullopt);
    lastAvailabilityCheck.reset();
    setIsMissing(false);
}
