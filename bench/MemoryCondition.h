#pragma once

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

// The footings a reader is measured on, the same for ours and for the peer:
//  - fresh: every large allocation is new memory from the system, faulted in as it is first
//    written, and given back when freed (the allocator keeps nothing between iterations). Our
//    large buffers ask for 2 MiB pages (LargeBuffer), the peer's come in 4 KiB pages;
//  - warm: the allocator takes everything from its heap and keeps what is freed, so that the
//    next iteration finds its buffers already faulted in; one untimed call warms it first;
//  - huge: fresh, and the allocator asks for 2 MiB pages for the peer's memory too (glibc's
//    glibc.malloc.hugetlb=1 tunable, which must be set when the process starts), so that both
//    sides fault in new memory with the same page-size request.
// Each condition runs as a process of its own: the program started without a condition starts
// itself once per condition (OVRANE_MEMORY_CONDITION in the environment, one after another,
// each with the same arguments) and prints each one's results under its name. An allocator's
// heap shaped by another condition's calls would otherwise decide a peer's time by chance. The
// condition is the benchmark's second argument (0 fresh, 1 warm, 2 huge); memory a reader maps
// for itself stays its own. To run one condition alone, set the variable yourself.
namespace MemoryCondition {

enum Kind : std::int64_t { fresh = 0, warm = 1, huge = 2 };

inline constexpr const char* variable = "OVRANE_MEMORY_CONDITION";
inline constexpr const char* names[] = {"fresh", "warm", "huge"};
inline constexpr const char* hugeTunable = "glibc.malloc.hugetlb=1";

// This process's condition; none (-1) in the program that starts the others.
inline std::int64_t current()
{
    const char* value = std::getenv(variable);
    for (std::int64_t kind = fresh; value && kind <= huge; ++kind)
        if (std::strcmp(value, names[kind]) == 0)
            return kind;
    return -1;
}

inline Kind of(const benchmark::State& state) { return Kind(state.range(1)); }
inline bool isWarm(const benchmark::State& state) { return of(state) == warm; }

inline void set(Kind kind)
{
    if (kind == warm) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    } else {
        mallopt(M_MMAP_MAX, 65536);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
    }
}

// Sets the benchmark's condition; when warm, calls body once, untimed, so that the heap holds
// what the timed calls will take again.
template <class Body>
void prepare(benchmark::State& state, Body&& body)
{
    set(of(state));
    if (isWarm(state))
        body();
}

// Registers the sizes given under this process's condition (none in the starting program).
inline void bothConditions(benchmark::internal::Benchmark* b, std::initializer_list<std::int64_t> sizes)
{
    const std::int64_t kind = current();
    for (const std::int64_t size : sizes)
        if (kind >= 0)
            b->Args({size, kind});
}

// Starts this program once per condition with the same arguments; the exit status is the
// first failing one's, or 0.
inline int runEachCondition(char** argv)
{
    int result = 0;
    for (std::int64_t kind = fresh; kind <= huge; ++kind) {
        std::vector<std::string> environment;
        const std::string prefix = std::string(variable) + '=';
        std::string tunables = "GLIBC_TUNABLES=";
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, prefix.c_str(), prefix.size()) == 0)
                continue;
            if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) == 0)
                tunables = *e;
            else
                environment.emplace_back(*e);
        }
        environment.push_back(prefix + names[kind]);
        if (kind == huge)
            tunables += (tunables.size() > 15 ? ":" : "") + std::string(hugeTunable);
        if (tunables.size() > 15)
            environment.push_back(tunables);
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::printf("== memory condition: %s ==\n", names[kind]);
        std::fflush(stdout);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0
            || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result = result != 0 ? result : 1;
    }
    return result;
}

// The program's main: each condition in a process of its own, run(argc, argv) in each.
template <class Run>
int main(int argc, char** argv, Run&& run)
{
    if (current() < 0)
        return runEachCondition(argv);
    if (current() == huge) {
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        if (!tunables || !std::strstr(tunables, hugeTunable))
            std::fprintf(stderr, "memory condition huge without GLIBC_TUNABLES=%s: the peer gets 4 KiB pages\n", hugeTunable);
    }
    return run(argc, argv);
}

// The same with Google Benchmark's usual main.
inline int main(int argc, char** argv)
{
    return main(argc, argv, [](int count, char** arguments) {
        benchmark::Initialize(&count, arguments);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}

} // namespace MemoryCondition
