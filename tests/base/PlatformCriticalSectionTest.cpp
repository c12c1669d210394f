/*
 * Checks the recursive lock from outside: a second thread probes the native mutex while the test
 * enters, leaves and destroys the section. A section works only between initMutex() and
 * destroyMutex(); outside that span lock and unlock do nothing. TMutex is checked as the wrapper
 * that creates its section on construction.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/threads/PlatformCriticalSection.h"
#include "base/threads/TMutex.h"
#include "tests/base/ThreadTestSupport.h"

namespace Zunder {
namespace {

// Whether another thread could take the section's mutex right now.
bool freeForOthers(PlatformCriticalSection& section) {
    bool free = false;
    // The probe needs its own thread, because the holder may enter again and its own trylock would
    // succeed. The join makes the result readable without a lock.
    std::thread([&] {
        if (pthread_mutex_trylock(section.nativeMutex()) == 0) {
            free = true;
            pthread_mutex_unlock(section.nativeMutex());
        }
    }).join();
    return free;
}

TEST(PlatformCriticalSection, HolderMayEnterAgainAndOthersWaitForTheLastRelease) {
    PlatformCriticalSection section;
    ASSERT_EQ(section.initMutex(), 0);
    EXPECT_TRUE(section.created());
    section.lock();
    section.lock();
    EXPECT_FALSE(freeForOthers(section));
    section.unlock();
    EXPECT_FALSE(freeForOthers(section));
    section.unlock();
    EXPECT_TRUE(freeForOthers(section));
    section.destroyMutex();
    EXPECT_FALSE(section.created());
}

TEST(PlatformCriticalSection, WithoutAMutexLockAndUnlockDoNothing) {
    PlatformCriticalSection section;
    EXPECT_FALSE(section.created());
    section.lock();  // would block or fail on an uncreated mutex
    section.unlock();
    section.destroyMutex();
    EXPECT_FALSE(section.created());
}

TEST(PlatformCriticalSection, DestroyingAMutexHeldElsewhereOnlyMarksItUncreated) {
    PlatformCriticalSection section;
    ASSERT_EQ(section.initMutex(), 0);
    // The gates fix the order: the holder owns the mutex before destroyMutex() runs, and keeps it
    // until trylock has answered EBUSY.
    Gate held, release;
    std::thread holder([&] {
        section.lock();
        held.open();
        release.waitUntilOpen();
        // The section no longer unlocks, but the mutex itself is intact.
        EXPECT_EQ(pthread_mutex_unlock(section.nativeMutex()), 0);
    });
    held.waitUntilOpen();
    section.destroyMutex();
    EXPECT_FALSE(section.created());
    EXPECT_EQ(pthread_mutex_trylock(section.nativeMutex()), EBUSY);
    release.open();
    holder.join();
    // destroyMutex() left the native mutex alive because it was held, so the test destroys it once
    // the holder has unlocked and ended.
    pthread_mutex_destroy(section.nativeMutex());
}

TEST(TMutex, IsReadyFromConstructionAndReleasesItsMutex) {
    auto* mutex = new TMutex;
    PlatformCriticalSection* section = mutex->section();
    EXPECT_TRUE(section->created());
    {
        CriticalSectionLocker locker(section);
        EXPECT_FALSE(freeForOthers(*section));
    }
    EXPECT_TRUE(freeForOthers(*section));
    delete mutex;
}

}  // namespace
}  // namespace Zunder
