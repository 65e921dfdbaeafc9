#pragma once

#include "Formats/FormatDetails.h"
#include "Formats/ThreeMFDetails.h"
#include "Geometry/MeshInspection.h"
#include "Insights/FailureRecord.h"
#include "ModelFiles/STLFileReport.h"
#include "Cloud/FileLocationKind.h"

#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>

// What this run has learned about one catalogue object's file and does not store: the results
// of the on-demand analyses, their busy flags, when they last failed, and whether the file is
// missing on this machine. Main thread only.
//
// Results are held on the heap only once there is one (none is a null pointer), so the
// insights of a large catalogue that was never analysed stay small.
//
// Tracked fields have a change signal, and their setters compare first: an equal value is
// stored without a signal. `threeMFDetails` has no equality, so every assignment signals. The
// fields that only steer work (failure times, isLocatingFile, isGeneratingThumbnail,
// lastAvailabilityCheck) are plain values with no signal.
class ObjectInsight : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAnalyzingMesh READ isAnalyzingMesh WRITE setIsAnalyzingMesh NOTIFY isAnalyzingMeshChanged)
    Q_PROPERTY(bool meshAnalysisFailed READ meshAnalysisFailed WRITE setMeshAnalysisFailed NOTIFY meshAnalysisFailedChanged)
    Q_PROPERTY(bool isLoadingScene READ isLoadingScene WRITE setIsLoadingScene NOTIFY isLoadingSceneChanged)
    Q_PROPERTY(bool isReadingFormatDetails READ isReadingFormatDetails WRITE setIsReadingFormatDetails NOTIFY
                   isReadingFormatDetailsChanged)
    Q_PROPERTY(bool isReadingThreeMFDetails READ isReadingThreeMFDetails WRITE setIsReadingThreeMFDetails NOTIFY
                   isReadingThreeMFDetailsChanged)
    Q_PROPERTY(bool isAnalyzingSTL READ isAnalyzingSTL WRITE setIsAnalyzingSTL NOTIFY isAnalyzingSTLChanged)
    Q_PROPERTY(bool isMissing READ isMissing WRITE setIsMissing NOTIFY isMissingChanged)

public:
    explicit ObjectInsight(QObject* parent = nullptr);

    const MeshInspection* meshAnalysis() const { return m_meshAnalysis.get(); }
    void setMeshAnalysis(const std::optional<MeshInspection>& value);
    bool isAnalyzingMesh() const { return m_isAnalyzingMesh; }
    void setIsAnalyzingMesh(bool value);
    bool meshAnalysisFailed() const { return m_meshAnalysisFailed; }
    void setMeshAnalysisFailed(bool value);
    std::optional<QDateTime> meshAnalysisFailedAt;
    // A full analysis of the file ended with a result, with topology or not (a short index
    // buffer gives none): later requests take it as done instead of reading the file again.
    bool hasFullMeshAnalysis = false;
    bool isLoadingScene() const { return m_isLoadingScene; }
    void setIsLoadingScene(bool value);
    const ThreeMFDetails* threeMFDetails() const { return m_threeMFDetails.get(); }
    void setThreeMFDetails(const std::optional<ThreeMFDetails>& value);
    const FormatDetails* formatDetails() const { return m_formatDetails.get(); }
    void setFormatDetails(const std::optional<FormatDetails>& value);
    bool isReadingFormatDetails() const { return m_isReadingFormatDetails; }
    void setIsReadingFormatDetails(bool value);
    bool isReadingThreeMFDetails() const { return m_isReadingThreeMFDetails; }
    void setIsReadingThreeMFDetails(bool value);
    std::optional<QDateTime> threeMFDetailsFailedAt;
    std::optional<QDateTime> formatDetailsFailedAt;
    const STLFileReport* stlAnalysis() const { return m_stlAnalysis.get(); }
    void setStlAnalysis(const std::optional<STLFileReport>& value);
    bool isAnalyzingSTL() const { return m_isAnalyzingSTL; }
    void setIsAnalyzingSTL(bool value);
    std::optional<FileLocationKind> fileLocation() const { return m_fileLocation; }
    void setFileLocation(std::optional<FileLocationKind> value);
    bool isLocatingFile = false;
    bool isMissing() const { return m_isMissing; }
    void setIsMissing(bool value);
    bool isGeneratingThumbnail = false;
    // The last failed thumbnail of the file.
    FailureRecord thumbnailFailure;
    std::optional<QDateTime> lastAvailabilityCheck;

    // Forgets what describes the file (results, failure times, location, availability check,
    // missing flag) so the next request analyses it again. Busy flags stay: a running task
    // clears its own.
    void reset();

signals:
    void meshAnalysisChanged();
    void isAnalyzingMeshChanged();
    void meshAnalysisFailedChanged();
    void isLoadingSceneChanged();
    void threeMFDetailsChanged();
    void formatDetailsChanged();
    void isReadingFormatDetailsChanged();
    void isReadingThreeMFDetailsChanged();
    void stlAnalysisChanged();
    void isAnalyzingSTLChanged();
    void fileLocationChanged();
    void isMissingChanged();

private:
    std::unique_ptr<const MeshInspection> m_meshAnalysis;
    bool m_isAnalyzingMesh = false;
    bool m_meshAnalysisFailed = false;
    bool m_isLoadingScene = false;
    std::unique_ptr<const ThreeMFDetails> m_threeMFDetails;
    std::unique_ptr<const FormatDetails> m_formatDetails;
    bool m_isReadingFormatDetails = false;
    bool m_isReadingThreeMFDetails = false;
    std::unique_ptr<const STLFileReport> m_stlAnalysis;
    bool m_isAnalyzingSTL = false;
    std::optional<FileLocationKind> m_fileLocation;
    bool m_isMissing = false;
};
