/*
 * Decides whether workers are available and holds the single WorkerDomain object, which is made on
 * first request and kept alive by gcTrace.
 */
#include "api/system/WorkerDomainClass.h"

#include "api/system/WorkerDomainObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/workers/WorkerIsolate.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

WorkerDomainClass::WorkerDomainClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<WorkerDomainObject>) {
    createVanillaPrototype();
}

bool WorkerDomainClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_current);
    return ClassClosure::gcTrace(gc, cursor);
}

bool WorkerDomainClass::workersAreSupported(AvmCore* core) {
    // This default stands when the core is not the player's or the application has no main player.
    int32_t level = coreplayer::CorePlayer::kDefaultSwfVersionLevel;
    if (auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core))
        if (coreplayer::CorePlayer* mainPlayer = coreplayer::applicationMainPlayer(*playerCore))
            level = mainPlayer->swfVersionLevel;
    // The comparison is strict: level 48 has no workers, 49 has them.
    return level > kLastSwfVersionLevelWithoutWorkers;
}

WorkerDomainObject* WorkerDomainClass::current() {
    if (!m_current) m_current = static_cast<WorkerDomainObject*>(ivtable()->createInstanceProc(this));
    return m_current.get();
}

}  // namespace Quenvar
