/*
 * Lays out what was read from a 3MF package, as grouped sections built from the object's insight.
 * The constructor subscribes to the insight, asks the analysis service for the details and
 * refreshes; makeContent() then builds the sections from whatever details exist. The long list of
 * other keys is filled separately by refreshOtherKeys(), so a filter change redraws those rows
 * without rebuilding the rest. The filter text lives in the view, not in the field, and so
 * survives a rebuild of the content.
 */
#include "ObjectPanel/ThreeMFDetailsView.h"

#include "Insights/ObjectInsightsStore.h"
#include "ObjectPanel/ObjectPanelFormatting.h"
#include "Resources/AppResources.h"
#include "Services/ObjectAnalysisService.h"
#include "Store/Object3D.h"
#include "Views/DetailsSection.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using AppResources::text;

// A label in the caption font over its selectable value, read as one element.
QWidget* entryRow(const ThreeMFDetailEntry& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* label = DetailsSection::plainLabel(entry.label, row);
    DetailsSection::applyCaptionFont(label);
    DetailsSection::applySecondaryStyle(label);
    layout->addWidget(label);
    QLabel* value = DetailsSection::plainLabel(entry.value, row);
    value->setWordWrap(true);
    layout->addWidget(value);
    row->setAccessibleName(entry.label + QStringLiteral(", ") + entry.value);
    return row;
}

void addEntries(DetailsSection* section, const std::vector<ThreeMFDetailEntry>& entries)
{
    // The cast relies on DetailsSection using a form layout. An entry spans the whole row, since
    // its label sits above its value.
    for (const ThreeMFDetailEntry& entry : entries)
        static_cast<QFormLayout*>(section->layout())->addRow(entryRow(entry, section));
}

} // namespace

// The view keeps a reference to the object's insight, so the insight has to outlive the view. The
// signals are connected before the details are requested, so a change signalled during that
// request is not missed.
ThreeMFDetailsView::ThreeMFDetailsView(Object3D& object, ObjectAnalysisService& analysis, QWidget* parent)
    : InsightDetailsView({text("Lecture du paquet 3MF…"), "shippingbox", text("Informations indisponibles"),
                          text("Le contenu interne de ce fichier 3MF n\u2019a pas pu être lu.")},
                         parent),
      m_insight(*analysis.insights().insight(object))
{
    setObjectName(QStringLiteral("inspector.threeMFDetails"));
    connect(&m_insight, &ObjectInsight::threeMFDetailsChanged, this, &ThreeMFDetailsView::refresh);
    connect(&m_insight, &ObjectInsight::isReadingThreeMFDetailsChanged, this, &ThreeMFDetailsView::refreshReading);
    analysis.ensureThreeMFDetails(object, cancellation());
    refresh();
}

// Spaces around the filter are ignored, and a blank filter keeps every entry. For example " LAYER
// " keeps an entry labelled "layer_height", and also one whose value contains "Layer".
std::vector<ThreeMFDetailEntry> ThreeMFDetailsView::filtered(const std::vector<ThreeMFDetailEntry>& entries,
                                                             const QString& filter)
{
    const QString needle = filter.trimmed();
    if (needle.isEmpty())
        return entries;
    std::vector<ThreeMFDetailEntry> kept;
    for (const ThreeMFDetailEntry& entry : entries)
        if (entry.label.contains(needle, Qt::CaseInsensitive) || entry.value.contains(needle, Qt::CaseInsensitive))
            kept.push_back(entry);
    return kept;
}

void ThreeMFDetailsView::setKeyFilter(const QString& filter)
{
    m_keyFilter = filter;
    // When the user types, the field already holds this text, and setting it again would move the
    // cursor. When code sets the filter, the field follows without coming back here, because
    // setText does not emit textEdited.
    if (m_filterField && m_filterField->text() != filter)
        m_filterField->setText(filter);
    refreshOtherKeys();
}

bool ThreeMFDetailsView::isReading() const { return m_insight.isReadingThreeMFDetails(); }

QWidget* ThreeMFDetailsView::makeContent(QWidget* parent)
{
    // Both pointers refer to the previous content. They are cleared first because the new content
    // may have no details or no other keys, and refreshOtherKeys() takes a null container as
    // nothing to draw.
    m_filterField = nullptr;
    m_otherKeys = nullptr;
    const ThreeMFDetails* details = m_insight.threeMFDetails();
    if (!details)
        return nullptr;
    using namespace ObjectPanelFormatting;
    auto* form = new QWidget(parent);
    auto* layout = new QVBoxLayout(form);

    auto* summary = new DetailsSection(text("Paquet 3MF"), form);
    summary->addValueRow(text("Unité"), details->unit);
    summary->addValueRow(text("Objets"), countText(details->objectCount));
    summary->addValueRow(text("Éléments à imprimer"), countText(details->buildItemCount));
    summary->addValueRow(text("Fichiers internes"), countText(std::int64_t(details->packageFiles.size())));
    layout->addWidget(summary);
    if (!details->modelMetadata.empty()) {
        auto* section = new DetailsSection(text("Métadonnées du modèle"), form);
        addEntries(section, details->modelMetadata);
        layout->addWidget(section);
    }
    if (!details->recognizedSettings.empty()) {
        auto* section = new DetailsSection(text("Réglages du trancheur"), form);
        addEntries(section, details->recognizedSettings);
        layout->addWidget(section);
    }
    if (!details->otherSettings.empty()) {
        auto* section = new DetailsSection(QString(), form);
        section->setObjectName(QStringLiteral("threeMF.otherKeys"));
        auto* disclosure = new QToolButton(section);
        disclosure->setObjectName(QStringLiteral("threeMF.allKeys"));
        disclosure->setText(text("Toutes les clés (%1)").arg(details->otherSettings.size()));
        disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclosure->setArrowType(Qt::RightArrow);
        disclosure->setCheckable(true);
        disclosure->setAutoRaise(true);
        auto* body = new QWidget(section);
        auto* bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        m_filterField = new QLineEdit(body);
        m_filterField->setObjectName(QStringLiteral("threeMF.keyFilter"));
        m_filterField->setPlaceholderText(text("Filtrer les clés"));
        // Restores the filter typed before a rebuild, so the field and the rows drawn later agree.
        m_filterField->setText(m_keyFilter);
        bodyLayout->addWidget(m_filterField);
        m_otherKeys = new QWidget(body);
        // The layout installs itself on its parent widget; refreshOtherKeys() fetches it from
        // there and needs it to exist.
        new QVBoxLayout(m_otherKeys);
        m_otherKeys->layout()->setContentsMargins(0, 0, 0, 0);
        bodyLayout->addWidget(m_otherKeys);
        // The section starts folded, in step with the unchecked button and its right arrow; the
        // toggled handler keeps arrow and body together afterwards.
        body->setVisible(false);
        connect(disclosure, &QToolButton::toggled, body, [disclosure, body](bool open) {
            disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            body->setVisible(open);
        });
        connect(m_filterField, &QLineEdit::textEdited, this, &ThreeMFDetailsView::setKeyFilter);
        auto* sectionForm = static_cast<QFormLayout*>(section->layout());
        sectionForm->addRow(disclosure);
        sectionForm->addRow(body);
        layout->addWidget(section);
    }
    auto* files = new DetailsSection(text("Contenu du paquet"), form);
    files->setObjectName(QStringLiteral("threeMF.files"));
    for (const ThreeMFPackageFile& file : details->packageFiles)
        files->addValueRow(file.path, byteCountText(file.byteCount));
    layout->addWidget(files);
    layout->addStretch();
    // The other keys are drawn once the content is in place.
    QMetaObject::invokeMethod(this, &ThreeMFDetailsView::refreshOtherKeys, Qt::QueuedConnection);
    // The queued call looks up m_otherKeys when it runs, so after two quick rebuilds it fills the
    // latest container.
    return form;
}

void ThreeMFDetailsView::refreshOtherKeys()
{
    const ThreeMFDetails* details = m_insight.threeMFDetails();
    if (!m_otherKeys || !details)
        return;
    QLayout* layout = m_otherKeys->layout();
    // Taking an item hands over the layout item but not its widget, so both are deleted. takeAt
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<ThreeMFDetailEntry> kept = filtered(details->otherSettings, m_keyFilter);
    for (const ThreeMFDetailEntry& entry : kept)
        layout->addWidget(entryRow(entry, m_otherKeys));
    // The message quotes the filter as typed, outer spaces included, although the matching ignores
    // them.
    if (kept.empty()) {
        QLabel* none = DetailsSection::plainLabel(
            text("Aucune clé ne correspond à « ") + m_keyFilter + text(" »."), m_otherKeys);
        none->setObjectName(QStringLiteral("threeMF.noMatch"));
        DetailsSection::applySecondaryStyle(none);
        layout->addWidget(none);
    }
}
