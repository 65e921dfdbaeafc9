#include "App/CatalogueProbe.h"

#include "Catalog/CatalogSnapshot.h"
#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogWindowContent.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>

namespace CatalogueProbe {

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

// Writes the counts when they differ from the last ones written. Read after the sidebar has
// read them for the same revision (they are cached per revision): the probe adds no work.
void follow(CatalogSnapshot* snapshot)
{
    auto last = std::make_shared<std::pair<qsizetype, qsizetype>>(-1, -1);
    auto write = [snapshot, last] {
        const CatalogCounts counts = snapshot->counts();
        const std::pair<qsizetype, qsizetype> now{counts.total, counts.favorites};
        if (now == *last)
            return;
        *last = now;
        std::printf("catalogue %lld %lld %lld\n", static_cast<long long>(realtimeNanoseconds()), static_cast<long long>(now.first),
                    static_cast<long long>(now.second));
        std::fflush(stdout);
    };
    QObject::connect(snapshot, &CatalogSnapshot::catalogRevisionChanged, snapshot, write, Qt::QueuedConnection);
    QObject::connect(snapshot, &CatalogSnapshot::objectsChanged, snapshot, write, Qt::QueuedConnection);
    write();
}

} // namespace

void watch(CatalogWindowContent* content)
{
    // The window's state is built once its objects are in.
    auto* poll = new QTimer(content);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, content] {
        if (LibraryViewModel* state = content->viewModel()) {
            follow(&state->snapshot());
            poll->deleteLater();
        }
    });
    poll->start();
}

} // namespace CatalogueProbe
