#pragma once
// A lock that an out-of-memory abort releases. While a thread holds it inside a heap
// entry frame, the section is registered with the frame; the abort's unwinding drops
// every hold and calls `unlock`, so no lock stays taken after an aborted entry.
// Subclasses supply the system lock (`lock`, `unlock`); holds nest on one thread.

#include <cstdint>

#include "base/memory/AbortUnwindObject.h"

namespace Zunder {

class CriticalSection : public AbortUnwindObject {
public:
    CriticalSection() = default;
    // Drops the remaining holds (bookkeeping only: the subclass releases its lock).
    ~CriticalSection() override;

    virtual void lock() = 0;
    virtual void unlock() = 0;

    // Locks, and registers the outermost hold with the thread's heap entry frame.
    // Answers whether the hold was counted (only inside a heap entry frame).
    static bool enter(CriticalSection* section);
    // Lowers the hold count, unregistering the section at zero; nothing when not held.
    void decrementLockCount();
    void unwind() override;

    uint32_t lockCount() const { return m_lockCount; }

private:
    uint32_t m_lockCount = 0;
};

// Holds a critical section for the lifetime of a scope. When an out-of-memory abort
// passes the scope, the abort has already released the section's counted holds, and
// the locker leaves it alone.
class CriticalSectionLocker {
public:
    explicit CriticalSectionLocker(CriticalSection* section)
        : m_section(section), m_counted(CriticalSection::enter(section)) {}
    ~CriticalSectionLocker() {
        if (m_counted && m_section->lockCount() == 0) return;
        m_section->decrementLockCount();
        m_section->unlock();
    }
    CriticalSectionLocker(const CriticalSectionLocker&) = delete;
    CriticalSectionLocker& operator=(const CriticalSectionLocker&) = delete;

private:
    CriticalSection* m_section;
    bool m_counted;
};

}  // namespace Zunder
