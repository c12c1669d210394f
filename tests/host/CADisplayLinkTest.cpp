/*
 * Drives display links from a run loop and checks how many ticks reach the callback and at which
 * times. A link is made with a callback, added to a loop in a mode, and ticks while the loop runs.
 * Two tests install a virtual clock before they make the loop, so running to a given second gives
 * an exact count; the last runs in real time and can only bound it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/vmpi/ClockSource.h"
#include "host/foundation/RunLoop.h"
#include "host/quartzcore/CADisplayLink.h"

namespace host {
namespace {

// The ticks a link added at virtual time 0 gives in one virtual second: the first at
// refresh 1, then one every frame interval.
TEST(CADisplayLink, TicksOnTheRefreshesOfItsFrameIntervalInAVirtualSecond) {
    struct Case {
        int64_t frameInterval;
        int64_t preferredFramesPerSecond;  // -1: not set
        bool paused;
        size_t ticks;
    };
    for (auto [frameInterval, preferred, paused, ticks] : {
             Case{1, -1, false, 60},
             Case{2, -1, false, 30},
             Case{0, -1, false, 60},  // ignored: stays 1
             Case{1, 20, false, 20},
             Case{1, 0, false, 60},
             Case{1, 45, false, 60},  // 60 / 45 rounds to every refresh
             Case{1, -1, true, 0},
         }) {
        Zunder::VirtualClock clock;
        Zunder::ScopedClockSource installed(clock);
        RunLoop loop;
        std::vector<double> stamps;
        auto link = CADisplayLink::displayLinkWithTarget_selector(
            [&](CADisplayLink& told) { stamps.push_back(told.timestamp()); });
        link->setFrameInterval(frameInterval);
        if (preferred >= 0) link->setPreferredFramesPerSecond(preferred);
        link->setPaused(paused);
        link->addToRunLoop_forMode(&loop, NSDefaultRunLoopMode);
        loop.runUntil(1.0);
        const std::string label = "interval " + std::to_string(frameInterval) + " rate " +
                                  std::to_string(preferred) + (paused ? " paused" : "");
        ASSERT_EQ(stamps.size(), ticks) << label;
        // The step is read back from the link, because a preferred rate changes it. With rate 20
        // it has to be 60 / 20 = 3, so the twenty ticks fall on refreshes 1, 4, 7 and so on up to
        // 58.
        const int64_t step = link->frameInterval();
        for (size_t i = 0; i < stamps.size(); ++i)
            EXPECT_NEAR(stamps[i], double(1 + int64_t(i) * step) / 60, 1e-9) << label << " tick " << i;
        link->invalidate();
    }
}

TEST(CADisplayLink, AResumedLinkTicksAgainAndAnInvalidatedOneIsLetGoByItsLoop) {
    Zunder::VirtualClock clock;
    Zunder::ScopedClockSource installed(clock);
    RunLoop loop;
    int ticks = 0;
    auto link = CADisplayLink::displayLinkWithTarget_selector([&](CADisplayLink& told) {
        // Counts over the whole test: three ticks come before the test drops its reference and
        // seven after, so the invalidation happens inside a callback of a link that the loop alone
        // keeps alive.
        if (++ticks == 10) told.invalidate();
    });
    link->addToRunLoop_forMode(&loop, NSRunLoopCommonModes);
    link->setPaused(true);
    loop.runUntil(0.5);
    EXPECT_EQ(ticks, 0);
    link->setPaused(false);
    loop.runUntil(0.55);
    EXPECT_EQ(ticks, 3) << "refreshes 31, 32 and 33 after the resume at refresh 30";
    std::weak_ptr<CADisplayLink> held = link;
    link.reset();
    loop.runUntil(2.0);
    EXPECT_EQ(ticks, 10) << "the loop kept the link until it invalidated itself";
    EXPECT_TRUE(held.expired());
}

TEST(CADisplayLink, TicksOnTheWallClockToo) {
    RunLoop loop;
    int ticks = 0;
    auto link = CADisplayLink::displayLinkWithTarget_selector([&](CADisplayLink&) { ++ticks; });
    link->addToRunLoop_forMode(&loop, NSDefaultRunLoopMode);
    // A window of 0.1 s is six refreshes long and can touch a seventh at its edges. The lower
    // bound is loose because a busy machine may deliver late.
    loop.runUntil(RunLoop::now() + 0.1);
    link->invalidate();
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 7) << "never more than one tick per refresh";
}

}  // namespace
}  // namespace host
