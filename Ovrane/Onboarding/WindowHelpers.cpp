/*
 * Keeps a window at its minimum size and enlarges it when it appears too small. Installing sets
 * the minimum and attaches an event filter, which calls the recovery after each show; the recovery
 * takes its geometry from a pure calculation and applies it to the window.
 */
#include "Onboarding/WindowHelpers.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// Runs the recovery each time its window is shown from hidden.
class RecoveryFilter : public QObject {
public:
    RecoveryFilter(QWidget* window, QSize minimum, QSize recovery)
        : QObject(window), m_minimum(minimum), m_recovery(recovery)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            QPointer<QWidget> window = static_cast<QWidget*>(watched);
            const QSize minimum = m_minimum;
            const QSize recovery = m_recovery;
            // The filter sees the event before the window handles it, so the resize waits for the
            // next turn of the event loop. With the window as context, the timer does not fire
            // once the window is destroyed.
            QTimer::singleShot(0, window, [window, minimum, recovery] {
                if (window)
                    WindowMinimumSize::recoverWindowFrame(window, minimum, recovery);
            });
        }
        return false;
    }

private:
    QSize m_minimum;
    QSize m_recovery;
};

} // namespace

std::optional<QRect> WindowMinimumSize::recoveredFrame(const QRect& frame, QSize minimum, QSize recovery,
                                                       const QRect& available)
{
    // One short side is enough to replace both: with the catalogue sizes, 1600x600 becomes
    // 1200x760 if the screen has room.
    if (frame.width() >= minimum.width() && frame.height() >= minimum.height())
        return std::nullopt;
    const QSize target(std::max(recovery.width(), minimum.width()), std::max(recovery.height(), minimum.height()));
    // The available area caps the size. For a 1200x760 target, 1920x1040 leaves it whole with an
    // offset of 360,140, while 1024x600 gives 1024x600 with no offset.
    const QSize size(std::min(target.width(), available.width()), std::min(target.height(), available.height()));
    const QPoint origin(available.x() + (available.width() - size.width()) / 2,
                        available.y() + (available.height() - size.height()) / 2);
    return QRect(origin, size);
}

void WindowMinimumSize::recoverWindowFrame(QWidget* window, QSize minimum, QSize recovery)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : window->frameGeometry();
    const auto frame = recoveredFrame(window->geometry(), minimum, recovery, available);
    if (!frame)
        return;
    // On a screen smaller than the minimum the window fills the available area.
    window->setMinimumSize(minimum.boundedTo(frame->size()));
    // The minimum is lowered first because Qt enlarges a geometry that is below the widget's
    // minimum.
    window->setGeometry(*frame);
    window->update();
}

void WindowMinimumSize::install(QWidget* window, QSize minimum, QSize recovery)
{
    window->setMinimumSize(minimum);
    window->installEventFilter(new RecoveryFilter(window, minimum, recovery));
    // A window already on screen gets no show event now, so it is recovered directly.
    if (window->isVisible())
        recoverWindowFrame(window, minimum, recovery);
}
