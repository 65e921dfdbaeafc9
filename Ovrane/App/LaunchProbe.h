#pragma once

#include <functional>

class QWidget;

// Launch timing for the launch benchmark: when OVRANE_LAUNCH_PROBE is set, the moment the
// first window's first frame is painted is written to standard output ("shown <nanoseconds of
// CLOCK_REALTIME>"), then the moment the window is ready for use ("ready <nanoseconds>"). With
// OVRANE_LAUNCH_PROBE_WATCH_MS the GUI thread is watched that long from the first frame, and
// the longest gap between two turns of its event loop is written ("stall <milliseconds>"),
// and every gap of a frame or more as it ends ("gap <nanoseconds when it began> <milliseconds>").
// Then the application ends. Nothing otherwise.
namespace LaunchProbe {

inline constexpr const char* variable = "OVRANE_LAUNCH_PROBE";
inline constexpr const char* watchVariable = "OVRANE_LAUNCH_PROBE_WATCH_MS";

bool isRequested();
// Reports `window`'s first paint, then the first turn of the event loop where `isReady` holds
// (at once without it), watches the loop when asked, then quits.
void reportWhenShown(QWidget* window, std::function<bool()> isReady = {});

} // namespace LaunchProbe
