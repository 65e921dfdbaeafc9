#include "Concurrency/WorkPools.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace WorkPools {

namespace {

// Made and ended on the GUI thread; atomic as any thread may ask whether a pool is one of them.
std::atomic<QThreadPool*> generalInstance = nullptr;
std::atomic<QThreadPool*> loweredInstance = nullptr;
std::atomic<QThreadPool*> searchIndexInstance = nullptr;
std::atomic<QThreadPool*> fileProbesInstance = nullptr;

void endGeneral()
{
    delete generalInstance.exchange(nullptr); // waits for the work started
}

void endLowered()
{
    delete loweredInstance.exchange(nullptr); // waits for the work started
}

void endSearchIndex()
{
    delete searchIndexInstance.exchange(nullptr); // waits for the work asked, queued work included
}

void endFileProbes()
{
    if (QThreadPool* pool = fileProbesInstance.exchange(nullptr)) {
        pool->clear(); // probes not started are not needed any more
        delete pool;   // waits for the running ones
    }
}

CancellationSource& quitSource()
{
    static CancellationSource source;
    return source;
}

} // namespace

QThreadPool& fileProbes()
{
    if (!fileProbesInstance.load()) {
        auto* pool = new QThreadPool();
        pool->setObjectName(QStringLiteral("file-probes"));
        pool->setMaxThreadCount(8);
        fileProbesInstance.store(pool);
        qAddPostRoutine(endFileProbes); // while the application object still exists
    }
    return *fileProbesInstance.load();
}

CancellationToken quitting()
{
    return quitSource().token();
}

void beginQuitting()
{
    quitSource().cancel();
}

QThreadPool& general()
{
    if (!generalInstance.load()) {
        auto* pool = new QThreadPool();
        pool->setObjectName(QStringLiteral("general"));
        generalInstance.store(pool);
        qAddPostRoutine(endGeneral); // while the application object still exists
    }
    return *generalInstance.load();
}

QThreadPool& lowered()
{
    if (!loweredInstance.load()) {
        auto* pool = new QThreadPool();
        pool->setObjectName(QStringLiteral("background"));
        loweredInstance.store(pool);
        qAddPostRoutine(endLowered); // while the application object still exists
    }
    return *loweredInstance.load();
}

QThreadPool& searchIndex()
{
    if (!searchIndexInstance.load()) {
        auto* pool = new QThreadPool();
        pool->setObjectName(QStringLiteral("search-index"));
        pool->setMaxThreadCount(1);
        searchIndexInstance.store(pool);
        qAddPostRoutine(endSearchIndex); // while the application object still exists
    }
    return *searchIndexInstance.load();
}

std::unique_ptr<QThread> startMirrorThread()
{
    auto thread = std::make_unique<QThread>();
    thread->setObjectName(QStringLiteral("ovrane-mirror"));
    thread->start();
    return thread;
}

bool lowersItsThreads(const QThreadPool& pool)
{
    return &pool == loweredInstance.load() || &pool == searchIndexInstance.load();
}

QThreadPool& snapshots()
{
    static QThreadPool* pool = [] {
        auto* chain = new QThreadPool();
        chain->setObjectName(QStringLiteral("snapshots"));
        chain->setMaxThreadCount(1);
        chain->setExpiryTimeout(-1);
        return chain;
    }();
    return *pool;
}

} // namespace WorkPools
