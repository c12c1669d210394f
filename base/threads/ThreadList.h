#pragma once
// A player's registry of its engine threads: at most 31 registered threads, in the
// order they were added, without gaps. A thread that cannot be registered is not
// started (`TSafeThread::start`), so no running thread is missing from its list when
// the player suspends, resumes or shuts down its threads. All access is under the
// list's lock.

#include <cstdint>

#include "base/threads/TMutex.h"

namespace Zunder {

class TSafeThread;

class ThreadList {
public:
    static constexpr uint32_t kSlots = 32;
    static constexpr uint32_t kMaxThreads = 31;

    ThreadList() = default;
    ThreadList(const ThreadList&) = delete;
    ThreadList& operator=(const ThreadList&) = delete;

    // Appends `thread`; false when 31 are registered already.
    bool add(TSafeThread* thread);
    // Removes the first entry for `thread` and closes the gap; nothing when absent.
    void remove(TSafeThread* thread);

    // Marks every registered thread for suspending, respectively resumes it.
    void suspendAll();
    void resumeAll();

    uint32_t count();
    bool contains(TSafeThread* thread);

private:
    TSafeThread* m_threads[kSlots] = {};
    uint32_t m_count = 0;
    TMutex m_lock;
};

}  // namespace Zunder
