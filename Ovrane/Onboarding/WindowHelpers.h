#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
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

// The object viewer windows alive in the process, which one was registered last and which
// one a new object window should join. Windows that are closed and deleted drop out by
// themselves. Main thread only.
namespace ObjectViewerRegistry {

void registerWindow(QWidget* window);
// The active window when it is a viewer, else the last registered one while alive, else any.
QWidget* activeObjectWindow();
QWidget* lastObjectViewerWindow();
// Waits (without blocking) for a viewer window other than `previous` to register, up to
// `timeoutSeconds`; `done` gets it, or null when none came in time (at once for a timeout of
// zero or less).
void awaitNewObjectWindow(QWidget* previous, double timeoutSeconds, std::function<void(QWidget*)> done);

} // namespace ObjectViewerRegistry
