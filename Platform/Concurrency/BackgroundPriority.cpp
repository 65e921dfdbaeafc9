/*
 * Lowers threads to niceness 10 by thread id: the calling thread, a pool thread as its work
 * begins, or threads that appeared since a snapshot. For the last, processThreads is called before
 * the threads are made, and its list is handed to lowerThreadsMadeSince, which compares it with
 * the threads alive by then.
 */
#include "Concurrency/BackgroundPriority.h"

#include "Concurrency/WorkPools.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace BackgroundPriority {

namespace {

constexpr int niceness = 10;

void lower(id_t thread)
{
    // The thread's own niceness (Linux keeps one per thread); failure leaves it as it was. One
    // already lower is left alone: setting it would raise it.
    errno = 0;
    // -1 is also a valid niceness, so only errno, cleared just before, tells a failure.
    const int now = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && now < niceness)
        (void)setpriority(PRIO_PROCESS, thread, niceness);
}

} // namespace

void lowerCurrentThread()
{
    lower(id_t(syscall(SYS_gettid)));
}

std::vector<long> processThreads()
{
    std::vector<long> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long id = std::strtol(name.c_str(), &end, 10);
        if (end && *end == '\0' && id > 0)
            ids.push_back(id);
    }
    // The binary search in lowerThreadsMadeSince needs this order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void lowerThreadsMadeSince(const std::vector<long>& before, const std::function<bool(const std::string& name)>& isTheirs)
{
    for (const long id : processThreads()) {
        if (std::binary_search(before.begin(), before.end(), id))
            continue;
        std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
        std::string name;
        // A thread that ended since the listing has no name to read and is skipped.
        if (comm && std::getline(comm, name) && isTheirs(name))
            lower(id_t(id));
    }
}

void start(std::function<void()> work)
{
    WorkPools::lowered().start([work = std::move(work)] {
        // Repeating this on a reused pool thread changes nothing.
        lowerCurrentThread();
        work();
    });
}

} // namespace BackgroundPriority
