#include "stage3d/gles/GPUContextScope.h"

#include "stage3d/core/Stage3DErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace stage3d {

std::atomic<GPUUsePolicy*> GPUContextScope::s_policy{nullptr};

// The owner record changes unless this work never records itself, or the recorded
// owner is the one this work is to keep.
GPUContextScope::GPUContextScope(render::Stage3DSurface* surface, GPUUser kind, const void* userId,
                                 GPUUser keepKind, const void* keepUserId, bool force, bool mayRaise)
    : surface(surface) {
    if (GPUUsePolicy* policy = s_policy.load(); policy && !policy->gpuUseAllowed()) {
        failed = notValid = true;
        if (Quenvar::Toplevel* toplevel = mayRaise ? policy->catchingToplevel() : nullptr)
            toplevel->throwError(Stage3DErrorId::Stage3DInBackground);
        return;
    }
    notValid = !surface->isValid();
    lock = surface->gpuLock();
    if (lock) lock->enter();
    GPUUser recordedKind = lock ? lock->operation : GPUUser::NoLock;
    const void* recordedUser = lock ? lock->holder : nullptr;
    bool keepsRecord = keepKind != GPUUser::NoLock && recordedKind == keepKind && recordedUser == keepUserId;
    if (lock && kind != GPUUser::Unrecorded && !keepsRecord) {
        lock->operation = kind;
        lock->holder = userId;
    }
    changed = recordedKind != kind || recordedUser != userId || force;
    failed = notValid || !surface->makeCurrent(changed);
}

GPUContextScope::~GPUContextScope() {
    if (!failed) surface->done();
    if (lock) lock->leave();
    if (!notValid) surface->release();
}

}  // namespace stage3d
