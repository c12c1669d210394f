#pragma once
// A player for the tests of asynchronous operations: its message queue is drained by
// the test, on the test's thread, the way the player's thread delivers messages (by
// id, deleting each message afterwards). Its job thread is made on first use.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "base/jobs/AsyncJobPlayer.h"
#include "base/jobs/AsyncJobThread.h"
#include "base/net/ASyncIterator.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASync.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "base/vmpi/ClockSource.h"

namespace Zunder {

class FakeAsyncPlayer final : public AsyncJobPlayer {
public:
    explicit FakeAsyncPlayer(ASyncManager& registry) : m_registry(registry) {}
    ~FakeAsyncPlayer() override {
        for (NetworkASyncMessageImpl* message : m_queue) delete message;
    }

    void postAsyncMessage(NetworkASyncMessageImpl* message) override {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(message);
        m_posted.notify_all();
    }

    void purgeAsyncMessages() override {
        ++purges;
        std::deque<NetworkASyncMessageImpl*> detached;
        {
            std::lock_guard lock(m_mutex);
            detached.swap(m_queue);
        }
        for (NetworkASyncMessageImpl* message : detached) {
            NetworkASync* operation = m_registry.findById(message->id);
            if (operation && operation->player() != this && !operation->isFinished()) {
                postAsyncMessage(message);
            } else {
                delete message;
            }
        }
    }

    bool isClosing() const override { return closing.load(); }
    bool resourceLimitHit() const override { return limitHit.load(); }
    uint32_t getTimer() override { return uint32_t(clockSource().monotonicNanos() / 1'000'000u); }

    AsyncJobThread* getBackgroundWorkManager() override {
        if (!m_jobThread) {
            m_jobThread = new AsyncJobThread(m_registry, this);
            m_jobThread->start();
        }
        return m_jobThread;
    }
    void forgetBackgroundWorkManager(AsyncJobThread* thread) override {
        if (m_jobThread == thread) m_jobThread = nullptr;
    }
    AsyncJobThread* jobThread() const { return m_jobThread; }

    size_t queuedMessages() {
        std::lock_guard lock(m_mutex);
        return m_queue.size();
    }
    // Waits, in real time and at most a few seconds, until `count` messages are queued.
    bool waitForMessages(size_t count) {
        std::unique_lock lock(m_mutex);
        return m_posted.wait_for(lock, std::chrono::seconds(5), [&] { return m_queue.size() >= count; });
    }
    // Delivers every queued message; answers how many found their operation.
    int deliverMessages() {
        int handled = 0;
        for (;;) {
            NetworkASyncMessageImpl* message;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty()) return handled;
                message = m_queue.front();
                m_queue.pop_front();
            }
            if (NetworkASync* operation = m_registry.findById(message->id)) {
                message->handle(operation);
                ++handled;
            }
            delete message;
        }
    }

    std::atomic<bool> closing{false};
    std::atomic<bool> limitHit{false};
    std::atomic<int> purges{0};

private:
    ASyncManager& m_registry;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<NetworkASyncMessageImpl*> m_queue;
    AsyncJobThread* m_jobThread = nullptr;  // the registry owns it
};

// The job threads listed in a registry that holds nothing else.
inline std::vector<AsyncJobThread*> listedJobThreads(ASyncManager& registry) {
    std::vector<AsyncJobThread*> threads;
    ASyncIterator operations(registry, nullptr);
    while (NetworkASync* operation = operations.next())
        threads.push_back(static_cast<AsyncJobThread*>(operation));
    return threads;
}

// Ends every job thread of such a registry the way a retirement does and waits for each.
inline void stopListedJobThreads(ASyncManager& registry) {
    for (AsyncJobThread* thread : listedJobThreads(registry)) {
        thread->cancel();
        thread->stop();
        thread->waitUntilStopped();
    }
}

}  // namespace Zunder
