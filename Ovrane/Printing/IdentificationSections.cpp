/*
 * Shows the tags and the description of one object and starts the background work that produces
 * them. A click asks the view model's background work to run; its change signals lead back to
 * refresh, which rereads the object and the running sets and sets the widgets from them. Text
 * typed in the editor goes the other way, straight to the object. Two flags remember what the last
 * refresh saw running, so that the end of a run can be told from an idle state and announced.
 */
#include "Printing/IdentificationSections.h"

#include "Catalog/LibraryViewModel.h"
#include "Printing/ObjectFieldBindings.h"
#include "Resources/AppResources.h"
#include "Services/DescriptionGenerator.h"
#include "Views/Symbols.h"
#include "Widgets/AccessibilityAnnouncer.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using AppResources::text;

IdentificationSections::IdentificationSections(LibraryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* identification = new QGroupBox(text("Identification IA (locale)"), this);
    auto* identificationLines = new QVBoxLayout(identification);
    m_tags = new QLabel(identification);
    m_tags->setWordWrap(true);
    m_tags->setForegroundRole(QPalette::PlaceholderText);
    m_tags->setObjectName(QStringLiteral("inspector.ai.tags"));
    m_identify = new QPushButton(identification);
    m_identify->setObjectName(QStringLiteral("inspector.ai.identify"));
    identificationLines->addWidget(m_tags);
    identificationLines->addWidget(m_identify);
    column->addWidget(identification);

    auto* description = new QGroupBox(text("Description"), this);
    auto* descriptionLines = new QVBoxLayout(description);
    m_editor = new QPlainTextEdit(description);
    m_editor->setMinimumHeight(72);
    m_editor->setObjectName(QStringLiteral("inspector.ai.summary"));
    m_notice = new QLabel(text("Généré sur cet appareil. Vérifiez le contenu avant de l'utiliser."), description);
    m_notice->setWordWrap(true);
    m_notice->setForegroundRole(QPalette::PlaceholderText);
    m_availability = new QLabel(description);
    m_availability->setWordWrap(true);
    m_availability->setForegroundRole(QPalette::PlaceholderText);
    m_generate = new QPushButton(description);
    m_generate->setObjectName(QStringLiteral("inspector.ai.generate"));
    m_restore = new QPushButton(text("Restaurer la description précédente"), description);
    m_restore->setFlat(true);
    m_restore->setObjectName(QStringLiteral("inspector.ai.restore"));
    // The casts give the braced list a single element type, without which the loop would not
    // compile. The order here is the order on screen.
    for (QWidget* widget : {static_cast<QWidget*>(m_editor), static_cast<QWidget*>(m_notice),
                            static_cast<QWidget*>(m_availability), static_cast<QWidget*>(m_generate),
                            static_cast<QWidget*>(m_restore)})
        descriptionLines->addWidget(widget);
    column->addWidget(description);

    // The running set is asked again at the click, so a second run is not requested for an object
    // already in it. The object may also have been destroyed since the last refresh, which leaves
    // the QPointer null.
    connect(m_identify, &QPushButton::clicked, this, [this] {
        if (m_object && !isClassifying())
            m_viewModel.background().classify(m_object);
    });
    connect(m_generate, &QPushButton::clicked, this, [this] {
        if (m_object && !isGenerating())
            m_viewModel.background().generateSummary(m_object);
    });
    connect(m_restore, &QPushButton::clicked, this, [this] {
        if (m_object)
            m_viewModel.background().restorePreviousSummary(m_object);
    });
    // Writes only a text that differs from the stored one, so a change that ends at the same text
    // causes no write to the object.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_object && m_editor->toPlainText() != m_object->aiSummary())
            ObjectFieldBindings::writeText(m_viewModel, *m_object, &Object3D::setAiSummary, m_editor->toPlainText());
    });
    // Signals can share this list only while their member pointer types are identical; one with
    // other parameters needs its own connect.
    for (auto signal : {&CatalogBackgroundWork::classifyingObjectIDsChanged,
                        &CatalogBackgroundWork::generatingSummaryObjectIDsChanged,
                        &CatalogBackgroundWork::previousGeneratedSummariesChanged})
        connect(&m_viewModel.background(), signal, this, [this] { refresh(); });
    connect(&m_viewModel.snapshot(), &CatalogSnapshot::catalogRevisionChanged, this, [this] { refresh(); });
    // No object is set yet, so this first call only disables the sections.
    refresh();
}

// Null is accepted and disables the sections. The flags must be set before refresh: going from an
// object being classified to an idle one would otherwise look like a finished run and announce the
// idle object's tags.
void IdentificationSections::setObject(Object3D* object)
{
    m_object = object;
    // The watchers start from what runs for the new object, announcing nothing for it.
    m_wasClassifying = isClassifying();
    m_wasGenerating = isGenerating();
    refresh();
}

// Looks up the shown object's identifier, so runs for other objects do not affect the buttons
// here. False without an object.
bool IdentificationSections::isClassifying() const
{
    return m_object && m_viewModel.background().classifyingObjectIDs().contains(m_object->persistentModelID());
}

bool IdentificationSections::isGenerating() const
{
    return m_object && m_viewModel.background().generatingSummaryObjectIDs().contains(m_object->persistentModelID());
}

// Sets every widget from the current state, whichever signal led here, so repeated calls do no
// harm to the display. Without an object it stops early: the old texts stay in the disabled
// widgets and the flags keep their values until setObject sets them.
void IdentificationSections::refresh()
{
    setEnabled(m_object);
    if (!m_object)
        return;
    const QStringList tags = m_object->aiTags();
    const QString summary = m_object->aiSummary();
    const bool classifying = isClassifying();
    const bool generating = isGenerating();

    m_tags->setVisible(!tags.isEmpty());
    m_tags->setText(tags.join(QStringLiteral(", ")));
    m_identify->setEnabled(!classifying);
    m_identify->setIcon(classifying ? QIcon() : Symbols::icon("sparkles"));
    m_identify->setText(classifying ? text("Analyse en cours…")
                                    : tags.isEmpty() ? text("Identifier (analyse locale)") : text("Ré-identifier"));
    // Speaks only on the step from running to not running; the flag is updated after the test,
    // since updating it first would hide that step.
    if (m_wasClassifying && !classifying)
        AccessibilityAnnouncer::announce(tags.isEmpty() ? text("Identification terminée, aucun tag proposé")
                                          : text("Identification terminée : %1").arg(tags.join(QStringLiteral(", "))));
    m_wasClassifying = classifying;

    m_editor->setVisible(!summary.isEmpty());
    m_notice->setVisible(!summary.isEmpty());
    // An equal text is left alone because setPlainText resets the cursor and the undo history,
    // which would interrupt someone typing whenever a refresh came in. The blocker keeps this
    // replacement from reaching the textChanged handler as if it were an edit.
    if (m_editor->toPlainText() != summary) {
        const QSignalBlocker quiet(m_editor);
        m_editor->setPlainText(summary);
    }
    // Asked anew at each refresh. The message decides whether the label shows, and isAvailable,
    // separately, whether the button can be pressed.
    const auto availability = DescriptionGenerator::descriptionGeneratorAvailability();
    m_availability->setVisible(availability.message.has_value());
    m_availability->setText(availability.message.value_or(QString()));
    m_availability->setAccessibleName(availability.message.value_or(QString()));
    m_generate->setEnabled(!generating && availability.isAvailable);
    m_generate->setIcon(generating ? QIcon() : Symbols::icon("text.badge.star"));
    m_generate->setText(generating ? text("Génération en cours…")
                                   : summary.isEmpty() ? text("Générer une description") : text("Régénérer"));
    // A run that ends with an error recorded or with no summary is not announced as a success.
    if (m_wasGenerating && !generating && !m_viewModel.status().lastError() && !summary.isEmpty())
        AccessibilityAnnouncer::announce(text("Description générée"));
    m_wasGenerating = generating;
    // Offered only while an earlier summary is held for this very object.
    m_restore->setVisible(m_viewModel.background().previousGeneratedSummaries().contains(m_object->persistentModelID()));
}
