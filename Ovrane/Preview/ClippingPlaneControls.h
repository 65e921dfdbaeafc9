#pragma once

#include "Geometry/MeshBoundingBox.h"
#include "Preview/ClippingPlaneOptions.h"

#include <QWidget>

#include <optional>
#include <utility>

class QButtonGroup;
class QSlider;
class QToolButton;

// The floating bar shown while the clipping plane is on: axis picker, offset slider over the
// model's extent on that axis, and the toggle of the visible side. It edits the host's
// options: the host sets options and bounds, and listens to optionsEdited.
class ClippingPlaneControls : public QWidget {
    Q_OBJECT

public:
    static constexpr int sliderSteps = 10000; // a continuous slider in practice

    explicit ClippingPlaneControls(QWidget* parent = nullptr);

    const ClippingPlaneOptions& options() const { return m_options; }
    void setOptions(const ClippingPlaneOptions& options);
    const std::optional<MeshBoundingBox>& bounds() const { return m_bounds; }
    void setBounds(const std::optional<MeshBoundingBox>& bounds);

    // The slider's range: 0 to 1 without bounds; the bounds on the axis when they have some
    // length; ±0.5 about the lower bound for a box flat (or upside down) on the axis; none
    // (the slider disabled) when the bounds on the axis are not finite numbers.
    static std::optional<std::pair<double, double>> sliderRange(const ClippingPlaneOptions& options,
                                                                const std::optional<MeshBoundingBox>& bounds);
    // The offset as the slider shows it: clamped into the range.
    double shownOffset() const;

    QSlider* slider() const { return m_slider; }
    QToolButton* invertButton() const { return m_invert; }
    QToolButton* axisButton(ClippingAxis axis) const;

    // Moves the slider to an offset, as the user would.
    void moveSliderTo(double offset);

    // Where the bar has less room than its full titles ask, the axes read "X", "Y", "Z" (the
    // full title stays their tooltip and accessible name), so no title runs into the next. The
    // bar's size hint follows at once.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }

signals:
    void optionsEdited(const ClippingPlaneOptions& options);

private:
    void refresh();
    void edit(const ClippingPlaneOptions& options);

    ClippingPlaneOptions m_options;
    std::optional<MeshBoundingBox> m_bounds;
    QWidget* m_picker;
    QButtonGroup* m_axes;
    QSlider* m_slider;
    QToolButton* m_invert;
    bool m_refreshing = false;
    bool m_compact = false;
};
