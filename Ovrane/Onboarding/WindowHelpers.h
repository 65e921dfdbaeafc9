#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <optional>

// Minimum and recovery sizes of a window: the window cannot be made smaller than its minimum,
// and when it first appears smaller than that (a saved frame from a smaller screen), it is
// resized once to the recovery size, within the screen's available area, and centred there.
namespace WindowMinimumSize {

// The catalogue window's sizes.
inline constexpr QSize catalogueMinimum{1100, 650};
inline constexpr QSize catalogueRecovery{1200, 760};

// The frame a window of `frame` gets on an `available` area; none when it is large enough.
std::optional<QRect> recoveredFrame(const QRect& frame, QSize minimum, QSize recovery, const QRect& available);
// Applies the minimum now and the recovery each time the window is shown anew.
void install(QWidget* window, QSize minimum, QSize recovery);
// Resizes and centres the window when it is smaller than the minimum.
void recoverWindowFrame(QWidget* window, QSize minimum, QSize recovery);

} // namespace WindowMinimumSize
