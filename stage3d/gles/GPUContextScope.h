#pragma once
// One group of GL calls on the shared GL context of the stage view. Every Stage3D
// context, its GL resources and the compositor's handling of a Stage3D plane work inside
// such a scope; the display renderer takes the same `DisplayGPULock`, so one lock covers
// every user of the context.
//
// The scope takes the lock for its whole life (the lock is recursive, so scopes nest),
// makes the context current through the plane's surface and records who uses GL in the
// lock's owner record. `changed` tells the caller that someone else used GL since its
// own last turn, so that it drops the GL state it cached. A Context3D's command work and
// its other GL work name each other as the owner to keep: between its own draws and
// uploads it stays the recorded owner and sees no change.
//
// While the application may not use the GPU the scope is unusable and takes no lock;
// called from script code that can catch it, it raises Error 3768.

#include <atomic>

#include "render/gpu/context/DisplayGPULock.h"
#include "render/gpu/context/Stage3DSurface.h"

namespace Quenvar {
class Toplevel;
}

namespace stage3d {

using GPUUser = render::GpuLockOperation;

// The platform's answer to whether the GPU may be used now, installed by the shell.
class GPUUsePolicy {
public:
    virtual ~GPUUsePolicy() = default;
    virtual bool gpuUseAllowed() = 0;
    // The toplevel of the script code on the stack when that code can catch an error
    // (the VM has an active exception frame), else null.
    virtual Quenvar::Toplevel* catchingToplevel() = 0;
};

class GPUContextScope {
public:
    // Null allows the GPU at all times.
    static void setUsePolicy(GPUUsePolicy* policy) { s_policy.store(policy); }

    // A scope opened on a destruction path passes `mayRaise` false: it is only unusable
    // in the background, since nothing may unwind out of a destructor.
    GPUContextScope(render::Stage3DSurface* surface, GPUUser kind, const void* userId, GPUUser keepKind,
                    const void* keepUserId, bool force = false, bool mayRaise = true);
    ~GPUContextScope();
    GPUContextScope(const GPUContextScope&) = delete;
    GPUContextScope& operator=(const GPUContextScope&) = delete;

    // GL may be used in this scope.
    bool usable() const { return !failed && !notValid; }

    render::Stage3DSurface* const surface;
    bool failed = false;
    bool notValid = false;
    render::DisplayGPULock* lock = nullptr;
    bool changed = false;

private:
    static std::atomic<GPUUsePolicy*> s_policy;
};

}  // namespace stage3d
