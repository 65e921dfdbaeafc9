#include "Concurrency/BackgroundPriority.h"

#include "Concurrency/WorkPools.h"

#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace BackgroundPriority {

namespace {

constexpr int niceness = 10;

} // namespace

void lowerCurrentThread()
{
    // The thread's own niceness (Linux keeps one per thread); failure leaves it as it was.
    (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceness);
}

void start(std::function<void()> work)
{
    WorkPools::lowered().start([work = std::move(work)] {
        lowerCurrentThread();
        work();
    });
}

} // namespace BackgroundPriority
