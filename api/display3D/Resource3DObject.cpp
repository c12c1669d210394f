/*
 * Ends the hold on a core resource in two ways: finalisation sends the metric and releases at
 * once, while an explicit dispose flushes pending commands in between. It also supplies the
 * context check and the flush-and-renew step for uploads.
 */
#include "api/display3D/Resource3DObject.h"

#include "player/script/PlayerErrorId.h"
#include "stage3d/core/Resource3D.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

Resource3DObject::~Resource3DObject() {
    if (!m_resource) return;
    Stage3DCallSpan::ofObject(this).sendMetric(m_disposeMetric, {this, true});
    m_resource->release();
    m_resource = nullptr;
}

void Resource3DObject::requireContext() {
    // Reads through m_resource, so a caller must test isDisposed first.
    if (!m_resource->context) toplevel()->throwError(coreplayer::PlayerErrorId::ObjectDisposed);
}

void Resource3DObject::disposeResource() {
    if (!m_resource) return;
    Stage3DCallSpan::ofObject(this).sendMetric(m_disposeMetric, {this, false});
    m_resource->flushIfPending();
    stage3d::Resource3D* resource = m_resource;
    // Cleared before the release, so the object already counts as disposed while the release runs.
    m_resource = nullptr;
    resource->release();
}

void Resource3DObject::raiseBufferCreationFailed() {
    toplevel()->throwArgumentError(stage3d::Stage3DErrorId::BufferCreationFailed);
}

void Resource3DObject::prepareUpload() {
    m_resource->flushIfPending();
    m_resource->renewId();
}

}  // namespace Quenvar
