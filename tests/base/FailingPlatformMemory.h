#pragma once
// Platform memory calls that fail on request: the Nth call of one kind (counted from
// the moment the failure is armed) answers failure; every other call goes through to
// the system. Install it with ScopedPlatformMemory.

#include <cstddef>
#include <map>
#include <vector>

#include "base/memory/PlatformMemory.h"

namespace Zunder::memfail {

enum class MemoryCall { Reserve, ReserveFixed, Commit, Decommit, Release, AllocAligned, Alloc };

class FailingPlatformMemory : public PlatformMemory {
public:
    // The `nth` call (1 = the next one) of `call` fails; `times` calls fail from there on.
    void failOn(MemoryCall call, int nth, int times = 1) { m_failures[call] = Failure{nth, times}; }
    void clearFailures() { m_failures.clear(); }
    int callCount(MemoryCall call) const {
        auto found = m_counts.find(call);
        return found == m_counts.end() ? 0 : found->second;
    }

    void* reserve(void* address, size_t size, bool fixed) override {
        if (shouldFail(fixed ? MemoryCall::ReserveFixed : MemoryCall::Reserve)) return nullptr;
        return PlatformMemory::reserve(address, size, fixed);
    }
    bool commit(void* address, size_t size) override {
        return !shouldFail(MemoryCall::Commit) && PlatformMemory::commit(address, size);
    }
    bool decommit(void* address, size_t size) override {
        return !shouldFail(MemoryCall::Decommit) && PlatformMemory::decommit(address, size);
    }
    bool release(void* address, size_t size) override {
        return !shouldFail(MemoryCall::Release) && PlatformMemory::release(address, size);
    }
    void* allocAligned(size_t size) override {
        return shouldFail(MemoryCall::AllocAligned) ? nullptr : PlatformMemory::allocAligned(size);
    }
    void* alloc(size_t size) override {
        return shouldFail(MemoryCall::Alloc) ? nullptr : PlatformMemory::alloc(size);
    }

private:
    struct Failure {
        int nth;
        int times;
    };

    bool shouldFail(MemoryCall call) {
        ++m_counts[call];
        auto found = m_failures.find(call);
        if (found == m_failures.end()) return false;
        Failure& failure = found->second;
        if (failure.nth > 1) {
            --failure.nth;
            return false;
        }
        if (failure.times <= 0) return false;
        --failure.times;
        return true;
    }

    std::map<MemoryCall, Failure> m_failures;
    std::map<MemoryCall, int> m_counts;
};

class ScopedPlatformMemory {
public:
    explicit ScopedPlatformMemory(PlatformMemory& calls) { setPlatformMemory(&calls); }
    ~ScopedPlatformMemory() { setPlatformMemory(nullptr); }
    ScopedPlatformMemory(const ScopedPlatformMemory&) = delete;
    ScopedPlatformMemory& operator=(const ScopedPlatformMemory&) = delete;
};

}  // namespace Zunder::memfail
