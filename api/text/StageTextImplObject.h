#pragma once
// The native half of StageTextImpl: the hidden, zero-sized sprite that stands for a
// StageText's native field on the stage. It carries the native-overlay flag, so the
// display list asks it to place its field again whenever the stage matrix changes
// (`updateNativeOverlay`). It knows the StageText it stands for while that text is on a
// stage (or being made); without one, every native does nothing.

#include "api/display/SpriteObject.h"
#include "base/memory/GCMember.h"

namespace Quenvar {

class StageTextObject;
class String;

class StageTextImplObject : public SpriteObject {
public:
    StageTextImplObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    StageTextObject* stageText() const { return m_stageText.get(); }
    void setStageText(StageTextObject* text) { m_stageText = text; }
    void updateNativeOverlay() override;

    // ----- natives
    void onNativeFocusOut();
    void onNativeSoftKeyboardActivate();
    bool onNativeSoftKeyboardActivating();
    void onNativeSoftKeyboardDeactivate(String* triggerType);
    void onNativeDisplayStateChangeForStage();

private:
    Zunder::GCMember<StageTextObject> m_stageText;
    // gcTrace names m_stageText.
};

}  // namespace Quenvar
