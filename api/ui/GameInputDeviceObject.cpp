#include "api/ui/GameInputDeviceObject.h"

#include "player/script/PlayerErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

void GameInputDeviceObject::checkEnabled() {
    if (!get_enabled()) toplevel()->throwError(coreplayer::PlayerErrorId::CallsOutOfSequence);
}

GameInputControlObject* GameInputDeviceObject::getControlAt(int32_t) {
    return nullptr;
}

int32_t GameInputDeviceObject::get_numControls() {
    return 0;
}

void GameInputDeviceObject::startCachingSamples(int32_t, ScriptObject*) {
    checkEnabled();
}

int32_t GameInputDeviceObject::get_sampleInterval() {
    return 0;
}

void GameInputDeviceObject::set_sampleInterval(int32_t) {
    checkEnabled();
}

void GameInputDeviceObject::stopCachingSamples() {
    checkEnabled();
}

int32_t GameInputDeviceObject::getCachedSamples(ScriptObject*, bool) {
    checkEnabled();
    return 0;
}

bool GameInputDeviceObject::get_enabled() {
    return false;
}

// Without a controller there is nothing to enable.
void GameInputDeviceObject::set_enabled(bool) {}

String* GameInputDeviceObject::get_id() {
    return nullptr;
}

String* GameInputDeviceObject::get_name() {
    return nullptr;
}

}  // namespace Quenvar
