#pragma once

#include "Formats/ModelFileFormat.h"
#include "Geometry/MeshInspection.h"

#include <QWidget>

#include <optional>
#include <vector>

class DetailsSection;
class QLabel;
class QProgressBar;

// The three read-only geometry sections of the file tab, following the object's insight:
// "Géométrie 3D" (the figures, a progress row while the mesh is analysed, or why there are
// none), "Intégrité" (only with a topology) and "Pièces" (only with parts). The sections and
// their fixed rows are made once, hidden until they have something to show, and updated in
// place: an analysis arriving changes texts and shows rows made and polished beforehand,
// instead of making, polishing and laying out new widgets in the turn that delivers it. The
// first section follows at once, "Intégrité" and "Pièces" each in a turn of the event loop of
// its own after it (with what the last analysis handed says by then), so that no turn lays out
// and paints the three. Only the parts' rows, whose number varies, are made again, and only
// when the parts differ.
class MeshAnalysisSections : public QWidget {
    Q_OBJECT
public:
    explicit MeshAnalysisSections(ModelFileFormat format, QWidget* parent = nullptr);

    // Shows the analysis (none yet: the progress row while it is made, else why there is none).
    void setAnalysis(const MeshInspection* analysis, bool isAnalyzing);
    // Brings the sections still waiting for their turn up to date at once.
    void finishUpdating();

private:
    void scheduleNextSection();
    // Brings the next section waiting up to date; whether another one waits.
    bool updateNextSection();
    void showIntegrity();
    void showParts();

    ModelFileFormat m_format;
    DetailsSection* m_geometry;
    QWidget* m_figures;
    QLabel* m_triangles;
    QLabel* m_dimensions;
    QLabel* m_surface;
    QLabel* m_volume;
    QWidget* m_progressRow;
    QProgressBar* m_progress;
    QLabel* m_message;
    DetailsSection* m_integrity;
    QLabel* m_closed;
    QWidget* m_closedBadge;
    QWidget* m_problemBadge;
    QLabel* m_problem;
    QLabel* m_openEdges;
    QLabel* m_nonManifoldEdges;
    QLabel* m_degenerateTriangles;
    QLabel* m_orientation;
    DetailsSection* m_parts;
    // What the last analysis handed says, and what the sections show.
    std::optional<MeshTopology> m_topology;
    std::optional<MeshTopology> m_shownTopology;
    std::vector<MeshPartSummary> m_partList;
    std::vector<MeshPartSummary> m_shownParts;
    bool m_updatePending = false;
};
