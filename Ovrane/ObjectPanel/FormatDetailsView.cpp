/*
 * Feeds two kinds of stored result, a file's format details and an STL report, into the pages of
 * InsightDetailsView. Each constructor binds the object's insight, connects its two signals, asks
 * the analysis service for the result and then draws what the insight already holds. After that
 * the result's signal rebuilds the content through makeContent(), while the reading signal can
 * only switch between the progress and unavailable pages.
 */
#include "ObjectPanel/FormatDetailsView.h"

#include "Insights/ObjectInsightsStore.h"
#include "ObjectPanel/ObjectPanelFormatting.h"
#include "Resources/AppResources.h"
#include "Services/ObjectAnalysisService.h"
#include "Store/Object3D.h"
#include "Views/DetailsSection.h"
#include "Views/FormatDetailsSections.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using AppResources::text;

} // namespace

FormatDetailsView::FormatDetailsView(Object3D& object, ObjectAnalysisService& analysis, QWidget* parent)
    : InsightDetailsView({text("Lecture du fichier…"), "doc.questionmark", text("Informations indisponibles"),
                          text("Le contenu de ce fichier n\u2019a pas pu être lu.")},
                         parent),
      m_insight(*analysis.insights().insight(object))
{
    setObjectName(QStringLiteral("inspector.formatDetails"));
    connect(&m_insight, &ObjectInsight::formatDetailsChanged, this, &FormatDetailsView::refresh);
    connect(&m_insight, &ObjectInsight::isReadingFormatDetailsChanged, this, &FormatDetailsView::refreshReading);
    // Asked for after the connections, so that a signal emitted during the call itself already
    // reaches this view.
    analysis.ensureFormatDetails(object, cancellation());
    // Called here and not in the base constructor, where makeContent() and isReading() are still
    // pure virtual and m_insight is not bound yet.
    refresh();
}

QWidget* FormatDetailsView::makeContent(QWidget* parent)
{
    if (const FormatDetails* details = m_insight.formatDetails())
        return new FormatDetailsSections(*details, parent);
    // Null sends refresh() on to isReading(), which picks the progress or the unavailable page.
    return nullptr;
}

bool FormatDetailsView::isReading() const { return m_insight.isReadingFormatDetails(); }

STLDetailsView::STLDetailsView(Object3D& object, ObjectAnalysisService& analysis, QWidget* parent)
    : InsightDetailsView({text("Analyse du maillage STL…"), "triangle", text("Analyse indisponible"),
                          text("Le contenu de ce fichier STL n\u2019a pas pu être lu.")},
                         parent),
      m_insight(*analysis.insights().insight(object))
{
    setObjectName(QStringLiteral("inspector.stlDetails"));
    connect(&m_insight, &ObjectInsight::stlAnalysisChanged, this, &STLDetailsView::refresh);
    connect(&m_insight, &ObjectInsight::isAnalyzingSTLChanged, this, &STLDetailsView::refreshReading);
    analysis.ensureSTLReport(object, cancellation());
    refresh();
}

QWidget* STLDetailsView::makeContent(QWidget* parent)
{
    const STLFileReport* report = m_insight.stlAnalysis();
    if (!report)
        return nullptr;
    auto* form = new QWidget(parent);
    auto* layout = new QVBoxLayout(form);
    auto* format = new DetailsSection(text("Format STL"), form);
    format->addValueRow(text("Encodage"), STLFileReport::title(report->encoding));
    // An STL without a solid name gets no row, not an empty one.
    if (report->solidName)
        format->addValueRow(text("Nom solid"), *report->solidName);
    if (report->header) {
        auto* block = new QWidget(format);
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(4);
        QLabel* caption = DetailsSection::plainLabel(text("En-tête"), block);
        DetailsSection::applyCaptionFont(caption);
        DetailsSection::applySecondaryStyle(caption);
        blockLayout->addWidget(caption);
        QLabel* header = DetailsSection::plainLabel(*report->header, block);
        header->setObjectName(QStringLiteral("stl.header"));
        header->setWordWrap(true);
        header->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        blockLayout->addWidget(header);
        // A row of one widget spans both columns, which gives the wrapped header the section's
        // full width. The cast relies on the section's layout being a QFormLayout.
        static_cast<QFormLayout*>(format->layout())->addRow(block);
    }
    layout->addWidget(format);
    auto* mesh = new DetailsSection(text("Maillage"), form);
    using namespace ObjectPanelFormatting;
    mesh->addValueRow(text("Triangles"), countText(report->inspection.triangleCount));
    // The vertex count comes with the topology, which may be absent; the row is then left out, so
    // that a missing count is not read as zero.
    if (report->inspection.topology)
        mesh->addValueRow(text("Sommets distincts"), countText(report->inspection.topology->uniqueVertexCount));
    mesh->addValueRow(text("Surface"), areaText(report->inspection.surfaceAreaMM2));
    layout->addWidget(mesh);
    // Takes the spare height when the scroll area stretches the form, keeping both sections at the
    // top.
    layout->addStretch();
    return form;
}

bool STLDetailsView::isReading() const { return m_insight.isAnalyzingSTL(); }
