/*
 * Records a message, picks a window, writes the text into that window's status label and sends two
 * accessibility events about it. Without a visible window the message stays in the history and no
 * event is sent.
 */
#include "Widgets/AccessibilityAnnouncer.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>

namespace {

QStringList& announcements()
{
    static QStringList list;
    return list;
}

const char* const statusLineName = "ovrane.accessibility.status";

} // namespace

// Only direct children are searched, so a label of that name deeper in the window is not taken.
// The window owns the label.
QLabel* AccessibilityAnnouncer::statusLine(QWidget* window)
{
    if (auto* existing = window->findChild<QLabel*>(QLatin1String(statusLineName), Qt::FindDirectChildrenOnly))
        return existing;
    auto* line = new QLabel(window);
    line->setObjectName(QLatin1String(statusLineName));
    line->setAccessibleDescription(QStringLiteral("status"));
    line->setGeometry(0, 0, 1, 1);
    line->show();
    return line;
}

void AccessibilityAnnouncer::announce(const QString& text, int priority)
{
    Q_UNUSED(priority);
    announcements().append(text);
    // Null when the application has no focus; the first visible top-level widget then stands in.
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* candidate : windows)
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
    }
    if (!window)
        return;
    QLabel* line = statusLine(window);
    line->setText(text);
    line->setAccessibleName(text);
    QAccessibleEvent changed(line, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    QAccessibleEvent alert(line, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

const QStringList& AccessibilityAnnouncer::history()
{
    return announcements();
}
