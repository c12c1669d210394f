// The player's job thread: made by the first job, completing jobs on the player's
// thread, and stopped and joined by the player's close, which cancels the running job
// and drops the waiting ones unrun.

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

TEST(PlayerJobThread, JobsCompleteOnThePlayersThreadAndTheCloseJoinsTheThread) {
    CoreGlobals globals;
    globals.asyncManager = std::make_unique<Zunder::ASyncManager>();
    JobLog log;
    {
        Zunder::VirtualClock clock;
        TestPlayer player(clock);
        player.attachGlobals(globals);
        CorePlayer::AsyncMessageOwner& owner = player.asyncMessageOwner;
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
    globals.asyncManager->removeFinished(nullptr);
    globals.asyncManager.reset();
}

}  // namespace
}  // namespace playertest
