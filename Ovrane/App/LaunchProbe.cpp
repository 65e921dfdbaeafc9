#include "App/LaunchProbe.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace LaunchProbe {

bool isRequested()
{
    return qEnvironmentVariableIsSet(variable);
}

namespace {

void poll(QPointer<QWidget> window)
{
    QTimer::singleShot(0, [window] {
        if (!window)
            return;
        if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
            poll(window);
            return;
        }
        // Exposed; this zero timer runs once the events queued by showing it are done.
        QTimer::singleShot(0, [] {
            timespec now = {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            std::printf("shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    });
}

} // namespace

void reportWhenShown(QWidget* window)
{
    poll(window);
}

} // namespace LaunchProbe
