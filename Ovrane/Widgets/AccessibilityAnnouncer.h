#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// Asks screen readers to speak a message. Qt 6.4 has no announcement event, so the text goes
// into a live status line of the active window (a label that is visually one pixel, kept in the
// accessibility tree) and a name-change and alert event tells assistive technologies to read
// it. The process keeps the messages it announced, newest last, for diagnostics and tests.
namespace AccessibilityAnnouncer {

inline constexpr int highPriority = 90;

void announce(const QString& text, int priority = highPriority);
// Every message announced so far in this process.
const QStringList& history();
// The live status line of a window (made on first use).
QLabel* statusLine(QWidget* window);

} // namespace AccessibilityAnnouncer
