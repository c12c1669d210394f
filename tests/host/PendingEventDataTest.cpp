/*
 * Exercises a store that holds event data until it is fetched by context, code and level. Data
 * parked under one key come out oldest first, and a fetch that finds nothing gives an empty datum,
 * which hasDatum tells apart. The tests also cover the shared process store and parking from
 * several threads during fetching.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "game/gamecenter/native/PendingEventData.h"

namespace {

using game::EventDatum;
using game::PendingEventData;

// Makes a vector of one element equal to value; the 1 is the element count, not a first byte.
EventDatum bytes(uint8_t value) {
    return std::make_shared<const std::vector<uint8_t>>(1, value);
}

// Both std::get and at throw when the datum is empty or of another kind, so a missing datum ends
// the test with an error.
uint8_t valueOf(const EventDatum& datum) {
    return std::get<host::GKBytes>(datum)->at(0);
}

// Only the addresses of these two serve as keys; their values are not read.
int context, otherContext;

// Two events of one key sent before the first fetch each get their own datum.
TEST(PendingEventData, EachKeysDataLeaveInTheOrderParked) {
    PendingEventData store;
    store.park(&context, "matchDataReceived", "OK", bytes(1));
    store.park(&context, "matchDataReceived", "OK", bytes(2));
    EXPECT_EQ(valueOf(store.takeOldestFirst(&context, "matchDataReceived", "OK")), 1);
    EXPECT_EQ(valueOf(store.takeOldestFirst(&context, "matchDataReceived", "OK")), 2);
    EXPECT_FALSE(game::hasDatum(store.takeOldestFirst(&context, "matchDataReceived", "OK")));
}

// Nothing parked gives no datum; a datum is found under its own context, code and level only,
// however long they are.
TEST(PendingEventData, ADatumIsFoundUnderItsOwnKeyOnly) {
    PendingEventData store;
    EXPECT_FALSE(game::hasDatum(store.takeOldestFirst(&context, "scoresLoaded", "OK")));
    const std::string longCode(300, 'c');
    store.park(&context, "ab", "c", bytes(1));
    store.park(&context, longCode + "x", "OK", bytes(2));
    // The second entry joins to the same text as the parked key, "abc", so a key built by plain
    // joining would match wrongly. The last differs from a parked code only after 300 characters,
    // which catches a shortened comparison.
    const struct {
        const void* context;
        std::string code, level;
    } misses[] = {{&otherContext, "ab", "c"},
                  {&context, "a", "bc"},
                  {&context, "ab", "OK"},
                  {&context, longCode, "OK"}};
    for (const auto& miss : misses)
        EXPECT_FALSE(game::hasDatum(store.takeOldestFirst(miss.context, miss.code, miss.level)));
    // The misses above must not have used up either datum.
    EXPECT_EQ(valueOf(store.takeOldestFirst(&context, "ab", "c")), 1);
    EXPECT_EQ(valueOf(store.takeOldestFirst(&context, longCode + "x", "OK")), 2);
    EXPECT_EQ(store.parkedCount(), 0u);
}

TEST(PendingEventData, TheProcessStoreExistsBetweenInitAndDestroy) {
    EXPECT_EQ(game::processEventData(), nullptr);
    game::initProcessEventData();
    std::shared_ptr<PendingEventData> store = game::processEventData();
    ASSERT_NE(store, nullptr);
    // A second init while the store exists keeps the same store instead of replacing it and losing
    // what is parked.
    game::initProcessEventData();
    EXPECT_EQ(game::processEventData(), store);
    game::destroyProcessEventData();
    EXPECT_EQ(game::processEventData(), nullptr);
}

// Handlers park from many threads while the script thread fetches (run under the thread
// sanitizer): every datum arrives once, each thread's in its own order.
TEST(PendingEventData, ParkingFromEightThreadsWhileFetching) {
    PendingEventData store;
    constexpr int kThreads = 8, kEach = 200;
    std::atomic<int> running = kThreads;
    std::vector<std::thread> parkers;
    for (int t = 0; t < kThreads; ++t)
        parkers.emplace_back([&, t] {
            // Counts up to 199 fit in one byte, so no value wraps round and each position in a
            // thread's sequence has a distinct value.
            for (int i = 0; i < kEach; ++i)
                store.park(&context, "code" + std::to_string(t), "OK", bytes(uint8_t(i)));
            --running;
        });
    std::vector<int> next(kThreads, 0);
    int fetched = 0;
    while (fetched < kThreads * kEach) {
        for (int t = 0; t < kThreads; ++t) {
            EventDatum datum = store.takeOldestFirst(&context, "code" + std::to_string(t), "OK");
            if (!game::hasDatum(datum)) continue;
            EXPECT_EQ(valueOf(datum), uint8_t(next[t]));
            ++next[t];
            ++fetched;
        }
        // Ends the loop if a datum gets lost, where waiting for all 1600 would spin forever. The
        // order of the tests matters: once running is 0 nothing more can be parked, so a count of
        // 0 read after it is final.
        if (running == 0 && store.parkedCount() == 0) break;
    }
    for (std::thread& parker : parkers) parker.join();
    EXPECT_EQ(fetched, kThreads * kEach);
}

}  // namespace
