#include "Concurrency/WorkPools.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace WorkPools {

namespace {

QThreadPool* loweredInstance = nullptr; // made and ended on the GUI thread
QThreadPool* searchIndexInstance = nullptr; // the same

void endLowered()
{
    delete loweredInstance; // waits for the work started
    loweredInstance = nullptr;
}

void endSearchIndex()
{
    delete searchIndexInstance; // waits for the work asked, queued work included
    searchIndexInstance = nullptr;
}

} // namespace

QThreadPool& general()
{
    static QThreadPool* pool = [] {
        QThreadPool* global = QThreadPool::globalInstance();
        global->setObjectName(QStringLiteral("general"));
        return global;
    }();
    return *pool;
}

QThreadPool& lowered()
{
    if (!loweredInstance) {
        loweredInstance = new QThreadPool();
        loweredInstance->setObjectName(QStringLiteral("background"));
        qAddPostRoutine(endLowered); // while the application object still exists
    }
    return *loweredInstance;
}

QThreadPool& searchIndex()
{
    if (!searchIndexInstance) {
        searchIndexInstance = new QThreadPool();
        searchIndexInstance->setObjectName(QStringLiteral("search-index"));
        searchIndexInstance->setMaxThreadCount(1);
        qAddPostRoutine(endSearchIndex); // while the application object still exists
    }
    return *searchIndexInstance;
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
