#pragma once

#include "Text/NumberText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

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

    // "VmRSS" now, "VmHWM" the high-water mark, in MiB. The kernel writes kibibytes in
    // decimal digits; a line that does not read so ends the program rather than count as 0.
    static double residentMiB(const char* field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) != 0)
                continue;
            std::string_view digits(line);
            digits.remove_prefix(std::strlen(field));
            while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) // tabs on newer kernels
                digits.remove_prefix(1);
            digits = digits.substr(0, digits.find(' '));
            if (const auto kibibytes = NumberText::toInteger<long long>(digits))
                return double(*kibibytes) / 1024;
            break;
        }
        std::fprintf(stderr, "PeakMemory: no %s figure in /proc/self/status\n", field);
        std::abort();
    }

private:
    double m_before = 0;
    double m_start = 0;
    double m_peak = 0;
    double m_growth = 0;
};
