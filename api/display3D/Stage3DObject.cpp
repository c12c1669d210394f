/*
 * Carries a script's context request from the native call to a later view poll, and keeps the
 * layer's edges in step with the context that results. The request natives check their arguments
 * and then store mode, profile and compatibility flags through beginRequest; createPendingContext
 * reads them back, has the factory make a core, filters it by the profile mask and dispatches the
 * outcome. Changes of position, visibility or context go through updateLayerRect, which recomputes
 * the edges that the bounds check and the plane update read, so it has to run before them.
 */
#include "api/display3D/Stage3DObject.h"

#include <cmath>
#include <memory>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/display/StageObject.h"
#include "api/display3D/Context3DEnumerations.h"
#include "api/display3D/Context3DObject.h"
#include "api/display3D/Stage3DCallSpan.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "player/view/View.h"
#include "render/gpu/context/GLES2DisplayContext.h"
#include "render/gpu/video/GLStage3DPlane.h"
#include "stage3d/core/Context3DCore.h"
#include "stage3d/core/Stage3DErrorId.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/CompatibilityFlags.h"
#include "vm/runtime/ErrorClass.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace Errors = stage3d::Stage3DErrorId;

namespace {

// Both ends are allowed values for x and y; setCoordinate refuses anything outside them, so 8191
// passes and 8191.5 does not.
constexpr double kSmallestCoordinate = -8192, kLargestCoordinate = 8191;
constexpr uint32_t kGpuRenderMode = 2;

// The player's API version at which each profile becomes available, by profile code.
constexpr int32_t kMinimumApiVersion[stage3d::kProfileCount] = {0, 0, 30, 42, 38, 44, 62};

// Gives null when the core is not a player's core. Callers then pass over the API version checks,
// and a pending request ends in the error event because there is no factory.
coreplayer::CorePlayer* playerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

}  // namespace

Stage3DObject::Stage3DObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

Stage3DObject::~Stage3DObject() {
    m_requestFlags = nullptr;
    m_context3D = nullptr;
    m_stage = nullptr;
}

// A garbage-collected member added to the class needs its own line here so that the collector sees
// the reference; the base class then traces its part.
bool Stage3DObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_requestFlags);
    gc->traceObjectPointer(m_context3D);
    gc->traceObjectPointer(m_stage);
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void Stage3DObject::setStage(StageObject* stage, uint32_t index) {
    m_stage = stage;
    m_index = index;
}

String* Stage3DObject::createEventType() {
    return core()->internStringLatin1("context3DCreate");
}

void Stage3DObject::requireCreateListener() {
    if (!hasEventListener(createEventType()))
        toplevel()->throwArgumentError(Errors::Context3DCreateListenerMissing);
}

// The decoded code indexes kMinimumApiVersion directly, so it must be below kProfileCount. A
// profile that is too new gets the same error id as an invalid enumeration value.
int32_t Stage3DObject::profileCode(String* name, const char* parameterName) {
    const int32_t code =
        Context3DEnumerations::decode(toplevel(), Context3DEnumerations::kProfiles, parameterName, name);
    coreplayer::CorePlayer* player = playerOf(core());
    if (player && player->apiVersion < kMinimumApiVersion[code])
        toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, parameterName);
    return code;
}

// Stage3D 0 of the stage this one belongs to, when this is another one; the stage keeps
// its Stage3D objects in its platform half.
Stage3DObject* Stage3DObject::firstStage3D() const {
    // Slot 0 gets null, so it is never tested against its own context and can always replace it.
    if (m_index == 0 || !m_stage) return nullptr;
    auto* list = static_cast<ObjectVectorObject*>(m_stage->get_stage3Ds());
    if (!list || list->getLength() == 0) return nullptr;
    const Atom first = list->list().get(0);
    return isObjectAtom(first) ? static_cast<Stage3DObject*>(atomObject(first)) : nullptr;
}

void Stage3DObject::requestContext3D(String* renderMode, String* profile) {
    // Made before any check so that the measured time covers the whole call; a request that throws
    // sends nothing.
    Stage3DCallSpan span(playerOf(core()));
    requireCreateListener();
    const int32_t mode = Context3DEnumerations::decode(toplevel(), Context3DEnumerations::kRenderModes,
                                                       "renderMode", renderMode);
    const int32_t profileValue =
        profile ? profileCode(profile, "profile") : int32_t(stage3d::Profile::Baseline);
    const bool wantsConstrained = profileValue == int32_t(stage3d::Profile::BaselineConstrained);
    // While slot 0 is presenting, another slot is refused if either side is constrained: with slot
    // 0 on profile 0, a baseline request from slot 1 throws. Before slot 0's first present this
    // test does not apply.
    if (Stage3DObject* first = firstStage3D(); first && first->hasPresentingContext()) {
        const bool firstIsConstrained = first->context()->core()->profile() == 0;
        if (firstIsConstrained || wantsConstrained)
            toplevel()->throwArgumentError(Errors::CouldNotCreateRenderer);
    }
    // Repeating a pending request with the same mode, profile and compatibility flags is accepted
    // and leaves the stored one as it is; a difference in any of the three throws.
    if (m_requestPending) {
        if (uint32_t(mode) != m_renderMode || profileValue != m_requestedProfile ||
            core()->currentCompatibilityFlags() != m_requestFlags.get())
            toplevel()->throwArgumentError(Errors::CouldNotCreateRenderer);
    } else {
        beginRequest(uint32_t(mode), profileValue);
    }
    // Drops the mask of an earlier request with a profile list, so that matchProfile accepts
    // whatever core the factory makes.
    m_profileMask = 0;
    span.send(Stage3DCallSpan::Call::RequestContext3D, {mode, profileValue});
}

void Stage3DObject::requestContext3DMatchingProfiles(ScriptObject* profiles) {
    // Unlike requestContext3D, a pending request is refused here even when the new one would be
    // identical.
    if (m_requestPending) toplevel()->throwArgumentError(Errors::CouldNotCreateRenderer);
    requireCreateListener();
    if (!profiles) toplevel()->throwArgumentError(ErrorId::InvalidArgumentValue, "profiles");
    auto* names = static_cast<ObjectVectorObject*>(profiles);
    uint32_t mask = 0;
    coreplayer::CorePlayer* player = playerOf(core());
    for (uint32_t i = 0; i < names->getLength(); ++i) {
        const Atom element = names->list().get(i);
        String* name = isNullOrUndefinedAtom(element) ? nullptr : core()->convertToString(element);
        const int32_t code =
            Context3DEnumerations::decode(toplevel(), Context3DEnumerations::kProfiles, "profile", name);
        // A profile too new for the player is skipped, not refused as in profileCode; the call
        // fails only when no usable name is left in the list.
        if (player && player->apiVersion < kMinimumApiVersion[code]) continue;
        // Duplicates and order in the list have no effect, since each code is one bit: codes 1 and
        // 4 give 2 + 16 = 18.
        mask |= 1u << code;
    }
    if (mask == 0) toplevel()->throwArgumentError(coreplayer::PlayerErrorId::InvalidEnumeration, "profiles");
    if (Stage3DObject* first = firstStage3D(); first && first->hasPresentingContext()) {
        if (first->context()->core()->profile() == 0)
            toplevel()->throwArgumentError(Errors::CouldNotCreateRenderer);
        mask &= ~1u;
    }
    beginRequest(kRenderModeAuto, kBestProfile);
    m_profileMask = mask;
}

// The pending flag is set before the old context is disposed. onContextDisposed can set that flag
// but never clears it, so the new request survives the dispose.
void Stage3DObject::beginRequest(uint32_t renderMode, int32_t profile) {
    m_renderMode = renderMode;
    m_requestedProfile = profile;
    m_requestFlags = core()->currentCompatibilityFlags();
    m_requestPending = true;
    disposeContext(true);
}

// A replaced context must not ask for a replacement of its own: the request that
// replaces it is already pending.
void Stage3DObject::disposeContext(bool recreate) {
    if (Context3DObject* held = m_context3D.get()) {
        held->dispose(recreate);
        m_context3D = nullptr;
    }
}

// Runs at each poll of the view. Creation happens only here, never inside the request,
// so the event always reaches the script after the call that asked for it returned.
void Stage3DObject::createPendingContext(coreplayer::View* view) {
    // With no request waiting, the poll serves the held context's asynchronous uploads instead.
    if (!m_requestPending) {
        if (Context3DObject* held = m_context3D.get()) held->serviceAsyncUploads();
        return;
    }
    // The change to software is stored in the member, so a replacement requested later by
    // onContextDisposed starts from it too.
    if (view && view->renderMode != kGpuRenderMode) m_renderMode = kRenderModeSoftware;
    coreplayer::CorePlayer* player = playerOf(core());
    coreplayer::ComponentFactory* factory = player ? player->componentFactory() : nullptr;
    bool pending = false;
    std::unique_ptr<stage3d::Context3DCore> made(
        factory ? factory->createContext3D(view, m_renderMode, m_requestedProfile, &pending, m_index)
                : nullptr);
    // The factory can report that it is not ready; the request then stays stored and the next poll
    // asks again.
    if (pending) return;
    // Cleared before either event is dispatched, so a listener can start a fresh request from
    // inside its handler.
    m_requestPending = false;
    if (!made || !made->initialize() || !matchProfile(made.get())) {
        // The rejected core is freed before the event, so it is gone by the time a listener asks
        // for another.
        made.reset();
        dispatchErrorEventForId(core()->internStringLatin1("error"), false, false,
                                Errors::Context3DNotAvailable);
        return;
    }
    made->setPlayer(player);
    made->setDepthAndStencilMatch([](const coreplayer::CorePlayer* owner, bool depthAndStencil) {
        return owner->depthAndStencilMatches(depthAndStencil);
    });
    auto* context = static_cast<Context3DObject*>(constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_display3D_Context3D::classIndex, {}));
    // Ownership of the core passes from the unique_ptr to the context object here.
    context->attachCore(this, made.release());
    // Stored before the event so that a listener can read context3D at once.
    m_context3D = context;
    dispatchPlainEvent(createEventType());
    updateLayerRect();
    // The member is read again because the listener may have disposed or replaced the context.
    if (Context3DObject* held = m_context3D.get()) held->serviceAsyncUploads();
}

bool Stage3DObject::matchProfile(stage3d::Context3DCore* core) const {
    if (m_profileMask == 0) return true;
    // Sets bits 0 to p for a core of profile p: profile 3 gives (2 << 3) - 1 = 15. An out-of-range
    // profile serves nothing, which also avoids an oversized shift.
    const uint32_t served = core->profile() < stage3d::kProfileCount ? (2u << core->profile()) - 1 : 0;
    const uint32_t acceptable = m_profileMask & served;
    if (acceptable == 0) {
        core->setProfile(kUnmatchedProfile);
        return false;
    }
    // The search ends because acceptable is not zero and has no bit above the last profile. With
    // mask 18 and served 15, acceptable is 2 and the result is profile 1.
    uint32_t best = stage3d::kProfileCount - 1;
    while (!(acceptable & (1u << best))) --best;
    core->setProfile(best);
    return true;
}

void Stage3DObject::afterPresent(stage3d::Context3DCore* core, bool firstPresentAfterClear) {
    Context3DObject* held = m_context3D.get();
    if (!core || !held || core->backBufferWidth() == 0 || core->backBufferHeight() == 0) return;
    if (core->isContextLost(firstPresentAfterClear)) {
        held->dispose(true);
        return;
    }
    // A hidden layer is not handed to the display, and the flag keeps its value from the last
    // visible present.
    if (m_visible) m_platformComposited = core->presentToDisplay();
}

// The context is cleared first so that updateLayerRect finds none and collapses the layer. The
// stored mode, profile and mask are untouched, so a replacement is made from the same request.
void Stage3DObject::onContextDisposed(bool recreate) {
    m_context3D = nullptr;
    updateLayerRect();
    if (recreate && hasEventListener(createEventType())) m_requestPending = true;
}

// With x 100, y 50 and a 640 by 480 back buffer the edges become 100, 50, 740 and 530; without a
// usable context they become 100, 50, 100 and 50.
void Stage3DObject::updateLayerRect() {
    m_left = m_x;
    m_top = m_y;
    Context3DObject* held = m_context3D.get();
    if (!m_visible || !held || held->disposed() || !held->backBufferConfigured()) {
        m_right = m_left;
        m_bottom = m_top;
        return;
    }
    m_right = m_left + held->core()->backBufferWidth();
    m_bottom = m_top + held->core()->backBufferHeight();
    updatePlane();
}

coreplayer::View* Stage3DObject::stageView() const {
    coreplayer::CorePlayer* player = playerOf(core());
    return player ? player->displayList.view.get() : nullptr;
}

// The layer and the content rectangle are compared as they are, edges inclusive; the
// message gives the layer's edges truncated to integers.
void Stage3DObject::checkConstrainedBounds() {
    Context3DObject* held = m_context3D.get();
    if (!m_visible || !held || held->disposed() ||
        held->core()->profile() != uint32_t(stage3d::Profile::BaselineConstrained))
        return;
    const bool noRectangle = m_left == kNoRectangle || m_top == kNoRectangle || m_right == kNoRectangle ||
                             m_bottom == kNoRectangle;
    // An empty layer has equal edges and is still tested, so a constrained context without a
    // configured back buffer can fail on its position alone.
    if (noRectangle || m_left > m_right || m_top > m_bottom) return;
    coreplayer::View* view = stageView();
    if (!view || !view->getClient()) return;
    Zunder::SRECT content;
    view->getContentRect(&content);
    if (m_left >= content.xmin && m_top >= content.ymin && m_right <= content.xmax &&
        m_bottom <= content.ymax)
        return;
    // The order is the layer's left, top, right and bottom, then the content's. A left edge of
    // -0.5 fails against 0 yet is reported as 0.
    const Atom bounds[8] = {intToAtom(int32_t(m_left)),  intToAtom(int32_t(m_top)),
                            intToAtom(int32_t(m_right)), intToAtom(int32_t(m_bottom)),
                            intToAtom(content.xmin),     intToAtom(content.ymin),
                            intToAtom(content.xmax),     intToAtom(content.ymax)};
    auto* errorClass = static_cast<ErrorClass*>(toplevel()->builtinClass(Toplevel::kErrorClass));
    errorClass->throwFormattedError(errorClass, uint32_t(Errors::InvalidConstrainedBounds), bounds, 8);
}

// The plane's viewport is the layer's top-left corner in device pixels with the layer's
// size; its frame is the back buffer, which it shows whole.
void Stage3DObject::updatePlane() {
    Context3DObject* held = m_context3D.get();
    coreplayer::View* view = stageView();
    // Only slot 0 drives the plane, and only while the plane is attached to this object's own
    // core.
    if (!held || held->disposed() || !view || m_index != 0) return;
    auto* display = dynamic_cast<render::GLES2DisplayContext*>(view->displayContext);
    render::GLStage3DPlane* plane = display ? display->stage3DPlane : nullptr;
    if (!plane || plane->attachedContext() != held->core()) return;
    plane->setViewport(layerRectInDevicePixels(*view));
    plane->setFrameSize(int32_t(held->core()->backBufferWidth()), int32_t(held->core()->backBufferHeight()));
}

Zunder::SRECT Stage3DObject::layerRectInDevicePixels(const coreplayer::View& view) const {
    Zunder::SRECT layer;
    layer.setEmpty();
    const double width = m_right - m_left, height = m_bottom - m_top;
    if (!(width > 0) || !(height > 0)) return layer;
    // Only a one-unit square at the corner goes through the view's transform; the size is added
    // unscaled. A corner landing at 200, 100 with a 640 by 480 layer spans 200 to 840 and 100 to
    // 580.
    const Zunder::SRECT corner = view.viewportToDevice({m_left, m_top, m_left + 1, m_top + 1}, true);
    if (corner.isEmpty()) return layer;
    return Zunder::SRECT{corner.xmin, corner.xmin + int32_t(width), corner.ymin,
                         corner.ymin + int32_t(height)};
}

bool Stage3DObject::hasPresentingContext() const {
    Context3DObject* held = m_context3D.get();
    return held && held->backBufferConfigured() && !held->disposed() && held->core()->presentCount() > 0;
}

void Stage3DObject::setCoordinate(double& coordinate, double value) {
    // NaN equals nothing, so it gets past this shortcut and is refused below.
    if (value == coordinate) return;
    if (std::isnan(value) || value < kSmallestCoordinate || value > kLargestCoordinate)
        toplevel()->throwArgumentError(ErrorId::IndexOutOfBounds);
    // Stored before the bounds check, which needs the new edges; if that check throws, the new
    // coordinate remains.
    coordinate = value;
    updateLayerRect();
    checkConstrainedBounds();
}

void Stage3DObject::set_x(double value) {
    setCoordinate(m_x, value);
}

void Stage3DObject::set_y(double value) {
    setCoordinate(m_y, value);
}

// Hiding collapses the layer to its corner, and showing restores it from the back buffer's size.
void Stage3DObject::set_visible(bool value) {
    if (value == m_visible) return;
    m_visible = value;
    updateLayerRect();
}

}  // namespace Quenvar
