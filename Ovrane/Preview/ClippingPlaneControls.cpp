/*
 * Keeps one ClippingPlaneOptions value and three widgets (axis buttons, offset slider, invert
 * button) in step. A user gesture copies the options, changes one field and passes the copy to
 * edit(), which stores it, redraws the widgets and emits optionsEdited. Values from the host go
 * through setOptions() and setBounds(), which redraw without emitting. The slider works in whole
 * steps, so sliderRange() is the shared basis for turning steps into offsets and offsets into
 * steps. While refresh() writes to the widgets, m_refreshing keeps their change signals from being
 * taken for user edits.
 */
#include "Preview/ClippingPlaneControls.h"

#include "Resources/AppResources.h"
#include "Views/Symbols.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

ClippingPlaneControls::ClippingPlaneControls(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(16);

    auto* picker = new QWidget(this);
    m_picker = picker;
    picker->setAccessibleName(AppResources::text("Axe de coupe"));
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    m_axes = new QButtonGroup(this);
    for (const ClippingAxis axis : ClippingAxis::allCases()) {
        auto* button = new QToolButton(picker);
        button->setCheckable(true);
        button->setText(axis.title());
        button->setToolTip(axis.title());
        button->setAccessibleName(axis.title());
        m_axes->addButton(button, axis.component());
        pickerLayout->addWidget(button);
    }
    layout->addWidget(picker);
    // The button id is the axis component, so it converts straight back to an axis. idClicked
    // comes from clicks and not from setChecked(), so this handler needs no m_refreshing test. The
    // offset is kept as it was, even when it lies outside the new axis's extent.
    connect(m_axes, &QButtonGroup::idClicked, this, [this](int id) {
        ClippingPlaneOptions edited = m_options;
        edited.axis = ClippingAxis::Case(id);
        edit(edited);
    });

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, sliderSteps);
    m_slider->setFixedWidth(140);
    m_slider->setObjectName(QStringLiteral("preview.clipping.offset"));
    m_slider->setAccessibleName(AppResources::text("Décalage du plan de coupe"));
    layout->addWidget(m_slider);
    // valueChanged also fires when code moves the slider, hence the test on m_refreshing.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_refreshing)
            return;
        const auto range = sliderRange(m_options, m_bounds);
        if (!range)
            return;
        ClippingPlaneOptions edited = m_options;
        // The range is in doubles, so the division by the step count keeps its fraction: step 2500
        // over -20 to 30 gives -20 + 50 * 2500 / 10000 = -7.5.
        edited.offset = range->first + (range->second - range->first) * value / sliderSteps;
        edit(edited);
    });

    m_invert = new QToolButton(this);
    m_invert->setCheckable(true);
    m_invert->setAutoRaise(true);
    m_invert->setText(QStringLiteral("⇆")); // shown when no icon is to be had
    m_invert->setToolTip(AppResources::text("Inverser le côté visible"));
    m_invert->setAccessibleName(AppResources::text("Inverser le côté visible"));
    m_invert->setObjectName(QStringLiteral("preview.clipping.invert"));
    layout->addWidget(m_invert);
    // toggled, unlike clicked, also fires on setChecked(), so without the guard a refresh would
    // come back here as an edit.
    connect(m_invert, &QToolButton::toggled, this, [this](bool inverted) {
        if (m_refreshing)
            return;
        ClippingPlaneOptions edited = m_options;
        edited.isInverted = inverted;
        edit(edited);
    });
    // Comes last because it writes to all the widgets created above.
    refresh();
}

QToolButton* ClippingPlaneControls::axisButton(ClippingAxis axis) const
{
    // The cast holds because the constructor puts nothing but QToolButtons into the group.
    return static_cast<QToolButton*>(m_axes->button(axis.component()));
}

void ClippingPlaneControls::setCompact(bool compact)
{
    if (m_compact == compact)
        return;
    m_compact = compact;
    // The short form is the title up to its first space; a title without a space stays whole.
    for (const ClippingAxis axis : ClippingAxis::allCases())
        axisButton(axis)->setText(compact ? axis.title().section(QLatin1Char(' '), 0, 0) : axis.title());
    // The picker's own size, as the bar's layout keeps it, would otherwise change only once its
    // layout runs in a later turn: a host asking the bar's size at once (to lay it out, or to
    // know whether the full titles fit) would get the other titles' width, and the full titles
    // drawn over each other in the compact titles' room.
    m_picker->updateGeometry();
    updateGeometry();
}

void ClippingPlaneControls::setOptions(const ClippingPlaneOptions& options)
{
    m_options = options;
    refresh();
}

void ClippingPlaneControls::setBounds(const std::optional<MeshBoundingBox>& bounds)
{
    m_bounds = bounds;
    refresh();
}

std::optional<std::pair<double, double>> ClippingPlaneControls::sliderRange(const ClippingPlaneOptions& options,
                                                                             const std::optional<MeshBoundingBox>& bounds)
{
    // This placeholder range gives the slider a position to show; refresh() keeps the slider
    // disabled as long as there are no bounds.
    if (!bounds)
        return std::pair{0.0, 1.0};
    const double lower = bounds->min[std::size_t(options.axis.component())];
    const double upper = bounds->max[std::size_t(options.axis.component())];
    // A box of no numbers on this axis has no extent to cut along.
    if (!std::isfinite(lower) || !std::isfinite(upper))
        return std::nullopt;
    if (upper > lower)
        return std::pair{lower, upper};
    // The half unit on each side gives a flat box a range of length 1, so the callers that divide
    // by the length do not divide by zero: a box flat at 3 gives 2.5 to 3.5.
    return std::pair{lower - 0.5, lower + 0.5};
}

double ClippingPlaneControls::shownOffset() const
{
    const auto range = sliderRange(m_options, m_bounds);
    if (!range)
        return 0;
    // Clamps for display and leaves m_options.offset alone: an offset of 50 on an axis running
    // from 0 to 20 shows as 20 but is still 50 in the options.
    return std::min(std::max(m_options.offset, range->first), range->second);
}

void ClippingPlaneControls::moveSliderTo(double offset)
{
    const auto range = sliderRange(m_options, m_bounds);
    if (!range || !m_slider->isEnabled())
        return;
    const double t = (offset - range->first) / (range->second - range->first);
    // m_refreshing is off here, so a changed step runs the valueChanged handler and reaches the
    // host as an edit. With a range of -20 to 30, offset 5 gives t = 0.5 and step 5000. An offset
    // beyond either end goes to that end.
    m_slider->setValue(int(std::lround(std::clamp(t, 0.0, 1.0) * sliderSteps)));
}

void ClippingPlaneControls::edit(const ClippingPlaneOptions& options)
{
    // Stored and redrawn before the signal, so a slot that reads options() gets the new value, and
    // one that answers with setOptions() causes a redraw but no second signal.
    m_options = options;
    refresh();
    emit optionsEdited(m_options);
}

void ClippingPlaneControls::refresh()
{
    // Without this flag, setValue() below would write the offset rounded to a step back into the
    // options and emit it. An offset of one third on a 0 to 1 range shows at step 3333, while the
    // options keep the exact value.
    m_refreshing = true;
    if (auto* button = axisButton(m_options.axis))
        button->setChecked(true);
    const auto range = sliderRange(m_options, m_bounds);
    m_slider->setEnabled(m_bounds.has_value() && range.has_value());
    if (range) {
        const double t = (shownOffset() - range->first) / (range->second - range->first);
        m_slider->setValue(int(std::lround(std::clamp(t, 0.0, 1.0) * sliderSteps)));
    } else {
        m_slider->setValue(0);
    }
    m_invert->setChecked(m_options.isInverted);
    m_invert->setIcon(Symbols::icon(m_options.isInverted ? "arrow.left.and.right.circle.fill"
                                                         : "arrow.left.and.right.circle"));
    m_refreshing = false;
}
