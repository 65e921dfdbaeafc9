#include "App/LaunchProbe.h"

#include "Text/NumberText.h"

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

void write(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void print(const char* what)
{
    write(momentLine(what, realtimeNanoseconds()));
}

QByteArray milliseconds(double value)
{
    return QByteArray::fromStdString(NumberText::fixed(value, 1));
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
            write("gap " + QByteArray::number(realtimeNanoseconds() - (now - state->last)) + ' '
                  + milliseconds(double(now - state->last) / 1e6) + '\n');
        }
        state->last = now;
        if (!state->ready && window && (!isReady || isReady())) {
            state->ready = true;
            print("ready");
        }
        if (!state->ready || now < state->watchedNanoseconds)
            return;
        tick->stop();
        if (state->watchedNanoseconds > 0)
            write(stallLine(double(state->longest) / 1e6));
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

QByteArray momentLine(const char* name, qint64 realtimeNanoseconds)
{
    return QByteArray(name) + ' ' + QByteArray::number(realtimeNanoseconds) + '\n';
}

QByteArray stallLine(double milliseconds)
{
    return "stall " + LaunchProbe::milliseconds(milliseconds) + '\n';
}

Result<Report, QString> readReport(const QByteArray& output)
{
    Report report;
    for (const QByteArray& line : output.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray name = space < 0 ? line : line.left(space);
        const QByteArray figure = space < 0 ? QByteArray() : line.mid(space + 1);
        const std::string_view text(figure.constData(), size_t(figure.size()));
        const auto unreadable = [&line] { return fail(QStringLiteral("figure not read: ") + QString::fromUtf8(line)); };
        if (name == "shown" || name == "ready") {
            const std::optional<qint64> moment = NumberText::toInteger<qint64>(text);
            if (!moment)
                return unreadable();
            (name == "shown" ? report.shown : report.ready) = moment;
        } else if (name == "stall") {
            const std::optional<double> stall = NumberText::toDouble(text);
            if (!stall || !(*stall >= 0))
                return unreadable();
            report.stallMs = stall;
        }
    }
    return report;
}

} // namespace LaunchProbe
