#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>

// How long the GUI thread goes without turning its event loop while work is under way: runs the
// event loop until `done` (polled at every turn; work it starts on its first call counts) and
// gives the longest time between two turns of it, in milliseconds (a 1 ms timer's largest gap).
template <class Done>
qint64 longestStall(Done done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(0);
    loop.exec();
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
}
