#include "App/LaunchProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace LaunchProbe {

bool isRequested()
{
    return qEnvironmentVariableIsSet(variable);
}

namespace {

qint64 realtimeNanoseconds()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void print(const char* what)
{
    std::printf("%s %lld\n", what, static_cast<long long>(realtimeNanoseconds()));
    std::fflush(stdout);
}

// A gap the watch names on its own (a frame missed).
constexpr qint64 longGapNanoseconds = 16000000;

// From the first frame on: waits for the window to be ready and, when asked, measures with a
// 1-ms timer the longest gap between two turns of the event loop for the watched time; ends
// the application once both are done.
struct Watch {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 watchedNanoseconds = 0;
    bool ready = false;
};

void startWatch(QPointer<QWidget> window, std::function<bool()> isReady)
{
    auto state = std::make_shared<Watch>();
    bool ok = false;
    state->watchedNanoseconds = qint64(std::max(0, qEnvironmentVariableIntValue(watchVariable, &ok))) * 1000000;
    state->clock.start();
    auto* tick = new QTimer(QCoreApplication::instance());
    tick->setInterval(1);
    QObject::connect(tick, &QTimer::timeout, tick, [tick, state, window, isReady = std::move(isReady)] {
        const qint64 now = state->clock.nsecsElapsed();
        state->longest = std::max(state->longest, now - state->last);
        if (state->watchedNanoseconds > 0 && now - state->last >= longGapNanoseconds) {
            // Where each long gap lay, for a profile of the launch to be read against.
            std::printf("gap %lld %.1f\n", static_cast<long long>(realtimeNanoseconds() - (now - state->last)),
                        double(now - state->last) / 1e6);
        }
        state->last = now;
        if (!state->ready && window && (!isReady || isReady())) {
            state->ready = true;
            print("ready");
        }
        if (!state->ready || now < state->watchedNanoseconds)
            return;
        tick->stop();
        if (state->watchedNanoseconds > 0) {
            std::printf("stall %.1f\n", double(state->longest) / 1e6);
            std::fflush(stdout);
        }
        QCoreApplication::exit(0);
    });
    tick->start();
}

// At the window's first paint (its frame goes to the screen in the same turn of the event
// loop, before anything queued meanwhile runs, which may be long): reports it and starts the
// watch from that moment.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, std::function<bool()> isReady)
        : QObject(window), m_window(window), m_isReady(std::move(isReady))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            print("shown");
            startWatch(m_window, m_isReady);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
    std::function<bool()> m_isReady;
    bool m_seen = false;
};

} // namespace

void reportWhenShown(QWidget* window, std::function<bool()> isReady)
{
    window->installEventFilter(new FirstPaint(window, std::move(isReady)));
}

} // namespace LaunchProbe
