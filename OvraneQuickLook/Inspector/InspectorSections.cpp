/*
 * Builds the blocks of the inspector column from a finished analysis. Each constructor stacks its
 * labels and rows once and does not follow later changes to its input; SectionLayout makes the
 * rows and MetadataText turns the values into text. Widgets are created with a parent, which
 * deletes them, so nothing is freed here. Only ConfigurationFilesSection reacts to the user after
 * that, and MetadataSection creates it when there are files to list.
 */
#include "Inspector/InspectorSections.h"

#include "Inspector/MetadataText.h"
#include "Inspector/SectionLayout.h"

#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace OvraneQuickLook {

InspectorHeader::InspectorHeader(const QString& filePath, const QString& format, QWidget* parent) : QWidget(parent)
{
    auto* layout = SectionLayout::stack(this);
    auto* name = SectionLayout::selectableLabel(QFileInfo(filePath).fileName(), this);
    name->setObjectName(QStringLiteral("fileName"));
    name->setWordWrap(true);
    // Scaled from the label's own font, so the headline follows the user's settings: 10 pt becomes
    // 11 pt. The height limit below needs the metrics of this enlarged font; a line spacing of 20
    // gives 42 pixels.
    QFont headline = name->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    name->setFont(headline);
    // At most two lines; the whole name stays selectable.
    name->setMaximumHeight(QFontMetrics(headline).lineSpacing() * 2 + 2);
    layout->addWidget(name);
    auto* formatLabel = new QLabel(format, this);
    formatLabel->setObjectName(QStringLiteral("format"));
    // A palette role rather than a fixed colour, so the muted text follows the theme.
    formatLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(formatLabel);
}

GeometrySection::GeometrySection(const MeshAnalysis& analysis, QWidget* parent) : QWidget(parent)
{
    auto* layout = SectionLayout::stack(this);
    layout->addWidget(SectionLayout::titleRow(tr("Géométrie"), QStringLiteral("draw-triangle"), this));
    layout->addWidget(SectionLayout::valueRow(tr("Triangles"), MetadataText::countText(analysis.triangleCount), this));
    layout->addWidget(SectionLayout::valueRow(
        tr("Dimensions"),
        MetadataText::dimensionsText(analysis.dimensionsMm[0], analysis.dimensionsMm[1], analysis.dimensionsMm[2]), this));
    layout->addWidget(SectionLayout::valueRow(tr("Volume"), MetadataText::volumeText(analysis.volumeCm3), this));
}

WeightSection::WeightSection(const std::vector<MeshAnalysis::Weight>& weights, QWidget* parent) : QWidget(parent)
{
    auto* layout = SectionLayout::stack(this);
    layout->addWidget(SectionLayout::titleRow(tr("Masse estimée"), QStringLiteral("weight"), this));
    // Rows keep the order of the list. A mesh without valid triangles has no weights and shows the
    // title alone.
    for (const auto& weight : weights)
        layout->addWidget(SectionLayout::valueRow(weight.material, MetadataText::massText(weight.grams), this, true));
}

DescriptionSection::DescriptionSection(const QString& text, QWidget* parent) : QWidget(parent)
{
    auto* layout = SectionLayout::stack(this);
    layout->addWidget(SectionLayout::titleRow(tr("Description"), QStringLiteral("format-justify-left"), this));
    // Cleaned before it reaches the label, so the text that can be selected is the cleaned one
    // too.
    auto* body = SectionLayout::selectableLabel(MetadataText::cleanedMetadataText(text), this);
    body->setObjectName(QStringLiteral("descriptionText"));
    body->setWordWrap(true);
    body->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(body);
}

ConfigurationFilesSection::ConfigurationFilesSection(const QStringList& files, QWidget* parent) : QWidget(parent)
{
    auto* layout = SectionLayout::stack(this);
    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("configurationToggle"));
    // The count stands in the title, so it can be read while the list is collapsed.
    toggle_->setText(tr("Configuration du trancheur (%1)").arg(files.size()));
    toggle_->setCheckable(true);
    toggle_->setAutoRaise(true);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setArrowType(Qt::RightArrow);
    QFont font = toggle_->font();
    font.setBold(true);
    toggle_->setFont(font);
    layout->addWidget(toggle_);
    // Holds all the file labels, so that hiding this one widget collapses the whole list.
    content_ = new QWidget(this);
    auto* list = SectionLayout::stack(content_);
    list->setContentsMargins(0, 4, 0, 0);
    for (const QString& file : files) {
        auto* label = SectionLayout::selectableLabel(file, content_);
        label->setForegroundRole(QPalette::PlaceholderText);
        list->addWidget(label);
    }
    // Hidden explicitly: a child hidden this way stays hidden when its parent is shown. It matches
    // the unchecked button and its right arrow.
    content_->setVisible(false);
    layout->addWidget(content_);
    connect(toggle_, &QToolButton::toggled, this, &ConfigurationFilesSection::setExpanded);
}

bool ConfigurationFilesSection::isExpanded() const
{
    // The button's checked state is the only record of whether the group is open.
    return toggle_->isChecked();
}

// Serves both the button's toggled signal and direct calls. Called directly with a new state,
// setChecked emits toggled and enters this method again; there the state already matches, no
// signal follows, and the recursion ends. The arrow and the visibility are then set twice to the
// same values, so nothing that must happen once per change belongs here.
void ConfigurationFilesSection::setExpanded(bool expanded)
{
    toggle_->setChecked(expanded);
    toggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(expanded);
}

MetadataSection::MetadataSection(const QMap<QString, QString>& metadata, const QStringList& configurationFiles,
                                 QWidget* parent)
    : QWidget(parent)
{
    auto* layout = SectionLayout::stack(this);
    layout->addWidget(SectionLayout::titleRow(tr("Métadonnées"), QStringLiteral("dialog-information"), this));
    // The order and choice of rows come from MetadataText::rows, not from the map directly.
    for (const auto& [key, value] : MetadataText::rows(metadata)) {
        QWidget* row = SectionLayout::valueRow(MetadataText::displayName(key), value, this, false, true);
        // Named after the raw key, not the displayed name, so a row can be found whatever the
        // language of its label.
        row->setObjectName(QStringLiteral("metadata:") + key);
        layout->addWidget(row);
    }
    // Without files there is no group at all, rather than one that counts zero.
    if (!configurationFiles.isEmpty()) {
        auto* files = new ConfigurationFilesSection(configurationFiles, this);
        files->setContentsMargins(0, 4, 0, 0);
        layout->addWidget(files);
    }
}

} // namespace OvraneQuickLook
