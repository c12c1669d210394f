#include "api/media/CameraRollBrowseOptionsClass.h"

#include "api/media/CameraRollBrowseOptionsObject.h"
#include "api/sensors/SensorObject.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

namespace {

ScriptObject* createBrowseOptions(ScriptObject* classObject) {
    SensorObject::checkCallerSandbox(classObject->toplevel());
    return createNativeInstance<CameraRollBrowseOptionsObject>(classObject);
}

}  // namespace

CameraRollBrowseOptionsClass::CameraRollBrowseOptionsClass(VTable* classVTable)
    : ClassClosure(classVTable, &createBrowseOptions) {
    createVanillaPrototype();
}

}  // namespace Quenvar
