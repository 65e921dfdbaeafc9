#include "ObjectPanel/MeshAnalysisSections.h"

#include "Geometry/SceneLoadingError.h"
#include "ObjectPanel/ObjectPanelFormatting.h"
#include "Resources/AppResources.h"
#include "Style/StatusColor.h"
#include "Views/DetailsSection.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace MeshAnalysisSections {

namespace {

using AppResources::text;

} // namespace

DetailsSection* geometry(const MeshInspection* analysis, bool isAnalyzing, ModelFileFormat format, QWidget* parent)
{
    auto* section = new DetailsSection(text("Géométrie 3D"), parent);
    section->setObjectName(QStringLiteral("inspector.geometry"));
    if (analysis) {
        using namespace ObjectPanelFormatting;
        section->addValueRow(text("Triangles"), countText(analysis->triangleCount));
        section->addValueRow(text("Dimensions"), dimensionsText(analysis->dimensions.width, analysis->dimensions.depth,
                                                                analysis->dimensions.height));
        section->addValueRow(text("Surface"), areaText(analysis->surfaceAreaMM2));
        section->addValueRow(text("Volume"), volumeText(analysis->signedVolumeMM3));
    } else if (!format.supportsMeshAnalysis()) {
        DetailsSection::applySecondaryStyle(
            section->addTextRow(SceneLoadingError::unreadableFormat(format.displayName()).description()));
    } else if (isAnalyzing) {
        auto* row = new QWidget(section);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* progress = new QProgressBar(row);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumWidth(40);
        progress->setAccessibleName(QString());
        layout->addWidget(progress);
        QLabel* label = DetailsSection::plainLabel(text("Analyse du maillage…"), row);
        DetailsSection::applySecondaryStyle(label);
        layout->addWidget(label, 1);
        static_cast<QFormLayout*>(section->layout())->addRow(row);
    } else {
        DetailsSection::applySecondaryStyle(section->addTextRow(text("Géométrie non disponible")));
    }
    return section;
}

DetailsSection* integrity(const MeshTopology& topology, QWidget* parent)
{
    auto* section = new DetailsSection(text("Intégrité"), parent);
    section->setObjectName(QStringLiteral("inspector.integrity"));
    const char* verdict = "Maillage fermé";
    const char* symbol = "checkmark.seal.fill";
    StatusRole role = StatusRole::success;
    if (topology.boundaryEdgeCount > 0) {
        verdict = "Maillage ouvert";
        symbol = "exclamationmark.triangle.fill";
        role = StatusRole::warning;
    } else if (topology.nonManifoldEdgeCount > 0) {
        verdict = "Maillage non-manifold";
        symbol = "exclamationmark.triangle.fill";
        role = StatusRole::warning;
    }
    QLabel* badge = section->addBadgeRow(symbol, text(verdict));
    badge->setObjectName(QStringLiteral("inspector.integrity.verdict"));
    QPalette palette = badge->palette();
    palette.setColor(QPalette::WindowText, StatusColor(role).resolve());
    badge->setPalette(palette);
    using ObjectPanelFormatting::countText;
    section->addValueRow(text("Arêtes ouvertes"), countText(topology.boundaryEdgeCount));
    section->addValueRow(text("Arêtes non-manifold"), countText(topology.nonManifoldEdgeCount));
    section->addValueRow(text("Triangles dégénérés"), countText(topology.degenerateTriangleCount));
    if (topology.hasConsistentOutwardOrientation)
        section->addValueRow(text("Orientation"), *topology.hasConsistentOutwardOrientation
                                                      ? text("Vers l\u2019extérieur")
                                                      : text("Possiblement inversée"));
    return section;
}

DetailsSection* parts(const std::vector<MeshPartSummary>& parts, QWidget* parent)
{
    auto* section = new DetailsSection(text("Pièces"), parent);
    section->setObjectName(QStringLiteral("inspector.parts"));
    for (const MeshPartSummary& part : parts) {
        const QString label = part.name ? *part.name : text("Pièce %1").arg(part.id);
        section->addValueRow(label, ObjectPanelFormatting::dimensionsText(part.dimensions.width, part.dimensions.depth,
                                                                        part.dimensions.height));
    }
    return section;
}

} // namespace MeshAnalysisSections
