#include <gtest/gtest.h>

#include <unistd.h>

#include "base/platform/PlatformProcessor.h"

namespace Zunder {
namespace {

class PlatformProcessorTest : public ::testing::Test {
protected:
    void TearDown() override { setPlatformProcessorCount(0); }
};

TEST_F(PlatformProcessorTest, CountIsTheSystemsAtLeastOneAndMayBeReplaced) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(platformProcessorCount(), uint32_t(online < 1 ? 1 : online));
    for (uint32_t count : {1u, 4u}) {
        setPlatformProcessorCount(count);
        EXPECT_EQ(platformProcessorCount(), count);
    }
    setPlatformProcessorCount(0);
    EXPECT_EQ(platformProcessorCount(), uint32_t(online < 1 ? 1 : online));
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
