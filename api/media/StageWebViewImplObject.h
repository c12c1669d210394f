#pragma once
// The native half of StageWebViewImpl: the sprite that stands for a StageWebView's
// native view on the stage. It carries the native-overlay flag, so every render pass asks
// it to place the native view again (`updateNativeOverlay`), which keeps the view on the
// stage's scaling, scrolling and full-screen changes. It knows its StageWebView while on
// a stage; without one its natives do nothing.

#include "api/display/SpriteObject.h"
#include "base/memory/GCMember.h"

namespace Quenvar {

class StageWebViewObject;

class StageWebViewImplObject : public SpriteObject {
public:
    StageWebViewImplObject(VTable* vtable, ScriptObject* delegate);
    ~StageWebViewImplObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    StageWebViewObject* owner() const { return m_owner.get(); }
    void setOwner(StageWebViewObject* owner) { m_owner = owner; }
    void updateNativeOverlay() override;

    // ----- natives
    void onNativeFocusOut();

private:
    Zunder::GCMember<StageWebViewObject> m_owner;
    // gcTrace names m_owner.
};

}  // namespace Quenvar
