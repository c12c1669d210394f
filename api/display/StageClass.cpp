/*
 * Keeps scripts from constructing a stage through a create procedure that refuses, and answers the
 * orientation question from one platform stage kept on the class.
 */
#include "api/display/StageClass.h"

#include "api/display/PlatformStage.h"
#include "api/display/StageObject.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

StageClass::StageClass(VTable* classVTable) : ClassClosure(classVTable, &cantInstantiateCreateInstanceProc) {
    createVanillaPrototype();
}

StageClass::~StageClass() {
    m_classPlatformStage = nullptr;
}

bool StageClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    m_slots.gcTrace(gc);
    gc->traceObjectPointer(m_classPlatformStage);
    return ClassClosure::gcTrace(gc, cursor);
}

StageObject* StageClass::createStage() {
    // Makes the instance directly, past the refusing create procedure given to the base
    // constructor.
    return static_cast<StageObject*>(createNativeInstance<StageObject>(this));
}

bool StageClass::get_supportsOrientationChange() {
    if (!m_classPlatformStage) {
        auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
        // Nothing is stored without a player core, so a later call tries again.
        if (!playerCore) return false;
        m_classPlatformStage = PlatformStage::createForClass(playerCore->player());
    }
    return m_classPlatformStage->supportsOrientationChange();
}

}  // namespace Quenvar
