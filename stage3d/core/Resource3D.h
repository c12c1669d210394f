#pragma once
// A GPU object of one Context3D: its kind, its id (renewed by every upload, so that a
// backend can tell that content changed), its owner and its reference count. The count
// starts at 1 (the script object's reference); the render state adds one for every
// binding. At 0 the resource is deleted, unless it is still attached to a render target
// (`pendingUses`), in which case it waits in the owner's deferred list until the next
// present. When the owner shuts down first, the resource is only detached (`context`
// null) and is deleted when its script object lets it go.

#include <cstdint>

namespace stage3d {

class Context3DCore;

class Resource3D {
public:
    explicit Resource3D(Context3DCore* owner);
    virtual void detachContext() { context = nullptr; }
    // Unregisters the resource from its owner when it still has one.
    virtual ~Resource3D();
    virtual uint32_t resourceType() const { return 0; }
    Resource3D(const Resource3D&) = delete;
    Resource3D& operator=(const Resource3D&) = delete;

    void retain() { ++refCount; }
    void release();
    void destroyOrDefer();
    // A new id from the owner; 0 when orphaned.
    void renewId();
    void addPendingUse();
    void endPendingUse();
    // Commands run synchronously, so nothing queued can still use the resource.
    void flushIfPending() {}

    uint32_t id;
    uint32_t refCount = 1;
    Context3DCore* context;
    uint32_t pendingUses = 0;
};

// Replaces a counted reference: retains the new one and releases the old one.
template <typename T>
void replaceCounted(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->retain();
    T* old = slot;
    slot = value;
    if (old) old->release();
}

}  // namespace stage3d
