#include "base/platform/PlatformProcessor.h"

#include <atomic>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Zunder {

namespace {
// 0 until first asked; racing threads store the same value.
std::atomic<uint32_t> s_processorCount{0};
}  // namespace

uint32_t platformProcessorCount() {
    uint32_t count = s_processorCount.load(std::memory_order_relaxed);
    if (count == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online < 1 ? 1 : uint32_t(online);
        // A process confined to some of the processors (pinned, or in a container given
        // two cores of many) counts those it may run on: a worker for each processor of
        // the machine would only take turns on them.
        cpu_set_t usable;
        if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
            const int allowed = CPU_COUNT(&usable);
            if (allowed >= 1 && uint32_t(allowed) < count) count = uint32_t(allowed);
        }
        s_processorCount.store(count, std::memory_order_relaxed);
    }
    return count;
}

void setPlatformProcessorCount(uint32_t count) {
    s_processorCount.store(count, std::memory_order_relaxed);
}

double platformCpuTimePerProcessor() {
    rusage usage;
    double micros = 0;
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        micros = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    // The same count as everywhere else, never below 1: a system that cannot tell
    // must not turn CPU time into infinity or a negative figure.
    return micros * (1e-6 / double(platformProcessorCount()));
}

}  // namespace Zunder
