#pragma once

class QWidget;

// Launch timing for the launch benchmark: when OVRANE_LAUNCH_PROBE is set, the moment the
// first window is on screen and the event loop has gone idle is written to standard output
// ("shown <nanoseconds of CLOCK_REALTIME>") and the application ends. Nothing otherwise.
namespace LaunchProbe {

inline constexpr const char* variable = "OVRANE_LAUNCH_PROBE";

bool isRequested();
// Reports once `window` is exposed and the loop idle, then quits.
void reportWhenShown(QWidget* window);

} // namespace LaunchProbe
