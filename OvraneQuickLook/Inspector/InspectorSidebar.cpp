/*
 * Fills the whole column once, in the constructor, from an analysis that is already complete.
 * Sections are stacked from top to bottom with a rule before each one after the header. Nothing
 * updates them later, so showing another analysis takes a new sidebar.
 */
#include "Inspector/InspectorSidebar.h"

#include "Inspector/InspectorSections.h"

#include <QFrame>
#include <QVBoxLayout>

namespace OvraneQuickLook {

namespace {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

InspectorSidebar::InspectorSidebar(const QString& filePath, const MeshAnalysis& analysis, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("inspectorSidebar"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setMinimumWidth(300);
    setMaximumWidth(480);

    auto* content = new QWidget(this);
    content->setBackgroundRole(QPalette::Base);
    content->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(new InspectorHeader(filePath, analysis.format, content));
    layout->addWidget(divider(content));
    layout->addWidget(new GeometrySection(analysis, content));
    layout->addWidget(divider(content));
    layout->addWidget(new WeightSection(analysis.estimatedWeights, content));
    // A missing key gives an empty string, so an absent description and an empty one both leave
    // out the section along with its divider.
    const QString description = analysis.metadata.value(QStringLiteral("Description"));
    if (!description.isEmpty()) {
        layout->addWidget(divider(content));
        layout->addWidget(new DescriptionSection(description, content));
    }
    if (!analysis.metadata.isEmpty() || !analysis.configurationFiles.isEmpty()) {
        layout->addWidget(divider(content));
        layout->addWidget(new MetadataSection(analysis.metadata, analysis.configurationFiles, content));
    }
    // The content is stretched to the viewport's height; this takes up the surplus below the last
    // section.
    layout->addStretch(1);
    // QScrollArea needs the layout set before this call, and then owns the content.
    setWidget(content);
}


} // namespace OvraneQuickLook
