#include "api/media/CameraUIClass.h"

#include "api/media/CameraRollClass.h"
#include "api/media/CameraUICompanion.h"
#include "api/media/CameraUIObject.h"
#include "api/media/PlatformCameraUI.h"
#include "api/sensors/GeolocationObject.h"
#include "api/sensors/PermissionManager.h"
#include "api/sensors/SensorObject.h"
#include "base/memory/GC.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

ScriptObject* createCameraUI(ScriptObject* classObject) {
    coreplayer::CorePlayer* player = CameraRollClass::rootPlayerOf(classObject);
    if (!player)
        classObject->toplevel()->throwIllegalOperationError(
            coreplayer::PlayerErrorId::NotAvailableInThisContext);
    auto* object = static_cast<CameraUIObject*>(createNativeInstance<CameraUIObject>(classObject));
    if (coreplayer::CameraUICompanion* companion = static_cast<CameraUIClass*>(classObject)->companion())
        object->setPlatform(companion->createPlatformCameraUI(*player, object));
    SensorObject::checkCallerSandbox(classObject->toplevel());
    return object;
}

}  // namespace

CameraUIClass::CameraUIClass(VTable* classVTable) : ClassClosure(classVTable, &createCameraUI) {
    createVanillaPrototype();
}

CameraUIClass::~CameraUIClass() = default;

bool CameraUIClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

coreplayer::CameraUICompanion* CameraUIClass::companion() {
    if (m_companionAsked) return m_companion.get();
    coreplayer::CorePlayer* player = CameraRollClass::rootPlayerOf(this);
    if (!player) return nullptr;
    m_companionAsked = true;
    if (coreplayer::ComponentFactory* factory = player->componentFactory())
        m_companion.reset(factory->createCameraUICompanion(this, player));
    return m_companion.get();
}

bool CameraUIClass::get_isSupported() {
    if (!CameraRollClass::rootPlayerOf(this)) return false;
    coreplayer::CameraUICompanion* services = companion();
    return services && services->isSupported();
}

String* CameraUIClass::get_permissionStatus() {
    coreplayer::CorePlayer* player = CameraRollClass::rootPlayerOf(this);
    const uint32_t status = player ? player->permissionStatus(coreplayer::PermissionManager::kCameraUI)
                                   : coreplayer::kDeniedString;
    return GeolocationObject::statusText(core(), status);
}

}  // namespace Quenvar
