#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "base/platform/PlatformProcessor.h"

namespace Zunder {
namespace {

class PlatformProcessorTest : public ::testing::Test {
protected:
    void TearDown() override { setPlatformProcessorCount(0); }
};

// The processors online that the calling thread may run on, at least 1.
uint32_t usableProcessors() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t usable;
    EXPECT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
    const long allowed = CPU_COUNT(&usable);
    return uint32_t(std::max(1L, std::min(online, allowed)));
}

TEST_F(PlatformProcessorTest, CountIsTheSystemsAtLeastOneAndMayBeReplaced) {
    EXPECT_EQ(platformProcessorCount(), usableProcessors());
    for (uint32_t count : {1u, 4u}) {
        setPlatformProcessorCount(count);
        EXPECT_EQ(platformProcessorCount(), count);
    }
    setPlatformProcessorCount(0);
    EXPECT_EQ(platformProcessorCount(), usableProcessors());
}

// A thread confined to some processors (a pinned run, a container given a few cores of
// many) counts those, not the machine's.
TEST_F(PlatformProcessorTest, APinnedThreadCountsTheProcessorsItMayRunOn) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) allowed.push_back(cpu);
    for (size_t wanted : {size_t(1), size_t(2)}) {
        if (allowed.size() < wanted) continue;
        SCOPED_TRACE(testing::Message() << wanted << " processors");
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (size_t i = 0; i < wanted; ++i) CPU_SET(allowed[i], &pinned);
        ASSERT_EQ(sched_setaffinity(0, sizeof pinned, &pinned), 0);
        setPlatformProcessorCount(0);
        EXPECT_EQ(platformProcessorCount(), uint32_t(wanted));
        ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    }
    setPlatformProcessorCount(0);
    EXPECT_EQ(platformProcessorCount(), usableProcessors());
}

TEST_F(PlatformProcessorTest, CpuTimeIsSharedOutOverTheProcessors) {
    // Burn a little CPU so the figure is not zero.
    volatile double sink = 0;
    for (int i = 0; i < 20'000'000; ++i) sink = sink + i * 0.5;
    setPlatformProcessorCount(1);
    const double single = platformCpuTimePerProcessor();
    setPlatformProcessorCount(4);
    const double quarter = platformCpuTimePerProcessor();
    EXPECT_GT(single, 0.0);
    // Taken later, so a little more CPU time went by; still about a quarter.
    EXPECT_LT(quarter, single / 4 * 1.5);
    EXPECT_GE(quarter, single / 4);
}

}  // namespace
}  // namespace Zunder
