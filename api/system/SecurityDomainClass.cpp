/*
 * Gives script one lasting object for each security domain record, so content of the same domain
 * gets the same object on every read. The caller's security context leads to the record, and the
 * record's address becomes a property name in a plain table. That table either returns the kept
 * object or takes in a new one, and gcTrace keeps it alive.
 */
#include "api/system/SecurityDomainClass.h"

#include <string>

#include "api/system/SecurityDomainObject.h"
#include "avm1/actions/ActionList.h"
#include "player/script/PlayerToplevel.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/core/AvmCore.h"
#include "vm/runtime/NativeInstance.h"

namespace Quenvar {

SecurityDomainClass::SecurityDomainClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<SecurityDomainObject>) {
    createVanillaPrototype();
}

bool SecurityDomainClass::gcTrace(Zunder::GC* gc, size_t cursor) {
    gc->traceObjectPointer(m_objects);
    return ClassClosure::gcTrace(gc, cursor);
}

SecurityDomainObject* SecurityDomainClass::get_currentDomain() {
    auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel());
    coreplayer::SecurityContext* caller =
        playerToplevel ? playerToplevel->getCallerSecurityContext() : nullptr;
    net::SecurityDomain* record = caller ? caller->exactDomain : nullptr;
    if (!record) return nullptr;
    if (!m_objects) m_objects = bodies::newPlainObject(toplevel());
    // The address is written in decimal, so a record at 0x1000 is kept under the name "4096".
    const Atom name =
        stringToAtom(core()->internStringLatin1(std::to_string(reinterpret_cast<uintptr_t>(record)).c_str()));
    const Atom kept = m_objects->getAtomProperty(name);
    if (isObjectAtom(kept)) return static_cast<SecurityDomainObject*>(atomObject(kept));
    auto* made = static_cast<SecurityDomainObject*>(ivtable()->createInstanceProc(this));
    made->setDomain(record);
    m_objects->setAtomProperty(name, made->toAtom());
    return made;
}

}  // namespace Quenvar
