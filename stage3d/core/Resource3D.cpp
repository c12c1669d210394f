#include "stage3d/core/Resource3D.h"

#include "stage3d/core/Context3DCore.h"

namespace stage3d {

Resource3D::Resource3D(Context3DCore* owner) : id(owner ? owner->nextResourceId() : 0), context(owner) {}

Resource3D::~Resource3D() {
    if (context) context->unregisterResource(this);
}

void Resource3D::release() {
    if (refCount == 0) return;
    if (--refCount == 0) destroyOrDefer();
}

void Resource3D::destroyOrDefer() {
    if (context && pendingUses != 0) {
        context->deferRelease(this);
        return;
    }
    delete this;
}

void Resource3D::renewId() {
    id = context ? context->nextResourceId() : 0;
}

void Resource3D::addPendingUse() {
    if (context) ++pendingUses;
}

void Resource3D::endPendingUse() {
    if (context && pendingUses) --pendingUses;
}

}  // namespace stage3d
