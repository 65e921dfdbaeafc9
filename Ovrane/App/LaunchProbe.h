#pragma once

#include "Core/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Launch timing for the launch benchmark: when OVRANE_LAUNCH_PROBE is set, the moment the
// first window's first frame is painted is written to standard output ("shown <nanoseconds of
// CLOCK_REALTIME>"), then the moment the window is ready for use ("ready <nanoseconds>"). With
// OVRANE_LAUNCH_PROBE_WATCH_MS the GUI thread is watched that long from the first frame, and
// the longest gap between two turns of its event loop is written ("stall <milliseconds>"),
// and every gap of a frame or more as it ends ("gap <nanoseconds when it began> <milliseconds>").
// Then the application ends. Nothing otherwise.
//
// The figures cross from this program to the benchmark that reads them in one form, whatever
// either's locale: integers in decimal digits, milliseconds with a dot and one decimal. The
// reader takes that form only: a figure it cannot read is an error, never a zero.
namespace LaunchProbe {

inline constexpr const char* variable = "OVRANE_LAUNCH_PROBE";
inline constexpr const char* watchVariable = "OVRANE_LAUNCH_PROBE_WATCH_MS";

bool isRequested();
// Reports `window`'s first paint, then the first turn of the event loop where `isReady` holds
// (at once without it), watches the loop when asked, then quits.
void reportWhenShown(QWidget* window, std::function<bool()> isReady = {});

// A report line of a moment ("shown 1734000000123456789") and of the longest stall
// ("stall 1352.9"), with their line feed.
QByteArray momentLine(const char* name, qint64 realtimeNanoseconds);
QByteArray stallLine(double milliseconds);

// What a probed program wrote: its moments in nanoseconds of CLOCK_REALTIME, the stall in
// milliseconds; each absent when its line is. A known line whose figure does not read
// entirely in the form above fails with the line quoted.
struct Report {
    std::optional<qint64> shown;
    std::optional<qint64> ready;
    std::optional<double> stallMs;
};
Result<Report, QString> readReport(const QByteArray& output);

} // namespace LaunchProbe
