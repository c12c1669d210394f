#pragma once
// What the script objects of a Context3D's buffers and programs share: one counted
// reference to a core resource (`stage3d::Resource3D`), null once `dispose` ran. The
// object is live while the resource has its context, orphaned once the context went
// (uploads raise Error 3694, dispose still works), disposed after `dispose` (every
// native returns at once). Finalisation drops the reference without waiting.

#include <cstdint>

#include "api/display3D/Stage3DCallSpan.h"
#include "vm/runtime/ScriptObject.h"

namespace stage3d {
class Resource3D;
}

namespace Quenvar {

class Resource3DObject : public ScriptObject {
public:
    Resource3DObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~Resource3DObject() override;

    bool isDisposed() const { return m_resource == nullptr; }
    // Error 3694 when the owning context has gone.
    void requireContext();
    // Sends the dispose metric, waits for the commands that use the resource, then drops
    // the reference.
    void disposeResource();

protected:
    // Takes the reference the core's create operation gave, and the metric its disposal
    // sends.
    void adoptResource(stage3d::Resource3D* resource, Stage3DCallSpan::Call disposeMetric) {
        m_resource = resource;
        m_disposeMetric = disposeMetric;
    }
    // The same for a buffer of `elements` indices or vertices, none uploaded yet:
    // ArgumentError 3672 when the core is not valid (the reference is kept then, and
    // finalisation drops it).
    template <typename Buffer>
    void adoptBuffer(Buffer* buffer, uint32_t elements, Stage3DCallSpan::Call disposeMetric) {
        adoptResource(buffer, disposeMetric);
        if (!buffer || !buffer->isValid()) raiseBufferCreationFailed();
        buffer->missing.reset(elements);
    }
    // Before an upload: nothing queued may still use the resource, and its id changes.
    void prepareUpload();
    [[noreturn]] void raiseBufferCreationFailed();

    stage3d::Resource3D* m_resource = nullptr;
    Stage3DCallSpan::Call m_disposeMetric = Stage3DCallSpan::Call::IndexBufferDispose;
};

}  // namespace Quenvar
