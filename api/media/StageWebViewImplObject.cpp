/*
 * Passes the sprite's placement and focus notices on to its owner's platform web view.
 */
#include "api/media/StageWebViewImplObject.h"

#include "api/media/PlatformWebView.h"
#include "api/media/StageWebViewObject.h"

namespace Quenvar {

StageWebViewImplObject::StageWebViewImplObject(VTable* vtable, ScriptObject* delegate)
    : SpriteObject(vtable, delegate) {
    // Without this flag render passes would not ask the sprite to place the native view.
    setFlag(kNativeOverlay, true);
}

StageWebViewImplObject::~StageWebViewImplObject() {
    m_owner = nullptr;
}

bool StageWebViewImplObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_owner);
    return SpriteObject::gcTrace(gc, cursor);
}

void StageWebViewImplObject::updateNativeOverlay() {
    // Both links are looked up at each call, since the owner or its platform web view may be gone.
    StageWebViewObject* owner = m_owner.get();
    if (coreplayer::PlatformWebView* platform = owner ? owner->platformWebView() : nullptr)
        platform->updateViewPort();
}

void StageWebViewImplObject::onNativeFocusOut() {
    StageWebViewObject* owner = m_owner.get();
    if (coreplayer::PlatformWebView* platform = owner ? owner->platformWebView() : nullptr)
        platform->onNativeFocusOut();
}

}  // namespace Quenvar
