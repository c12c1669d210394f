#pragma once
// A spin lock that knows its holder. The out-of-memory abort releases the heap's
// lock on its way out; scoped guards therefore unlock only a lock that the calling
// thread still holds, so no lock is released twice while an abort unwinds.

#include <atomic>
#include <cstdint>

namespace Zunder {

class SpinLock {
public:
    void lock() {
        const uint64_t self = currentThreadToken();
        for (uint32_t spins = 0;; ++spins) {
            uint64_t expected = 0;
            if (m_holder.compare_exchange_weak(expected, self, std::memory_order_acquire)) return;
            pause(spins);
        }
    }
    bool tryLock() {
        uint64_t expected = 0;
        return m_holder.compare_exchange_strong(expected, currentThreadToken(), std::memory_order_acquire);
    }
    // tryLock without a call: it also fails, without trying, on a thread whose token is not
    // assigned yet, so its caller's fall-back path must take the lock the full way.
    bool tryLockInLine() {
        const uint64_t self = t_threadToken;
        uint64_t expected = 0;
        return self && m_holder.compare_exchange_strong(expected, self, std::memory_order_acquire);
    }
    void unlock() { m_holder.store(0, std::memory_order_release); }
    bool heldByCurrentThread() const {
        return m_holder.load(std::memory_order_relaxed) == currentThreadToken();
    }
    // Forgets any holder; used when an allocator is torn down.
    void clear() { m_holder.store(0, std::memory_order_release); }

    // A small number unique to the calling thread, never 0. Read on every lock and
    // guard, so the thread's token is kept where a plain load finds it.
    static uint64_t currentThreadToken() {
        if (const uint64_t token = t_threadToken) return token;
        return assignThreadToken();
    }

private:
    static uint64_t assignThreadToken();
    static inline thread_local uint64_t t_threadToken = 0;
    static void pause(uint32_t spins);

    std::atomic<uint64_t> m_holder{0};
};

class SpinLockGuard {
public:
    // For a lock the calling thread holds already: the guard only releases it.
    struct Adopt {};

    explicit SpinLockGuard(SpinLock& lock) : m_lock(lock) { m_lock.lock(); }
    SpinLockGuard(SpinLock& lock, Adopt) : m_lock(lock) {}
    ~SpinLockGuard() {
        if (m_lock.heldByCurrentThread()) m_lock.unlock();
    }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& m_lock;
};

// Releases a held lock for the length of a scope (page-heap calls from a size class,
// listener calls from the heap) and takes it again at the end.
class SpinLockReleaser {
public:
    explicit SpinLockReleaser(SpinLock& lock) : m_lock(lock) { m_lock.unlock(); }
    ~SpinLockReleaser() { m_lock.lock(); }
    SpinLockReleaser(const SpinLockReleaser&) = delete;
    SpinLockReleaser& operator=(const SpinLockReleaser&) = delete;

private:
    SpinLock& m_lock;
};

}  // namespace Zunder
