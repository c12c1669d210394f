#include "api/ui/GameInputControlObject.h"

#include "api/ui/GameInputDeviceObject.h"
#include "api/ui/GameInputManager.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void GameInputControlObject::dispatchChange() {
    dispatchPlainEvent(core()->internStringLatin1("change"));
}

double GameInputControlObject::get_value() {
    if (!m_control) return 0;
    coreplayer::GameInputDevice* device = m_control->device();
    if (!device || !device->enabled())
        toplevel()->throwIOError(coreplayer::PlayerErrorId::CallsOutOfSequence);
    return m_control->value();
}

double GameInputControlObject::get_minValue() {
    return m_control ? m_control->minValue() : 0;
}

double GameInputControlObject::get_maxValue() {
    return m_control ? m_control->maxValue() : 0;
}

GameInputDeviceObject* GameInputControlObject::get_device() {
    coreplayer::GameInputDevice* device = m_control ? m_control->device() : nullptr;
    return device ? device->scriptObject() : nullptr;
}

String* GameInputControlObject::get_id() {
    return m_control ? core()->newStringUTF8FromCString(m_control->id()) : nullptr;
}

}  // namespace Quenvar
