#pragma once
// The native half of a Stage3D: one GPU layer of the stage. A script asks it for a
// Context3D; the request is only remembered (`requestPending`) and completed when the
// view next polls the Stage3D (`createPendingContext`), on the main thread: the platform's
// component factory makes the backend core (`ComponentFactory::createContext3D`), which
// a new Context3D object takes, announced by "context3DCreate"; a failure is an
// ErrorEvent 3702. All argument errors are raised by the request natives themselves.
//
// States: idle (no request, no context), request pending, context held. Disposing the
// context (script, loss after a present, a new request) returns to idle, or to pending
// when the dispose asked for a replacement and someone listens for it.
//
// The layer rectangle is `x`, `y` and the back-buffer size of a configured, live context
// while the Stage3D is visible, else empty at (`x`, `y`); `kNoRectangle` in every edge
// means no rectangle at all. A baselineConstrained context's layer must lie inside the
// view's content rectangle (error 3723). The view's Stage3D plane, where its display
// context has one, follows the layer: its viewport is the layer in device pixels and its
// frame the back buffer. After each present the platform composites the back buffer
// itself where it can (`platformComposited`).

#include <cstdint>

#include "api/events/EventDispatcherObject.h"
#include "base/geom/SRECT.h"
#include "base/memory/GCMember.h"

namespace coreplayer {
class View;
}

namespace stage3d {
class Context3DCore;
}

namespace Quenvar {

class CompatibilityFlags;
class Context3DObject;
class StageObject;

class Stage3DObject : public EventDispatcherObject {
public:
    static constexpr double kNoRectangle = 134217727.0;
    // Render modes of `requestContext3D`.
    static constexpr uint32_t kRenderModeAuto = 0, kRenderModeSoftware = 1;
    static constexpr int32_t kBestProfile = -1;
    static constexpr uint32_t kUnmatchedProfile = 0xFFFFFFFF;

    Stage3DObject(VTable* vtable, ScriptObject* delegate);
    ~Stage3DObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Binds the object to its stage's slot `index`.
    void setStage(StageObject* stage, uint32_t index);
    uint32_t index() const { return m_index; }
    bool requestPending() const { return m_requestPending; }
    uint32_t renderMode() const { return m_renderMode; }
    int32_t requestedProfile() const { return m_requestedProfile; }
    uint32_t profileMask() const { return m_profileMask; }
    Context3DObject* context() const { return m_context3D.get(); }

    // ----- engine side
    // Completes a pending request; called each time the view polls the Stage3D.
    void createPendingContext(coreplayer::View* view);
    // After a present of the context: a lost context is replaced.
    void afterPresent(stage3d::Context3DCore* core, bool firstPresentAfterClear);
    // The context's dispose: the layer empties, and with `recreate` and a listener a
    // replacement is requested again.
    void onContextDisposed(bool recreate);
    void updateLayerRect();
    // Error 3723 when a visible baselineConstrained layer leaves the view's content
    // rectangle.
    void checkConstrainedBounds();
    // The view's Stage3D plane takes the layer and the back buffer.
    void updatePlane();
    // The layer in the view's device pixels: its top-left corner through the stage
    // matrix, the back buffer's size. Empty while the layer is (no visible, configured,
    // live context).
    Zunder::SRECT layerRectInDevicePixels(const coreplayer::View& view) const;
    bool platformComposited() const { return m_platformComposited; }
    // A context exists, its back buffer is configured, it is live and it has presented
    // after a clear.
    bool hasPresentingContext() const;
    // Lowers the core's profile to the highest acceptable one it serves (a core of
    // profile p serves 0 to p); false, the core's profile unmatched, when there is none.
    // Without a mask (`requestContext3D`) any core matches.
    bool matchProfile(stage3d::Context3DCore* core) const;
    double layerLeft() const { return m_left; }
    double layerTop() const { return m_top; }
    double layerRight() const { return m_right; }
    double layerBottom() const { return m_bottom; }

    // ----- natives
    Context3DObject* get_context3D() const { return m_context3D.get(); }
    void requestContext3D(String* renderMode, String* profile);
    void requestContext3DMatchingProfiles(ScriptObject* profiles);
    double get_x() const { return m_x; }
    void set_x(double value);
    double get_y() const { return m_y; }
    void set_y(double value);
    bool get_visible() const { return m_visible; }
    void set_visible(bool value);

private:
    String* createEventType();
    void requireCreateListener();
    // The profile code of a name, refusing one the player's API version does not offer.
    int32_t profileCode(String* name, const char* parameterName);
    // The Stage3D in slot 0 of this one's stage, when it is another.
    Stage3DObject* firstStage3D() const;
    // Stores the request and disposes the context this object holds.
    void beginRequest(uint32_t renderMode, int32_t profile);
    void setCoordinate(double& coordinate, double value);
    void disposeContext(bool recreate);
    // The view of the stage this Stage3D belongs to; null without one.
    coreplayer::View* stageView() const;

    bool m_requestPending = false;
    bool m_platformComposited = true;
    bool m_visible = true;
    uint32_t m_renderMode = kRenderModeAuto;
    int32_t m_requestedProfile = 1;
    uint32_t m_profileMask = 0;
    uint32_t m_index = 0;
    double m_x = 0, m_y = 0;
    double m_left = kNoRectangle, m_top = kNoRectangle, m_right = kNoRectangle, m_bottom = kNoRectangle;
    Zunder::GCMember<CompatibilityFlags> m_requestFlags;
    Zunder::RCMember<Context3DObject> m_context3D;
    Zunder::RCMember<StageObject> m_stage;
    // gcTrace names m_requestFlags, m_context3D and m_stage.
};

}  // namespace Quenvar
