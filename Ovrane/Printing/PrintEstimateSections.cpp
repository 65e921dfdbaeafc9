/*
 * Holds the inputs, the catalogue with its two selections and the content derived from them, and
 * lays that content out as widgets. Changes take one path: new inputs, a picker choice or a store
 * change updates the stored data, then rebuild computes the content and replaces the whole body.
 * Nothing is updated in place, so state that has to survive belongs in the members and not in the
 * body's widgets. A store change also reconciles the selections before rebuilding, because their
 * records may be gone.
 */
#include "Printing/PrintEstimateSections.h"

#include "Catalog/PrintSetup.h"
#include "Resources/AppResources.h"
#include "Store/FilamentSpool.h"
#include "Store/PrinterProfile.h"
#include "Style/StatusColor.h"
#include "Views/Symbols.h"
#include "Widgets/ActionButton.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using AppResources::text;

namespace {

QLabel* secondary(const QString& content, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// An icon and a text tinted with a status colour, as one line.
QWidget* statusLabel(const char* symbol, const QString& content, StatusRole role, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(Symbols::icon(symbol).pixmap(16, 16));
    auto* label = new QLabel(content, row);
    label->setWordWrap(true);
    // The colour is resolved once into the label's own palette, so it stays as it is until the
    // next rebuild.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, StatusColor(role).resolve());
    label->setPalette(palette);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    // The symbol has no text of its own, so the row carries the message for assistive
    // technologies.
    row->setAccessibleName(content);
    return row;
}

QComboBox* picker(const PrintEstimateContent::Picker& content, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems(content.titles);
    // The items must be in the box before an index can be chosen. An index of -1 leaves the box
    // without a current entry, instead of the first one that addItems selects.
    box->setCurrentIndex(content.selectedIndex);
    box->setEnabled(content.isEnabled);
    return box;
}

} // namespace

PrintEstimateSections::PrintEstimateSections(PrintSetup& printSetup, PrintEstimateContent::Inputs inputs,
                                             std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_printSetup(printSetup), m_inputs(std::move(inputs)), m_openSettings(std::move(openSettings)),
      m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Whether a callback was given decides this flag, whatever the caller put in the inputs. The
    // member is tested because the parameter has already been moved from.
    m_inputs.canOpenSettings = bool(m_openSettings);
    connect(&m_printSetup, &PrintSetup::storeChanged, this, &PrintEstimateSections::refetch);
    refetch();
}

void PrintEstimateSections::setInputs(PrintEstimateContent::Inputs inputs)
{
    m_inputs = std::move(inputs);
    // The new inputs replace the whole struct, so the flag has to be derived again or the settings
    // button would follow the caller's value.
    m_inputs.canOpenSettings = bool(m_openSettings);
    rebuild();
}

void PrintEstimateSections::selectPrinter(int index)
{
    // The index refers to the picker now on show. A call without a picker, or with an index
    // outside its tags such as -1, changes nothing and does not rebuild.
    if (!m_content.printerPicker || index < 0 || index >= m_content.printerPicker->tags.size())
        return;
    m_catalogue.printerSelection = m_content.printerPicker->tags[index];
    rebuild();
}

void PrintEstimateSections::selectSpool(int index)
{
    if (!m_content.spoolPicker || index < 0 || index >= m_content.spoolPicker->tags.size())
        return;
    // Index 0 holds the empty tag of "Aucune", so choosing it clears the selection.
    m_catalogue.spoolSelection = m_content.spoolPicker->tags[index];
    rebuild();
}

void PrintEstimateSections::refetch()
{
    // A failed read keeps the lists shown so far.
    if (auto profiles = m_printSetup.profiles())
        m_catalogue.profiles = *profiles;
    if (auto spools = m_printSetup.spools())
        m_catalogue.spools = *spools;
    // Both lists must be current before the ids are checked against them. On the first run the
    // empty printer selection becomes the default profile's id, and from then on it stays with
    // that profile even if another one becomes the default.
    m_catalogue.printerSelection = PrintEstimateContent::reconciledPrinter(m_catalogue);
    m_catalogue.spoolSelection = PrintEstimateContent::reconciledSpool(m_catalogue);
    rebuild();
}

void PrintEstimateSections::rebuild()
{
    m_content = PrintEstimateContent::make(m_inputs, m_catalogue);
    if (m_body) {
        // Out of sight at once: deleted later, it would show beside the new one until then.
        m_body->hide();
        m_layout->removeWidget(m_body);
        // Deletion has to wait: a picker choice arrives here from a signal of a combo box inside
        // this very body, and deleting it at once would destroy the box while it is still
        // emitting.
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_body);

    auto* estimation = new QGroupBox(text("Estimation"), m_body);
    auto* form = new QFormLayout(estimation);
    if (m_content.printerPicker) {
        auto* box = picker(*m_content.printerPicker, estimation);
        box->setObjectName(QStringLiteral("inspector.print.printer"));
        // The activated signal comes from a user's choice and not from setCurrentIndex, so filling
        // the box during a rebuild does not start another one.
        connect(box, &QComboBox::activated, this, [this](int index) { selectPrinter(index); });
        form->addRow(text("Imprimante"), box);
    }
    if (m_content.spoolPicker) {
        auto* box = picker(*m_content.spoolPicker, estimation);
        box->setObjectName(QStringLiteral("inspector.print.spool"));
        connect(box, &QComboBox::activated, this, [this](int index) { selectSpool(index); });
        form->addRow(text("Bobine"), box);
    }
    using State = PrintEstimateContent::EstimateState;
    // Each state is named and there is no default, so a compiler with that warning enabled points
    // here when a state is added.
    switch (m_content.estimateState) {
    case State::unsupportedFormat:
    case State::analysisFailed:
        form->addRow(statusLabel("exclamationmark.triangle.fill", m_content.estimateText, StatusRole::warning, estimation));
        break;
    case State::waitingForAnalysis:
    case State::noUsableVolume:
        form->addRow(secondary(m_content.estimateText, estimation));
        break;
    case State::estimate:
        for (const auto& row : m_content.rows) {
            auto* value = new QLabel(row.value, estimation);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            form->addRow(row.label, value);
        }
        if (m_content.note)
            form->addRow(secondary(*m_content.note, estimation));
        if (m_content.showsSettingsButton) {
            // On two lines in a narrow column rather than wider than it.
            auto* button = new ActionButton(Symbols::icon("gearshape"), text("Décrire une imprimante ou une bobine…"), estimation);
            button->setFlat(false);
            button->setObjectName(QStringLiteral("inspector.print.settings"));
            connect(button, &QPushButton::clicked, this, [this] {
                if (m_openSettings)
                    m_openSettings();
            });
            form->addRow(button);
        }
        break;
    }
    // Placed after the switch because the footer can accompany states other than the estimate.
    if (m_content.footer)
        form->addRow(secondary(*m_content.footer, estimation));
    column->addWidget(estimation);

    // The estimation group is already in the column, so leaving here still gives a complete body.
    if (!m_content.showsVerdict)
        return;
    auto* verdict = new QGroupBox(text("Avant d'imprimer"), m_body);
    auto* lines = new QVBoxLayout(verdict);
    if (m_content.readiness) {
        const QString symbol = m_content.readiness->systemImage();
        // The temporary byte array lives until the end of this statement, so the pointer is valid
        // throughout statusLabel but must not be kept by it.
        lines->addWidget(statusLabel(symbol.toLatin1().constData(), m_content.verdictText, m_content.readiness->statusRole(), verdict));
    } else {
        lines->addWidget(secondary(m_content.verdictText, verdict));
    }
    if (m_content.progressText) {
        auto* row = new QWidget(verdict);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* busy = new QProgressBar(row);
        // An equal minimum and maximum of 0 turns the bar into a busy indicator, as no percentage
        // is known.
        busy->setRange(0, 0);
        busy->setMaximumWidth(60);
        layout->addWidget(busy);
        layout->addWidget(secondary(*m_content.progressText, row), 1);
        lines->addWidget(row);
    }
    // The checks keep the order in which they were computed; without a profile the list is empty
    // and no line is added.
    for (const PrintCheck& check : m_content.checks) {
        const QString symbol = PrintCheck::systemImage(check.severity);
        lines->addWidget(statusLabel(symbol.toLatin1().constData(), check.message, PrintCheck::statusRole(check.severity), verdict));
    }
    column->addWidget(verdict);
}
