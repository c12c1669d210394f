/*
 * Enters a resource in its owner's list when created and removes it when destroyed.
 */
#include "render/gpu/GpuResource.h"

#include "render/gpu/GpuResourceList.h"

namespace render {

GpuResource::GpuResource(GpuResourceList* owner) {
    if (owner) owner->attach(this);
}

GpuResource::~GpuResource() {
    if (owner) owner->detach(this);
}

}  // namespace render
