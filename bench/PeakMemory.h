#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

// Resident memory of the process around measured calls, read from /proc/self/status: before()
// resets the high-water mark (Linux 4.0 and later) and notes the resident size, after() reads
// the high-water mark. No child process: a fork would copy thread pools without their threads.
class PeakMemory {
public:
    void before()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        const double now = residentMiB("VmRSS:");
        m_before = std::max(m_before, now);
        m_start = now;
    }
    void after()
    {
        const double peak = residentMiB("VmHWM:");
        m_peak = std::max(m_peak, peak);
        m_growth = std::max(m_growth, peak - m_start);
    }
    // before_MB: resident before a call; peak_MB: the high-water mark during one; grown_MB: the
    // most one call added to what was resident before it.
    void report(benchmark::State& state) const
    {
        state.counters["before_MB"] = m_before;
        state.counters["peak_MB"] = m_peak;
        state.counters["grown_MB"] = m_growth;
    }

    // "VmRSS" now, "VmHWM" the high-water mark, in MiB.
    static double residentMiB(const char* field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0)
                return std::stod(line.substr(std::strlen(field) + 1)) / 1024;
        return 0;
    }

private:
    double m_before = 0;
    double m_start = 0;
    double m_peak = 0;
    double m_growth = 0;
};
