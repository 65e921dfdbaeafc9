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
#include <QTimer>
#include <QVBoxLayout>

namespace {

using AppResources::text;

QFormLayout* form(DetailsSection* section) { return static_cast<QFormLayout*>(section->layout()); }

// Shows or hides a row of a section: its field (or the widget spanning it) and its label. A
// row whose widgets are hidden takes no room.
void setRowShown(DetailsSection* section, QWidget* field, bool shown)
{
    if (QWidget* label = form(section)->labelForField(field))
        label->setVisible(shown);
    field->setVisible(shown);
}

// A value row's text and its tooltip (the whole value, for one drawn elided).
void setValue(QLabel* label, const QString& value)
{
    label->setText(value);
    label->setToolTip(value);
}

void setColor(QLabel* label, StatusRole role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, StatusColor(role).resolve());
    label->setPalette(palette);
}

} // namespace

MeshAnalysisSections::MeshAnalysisSections(ModelFileFormat format, QWidget* parent)
    : QWidget(parent), m_format(format), m_geometry(new DetailsSection(text("Géométrie 3D"), this)),
      m_integrity(new DetailsSection(text("Intégrité"), this)), m_parts(new DetailsSection(text("Pièces"), this))
{
    // Grows downwards as the integrity and parts sections come: only what a growth uncovers is
    // painted.
    setAttribute(Qt::WA_StaticContents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_geometry->setObjectName(QStringLiteral("inspector.geometry"));
    // The section has one row, whose three alternatives (the figures, the progress row, the
    // reason) take turns in a column of their own: a form whose rows are shown and hidden in
    // turn keeps measuring a row shown after the others at the height it had hidden (none), and
    // the figures of a file repaired would be drawn without room.
    auto* alternatives = new QWidget(m_geometry);
    auto* column = new QVBoxLayout(alternatives);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The figures are shown or hidden at once.
    m_figures = new QWidget(alternatives);
    QFormLayout* figures = DetailsSection::groupForm(m_figures);
    m_triangles = DetailsSection::addGroupValueRow(figures, text("Triangles"), QString());
    m_dimensions = DetailsSection::addGroupValueRow(figures, text("Dimensions"), QString());
    m_surface = DetailsSection::addGroupValueRow(figures, text("Surface"), QString());
    m_volume = DetailsSection::addGroupValueRow(figures, text("Volume"), QString());
    column->addWidget(m_figures);
    m_progressRow = new QWidget(alternatives);
    auto* progressLayout = new QHBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_progressRow);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(40);
    m_progress->setAccessibleName(QString());
    progressLayout->addWidget(m_progress);
    QLabel* analysing = DetailsSection::plainLabel(text("Analyse du maillage…"), m_progressRow);
    DetailsSection::applySecondaryStyle(analysing);
    progressLayout->addWidget(analysing, 1);
    column->addWidget(m_progressRow);
    m_message = DetailsSection::plainLabel(QString(), alternatives);
    m_message->setWordWrap(true);
    DetailsSection::applySecondaryStyle(m_message);
    column->addWidget(m_message);
    form(m_geometry)->addRow(alternatives);
    layout->addWidget(m_geometry);

    m_integrity->setObjectName(QStringLiteral("inspector.integrity"));
    m_closed = m_integrity->addBadgeRow("checkmark.seal.fill", text("Maillage fermé"));
    setColor(m_closed, StatusRole::success);
    m_closedBadge = m_closed->parentWidget();
    m_problem = m_integrity->addBadgeRow("exclamationmark.triangle.fill", QString());
    setColor(m_problem, StatusRole::warning);
    m_problemBadge = m_problem->parentWidget();
    m_openEdges = m_integrity->addValueRow(text("Arêtes ouvertes"), QString());
    m_nonManifoldEdges = m_integrity->addValueRow(text("Arêtes non-manifold"), QString());
    m_degenerateTriangles = m_integrity->addValueRow(text("Triangles dégénérés"), QString());
    m_orientation = m_integrity->addValueRow(text("Orientation"), QString());
    m_integrity->hide();
    layout->addWidget(m_integrity);

    m_parts->setObjectName(QStringLiteral("inspector.parts"));
    m_parts->hide();
    layout->addWidget(m_parts);
}

void MeshAnalysisSections::setAnalysis(const MeshInspection* analysis, bool isAnalyzing)
{
    const bool progress = !analysis && isAnalyzing && m_format.supportsMeshAnalysis();
    if (analysis) {
        using namespace ObjectPanelFormatting;
        setValue(m_triangles, countText(analysis->triangleCount));
        setValue(m_dimensions,
                 dimensionsText(analysis->dimensions.width, analysis->dimensions.depth, analysis->dimensions.height));
        setValue(m_surface, areaText(analysis->surfaceAreaMM2));
        setValue(m_volume, volumeText(analysis->signedVolumeMM3));
    } else if (!m_format.supportsMeshAnalysis()) {
        m_message->setText(SceneLoadingError::unreadableFormat(m_format.displayName()).description());
    } else if (!isAnalyzing) {
        m_message->setText(text("Géométrie non disponible"));
    }
    // One row of the three shown, in place (rows shown while a section laid out before is
    // hidden can be left without room). A widget shown on its own in a window under the pointer
    // asks the display server where the pointer is, a round trip each: the figures are shown
    // as one widget.
    m_figures->setVisible(analysis != nullptr);
    m_progressRow->setVisible(progress);
    m_message->setVisible(!analysis && !progress);
    // A busy bar animates only while it is shown.
    m_progress->setRange(0, progress ? 0 : 1);

    m_topology = analysis ? analysis->topology : std::nullopt;
    m_partList = analysis ? analysis->parts : std::vector<MeshPartSummary>();
    scheduleNextSection();
}

void MeshAnalysisSections::scheduleNextSection()
{
    if (m_updatePending || (m_topology == m_shownTopology && m_partList == m_shownParts))
        return;
    m_updatePending = true;
    // A timer, not a queued call: the section just changed is laid out and painted in the turn
    // between.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this] {
        m_updatePending = false;
        if (updateNextSection())
            scheduleNextSection();
    });
}

void MeshAnalysisSections::finishUpdating()
{
    while (updateNextSection()) {
    }
}

bool MeshAnalysisSections::updateNextSection()
{
    if (m_topology != m_shownTopology)
        showIntegrity();
    else if (m_partList != m_shownParts)
        showParts();
    return m_topology != m_shownTopology || m_partList != m_shownParts;
}

void MeshAnalysisSections::showIntegrity()
{
    m_shownTopology = m_topology;
    if (!m_topology) {
        m_integrity->hide();
        return;
    }
    const MeshTopology& topology = *m_topology;
    using ObjectPanelFormatting::countText;
    const bool problem = topology.boundaryEdgeCount > 0 || topology.nonManifoldEdgeCount > 0;
    m_problem->setText(topology.boundaryEdgeCount > 0 ? text("Maillage ouvert") : text("Maillage non-manifold"));
    // The verdict shown carries the verdict's name.
    (problem ? m_problem : m_closed)->setObjectName(QStringLiteral("inspector.integrity.verdict"));
    (problem ? m_closed : m_problem)->setObjectName(QString());
    setValue(m_openEdges, countText(topology.boundaryEdgeCount));
    setValue(m_nonManifoldEdges, countText(topology.nonManifoldEdgeCount));
    setValue(m_degenerateTriangles, countText(topology.degenerateTriangleCount));
    if (topology.hasConsistentOutwardOrientation)
        setValue(m_orientation, *topology.hasConsistentOutwardOrientation ? text("Vers l\u2019extérieur")
                                                                          : text("Possiblement inversée"));
    // The section shown first (once, with the rows it has), its rows shown or hidden after, in
    // place: rows shown while a section laid out before is hidden can be left without room.
    m_integrity->show();
    setRowShown(m_integrity, m_closedBadge, !problem);
    setRowShown(m_integrity, m_problemBadge, problem);
    setRowShown(m_integrity, m_orientation, topology.hasConsistentOutwardOrientation.has_value());
}

void MeshAnalysisSections::showParts()
{
    m_shownParts = m_partList;
    // Rows added to a section on screen are shown one by one, a round trip to the display
    // server each (see setAnalysis): they are added while it is hidden.
    m_parts->hide();
    while (form(m_parts)->rowCount() > 0)
        form(m_parts)->removeRow(0);
    for (const MeshPartSummary& part : m_shownParts) {
        const QString label = part.name ? *part.name : text("Pièce %1").arg(part.id);
        m_parts->addValueRow(label, ObjectPanelFormatting::dimensionsText(part.dimensions.width, part.dimensions.depth,
                                                                        part.dimensions.height));
    }
    m_parts->setVisible(!m_shownParts.empty());
}
