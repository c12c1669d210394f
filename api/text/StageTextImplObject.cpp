#include "api/text/StageTextImplObject.h"

#include "api/display/StageObject.h"
#include "api/geom/RectangleObject.h"
#include "api/text/StageTextObject.h"

namespace Quenvar {

StageTextImplObject::StageTextImplObject(VTable* vtable, ScriptObject* delegate)
    : SpriteObject(vtable, delegate) {
    setFlag(kNativeOverlay, true);
}

bool StageTextImplObject::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_stageText);
    return SpriteObject::gcTrace(gc, cursor);
}

// The StageText's own doubles stay as they are: the view port is placed again from the
// rectangle its getter answers.
void StageTextImplObject::updateNativeOverlay() {
    StageTextObject* text = m_stageText.get();
    coreplayer::StageTextPlatform* platform = text ? text->platformObject() : nullptr;
    if (!platform) return;
    const auto* port = static_cast<const RectangleObject*>(text->get_viewPort());
    const Zunder::SRECT edges{int32_t(port->m_slots.x), int32_t(port->m_slots.x + port->m_slots.width),
                              int32_t(port->m_slots.y), int32_t(port->m_slots.y + port->m_slots.height)};
    platform->updateViewPort(text->implStage(), &edges);
}

void StageTextImplObject::onNativeFocusOut() {
    StageTextObject* text = m_stageText.get();
    if (!text || !text->platformObject()) return;
    text->platformObject()->endEditing();
    text->dispatchFocusEvent(core()->internStringLatin1("focusOut"), false, false, nullptr, false, 0);
}

void StageTextImplObject::onNativeSoftKeyboardActivate() {
    StageTextObject* text = m_stageText.get();
    if (!text) return;
    auto* stage = static_cast<StageObject*>(get_stage());
    auto* rect = stage ? static_cast<RectangleObject*>(stage->get_softKeyboardRect()) : nullptr;
    text->onSoftKeyboardActivate(rect ? rect->toSRECT() : Zunder::SRECT{0, 0, 0, 0});
}

bool StageTextImplObject::onNativeSoftKeyboardActivating() {
    StageTextObject* text = m_stageText.get();
    return text && text->onSoftKeyboardActivating();
}

void StageTextImplObject::onNativeSoftKeyboardDeactivate(String* triggerType) {
    if (StageTextObject* text = m_stageText.get()) text->onSoftKeyboardDeactivate(triggerType);
}

void StageTextImplObject::onNativeDisplayStateChangeForStage() {
    if (StageTextObject* text = m_stageText.get()) text->onDisplayStateChange();
}

}  // namespace Quenvar
