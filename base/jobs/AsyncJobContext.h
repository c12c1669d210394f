#pragma once
// What a job sees of its thread while it runs: one context per run of the thread's
// loop, on the job thread's stack.

namespace Zunder {

class AsyncJobThread;

class AsyncJobContext {
public:
    explicit AsyncJobContext(AsyncJobThread& thread) : m_thread(thread) {}
    AsyncJobContext(const AsyncJobContext&) = delete;
    AsyncJobContext& operator=(const AsyncJobContext&) = delete;

    AsyncJobThread& jobThread() const { return m_thread; }

private:
    AsyncJobThread& m_thread;
};

}  // namespace Zunder
