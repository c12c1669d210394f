#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "base/vmpi/SafepointManager.h"
#include "base/vmpi/VMThread.h"
#include "tests/base/ParkingTestSupport.h"

namespace Zunder {
namespace {

// A body that notes where it ran and then waits until the test lets it end.
class GatedBody final : public Runnable {
public:
    void run() override {
        runningThread = VMThread::current();
        ++runs;
        waitUntil([&] { return mayEnd.load(); });
    }

    std::atomic<bool> mayEnd{false};
    std::atomic<VMThread*> runningThread{nullptr};
    std::atomic<int> runs{0};
};

int numberOf(VMThread& thread) {
    const std::string name = thread.name();
    EXPECT_EQ(name.rfind("Thread-", 0), 0u) << name;
    return std::atoi(name.c_str() + 7);
}

TEST(VMThreadDeathTest, TheFirstThreadOfAProcessIsNumberedOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The check runs in a fresh process, where no thread object was made before.
    EXPECT_EXIT(
        {
            GatedBody body;
            VMThread first(&body);
            VMThread second(&body);
            std::exit(first.name() == "Thread-1" && second.name() == "Thread-2" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(VMThread, ThreadsAreNumberedInTheOrderTheyAreMade) {
    GatedBody body;
    VMThread first(&body);
    VMThread second(&body);
    EXPECT_EQ(numberOf(second), numberOf(first) + 1);
}

TEST(VMThread, SetNameReplacesTheNumberedName) {
    GatedBody body;
    VMThread thread(&body);
    const std::string longName(200, 'w');
    thread.setName(longName.c_str());
    EXPECT_EQ(thread.name(), longName);
    thread.setName("worker");
    EXPECT_EQ(thread.name(), "worker");
}

TEST(VMThread, RunsTheBodyOnceOnItsOwnThread) {
    GatedBody body;
    VMThread thread(&body);
    EXPECT_EQ(thread.state(), VMThread::kNotStarted);
    ASSERT_TRUE(thread.start());
    EXPECT_EQ(thread.state(), VMThread::kRunning);
    ASSERT_TRUE(waitUntil([&] { return body.runs.load() == 1; }));
    EXPECT_EQ(body.runningThread.load(), &thread);
    EXPECT_EQ(VMThread::current(), nullptr);

    EXPECT_FALSE(thread.start()) << "a running thread was started again";
    body.mayEnd = true;
    thread.join();
    EXPECT_EQ(thread.state(), VMThread::kFinished);
    EXPECT_FALSE(thread.start()) << "a finished thread was started again";
    EXPECT_EQ(body.runs.load(), 1);
}

TEST(VMThread, AFailedCreationLeavesTheThreadUnstarted) {
    GatedBody body;
    VMThread thread(&body);
    // A stack larger than the address space cannot be mapped.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, size_t(1) << 62), 0);
    EXPECT_FALSE(thread.startWithAttributes(&attributes));
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(thread.state(), VMThread::kNotStarted);

    ASSERT_TRUE(thread.start());
    body.mayEnd = true;
    thread.join();
    EXPECT_EQ(body.runs.load(), 1);
}

TEST(VMThread, JoinReturnsAtOnceOnAFinishedOrUnstartedThread) {
    GatedBody body;
    body.mayEnd = true;
    VMThread unstarted(&body);
    unstarted.join();
    VMThread finished(&body);
    ASSERT_TRUE(finished.start());
    finished.join();
    finished.join();
    EXPECT_EQ(finished.state(), VMThread::kFinished);
}

TEST(VMThread, TwoJoinersBothReturnWhenTheBodyEnds) {
    GatedBody body;
    VMThread thread(&body);
    ASSERT_TRUE(thread.start());
    std::atomic<int> joined{0};
    std::thread joiners[2];
    for (auto& joiner : joiners)
        joiner = std::thread([&] {
            thread.join();
            ++joined;
        });
    letOthersRun();
    EXPECT_EQ(joined.load(), 0);
    body.mayEnd = true;
    for (auto& joiner : joiners) joiner.join();
    EXPECT_EQ(joined.load(), 2);
}

// The entry routine uses the thread object after the body has returned; a destructor
// that did not wait for it would free memory in use (which the thread sanitizer reports).
// A destructor that went on waiting after the last joiner left would never return.
TEST(VMThread, TheDestructorWaitsForTheBodyAndForEveryJoiner) {
    for (int round = 0; round < 5; ++round) {
        for (int joinerCount : {0, 1, 3}) {
            GatedBody body;
            auto* thread = new VMThread(&body);
            ASSERT_TRUE(thread->start());
            ASSERT_TRUE(waitUntil([&] { return body.runs.load() == 1; }));
            // Each joiner is registered, so its parked record shows that it waits inside
            // `join`; they start one at a time, so none is seen parked in a lock that
            // another one holds for a moment.
            SafepointManager manager(4);
            std::vector<std::unique_ptr<SafepointRecord>> records;
            std::vector<std::thread> joiners;
            for (int i = 0; i < joinerCount; ++i) {
                SafepointRecord* record = records.emplace_back(std::make_unique<SafepointRecord>()).get();
                joiners.emplace_back([&manager, record, thread] {
                    manager.enter(record);
                    thread->join();
                    manager.leave(record);
                });
                ASSERT_TRUE(waitUntil([&] { return record->parked.load() == 1; }));
            }
            std::atomic<bool> destroyed{false};
            std::thread destroyer([&] {
                delete thread;
                destroyed = true;
            });
            letOthersRun();
            EXPECT_FALSE(destroyed.load()) << joinerCount;
            body.mayEnd = true;
            for (auto& joiner : joiners) joiner.join();
            if (!waitUntil([&] { return destroyed.load(); })) {
                ADD_FAILURE() << "the destructor did not return after " << joinerCount << " joiners left";
                destroyer.detach();
                return;
            }
            destroyer.join();
        }
    }
}

TEST(VMThread, ARegisteredThreadIsParkedWhileItJoins) {
    GatedBody body;
    VMThread thread(&body);
    ASSERT_TRUE(thread.start());
    SafepointManager manager(4);
    SafepointRecord record;
    std::atomic<bool> joined{false};
    std::thread joiner([&] {
        manager.enter(&record);
        thread.join();
        joined = true;
        manager.leave(&record);
    });
    ASSERT_TRUE(waitUntil([&] { return record.parked.load() == 1; }));
    EXPECT_FALSE(joined.load());
    body.mayEnd = true;
    joiner.join();
    EXPECT_EQ(record.parked.load(), 0);
}

TEST(VMThread, IdentityAnswersItsArgument) {
    GatedBody body;
    VMThread thread(&body);
    EXPECT_EQ(VMThread::identity(&thread), &thread);
    EXPECT_EQ(VMThread::identity(nullptr), nullptr);
}

}  // namespace
}  // namespace Zunder
