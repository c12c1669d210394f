#include "api/media/CameraRollClass.h"

#include "api/media/CameraRollObject.h"
#include "api/media/MediaManager.h"
#include "api/sensors/GeolocationObject.h"
#include "api/sensors/SensorObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

ScriptObject* createCameraRoll(ScriptObject* classObject) {
    if (!CameraRollClass::rootPlayerOf(classObject))
        classObject->toplevel()->throwIllegalOperationError(
            coreplayer::PlayerErrorId::NotAvailableInThisContext);
    SensorObject::checkCallerSandbox(classObject->toplevel());
    return createNativeInstance<CameraRollObject>(classObject);
}

coreplayer::CorePlayer* playerOf(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    return playerCore ? playerCore->player() : nullptr;
}

}  // namespace

CameraRollClass::CameraRollClass(VTable* classVTable)
    : ClassClosure(classVTable, &createCameraRoll),
      m_manager(std::make_unique<coreplayer::MediaManager>(playerOf(core()))) {
    createVanillaPrototype();
}

CameraRollClass::~CameraRollClass() = default;

coreplayer::CorePlayer* CameraRollClass::rootPlayerOf(ScriptObject* object) {
    coreplayer::CorePlayer* player = playerOf(object->core());
    return player && player->rootPlayer == player ? player : nullptr;
}

bool CameraRollClass::get_supportsAddBitmapData() {
    return rootPlayerOf(this) && m_manager->supportsAddBitmapData();
}

bool CameraRollClass::get_supportsBrowseForImage() {
    return rootPlayerOf(this) && m_manager->supportsBrowseForImage();
}

String* CameraRollClass::get_permissionStatus() {
    const uint32_t status = rootPlayerOf(this) ? m_manager->permissionStatus() : coreplayer::kDeniedString;
    return GeolocationObject::statusText(core(), status);
}

}  // namespace Quenvar
