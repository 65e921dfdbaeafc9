/*
 * Shows one MeasurementState as a checked mode button, a result or prompt text, and a clear
 * button. A click edits a copy of the state and hands it to edit(), which stores it, refreshes the
 * widgets and emits stateEdited; setState() does the same for the host without that signal.
 * refresh() also decides whether a result has to be announced, by comparing the announcement text
 * with that of the previous refresh.
 */
#include "Preview/MeasurementControls.h"

#include "Preview/MeasureFormatting.h"
#include "Resources/AppResources.h"
#include "Views/Symbols.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

MeasurementControls::MeasurementControls(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(16);

    auto* picker = new QWidget(this);
    picker->setAccessibleName(AppResources::text("Mode de mesure"));
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    for (const MeasurementMode mode : MeasurementMode::allCases()) {
        auto* button = new QToolButton(picker);
        button->setCheckable(true);
        button->setText(mode.title());
        button->setIcon(Symbols::icon(mode == MeasurementMode::distance ? "ruler" : "angle"));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_modes->addButton(button, int(MeasurementMode::Case(mode)));
        pickerLayout->addWidget(button);
    }
    layout->addWidget(picker);
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        const MeasurementMode mode = MeasurementMode::Case(id);
        // Clicking the mode already checked still emits idClicked; without this test it would
        // discard the points picked so far.
        if (mode == m_state.mode)
            return;
        MeasurementState edited = m_state;
        edited.mode = mode;
        // Points picked for one mode do not carry over to the other.
        edited.reset();
        edit(edited);
    });

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("preview.measure.result"));
    m_result->setMinimumWidth(110);
    m_result->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    layout->addWidget(m_result);

    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("preview.measure.clear"));
    m_clear->setIcon(Symbols::icon("xmark.circle"));
    m_clear->setText(QStringLiteral("✕")); // shown when no icon is to be had
    m_clear->setAutoRaise(true);
    m_clear->setToolTip(AppResources::text("Effacer les points de mesure"));
    m_clear->setAccessibleName(AppResources::text("Effacer les points de mesure"));
    layout->addWidget(m_clear);
    connect(m_clear, &QToolButton::clicked, this, [this] {
        MeasurementState edited = m_state;
        edited.reset();
        edit(edited);
    });
    refresh();
    // Set after the first refresh, so that the constructor's own display announces nothing while
    // later refreshes may.
    m_displayed = true;
}

QToolButton* MeasurementControls::modeButton(MeasurementMode mode) const
{
    return static_cast<QToolButton*>(m_modes->button(int(MeasurementMode::Case(mode))));
}

void MeasurementControls::setState(const MeasurementState& state)
{
    // A host that answers stateEdited by setting the same state again stops here.
    if (state == m_state)
        return;
    m_state = state;
    refresh();
}

void MeasurementControls::edit(const MeasurementState& state)
{
    m_state = state;
    refresh();
    emit stateEdited(m_state);
}

QString MeasurementControls::resultText(const MeasurementState& state)
{
    // A measured value wins over the prompts. Without one, the text depends on the points still
    // missing: with three required, none picked asks for a click on the mesh, one picked reads
    // "Encore 2 points…" and two picked read "Encore 1 point…".
    if (const auto d = state.distance())
        return MeasureFormatting::millimetres(*d, 2);
    if (const auto a = state.angleDegrees())
        return MeasureFormatting::degrees(*a, 1);
    const int required = state.mode.requiredPointCount();
    const int remaining = required - int(state.points.size());
    if (remaining >= required)
        return AppResources::text("Cliquez sur le maillage…");
    if (remaining == 1)
        return AppResources::text("Encore 1 point…");
    return AppResources::text("Encore %1 points…").arg(remaining);
}

bool MeasurementControls::hasResult(const MeasurementState& state)
{
    return state.distance().has_value() || state.angleDegrees().has_value();
}

std::optional<QString> MeasurementControls::announcement(const MeasurementState& state)
{
    // The prompts for further points are not announced, so an unfinished measurement has no
    // announcement.
    if (!hasResult(state))
        return std::nullopt;
    return AppResources::text("Mesure : %1").arg(resultText(state));
}

void MeasurementControls::refresh()
{
    if (auto* button = modeButton(m_state.mode))
        button->setChecked(true);
    m_result->setText(resultText(m_state));
    m_result->setForegroundRole(hasResult(m_state) ? QPalette::WindowText : QPalette::PlaceholderText);
    m_clear->setEnabled(!m_state.points.empty());

    const auto said = announcement(m_state);
    // The comparison is on the rounded text: going from 12.001 to 12.004 mm gives "12 mm" both
    // times and is not announced again.
    if (m_displayed && said != m_lastAnnouncement && said) {
        // Qt has no announcement event here: the result label's name changes, which screen
        // readers speak, and the text is handed to whoever listens.
        m_result->setAccessibleName(*said);
        if (QAccessible::isActive()) {
            QAccessibleEvent event(m_result, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        emit announced(*said);
    }
    // Recorded even when empty, so that after the points are cleared the same result counts as new
    // and is announced again.
    m_lastAnnouncement = said;
}
