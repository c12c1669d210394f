#include "api/ui/GameInputObject.h"

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/ui/GameInputClass.h"
#include "api/ui/GameInputDeviceObject.h"
#include "api/ui/GameInputManager.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

GameInputObject::GameInputObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {
    if (coreplayer::GameInputManager* manager = GameInputClass::managerOf(core())) manager->addListener(this);
}

void GameInputObject::deviceAdded(coreplayer::GameInputDevice* device) {
    coreplayer::GameInputManager* manager = GameInputClass::managerOf(core());
    if (!manager || manager->listenerCount() == 0) return;
    ClassClosure* deviceClass = apiClass(toplevel(), abcblock::Api::vantor_ui_GameInputDevice::classIndex);
    if (!deviceClass) return;
    auto* object =
        static_cast<GameInputDeviceObject*>(createNativeInstance<GameInputDeviceObject>(deviceClass));
    object->setDevice(device);
    device->setScriptObject(object);
    dispatchToListeners("deviceAdded", object);
}

void GameInputObject::deviceRemoved(coreplayer::GameInputDevice* device) {
    coreplayer::GameInputManager* manager = GameInputClass::managerOf(core());
    if (!manager || manager->listenerCount() == 0) return;
    dispatchToListeners("deviceRemoved", device->scriptObject());
}

// The listener list is read again at each step: a listener's handler may make another
// GameInput, which joins the list and hears the event too.
void GameInputObject::dispatchToListeners(const char* type, ScriptObject* device) {
    coreplayer::GameInputManager* manager = GameInputClass::managerOf(core());
    String* name = core()->internStringLatin1(type);
    for (uint32_t i = 0; manager && i < manager->listenerCount(); ++i)
        if (GameInputObject* listener = manager->listenerAt(i))
            listener->dispatchGameInputEvent(name, false, false, device);
}

}  // namespace Quenvar
