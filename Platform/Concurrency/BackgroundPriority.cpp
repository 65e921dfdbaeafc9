#include "Concurrency/BackgroundPriority.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace BackgroundPriority {

namespace {

constexpr int niceness = 10;

QThreadPool* instance = nullptr; // made and ended on the GUI thread

void endPool()
{
    delete instance; // waits for the work started
    instance = nullptr;
}

} // namespace

void lowerCurrentThread()
{
    // The thread's own niceness (Linux keeps one per thread); failure leaves it as it was.
    (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceness);
}

void start(std::function<void()> work)
{
    if (!instance) {
        instance = new QThreadPool();
        instance->setObjectName(QStringLiteral("background"));
        qAddPostRoutine(endPool); // while the application object still exists
    }
    instance->start([work = std::move(work)] {
        lowerCurrentThread();
        work();
    });
}

} // namespace BackgroundPriority
