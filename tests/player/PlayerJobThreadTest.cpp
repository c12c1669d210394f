// The player's job thread: made by the first job through the player's platform
// operation, completing jobs on the player's thread, and stopped and joined by the
// player's close, which cancels the running job and drops the waiting ones unrun.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/jobs/AsyncJob.h"
#include "base/jobs/AsyncJobThread.h"
#include "base/net/ASyncManager.h"
#include "player/globals/CoreGlobals.h"
#include "tests/player/TestPlayer.h"

namespace playertest {
namespace {

using coreplayer::CoreGlobals;
using coreplayer::CorePlayer;

// What the jobs did, and on which thread; a job given a gate runs until it opens or
// the job is cancelled.
struct JobLog {
    std::mutex lock;
    std::vector<std::string> lines;
    void add(const std::string& line) {
        std::lock_guard hold(lock);
        lines.push_back(line);
    }
    std::vector<std::string> copy() {
        std::lock_guard hold(lock);
        return lines;
    }
};

class RecordingJob final : public Zunder::AsyncJob {
public:
    RecordingJob(JobLog& log, std::string name, bool waits = false)
        : m_log(log), m_name(std::move(name)), m_waits(waits) {}
    ~RecordingJob() override { m_log.add(m_name + " deleted"); }
    void run(Zunder::AsyncJobContext&) override {
        m_log.add(m_name + " run" + (std::this_thread::get_id() == kMain ? " on the player's thread" : ""));
        while (m_waits && !m_cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void complete(Zunder::NetworkASyncPlayer*) override {
        m_log.add(m_name + " complete" +
                  (std::this_thread::get_id() == kMain ? "" : " off the player's thread"));
    }
    void cancel() override {
        m_log.add(m_name + " cancel");
        m_cancelled = true;
    }

private:
    static inline const std::thread::id kMain = std::this_thread::get_id();
    JobLog& m_log;
    std::string m_name;
    bool m_waits;
    std::atomic<bool> m_cancelled{false};
};

bool waitFor(JobLog& log, size_t count, TestPlayer* player = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.copy().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (player) player->pumpAsyncMessagesIfIdle(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A process with a registry of operations and one player of kind `Player` attached to
// it; the registry outlives the player and deletes its finished operations at the end.
struct ProcessWithRegistry {
    ProcessWithRegistry() { globals.asyncManager = std::make_unique<Zunder::ASyncManager>(); }
    ~ProcessWithRegistry() {
        globals.asyncManager->removeFinished(nullptr);
        globals.asyncManager.reset();
    }
    CoreGlobals globals;
};

template <typename Player>
struct JobWorld {
    JobWorld() { player.attachGlobals(process.globals); }
    ProcessWithRegistry process;
    JobLog log;
    Zunder::VirtualClock clock;
    Player player{clock};
    CorePlayer::AsyncMessageOwner& owner = player.asyncMessageOwner;
};

TEST(PlayerJobThread, JobsCompleteOnThePlayersThreadAndTheCloseJoinsTheThread) {
    JobWorld<TestPlayer> world;
    JobLog& log = world.log;
    TestPlayer& player = world.player;
    CorePlayer::AsyncMessageOwner& owner = world.owner;
    EXPECT_EQ(owner.jobThread(), nullptr);
    Zunder::AsyncJobThread::enqueueForPlayer(new RecordingJob(log, "first"), &owner);
    Zunder::AsyncJobThread* thread = owner.jobThread();
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(waitFor(log, 3, &player));
    EXPECT_EQ(log.copy(), (std::vector<std::string>{"first run", "first complete", "first deleted"}));
    EXPECT_EQ(owner.getBackgroundWorkManager(), thread);

    Zunder::AsyncJobThread::enqueueForPlayer(new RecordingJob(log, "running", true), &owner);
    Zunder::AsyncJobThread::enqueueForPlayer(new RecordingJob(log, "waiting"), &owner);
    ASSERT_TRUE(waitFor(log, 4));
    player.close();
    EXPECT_EQ(owner.jobThread(), nullptr);
    EXPECT_EQ(owner.getBackgroundWorkManager(), nullptr);
    EXPECT_EQ(log.copy(), (std::vector<std::string>{"first run", "first complete", "first deleted",
                                                    "running run", "running cancel", "waiting cancel",
                                                    "waiting deleted", "running deleted"}));
}

// A platform player that makes its background work manager itself, counting the
// times it is asked.
class OwnWorkPlayer final : public TestPlayer {
public:
    using TestPlayer::TestPlayer;
    Zunder::AsyncJobThread* createBackgroundWork() override {
        ++made;
        return CorePlayer::createBackgroundWork();
    }
    int made = 0;
};

// The job thread is the platform operation's, asked for once and started: jobs run on
// it, and a closing player asks for none.
TEST(PlayerJobThread, TheBackgroundWorkManagerIsMadeOnceThroughThePlatformOperation) {
    JobWorld<OwnWorkPlayer> world;
    Zunder::AsyncJobThread* thread = world.owner.getBackgroundWorkManager();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(world.owner.getBackgroundWorkManager(), thread);
    Zunder::AsyncJobThread::enqueueForPlayer(new RecordingJob(world.log, "job"), &world.owner);
    ASSERT_TRUE(waitFor(world.log, 3, &world.player));
    EXPECT_EQ(world.log.copy(), (std::vector<std::string>{"job run", "job complete", "job deleted"}));
    EXPECT_EQ(world.player.made, 1);
    world.player.close();
    EXPECT_EQ(world.owner.getBackgroundWorkManager(), nullptr);
    EXPECT_EQ(world.player.made, 1) << "none for a closing player";
}

}  // namespace
}  // namespace playertest
