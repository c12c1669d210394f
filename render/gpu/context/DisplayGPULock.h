#pragma once
// The lock that serialises GL use among everything that shares a stage view's GL
// context: the display context, the Stage3D and video planes. It is recursive. Whoever
// enters it writes the operation it enters for and, for a presentation, the presenting
// display context as holder; `present` reads the pair it found to tell whether anyone
// else used GL since its own last present, and skips the full GL state reset if not.

#include <cstdint>

#include "base/threads/PlatformCriticalSection.h"

namespace render {

class DisplayContext;

enum class GpuLockOperation : uint32_t {
    Configuration = 0,
    Presentation = 4,
    // A Context3D executing a clear or draw, and its other GL work (initialisation,
    // driver info, presents, resource uploads); the two leave each other recorded.
    Context3DCommand = 5,
    Context3DWork = 6,
    Created = 9,
    Context3DDestroyed = 10,
    InfoString = 14,
    ScratchTexture = 16,
    PlaneComposition = 20,
    // Work that never records itself as the lock's user.
    Unrecorded = 21,
    // What a present remembers when it runs without a lock.
    NoLock = 22,
};

class DisplayGPULock {
public:
    explicit DisplayGPULock(DisplayContext* creator);
    // Releases the holds that remain, then destroys the mutex.
    ~DisplayGPULock();
    DisplayGPULock(const DisplayGPULock&) = delete;
    DisplayGPULock& operator=(const DisplayGPULock&) = delete;

    void enter();
    void leave();
    uint32_t holdCount() const { return m_holds; }

    DisplayContext* const creator;
    GpuLockOperation operation = GpuLockOperation::Created;
    const void* holder = nullptr;

private:
    Zunder::PlatformCriticalSection m_section;
    // Changed only while the mutex is held.
    uint32_t m_holds = 0;
};

// Holds the lock for a scope, entered for `operation` by `holder`, and keeps what the
// lock said before.
class DisplayGPULockScope {
public:
    DisplayGPULockScope(DisplayGPULock* lock, GpuLockOperation operation, const void* holder);
    ~DisplayGPULockScope();
    DisplayGPULockScope(const DisplayGPULockScope&) = delete;
    DisplayGPULockScope& operator=(const DisplayGPULockScope&) = delete;

    GpuLockOperation previousOperation() const { return m_previousOperation; }
    const void* previousHolder() const { return m_previousHolder; }

private:
    DisplayGPULock* m_lock;
    GpuLockOperation m_previousOperation = GpuLockOperation::NoLock;
    const void* m_previousHolder = nullptr;
};

}  // namespace render
