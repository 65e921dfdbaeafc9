#include "Concurrency/BackgroundTask.h"
#include "Concurrency/WorkPools.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QThread>

// The value itself comes back from the work run off the calling thread, and a continuation that starts more
// work flattens into one future.
TEST(BackgroundTask, RunValueHandsTheValueBackFromItsPool)
{
    QThread* worker = nullptr;
    QFuture<QString> first = BackgroundTask::runValue(WorkPools::snapshots(), [&worker] {
        worker = QThread::currentThread();
        return QStringLiteral("rendu");
    });
    QFuture<QString> chained = first
                                   .then(QCoreApplication::instance(),
                                         [](const QString& value) {
                                             if (value.isEmpty())
                                                 return BackgroundTask::ready(QString());
                                             return BackgroundTask::runValue(WorkPools::general(),
                                                                             [value] { return value + QStringLiteral(" et encodé"); });
                                         })
                                   .unwrap();
    while (!chained.isFinished())
        QCoreApplication::processEvents();
    EXPECT_EQ(chained.result(), QStringLiteral("rendu et encodé"));
    EXPECT_NE(worker, QThread::currentThread());
}
