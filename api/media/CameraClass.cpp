/*
 * Forwards the static camera natives to a helper object that is obtained lazily through
 * companion(). Each native asks companion() first and has its own answer for the case that there
 * is no helper. The helper receives this class object with each call, because it needs it to reach
 * the player and the core.
 */
#include "api/media/CameraClass.h"

#include "api/media/CameraCompanion.h"
#include "api/media/CameraObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

CameraClass::CameraClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<CameraObject>) {
    createVanillaPrototype();
}

// Defined here, where CameraCompanion is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
CameraClass::~CameraClass() = default;

coreplayer::CameraCompanion* CameraClass::companion() {
    if (m_askedFactory) return m_companion.get();
    // Set before the lookup, so a null result is remembered too: a first call that finds no player
    // or no factory settles the answer as "no helper" for this class object.
    m_askedFactory = true;
    coreplayer::CorePlayer* owner = coreplayer::CameraCompanion::player(this);
    coreplayer::ComponentFactory* factory = owner ? owner->componentFactory() : nullptr;
    if (factory) m_companion.reset(factory->createCameraCompanion(this));
    return m_companion.get();
}

ScriptObject* CameraClass::get_names() {
    coreplayer::CameraCompanion* helper = companion();
    return helper ? helper->names(this) : nullptr;
}

bool CameraClass::get_isSupported() {
    coreplayer::CameraCompanion* helper = companion();
    return helper && helper->isSupported(this);
}

CameraObject* CameraClass::getCamera(String* name) {
    coreplayer::CameraCompanion* helper = companion();
    // The helper answers a plain ScriptObject, so the unchecked cast relies on each helper
    // returning a CameraObject or null.
    return helper ? static_cast<CameraObject*>(helper->getCamera(this, name)) : nullptr;
}

String* CameraClass::get_permissionStatus() {
    if (coreplayer::CameraCompanion* helper = companion()) return helper->permissionStatus(this);
    // A temporary base helper is enough, since it keeps no state. Being exactly the base type, it
    // runs the base platformPermissionStatus.
    return coreplayer::CameraCompanion().platformPermissionStatus(this);
}

void CameraClass::_scanHardware() {
    if (coreplayer::CameraCompanion* helper = companion()) helper->scanHardware(this);
}

}  // namespace Quenvar
