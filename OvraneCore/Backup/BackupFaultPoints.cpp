/*
 * Makes named points of the backup code fail or kill the process, as an environment variable asks.
 * The first hit() loads the table; with no points set, later calls cost two atomic reads and take
 * no lock.
 */
#include "Backup/BackupFaultPoints.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace {

struct Point {
    bool failing = false;
    int killAt = 1; // pass number at which to kill
    int passes = 0;
};

QMutex mutex;
QHash<QString, Point> points;
std::atomic<bool> armed{false};
std::atomic<bool> loaded{false};

void load()
{
    QMutexLocker lock(&mutex);
    points.clear();
    const QString spec = qEnvironmentVariable("OVRANE_BACKUP_FAULTS");
    for (const QString& item : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        Point point;
        QString name = item.trimmed();
        if (name.endsWith(QLatin1String(":enospc"))) {
            point.failing = true;
            name.chop(7);
        } else if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq > 0) {
            // "name=3" lets two passes through and kills on the third. Text that is not a number
            // converts to 0 and is raised to 1, the first pass.
            point.killAt = qMax(1, name.mid(eq + 1).toInt());
            name.truncate(eq);
        }
        points.insert(name, point);
    }
    armed.store(!points.isEmpty(), std::memory_order_relaxed);
    // Stored last with release order, so a thread that sees it set also sees the value of armed.
    loaded.store(true, std::memory_order_release);
}

} // namespace

void BackupFaultPoints::reload()
{
    load();
}

BackupFaultPoints::Action BackupFaultPoints::hit(const char* name)
{
    if (!loaded.load(std::memory_order_acquire))
        load();
    if (!armed.load(std::memory_order_relaxed))
        return Action::none;
    QMutexLocker lock(&mutex);
    auto it = points.find(QString::fromLatin1(name));
    if (it == points.end())
        return Action::none;
    if (it->failing)
        return Action::fail;
    // SIGKILL cannot be caught, so no destructor or cleanup runs, as in a sudden crash.
    if (++it->passes >= it->killAt)
        ::kill(::getpid(), SIGKILL);
    return Action::none;
}
