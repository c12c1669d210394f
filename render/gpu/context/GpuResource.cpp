/*
 * Ties list membership to lifetime: construction joins the given list and destruction leaves it.
 */
#include "render/gpu/context/GpuResource.h"

#include "render/gpu/context/GpuResourceList.h"

namespace render {

GpuResource::GpuResource(GpuResourceList* owner) {
    if (owner) owner->attach(this);
}

GpuResource::~GpuResource() {
    if (owner) owner->detach(this);
}

}  // namespace render
